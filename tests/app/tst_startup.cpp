// Start-up: one copy per session, the splash window and its daily update
// check, the upgrade worker and the login waiting for it.
#include "apphelpers.h"
#include "fonts.h"
#include "login.h"
#include "qtmessages.h"
#include "schema.h"
#include "dbfile.h"
#include "singleinstance.h"
#include "startup.h"
#include "stringtable.h"
#include "testenv.h"
#include "windows.h"

#include <QLabel>
#include <QTemporaryDir>

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QUuid>
#include <QtTest>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace castrel;

namespace {
// Records the thread each message arrives on.
class ThreadRecorder : public MessageService {
public:
    // Records the text and whether the call arrived on the application's main thread, then answers
    // Ok, so any caller waiting on a choice carries on as if it were confirmed.
    MsgAnswer show(const MessageRequest &r) override
    {
        texts << r.text;
        onMain << (QThread::currentThread() == qApp->thread());
        return MsgAnswer::Ok;
    }
    // Neither call is recorded. The tests here look only at messages, so a file choice comes back
    // empty and opening something outside reports success.
    QString chooseFile(const FileRequest &) override { return {}; }
    bool openExternal(const QString &) override { return true; }
    // texts and onMain grow together, one entry each per show call, so index i of both describes
    // the same message.
    QStringList texts;
    QList<bool> onMain;
};
// Names of the windows shown while it is installed.
class ShowWatcher : public QObject {
public:
    // Only top-level widgets are recorded, by objectName, so the list reads as window names such
    // as "Fflash". Returning false lets every event go on to its target unchanged.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
            shown << o->objectName();
        return false;
    }
    QStringList shown;
};

// Id128 gives the UUID as 32 hex digits without braces, and the first 12 make the name unique.
// Each test that runs the whole start-up therefore locks its own key and cannot meet a copy left
// by another test or another run.
void useFreshInstanceKey()
{
    qputenv("CASTREL_INSTANCE_KEY", "castrel-test-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toLatin1());
}

// Holds a key's lock as a running copy does (without listening, as a copy
// that is ending); -1 when it cannot.
int holdLock(const QString &key)
{
    // O_CREAT makes the lock file on first use, and 0600 keeps it to the user. If open itself
    // fails, fd is -1 and is returned as it is.
    const int fd = ::open(QFile::encodeName(SingleInstance::lockPath(key)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB makes flock fail at once instead of waiting when another descriptor already holds
    // the lock. The just-opened file is then closed so no descriptor leaks. On success the lock
    // lasts until the caller closes the descriptor it gets back.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Parent directories are made first so nested names such as BACK/... can be written. A failed open
// or write is not reported, and the path comes back either way so a call can be used directly
// inside a list initialiser.
QString writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}
} // namespace

class TstStartup : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every test, so the rendered pictures and the measured widths use the same
    // fonts on any machine.
    void initTestCase() { installFontSubstitutions(); }

    void applicationTitleText() { QCOMPARE(applicationTitle(), QStringLiteral("【Castrel】")); }

    // One row per start: the day and count already stored, whether the check succeeds, the number
    // the check is called with, and the count stored afterwards. For example, "second of the day"
    // stores today with count 1, the check is called with 2, and 2 is kept; "fourth start not
    // attempted" starts from 3, the check is not called, and 3 stays.
    void updateCounters_data()
    {
        QTest::addColumn<QString>("storedDay");  // "" = none stored, "today"
        QTest::addColumn<int>("storedCount");
        QTest::addColumn<bool>("checkSucceeds");
        QTest::addColumn<int>("expectedAttempt");  // 0 = the check is not attempted
        QTest::addColumn<int>("countAfter");
        QTest::newRow("first start ever") << "" << 0 << true << 1 << 1;
        // A stored day other than today is treated like a first start: count 3 is ignored, the
        // attempt is 1, and 1 is stored.
        QTest::newRow("new day resets") << "2020-01-01" << 3 << true << 1 << 1;
        QTest::newRow("second of the day") << "today" << 1 << true << 2 << 2;
        QTest::newRow("failed check keeps count") << "today" << 1 << false << 2 << 1;
        QTest::newRow("fourth start not attempted") << "today" << 3 << true << 0 << 3;
    }
    void updateCounters()
    {
        QFETCH(QString, storedDay);
        QFETCH(int, storedCount);
        QFETCH(bool, checkSucceeds);
        QFETCH(int, expectedAttempt);
        QFETCH(int, countAfter);
        test::TestEnv env;
        IniFile &ini = env.sys().config();
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        if (!storedDay.isEmpty()) {
            // Only rows with a day write both keys; the "" row leaves the section empty so the
            // never-checked path runs. "today" is turned into the current date here because the
            // rows are built as fixed text.
            ini.writeString(QStringLiteral("upgrade"), QStringLiteral("update"), storedDay == QLatin1String("today") ? today : storedDay);
            ini.writeInteger(QStringLiteral("upgrade"), QStringLiteral("CheckN"), storedCount);
        }
        QList<int> attempts;
        // installUpdateCheck hands back the hook it replaced, and that hook is put back after the
        // check has run so later tests are not answered by this lambda. The lambda records each
        // attempt number and answers as the row says.
        UpdateCheck prev = installUpdateCheck([&](int n) { attempts << n; return checkSucceeds; });
        TFflash splash;
        // Constructing the splash starts the upgrade worker; it is waited for so it has finished
        // before anything else happens.
        waitForUpgradeWorker();
        // The test runs no event loop, so what was posted to the splash is delivered here by hand,
        // and the update check runs while it is handled.
        QCoreApplication::sendPostedEvents(&splash);  // message 1027
        installUpdateCheck(prev);
        QCOMPARE(attempts, expectedAttempt ? QList<int>{expectedAttempt} : QList<int>{});
        // The stored day becomes today in every row, even the one where no check is attempted.
        QCOMPARE(ini.readString(QStringLiteral("upgrade"), QStringLiteral("update")), today);
        QCOMPARE(ini.readInteger(QStringLiteral("upgrade"), QStringLiteral("CheckN"), -1), countAfter);
        // The timer should be running unless a check was both attempted and succeeded: a failed
        // check and an unattempted fourth start both leave it running. Its interval is 600000 ms,
        // ten minutes, whether it runs or not.
        const bool retry = !(checkSucceeds && expectedAttempt);
        QCOMPARE(splash.timer1()->isActive(), retry);
        QCOMPARE(splash.timer1()->interval(), 600000);
    }

    void thisEditionHasNoUpdateWindow()
    {
        // Attempt numbers 1 and 4 both report false.
        QVERIFY(!onlineUpdateCheck(1));
        QVERIFY(!onlineUpdateCheck(4));
    }

    void splashWindow()
    {
        test::TestEnv env;
        TFflash splash;
        QCOMPARE(splash.size(), QSize(432, 301));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(splash.objectName(), QStringLiteral("Fflash"));
        // The worker exists from the splash's construction until waitForUpgradeWorker returns.
        QVERIFY(upgradeWorkerExists());
        waitForUpgradeWorker();
        QVERIFY(!upgradeWorkerExists());
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        test::renderToPng(&splash, QStringLiteral("splash"));
        QCoreApplication::removePostedEvents(&splash);
    }

    // Dropping the query column makes the schema need an upgrade. The hook makes the login's first
    // query wait for the worker, so the upgrade must finish before the user is looked up.
    void workerUpgradesBeforeLoginQuery()
    {
        test::TestEnv env;
        env.conn().exec(QStringLiteral("alter table UserDoc drop column query"));
        QVERIFY(!env.conn().hasColumn(QStringLiteral("UserDoc"), QStringLiteral("query")));
        setBeforeFirstQuery(&waitForUpgradeWorker);
        startUpgradeWorker();
        QVERIFY(upgradeWorkerExists());
        TFUserLogIn d;
        d.findChild<QLineEdit *>(QStringLiteral("EUserCode"))->setText(QStringLiteral("admin"));
        d.findChild<QLineEdit *>(QStringLiteral("EUserPass"))->setText(QStringLiteral("c"));
        d.findChild<QPushButton *>(QStringLiteral("SBtnLogIn"))->click();
        // The hook is removed before any assertion, so a failed check cannot leave it in place for
        // later tests.
        setBeforeFirstQuery(nullptr);
        QVERIFY(!upgradeWorkerExists());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(env.conn().hasColumn(QStringLiteral("UserDoc"), QStringLiteral("query")));
        QVERIFY(env.msgs().shown.isEmpty());
        // Resets the logged-in user so the next test does not start as admin.
        CurrentUser = TuserLog();
    }

    void upgradeFailureShownOnMainThread()
    {
        test::TestEnv env;
        env.conn().exec(QStringLiteral("alter table UserDoc drop column query"));
        ThreadRecorder recorder;
        // MainThreadMessages forwards to the recorder. The previous service is put back after the
        // run so later tests keep their own.
        MainThreadMessages safe(&recorder);
        MessageService *prev = installMessageService(&safe);
        // The file's check runs first and reads only; the fault meets the
        // upgrade's second statement, inside its own transaction.
        const qint64 before = env.conn().statementCount();
        // The fault position is counted from the statements the read-only check actually issues.
        // The injected failure therefore keeps landing on the same upgrade statement even if the
        // check changes how many it runs.
        QVERIFY(checkUsableDatabase(env.conn(), DamageCheck::Full, LayoutCheck::Base).usable());
        const int checkStatements = int(env.conn().statementCount() - before);
        env.conn().failStatementAfter(checkStatements + 3);
        startUpgradeWorker();
        waitForUpgradeWorker();
        // The worker's failure message reaches the main thread as a posted event. Without
        // processing events here, the recorder would stay empty.
        QCoreApplication::processEvents();
        // 0 switches the fault off before the checks below run queries of their own.
        env.conn().failStatementAfter(0);
        installMessageService(prev);
        QCOMPARE(recorder.texts.size(), 1);
        QVERIFY(recorder.texts[0].startsWith(QStringLiteral("数据库升级失败，")));
        QCOMPARE(recorder.onMain, QList<bool>{true});
        // The column is still missing, so the statements the upgrade had already run were rolled
        // back with its transaction.
        QVERIFY(!env.conn().hasColumn(QStringLiteral("UserDoc"), QStringLiteral("query")));  // rolled back
    }

    // The directory starts empty, so runCastrel goes through the first-start path and creates the
    // database.
    void cancelledLoginEndsWithoutMainWindow()
    {
        QTemporaryDir dir;  // a first start: no database yet
        useFreshInstanceKey();
        ScriptedMessages msgs;
        ShowWatcher watcher;
        qApp->installEventFilter(&watcher);
        QStringList dialogs;
        // Every modal dialog is rejected and its name recorded. Only the login is expected to
        // appear, and rejecting it ends the start-up.
        ExecHook prev = installExecHook([&](QDialog *d) {
            dialogs << d->objectName();
            return int(QDialog::Rejected);
        });
        // What killed backups, restores and creations left goes at start;
        // the work of a process that runs (this one) stays.
        const QStringList litter{
            writeFile(dir.filePath(QStringLiteral(".Tesmira.mdb.part-999999999-0"))),
            writeFile(dir.filePath(QStringLiteral("BACK/.Tesmira20240101010101.mdb.part-999999999-1"))),
            writeFile(dir.filePath(QStringLiteral(".Tesmira.mdb.restore-999999999-2/candidate.mdb"))),
            writeFile(dir.filePath(QStringLiteral("Old.mdb.creating-999999999"))),
        };
        // temporaryPathFor builds the name the running process itself would use for its work file,
        // unlike the litter names above. This file must survive the start-up's clean-up.
        const QString working = writeFile(temporaryPathFor(dir.path(), QStringLiteral("x.mdb"), QStringLiteral("part")));
        const QString unrelated = writeFile(dir.filePath(QStringLiteral("BACK/Tesmira20240101010101.mdb")));
        StartOptions options;
        options.programDir = dir.path();
        options.messages = &msgs;
        // runCastrel runs the whole start-up with its own event loop and returns the exit code.
        // The hook and the filter are removed only after it returns.
        const int code = runCastrel(options);
        installExecHook(prev);
        qApp->removeEventFilter(&watcher);
        for (const QString &f : litter)
            QVERIFY2(!QFileInfo::exists(f), qPrintable(f));
        // The restore litter's directory goes too, not just the candidate file inside it.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral(".Tesmira.mdb.restore-999999999-2"))));
        QVERIFY(QFileInfo::exists(working));
        QVERIFY(QFileInfo::exists(unrelated));
        QCOMPARE(code, 0);
        QCOMPARE(dialogs, QStringList{QStringLiteral("FUserLogIn")});
        QVERIFY(watcher.shown.contains(QStringLiteral("Fflash")));
        QVERIFY(!watcher.shown.contains(QStringLiteral("FMainForm")));
        QVERIFY(msgs.shown.isEmpty());
        // The database created on this first start is kept even though the login was cancelled.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("Tesmira.mdb"))).isFile());
        // After runCastrel returns, no splash, upgrade worker or system object is left behind.
        QVERIFY(!FormExists(QStringLiteral("Fflash")));
        QVERIFY(!upgradeWorkerExists());
        QVERIFY(!sysPtr());
    }

    void loginOpensMainWindow()
    {
        QTemporaryDir dir;
        createStandardDatabase(dir.filePath(QStringLiteral("Tesmira.mdb")), QStringLiteral("Tesmira"));
        useFreshInstanceKey();
        ScriptedMessages msgs;
        QStringList dialogs;
        // Only the login is answered, by logging in as admin. Every other dialog, such as the
        // password change, is rejected.
        ExecHook prev = installExecHook([&](QDialog *d) {
            dialogs << d->objectName();
            if (d->objectName() != QLatin1String("FUserLogIn"))
                return int(QDialog::Rejected);
            d->findChild<QLineEdit *>(QStringLiteral("EUserCode"))->setText(QStringLiteral("admin"));
            d->findChild<QLineEdit *>(QStringLiteral("EUserPass"))->setText(QStringLiteral("c"));
            d->findChild<QPushButton *>(QStringLiteral("SBtnLogIn"))->click();
            return d->result();
        });
        // The starting values fail the checks below if the poll never sees the main window.
        QString panel0;
        qint64 reminderRows = -1;
        bool splashGone = false;
        QTimer poll;
        poll.setInterval(20);
        // runCastrel owns the event loop, so the main window can only be observed from inside it.
        // Every 20 ms the poll looks for a visible main window. The first time it finds one, it
        // records the status text, the reminder rows and whether the splash is gone, then closes
        // the window and quits so runCastrel returns.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *main = FindFormByName(QStringLiteral("FMainForm"));
            if (!main || !main->isVisible())
                return;
            poll.stop();
            panel0 = main->findChild<QLabel *>(QStringLiteral("StatusPanel0"))->text();
            // The count is read while the database is still open, before quitting lets the
            // start-up close it.
            reminderRows = db().scalar(QStringLiteral("select count(*) from CalMsg")).toLongLong();
            splashGone = !FormExists(QStringLiteral("Fflash"));
            main->close();
            qApp->quit();
        });
        poll.start();
        // A guard, not a measure: never hang when the window fails to appear.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, qApp, &QCoreApplication::quit);
        // The guard fires after 60 s; quitting then leaves panel0 empty and reminderRows at -1, so
        // the test fails instead of hanging.
        guard.start(60000);
        StartOptions options;
        options.programDir = dir.path();
        options.messages = &msgs;
        const int code = runCastrel(options);
        installExecHook(prev);
        QCOMPARE(code, 0);
        QCOMPARE(panel0, decipheredString(1007) + S(840));
        QVERIFY(reminderRows > 0);  // rebuilt (festivals) before the window opened
        QVERIFY(splashGone);
        // The first login offers to set a password question (answered 是:
        // 修改口令 opens, here left with 取消).
        QCOMPARE(msgs.texts(), QStringList{S(3406)});
        QCOMPARE(dialogs, (QStringList{QStringLiteral("FUserLogIn"), QStringLiteral("FChangePassword")}));
        QCOMPARE(CurrentUser.UserCode, QStringLiteral("admin"));
        CurrentUser = TuserLog();
    }

    // A copy that starts while the previous one is ending (the lock held a
    // moment longer, nobody listening) tries again and becomes the one
    // copy; one that meets a copy holding the lock and never answering
    // ends with a word, not silently.
    void secondCopyRetriesTheLock()
    {
        // This key is used directly rather than through the environment, so runCastrel is not
        // involved in this half.
        const QString key = QStringLiteral("castrel-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const int ending = holdLock(key);
        QVERIFY(ending >= 0);
        // The lock is released 400 ms later from another thread, the way an ending copy lets go,
        // so claim has to retry past that moment to succeed.
        std::thread release([ending] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            ::close(ending);
        });
        {
            SingleInstance late(key);
            const bool first = late.claim();
            // Joined before any assertion: if a QVERIFY returned while the thread was still
            // joinable, destroying the std::thread would terminate the program.
            release.join();
            QVERIFY(first);
            // Nobody listened on the key, so no other copy can have answered.
            QVERIFY(!late.otherCopyAnswered());
        }

        useFreshInstanceKey();
        // defaultKey is read after useFreshInstanceKey, so the lock held here is the one
        // runCastrel will try. It is never released while runCastrel runs, which is the
        // never-answering copy.
        const int hanging = holdLock(SingleInstance::defaultKey());
        QVERIFY(hanging >= 0);
        QTemporaryDir dir;
        ScriptedMessages msgs;
        StartOptions options;
        options.programDir = dir.path();
        options.messages = &msgs;
        const int code = runCastrel(options);
        ::close(hanging);
        QCOMPARE(code, 0);
        QCOMPARE(msgs.texts(), QStringList{S(3215)});
        // The start-up stopped before creating the database.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Tesmira.mdb"))));  // nothing started
    }

    // Under a C or English system locale Qt's own widgets still speak
    // Chinese: the file list's "Folder" and its dates.
    void qtWidgetsSpeakChineseUnderAnyLocale_data()
    {
        // An empty lcAll leaves LC_ALL unset, since the probe removes it; LANG is set in every
        // row.
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lang");
        QTest::newRow("LC_ALL=C") << "C" << "C";
        QTest::newRow("LANG=C") << "" << "C";
        QTest::newRow("LANG=en_US") << "" << "en_US.UTF-8";
    }
    void qtWidgetsSpeakChineseUnderAnyLocale()
    {
        QFETCH(QString, lcAll);
        QFETCH(QString, lang);
        // The variables that could override LANG are removed so only the row's settings decide the
        // locale. The probe runs offscreen, next to the test binary. Each output line "key=value"
        // is split at its first '=', and everything after it is kept, since section with no end
        // index runs to the last field. If the probe cannot run, the map stays empty and every
        // comparison below fails.
        auto probe = [&](const QStringList &args) {
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            for (const char *name : {"LC_ALL", "LC_TIME", "LC_MESSAGES", "LANGUAGE"})
                e.remove(QString::fromLatin1(name));
            if (!lcAll.isEmpty())
                e.insert(QStringLiteral("LC_ALL"), lcAll);
            e.insert(QStringLiteral("LANG"), lang);
            e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            QProcess p;
            p.setProcessEnvironment(e);
            p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/locale_probe"), args);
            p.waitForFinished(30000);
            QMap<QString, QString> seen;
            for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
                seen.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
            return seen;
        };
        const auto shown = probe({});
        QCOMPARE(shown.value(QStringLiteral("folder")), QStringLiteral("文件夹"));
        QCOMPARE(shown.value(QStringLiteral("date")), QStringLiteral("2024年3月5日星期二"));
        const QString modified = shown.value(QStringLiteral("modified"));
        // The modified time must begin with a year of four digits and a month and day of one or
        // two, separated by '/' and followed by a space.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2} ")).match(modified).hasMatch(), qPrintable(modified));
        // Left as it is, the locale would show the system's own date.
        QVERIFY(!probe({QStringLiteral("--as-is")}).value(QStringLiteral("date")).contains(QStringLiteral("年")));
    }

    void singleInstanceAcrossProcesses()
    {
        // The probe must exist beside the test binary as an executable; otherwise every process
        // below would fail to start.
        const QString probe = QCoreApplication::applicationDirPath() + QStringLiteral("/instance_probe");
        QVERIFY(QFileInfo(probe).isExecutable());
        const QString key = QStringLiteral("castrel-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        QProcessEnvironment envv = QProcessEnvironment::systemEnvironment();
        envv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess first;
        first.setProcessEnvironment(envv);
        first.start(probe, {key});
        QVERIFY(first.waitForStarted());
        QByteArray out;
        // Output is collected until "primary" appears or 10 s pass with nothing to read, since it
        // can arrive in pieces.
        while (!out.contains("primary") && first.waitForReadyRead(10000))
            out += first.readAllStandardOutput();
        QVERIFY2(out.contains("primary"), out.constData());

        QProcess second;
        second.setProcessEnvironment(envv);
        second.start(probe, {key});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        // The second copy ends by itself with exit code 0 and has opened no window.
        QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("secondary windows=0"));

        QVERIFY(first.waitForFinished(10000));
        out += first.readAllStandardOutput();
        // The first copy ends after the second one's start, and reports its window raised, visible
        // and not minimised.
        QVERIFY2(out.contains("raised minimized=0 visible=1"), out.constData());

        // The first copy is gone: the next one is first again (stale name).
        QProcess third;
        third.setProcessEnvironment(envv);
        third.start(probe, {key});
        QByteArray out3;
        while (!out3.contains("primary") && third.waitForReadyRead(10000))
            out3 += third.readAllStandardOutput();
        QVERIFY2(out3.contains("primary"), out3.constData());
        // The third copy would otherwise keep running as the primary, so it is killed and reaped.
        third.kill();
        third.waitForFinished(5000);
    }
};

// QTEST_MAIN creates a QApplication, which the widgets and windows in these tests need.
QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
