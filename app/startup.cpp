#include "startup.h"

#include "backup.h"
#include "closing.h"
#include "dbfile.h"
#include "desktoplocale.h"
#include "fonts.h"
#include "images.h"
#include "login.h"
#include "mainform.h"
#include "passworddialog.h"
#include "qtmessages.h"
#include "reminders.h"
#include "overviewwindow.h"
#include "reminderwindow.h"
#include "schema.h"
#include "singleinstance.h"
#include "stringtable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <QEventLoop>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <memory>

namespace castrel {

CastrelApplication::CastrelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    QApplication::setApplicationName(QStringLiteral("Castrel"));
}

bool CastrelApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const DbError &e) {
        showMessage(e.message(), S(82), MsgIcon::Error);
    } catch (const std::exception &e) {
        showMessage(QString::fromLocal8Bit(e.what()), S(82), MsgIcon::Error);
    }
    return false;
}

QString applicationTitle() { return QStringLiteral("【") + currentEdition().name + QStringLiteral("】"); }

// ---- messages from other threads

namespace {
bool onMainThread()
{
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}
} // namespace

MsgAnswer MainThreadMessages::show(const MessageRequest &request)
{
    if (onMainThread())
        return inner_->show(request);
    MessageService *inner = inner_;
    if (request.buttons == MsgButtons::Ok) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [inner, request] { inner->show(request); },
                                  Qt::QueuedConnection);
        return MsgAnswer::Ok;
    }
    MsgAnswer answer = request.defaultButton;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { answer = inner->show(request); },
                              Qt::BlockingQueuedConnection);
    return answer;
}

QString MainThreadMessages::chooseFile(const FileRequest &request)
{
    if (onMainThread())
        return inner_->chooseFile(request);
    QString path;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { path = inner_->chooseFile(request); },
                              Qt::BlockingQueuedConnection);
    return path;
}

bool MainThreadMessages::openExternal(const QString &urlOrPath)
{
    if (onMainThread())
        return inner_->openExternal(urlOrPath);
    bool ok = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ok = inner_->openExternal(urlOrPath); },
                              Qt::BlockingQueuedConnection);
    return ok;
}

// ---- the upgrade worker

namespace {
TdbThread *g_worker = nullptr;
// True while a join waits for the worker: its answer is taken there, not by
// the queued notice of its end.
bool g_joining = false;
}

void TdbThread::run()
{
    // The check reads only; a file it refuses is never upgraded (the upgrade
    // writes), nor written to by anything after it.
    verdict_ = checkUsableDatabase(conn_, DamageCheck::Full, LayoutCheck::Base);
    if (!verdict_.usable())
        return;
    try {
        Transaction tx(conn_);
        result_ = runStartupUpgrade(conn_);
        if (result_.ok) {
            // Rows the program cannot run without: the upgrade made no
            // usable database of the file, and is taken back.
            const DatabaseVerdict rows = checkUsableDatabase(conn_, DamageCheck::None, LayoutCheck::BaseAndRows);
            if (!rows.usable()) {
                verdict_ = rows;
                return;
            }
        }
        tx.commit();
    } catch (const DbError &e) {
        result_.ok = false;
        result_.error = e.message();
        showMessage(e.message(), S(82), MsgIcon::Error);
    }
}

namespace {
// What the start-up decided about the database, once the worker is done.
enum class DatabaseUse { Usable, ReadOnly, Restored, End };
DatabaseUse g_databaseUse = DatabaseUse::Usable;

// Asks for a backup file and restores it over the database at
// databasePath; false when none was chosen or it was refused (said).
bool restoreChosenBackup(const QString &databasePath, const QString &folder)
{
    FileRequest req;
    req.kind = FileRequest::Open;
    req.title = S(225);
    req.filter = S(1547);
    req.directory = folder;
    const QString chosen = messages().chooseFile(req);
    if (chosen.isEmpty())
        return false;
    const SafetyResult r = restoreFirstUsable(databasePath, {chosen}, folder);
    if (!r.ok)
        showMessage(S(229) + QLatin1Char('\n') + r.reason, S(82), MsgIcon::Error);
    return r.ok;
}

// The data-safety service: the newest backup of the backup folder that
// passes its checks replaces the refused file (kept beside the backups);
// when there is none, a backup file the user chooses.
bool restoreNewestBackupAtStart(const QString &databasePath)
{
    const QString folder = currentBackupFolder();
    SafetyResult r = restoreNewestBackup(databasePath, folder);
    if (!r.ok) {
        if (ask(S(3213).arg(r.reason), MsgButtons::OkCancel, MsgIcon::Question, MsgAnswer::Ok, S(82)) != MsgAnswer::Ok)
            return false;
        if (!restoreChosenBackup(databasePath, folder))
            return false;
    }
    showMessage(S(228), S(82), MsgIcon::Information);
    return true;
}

RestoreNewestBackup &restoreSlot()
{
    static RestoreNewestBackup restore = &restoreNewestBackupAtStart;
    return restore;
}

// Asks what to do with a database the checks refused, until the answer can
// be carried out. openable: the file opens, so it can be read read-only.
DatabaseUse resolveRefusedDatabase(const QString &reason, bool openable)
{
    const QString path = QDir::toNativeSeparators(sys().databasePath());
    for (;;) {
        const MsgAnswer answer = openable
            ? ask(S(3212).arg(path, reason), MsgButtons::YesNoCancel, MsgIcon::Error, MsgAnswer::Cancel, S(82))
            : ask(S(3214).arg(path, reason), MsgButtons::YesNo, MsgIcon::Error, MsgAnswer::No, S(82));
        if (answer == MsgAnswer::Yes) {
            // The refused file is replaced whole, never written to: the
            // connection lets go of it first.
            sys().connection().close();
            if (restoreSlot()(sys().databasePath()))
                return DatabaseUse::Restored;
            if (openable && !sys().reopenReadOnly())
                return DatabaseUse::End;
            continue;
        }
        if (openable && answer == MsgAnswer::No)
            return sys().reopenReadOnly() ? DatabaseUse::ReadOnly : DatabaseUse::End;
        return DatabaseUse::End;
    }
}

// Joins the worker, keeping the main thread's events flowing (a failure it
// reports is shown); returns its verdict on the file.
DatabaseVerdict joinUpgradeWorker()
{
    if (!g_worker)
        return {};
    TdbThread *worker = g_worker;
    if (!worker->isFinished()) {
        QEventLoop loop;
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        if (!worker->isFinished()) {
            g_joining = true;
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            g_joining = false;
        }
    }
    worker->wait();
    g_worker = nullptr;
    const DatabaseVerdict verdict = worker->verdict();
    delete worker;
    return verdict;
}

// The open login dialog, if any.
TFUserLogIn *openLogin()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *login = qobject_cast<TFUserLogIn *>(w); login && login->isVisible())
            return login;
    return nullptr;
}
} // namespace

RestoreNewestBackup installRestoreNewestBackup(RestoreNewestBackup restore)
{
    RestoreNewestBackup prev = restoreSlot();
    restoreSlot() = std::move(restore);
    return prev;
}

void startUpgradeWorker()
{
    if (g_worker || !sysPtr() || !sys().isConnected())
        return;
    g_databaseUse = DatabaseUse::Usable;
    g_worker = new TdbThread(sys().connection());
    TdbThread *worker = g_worker;
    // The answer reaches the main thread as soon as it is there, so a
    // refused file is dealt with while the login is still shown, and the
    // login's hint can read the database.
    QObject::connect(worker, &QThread::finished, qApp, [worker] {
        if (g_worker != worker || g_joining)
            return;  // joined (or being joined) by a query that could not wait
        const bool goOn = waitForUpgradeWorker();
        if (TFUserLogIn *login = openLogin())
            login->databaseAnswered(goOn);
    }, Qt::QueuedConnection);
    worker->start();
}

bool upgradeWorkerExists() { return g_worker != nullptr; }

bool waitForUpgradeWorker()
{
    for (;;) {
        const DatabaseVerdict verdict = joinUpgradeWorker();
        if (verdict.usable())
            break;
        if (verdict.kind == DatabaseVerdict::Kind::Busy) {
            // Another program held the file beyond the wait: no verdict on
            // the file, and nothing to restore.
            showMessage(S(3211) + QLatin1Char('\n') + verdict.reason, S(82), MsgIcon::Warning);
            g_databaseUse = DatabaseUse::End;
            break;
        }
        g_databaseUse = resolveRefusedDatabase(verdict.reason, true);
        if (g_databaseUse != DatabaseUse::Restored)
            break;
        // The restored file is opened and checked like any at a start.
        if (!sys().openDatabase()) {
            g_databaseUse = DatabaseUse::End;
            break;
        }
        startUpgradeWorker();
    }
    return g_databaseUse != DatabaseUse::End;
}

// ---- the daily update check

namespace {
UpdateCheck &updateCheckSlot()
{
    static UpdateCheck check;
    return check;
}
} // namespace

UpdateCheck installUpdateCheck(UpdateCheck check)
{
    UpdateCheck prev = updateCheckSlot();
    updateCheckSlot() = std::move(check);
    return prev;
}

int nextUpdateAttempt(IniFile &config, const QDate &today)
{
    const QString sec = QStringLiteral("upgrade");
    const QString day = today.toString(QStringLiteral("yyyy-MM-dd"));
    if (config.readString(sec, QStringLiteral("update"), QStringLiteral("2011-03-15")) != day) {
        config.writeString(sec, QStringLiteral("update"), day);
        config.writeInteger(sec, QStringLiteral("CheckN"), 0);
        return 1;
    }
    return config.readInteger(sec, QStringLiteral("CheckN"), 0) + 1;
}

bool onlineUpdateCheck(int attempt)
{
    if (attempt > 3)
        return false;
    // The online update window is no part of this edition.
    return updateCheckSlot() ? updateCheckSlot()(attempt) : false;
}

// ---- the splash window

TFflash::TFflash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Fflash"));
    setWindowTitle(applicationTitle());
    applyProgramFont(this);
    setFixedSize(432, 301);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(600000);
    timer1_->setSingleShot(true);
    connect(timer1_, &QTimer::timeout, this, [this] {
        timer1_->stop();
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(QEvent::User + 3)));
    });

    picture_ = jpegResource(QStringLiteral("WAITFOR"));
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(QEvent::User + 3)));
    startUpgradeWorker();
}

bool TFflash::event(QEvent *e)
{
    if (e->type() == QEvent::User + 3) {
        runUpdateCheck();
        return true;
    }
    return QWidget::event(e);
}

void TFflash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), picture_);
}

void TFflash::runUpdateCheck()
{
    if (!sysPtr())
        return;
    IniFile &config = sys().config();
    const int attempt = nextUpdateAttempt(config, QDate::currentDate());
    if (onlineUpdateCheck(attempt))
        config.writeInteger(QStringLiteral("upgrade"), QStringLiteral("CheckN"), attempt);
    else
        timer1_->start();
}

// ---- where the data lives

namespace {
// Messages of a run without windows: written to stderr, questions answered
// with their default, no file chosen.
class ConsoleMessages : public MessageService {
public:
    MsgAnswer show(const MessageRequest &r) override
    {
        QTextStream(stderr) << r.caption << ' ' << r.text << '\n';
        return r.defaultButton;
    }
    QString chooseFile(const FileRequest &) override { return {}; }
    bool openExternal(const QString &) override { return false; }
};
} // namespace

int printDataLocation(const QString &programDir)
{
    ConsoleMessages console;
    MessageService *previous = installMessageService(&console);
    int rc = 1;
    {
        Tsysvalue sysvalue(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir);
        QTextStream out(stdout);
        out << QDir::toNativeSeparators(sysvalue.config().path()) << '\n'
            << QDir::toNativeSeparators(sysvalue.databasePath()) << '\n';
        rc = sysvalue.isConnected() ? 0 : 1;
    }
    installMessageService(previous);
    return rc;
}

// ---- the sequence

int runCastrel(const StartOptions &options)
{
    SingleInstance instance;
    if (!instance.claim()) {
        // The running copy comes forward and this one ends silently; one
        // that holds the lock and does not answer (it is ending, or hangs)
        // leaves this one to say why it ends.
        if (!instance.otherCopyAnswered()) {
            QtMessageService qtMessages;
            MessageService &shown = options.messages ? *options.messages : qtMessages;
            shown.show({S(3215), applicationTitle(), MsgIcon::Warning, MsgButtons::Ok, MsgAnswer::Ok});
        }
        return 0;
    }
    QApplication::setApplicationName(QStringLiteral("Castrel"));
    qApp->setProperty("applicationTitle", applicationTitle());
    installFontSubstitutions();
    QApplication::setFont(programFont());
    // Qt's own dialogs and tool tips in Chinese, like the program's texts.
    installQtTranslations();
    useChineseLocale();
    // Every window, child windows included, carries the ledger book image
    // rather than the toolkit's own icon.
    QApplication::setWindowIcon(QIcon(menuImage(0)));

    QtMessageService qtMessages;
    MainThreadMessages safeMessages(options.messages ? options.messages : &qtMessages);
    MessageService *previous = installMessageService(&safeMessages);
    struct Restore {
        MessageService *previous;
        ~Restore()
        {
            setMessageParent(nullptr);
            setBeforeFirstQuery(nullptr);
            installMessageService(previous);
        }
    } restore{previous};

    try {
        Tsysvalue sysvalue(options.programDir.isEmpty() ? QCoreApplication::applicationDirPath() : options.programDir);
        // This copy holds the single-instance lock: what killed backups,
        // restores and creations left behind can go.
        sweepLeftovers({sysvalue.programDir(), sysvalue.dataDir(), backupBaseFolder(), currentBackupFolder()});
        // The system values have said why a file was refused; a file that
        // is there but no usable database may be restored from a backup.
        while (!sysvalue.isConnected()) {
            const DatabaseVerdict::Kind kind = sysvalue.refusal().kind;
            if (kind != DatabaseVerdict::Kind::NotDatabase && kind != DatabaseVerdict::Kind::Foreign)
                return 1;
            if (resolveRefusedDatabase(sysvalue.refusal().reason, false) != DatabaseUse::Restored)
                return 1;
            sysvalue.openDatabase();
        }
        setBeforeFirstQuery(&waitForUpgradeWorker);
        auto splash = std::make_unique<TFflash>();
        splash->show();
        if (!RunLogin()) {
            // Left at the login, or the database was refused and the user
            // chose not to go on.
            joinUpgradeWorker();
            return g_databaseUse == DatabaseUse::End ? 1 : 0;
        }
        splash->repaint();
        if (!waitForUpgradeWorker())
            return 1;
        if (!sys().isReadOnly()) {
            try {
                RebuildReminders();
            } catch (const DbError &e) {
                showMessage(e.message(), S(82), MsgIcon::Error);
            }
        }
        splash.reset();

        TFMainForm mainForm;
        instance.setWindow(&mainForm);
        setMessageParent(&mainForm);
        mainForm.showMaximized();
        // Without a password question a forgotten password locks the owner
        // out: the first login offers to set one.
        QTimer::singleShot(0, &mainForm, [&mainForm] { suggestPasswordQuestion(&mainForm); });
        QTimer::singleShot(0, &mainForm, [] {
            openOverview();
            showDueReminders(QDate::currentDate());
        });
        return qApp->exec();
    } catch (const DbError &e) {
        joinUpgradeWorker();
        showMessage(e.message(), S(82), MsgIcon::Error);
        return 1;
    }
}

} // namespace castrel
