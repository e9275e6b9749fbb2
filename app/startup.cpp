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
}

void TdbThread::run()
{
    // The check reads only; a damaged file is never upgraded (the upgrade
    // writes), nor written to by anything after it.
    damage_ = quickCheckProblems(conn_);
    if (damage_.isEmpty())
        result_ = runStartupUpgrade(conn_);
}

namespace {
// What the start-up decided about the database, once the worker is done.
enum class DatabaseUse { Usable, ReadOnly, End };
DatabaseUse g_databaseUse = DatabaseUse::Usable;

// The data-safety service: the newest backup of the backup folder that
// passes its checks replaces the damaged file (kept beside the backups).
bool restoreNewestBackupAtStart(const QString &databasePath)
{
    const QString folder = currentBackupFolder();
    const SafetyResult r = restoreNewestBackup(databasePath, folder);
    if (r.ok)
        showMessage(S(228), S(82), MsgIcon::Information);
    else
        showMessage(S(229) + QLatin1Char('\n') + r.reason, S(82), MsgIcon::Information);
    return r.ok;
}

RestoreNewestBackup &restoreSlot()
{
    static RestoreNewestBackup restore = &restoreNewestBackupAtStart;
    return restore;
}

// Asks what to do with a database the check found damaged, until the
// answer can be carried out.
DatabaseUse resolveDamagedDatabase()
{
    const QString path = sys().databasePath();
    for (;;) {
        const MsgAnswer answer = ask(S(1360).arg(QDir::toNativeSeparators(path)), MsgButtons::YesNoCancel,
                                     MsgIcon::Error, MsgAnswer::Cancel, S(82));
        if (answer == MsgAnswer::Yes) {
            // The damaged file is replaced whole, never written to: the
            // connection lets go of it first.
            sys().connection().close();
            if (restoreSlot()(path))
                return DatabaseUse::End;  // a restore ends the program; the next start uses it
            if (!sys().reopenReadOnly())
                return DatabaseUse::End;
            continue;
        }
        if (answer == MsgAnswer::No)
            return sys().reopenReadOnly() ? DatabaseUse::ReadOnly : DatabaseUse::End;
        return DatabaseUse::End;
    }
}

// Joins the worker, keeping the main thread's events flowing (a failure it
// reports is shown); returns what it found wrong with the file.
QStringList joinUpgradeWorker()
{
    if (!g_worker)
        return {};
    TdbThread *worker = g_worker;
    if (!worker->isFinished()) {
        QEventLoop loop;
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        if (!worker->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    worker->wait();
    g_worker = nullptr;
    const QStringList damage = worker->damage();
    delete worker;
    return damage;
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
    g_worker->start();
}

bool upgradeWorkerExists() { return g_worker != nullptr; }

bool waitForUpgradeWorker()
{
    if (!joinUpgradeWorker().isEmpty())
        g_databaseUse = resolveDamagedDatabase();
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
    if (!instance.claim())
        return 0;  // the running copy comes forward; this one ends silently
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
        if (!sysvalue.isConnected())
            return 1;  // the system values have said why
        setBeforeFirstQuery(&waitForUpgradeWorker);
        auto splash = std::make_unique<TFflash>();
        splash->show();
        if (!RunLogin()) {
            // Left at the login, or the database was found damaged and the
            // user chose not to go on.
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
        return qApp->exec();
    } catch (const DbError &e) {
        joinUpgradeWorker();
        showMessage(e.message(), S(82), MsgIcon::Error);
        return 1;
    }
}

} // namespace castrel
