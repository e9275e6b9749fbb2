// The program's start: one copy per desktop session, the splash window with
// its daily update check, the schema upgrade worker, the login and the main
// window.
#pragma once

#include "dbfile.h"
#include "messages.h"
#include "schema.h"
#include "sysvalue.h"

#include <QApplication>
#include <QDate>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace castrel {

// The application object. An error that a window does not catch ends in its
// general error box (the engine's text, or the error's own) instead of ending
// the program; the event that raised it is dropped.
class CastrelApplication : public QApplication {
public:
    // The application's name also names the user's data folder.
    CastrelApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// "【" + the product's display name + "】": the application title.
QString applicationTitle();

// Forwards every request to the wrapped service on the main thread. A message
// with only an OK button asked from another thread is queued and answered Ok
// at once (the upgrade worker reports its failure this way and goes on); other
// requests from another thread wait for the main thread's answer.
class MainThreadMessages : public MessageService {
public:
    explicit MainThreadMessages(MessageService *inner) : inner_(inner) {}
    MsgAnswer show(const MessageRequest &request) override;
    QString chooseFile(const FileRequest &request) override;
    bool openExternal(const QString &urlOrPath) override;

private:
    MessageService *inner_;  // Not owned.
};

// The upgrade worker: checks the whole database file with the engine's
// integrity check (pages, records, and that every index matches its table)
// and its layout and, only when it is sound, runs the start-up schema
// upgrade once on the shared connection, then checks for the rows every
// usable database holds; when they are missing the upgrade is rolled back.
// Nothing is written to the file before the check has answered. The login
// is shown meanwhile and waits for the worker only at its first query.
class TdbThread : public QThread {
    Q_OBJECT
public:
    explicit TdbThread(Connection &conn) : conn_(conn) {}
    const UpgradeResult &result() const { return result_; }
    // Why the file cannot be used; usable() when it can.
    const DatabaseVerdict &verdict() const { return verdict_; }

protected:
    void run() override;

private:
    Connection &conn_;
    UpgradeResult result_;
    DatabaseVerdict verdict_;
};

// Starts the worker unless one exists (on the shared connection). When it
// has finished, the main thread learns its answer at once (a refused file
// is offered its remedies while the login is still shown).
void startUpgradeWorker();
bool upgradeWorkerExists();
// Waits for the worker (keeping the main thread's events flowing, so a
// failure it reports is shown), then releases it. When the worker refused
// the database, tells the user so, naming the file and why, and offers to
// restore the newest backup that passes the checks (or a backup file the
// user chooses), to open the file read-only (Tsysvalue::reopenReadOnly) or
// to leave; nothing is written to the refused file whatever the answer. A
// restore opens the restored file and checks it again; the start goes on
// with it. False when the start must end (left); it stays false until the
// next worker starts.
bool waitForUpgradeWorker();

// Restores a database at databasePath whose file was refused (the shared
// connection is closed by then) and tells the user the outcome; true when
// it restored. The data-safety service: the newest backup of the configured
// backup folder that passes the checks, else a backup file the user
// chooses; a test may install another.
using RestoreNewestBackup = std::function<bool(const QString &databasePath)>;
RestoreNewestBackup installRestoreNewestBackup(RestoreNewestBackup restore);  // returns the previous one

// The daily update-check counters of section "upgrade": the attempt number
// for today (a new day writes today's date and 0 first).
int nextUpdateAttempt(IniFile &config, const QDate &today);
// The online update check: declines attempts above 3; the online update
// window is no part of this edition, so the check reports failure unless a
// test installs another check.
bool onlineUpdateCheck(int attempt);
using UpdateCheck = std::function<bool(int attempt)>;
UpdateCheck installUpdateCheck(UpdateCheck check);  // returns the previous one

// The splash window: 432 x 301, borderless, centred, the "WAITFOR" picture.
class TFflash : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUpdateCheckEvent = 1027;  // the program's own message number
    explicit TFflash(QWidget *parent = nullptr);
    QTimer *timer1() const { return timer1_; }
    // One run of the daily update check (message 1027).
    void runUpdateCheck();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QPixmap picture_;
    QTimer *timer1_;
};

// The whole start after the application object exists and the windows are
// registered: single instance, system values, splash, login, reminders,
// main window, message loop. Returns the exit code.
struct StartOptions {
    QString programDir;                  // "" = the executable's folder
    MessageService *messages = nullptr;  // null = Qt's dialogs (tests pass a scripted one)
};
int runCastrel(const StartOptions &options = StartOptions());

// "castrel --data-location": makes the system values as a start does (a first
// start creates the database), prints where the ini file and the database
// are, and ends; 0 when the database could be opened. Messages go to stderr.
int printDataLocation(const QString &programDir = QString());

} // namespace castrel
