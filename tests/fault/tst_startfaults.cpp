// Starting the program against what goes wrong at a start: two copies
// started together, a copy killed outright before, and every kind of file
// that is not a sound database of the program where the database should be.
#include "faultsupport.h"
#include "fonts.h"
#include "login.h"
#include "qtmessages.h"
#include "schema.h"
#include "singleinstance.h"
#include "startup.h"
#include "stringtable.h"
#include "windows.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <chrono>
#include <csignal>
#include <random>
#include <thread>

using namespace castrel;
using namespace castrel::test;

namespace {

QString freshKey()
{
    return QStringLiteral("castrel-fault-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QProcessEnvironment probeEnvironment()
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return e;
}

// Reads a probe's output until it reports "primary" or ends.
QByteArray readUntilPrimaryOrEnd(QProcess &p)
{
    QByteArray out;
    while (!out.contains("primary") && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(200);
        out += p.readAllStandardOutput();
    }
    return out + p.readAllStandardOutput();
}

struct StartOutcome {
    int code = -1;
    bool mainWindowShown = false;
    bool loginShown = false;
};

// Starts the program in this process on programDir, logging the
// administrator in at the login and closing the main window once it shows.
StartOutcome startProgram(const QString &programDir, ScriptedMessages &msgs)
{
    qputenv("CASTREL_INSTANCE_KEY", freshKey().toLatin1());
    StartOutcome o;
    ExecHook prev = installExecHook([&](QDialog *d) {
        if (d->objectName() != QLatin1String("FUserLogIn"))
            return int(QDialog::Rejected);  // the offer to set a password question
        o.loginShown = true;
        d->findChild<QLineEdit *>(QStringLiteral("EUserCode"))->setText(QStringLiteral("admin"));
        d->findChild<QLineEdit *>(QStringLiteral("EUserPass"))->setText(QStringLiteral("c"));
        d->findChild<QPushButton *>(QStringLiteral("SBtnLogIn"))->click();
        return d->result();
    });
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *main = FindFormByName(QStringLiteral("FMainForm"));
        if (!main || !main->isVisible())
            return;
        poll.stop();
        o.mainWindowShown = true;
        main->close();
        qApp->quit();
    });
    poll.start();
    QTimer guard;  // never hang when the window fails to appear
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, &QCoreApplication::quit);
    guard.start(60000);
    StartOptions options;
    options.programDir = programDir;
    options.messages = &msgs;
    o.code = runCastrel(options);
    installExecHook(prev);
    CurrentUser = TuserLog();
    // The first login's offer to set a password question is no fault.
    msgs.shown.removeIf([](const MessageRequest &r) { return r.text == S(3406); });
    return o;
}

// Overwrites the middle of a page well inside the file with a pattern.
// Damages the pages of one table's rows (the categories, which every database
// holds), leaving the schema readable: the file opens, and only a check of
// its pages can tell.
void damagePages(const QString &path)
{
    qint64 root = 0;
    {
        Connection c;
        c.open(path, Connection::Mode::ReadOnly);
        root = c.scalar(QStringLiteral("select rootpage from sqlite_master where type='table' and name='TreeStruMx'")).toLongLong();
    }
    QVERIFY(root > 1);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const QByteArray header = f.read(100);
    const int pageSize = (quint8(header[16]) << 8) | quint8(header[17]);
    f.seek((root - 1) * pageSize);
    f.write(QByteArray(pageSize / 2, char(0xA5)));
}

// Alters one index's definition in the schema (one statement under
// writable_schema): the index no longer matches its table. The engine's
// quick check passes such a file; only the integrity check tells.
void alterIndex(const QString &path)
{
    Connection c;
    c.open(path);
    c.exec(QStringLiteral("PRAGMA writable_schema=ON"));
    c.exec(QStringLiteral("update sqlite_master set sql='CREATE INDEX ix_maxsn on MaxSn(remark)' where name='ix_maxsn'"));
    c.exec(QStringLiteral("PRAGMA writable_schema=OFF"));
    c.close();
    c.open(path, Connection::Mode::ReadOnly);
    QCOMPARE(c.scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    QVERIFY(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QStringLiteral("ok"));
}

// Damages the first page after the header page: the schema itself.
void damageSchema(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const QByteArray header = f.read(100);
    const int pageSize = (quint8(header[16]) << 8) | quint8(header[17]);
    f.seek(100);
    f.write(QByteArray(pageSize - 100, char(0xA5)));
}

} // namespace

class TstStartFaults : public QObject {
    Q_OBJECT
private slots:
    void twoCopiesStartedTogetherNeverBothRun()
    {
        const QString probe = programBeside(QStringLiteral("instance_probe"));
        QVERIFY(QFileInfo(probe).isExecutable());
        std::mt19937 dice(faultSeed("two copies"));
        for (int round = 0; round < 12; ++round) {
            const QString key = freshKey();
            QProcess a, b;
            a.setProcessEnvironment(probeEnvironment());
            b.setProcessEnvironment(probeEnvironment());
            a.start(probe, {key});
            if (dice() % 2)
                std::this_thread::sleep_for(std::chrono::microseconds(dice() % 20000));
            b.start(probe, {key});
            QVERIFY(a.waitForStarted() && b.waitForStarted());
            const QByteArray outA = readUntilPrimaryOrEnd(a), outB = readUntilPrimaryOrEnd(b);
            const int primaries = int(outA.contains("primary")) + int(outB.contains("primary"));
            QVERIFY2(primaries == 1, qPrintable(QStringLiteral("round %1: %2 | %3").arg(round).arg(QString::fromLatin1(outA), QString::fromLatin1(outB))));
            // The other copy ended without a window of its own.
            QProcess &second = outA.contains("primary") ? b : a;
            const QByteArray secondOut = outA.contains("primary") ? outB : outA;
            QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(10000));
            QVERIFY2(secondOut.contains("secondary windows=0"), secondOut.constData());
            for (QProcess *p : {&a, &b})
                if (p->state() != QProcess::NotRunning) {
                    p->kill();
                    p->waitForFinished(5000);
                }
        }
    }

    void initTestCase() { installFontSubstitutions(); }

    void copyKilledOutrightNeverBlocksTheNext()
    {
        const QString probe = programBeside(QStringLiteral("instance_probe"));
        const QString key = freshKey();
        for (int round = 0; round < 3; ++round) {
            QProcess p;
            p.setProcessEnvironment(probeEnvironment());
            p.start(probe, {key});
            const QByteArray out = readUntilPrimaryOrEnd(p);
            QVERIFY2(out.contains("primary"), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromLatin1(out))));
            // Killed outright: its socket file and lock file stay behind.
            ::kill(pid_t(p.processId()), SIGKILL);
            QVERIFY(p.waitForFinished(5000));
            QVERIFY(QFileInfo::exists(SingleInstance::lockPath(key)));
        }
    }

    void damagedAndForeignFilesAtStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");  // refused / damaged / opens
        QTest::addColumn<int>("answer");        // to the damaged-file question
        QTest::newRow("empty") << "empty" << "refused" << 0;
        QTest::newRow("text") << "text" << "refused" << 0;
        QTest::newRow("truncated") << "truncated" << "refused" << 0;
        // Every file that is there and refused is offered the newest backup
        // that passes the checks; the start then goes on with it.
        QTest::newRow("empty, restore the newest backup") << "empty+backup" << "restored" << int(MsgAnswer::Yes);
        QTest::newRow("text, restore the newest backup") << "text+backup" << "restored" << int(MsgAnswer::Yes);
        QTest::newRow("truncated, restore the newest backup") << "truncated+backup" << "restored" << int(MsgAnswer::Yes);
        QTest::newRow("another program's, restore the newest backup") << "foreign+backup" << "restored" << int(MsgAnswer::Yes);
        QTest::newRow("no counters, restore the newest backup") << "norows+backup" << "restored" << int(MsgAnswer::Yes);
        QTest::newRow("index altered, leave") << "index" << "damaged" << int(MsgAnswer::Cancel);
        QTest::newRow("index altered, restore the newest backup") << "index+backup" << "restored" << int(MsgAnswer::Yes);
        QTest::newRow("pages damaged, leave") << "pages" << "damaged" << int(MsgAnswer::Cancel);
        QTest::newRow("pages damaged, read-only") << "pages" << "damaged" << int(MsgAnswer::No);
        QTest::newRow("pages damaged, restore") << "pages" << "damaged" << int(MsgAnswer::Yes);
        QTest::newRow("pages damaged, restore the newest backup") << "pages+backup" << "restored" << int(MsgAnswer::Yes);
        QTest::newRow("schema damaged") << "schema" << "refused" << 0;
        QTest::newRow("another program's database") << "foreign" << "refused" << 0;
        QTest::newRow("a folder") << "folder" << "refused" << 0;
        QTest::newRow("read-only file") << "readonly" << "refused" << 0;
        QTest::newRow("Chinese path with spaces") << "chinese" << "opens" << 0;
    }
    void damagedAndForeignFilesAtStart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QFETCH(int, answer);
        QTemporaryDir tmp;
        const QString prog = kind == QLatin1String("chinese") ? tmp.filePath(QStringLiteral("我的 账本/车 费用")) : tmp.path();
        QVERIFY(QDir().mkpath(prog));
        const QString path = QDir(prog).filePath(QStringLiteral("Tesmira.mdb"));
        if (kind.endsWith(QLatin1String("+backup"))) {
            QVERIFY(QDir(prog).mkpath(QStringLiteral("BACK")));
            createStandardDatabase(QDir(prog).filePath(QStringLiteral("BACK/Tesmira20260101093000.mdb")), QStringLiteral("Tesmira"));
            // A newer backup that is no good is passed over.
            QFile bad(QDir(prog).filePath(QStringLiteral("BACK/Tesmira20260102093000.mdb")));
            QVERIFY(bad.open(QIODevice::WriteOnly));
            bad.write("half a file");
        }
        if (kind.startsWith(QLatin1String("empty"))) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind.startsWith(QLatin1String("text"))) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("这不是数据库。\nJust some notes.\n");
        } else if (kind.startsWith(QLatin1String("foreign"))) {
            Connection c;
            c.open(path, Connection::Mode::ReadWriteCreate);
            c.exec(QStringLiteral("create table photos (id integer primary key, name text)"));
            c.exec(QStringLiteral("insert into photos(name) values('a.jpg')"));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(prog).mkdir(QStringLiteral("Tesmira.mdb")));
        } else {
            createStandardDatabase(path, QStringLiteral("Tesmira"));
            if (kind.startsWith(QLatin1String("truncated")))
                QVERIFY(QFile::resize(path, QFileInfo(path).size() / 2));
            else if (kind.startsWith(QLatin1String("pages")))
                damagePages(path);
            else if (kind.startsWith(QLatin1String("index")))
                alterIndex(path);
            else if (kind.startsWith(QLatin1String("norows"))) {
                Connection c;
                c.open(path);
                c.exec(QStringLiteral("delete from MaxSn"));
            } else if (kind == QLatin1String("schema"))
                damageSchema(path);
            else if (kind == QLatin1String("readonly")) {
                QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
                if (QFileInfo(path).isWritable())
                    expected = QStringLiteral("opens");  // the superuser writes anyway
            }
        }
        const QByteArray before = fileChecksum(path);
        QStringList restored;
        const bool realRestore = kind.endsWith(QLatin1String("+backup"));
        RestoreNewestBackup prevRestore = realRestore ? installRestoreNewestBackup(RestoreNewestBackup())
                                                      : installRestoreNewestBackup([&](const QString &p) {
                                                            restored << p;
                                                            return true;
                                                        });
        if (realRestore)
            installRestoreNewestBackup(prevRestore);  // the program's own service
        ScriptedMessages msgs;
        if (answer)
            msgs.answer(MsgAnswer(answer));
        const StartOutcome o = startProgram(prog, msgs);
        installRestoreNewestBackup(prevRestore);
        const QString all = msgs.texts().join(QStringLiteral(" | "));
        const QString shownPath = QDir::toNativeSeparators(path);
        if (expected == QLatin1String("opens")) {
            QVERIFY2(o.mainWindowShown, qPrintable(all));
            QCOMPARE(o.code, 0);
            QVERIFY2(msgs.shown.isEmpty(), qPrintable(all));
            return;
        }
        if (realRestore) {
            // Replaced whole by the good backup; the refused bytes are kept
            // beside it; the start went on with the restored file.
            QVERIFY2(all.contains(S(228)), qPrintable(all));
            QVERIFY2(o.mainWindowShown, qPrintable(all));
            QCOMPARE(o.code, 0);
            Connection c;
            c.open(path, Connection::Mode::ReadOnly);
            QCOMPARE(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            const QDir back(QDir(prog).filePath(QStringLiteral("BACK")));
            bool kept = false;
            for (const QString &name : back.entryList(QDir::Files))
                kept = kept || fileChecksum(back.filePath(name)) == before;
            QVERIFY(kept);
            return;
        }
        // Never written, whatever happened.
        QCOMPARE(fileChecksum(path), before);
        QVERIFY2(all.contains(shownPath), qPrintable(all));
        // In words, not the engine's bare English.
        QVERIFY2(msgs.shown[0].text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))), qPrintable(all));
        if (expected == QLatin1String("refused")) {
            QCOMPARE(o.code, 1);
            QVERIFY(!o.loginShown);
            QCOMPARE(msgs.shown[0].icon, MsgIcon::Error);
            // A file that is there and no database is offered a restore;
            // unanswered, the start ends.
            const bool offered = kind != QLatin1String("folder") && kind != QLatin1String("readonly");
            QCOMPARE(msgs.shown.size(), offered ? 2 : 1);
            if (offered) {
                QCOMPARE(msgs.shown[1].buttons, MsgButtons::YesNo);
                QVERIFY2(msgs.shown[1].text.startsWith(S(3214).arg(shownPath, QString()).section(QLatin1Char('\n'), 0, 1)),
                         qPrintable(all));
            }
            return;
        }
        QVERIFY2(msgs.shown[0].text.startsWith(S(3212).arg(shownPath, QString()).section(QLatin1Char('\n'), 0, 1)),
                 qPrintable(all));
        QCOMPARE(msgs.shown[0].buttons, MsgButtons::YesNoCancel);
        switch (MsgAnswer(answer)) {
        case MsgAnswer::No:  // read-only: what can be read is shown
            QVERIFY2(o.mainWindowShown, qPrintable(all));
            QCOMPARE(o.code, 0);
            break;
        case MsgAnswer::Yes:
            QCOMPARE(restored, QStringList{path});
            QCOMPARE(o.code, 1);
            QVERIFY(!o.mainWindowShown);
            break;
        default:
            QCOMPARE(o.code, 1);
            QVERIFY(!o.mainWindowShown);
            QVERIFY(restored.isEmpty());
        }
    }
};

QTEST_MAIN(TstStartFaults)
#include "tst_startfaults.moc"
