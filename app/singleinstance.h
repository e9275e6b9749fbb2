// One copy of the program per desktop session.
//
// The copy that holds the lock file (in the user's runtime folder, named
// after the user and the desktop session) is the one copy; the lock is held
// while this object lives and the system drops it when the process dies, so
// a copy killed outright never keeps the next one from starting. The one copy
// then listens on a local socket of the same name; a later copy asks it there
// to restore and raise its window and ends without a window of its own. The
// socket alone cannot decide who is first: listening replaces a socket file,
// so two copies started together could both listen.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QPointer>

class QWidget;

namespace castrel {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // key "" = the program's key for this user and desktop session
    // (CASTREL_INSTANCE_KEY in the environment overrides it).
    explicit SingleInstance(const QString &key = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;
    static QString defaultKey();
    // The lock file of a key.
    static QString lockPath(const QString &key);

    // True when this copy is the one copy (it holds the lock and listens);
    // false when another copy holds the lock: that copy has then been asked
    // to come forward (when it answers within a few seconds).
    bool claim();
    // After a claim that failed: whether the running copy took the request
    // to come forward (false when it held the lock and never answered: the
    // user must then be told why this copy ends).
    bool otherCopyAnswered() const { return answered_; }
    const QString &key() const { return key_; }

    // The window to restore and raise on a request; when none is set, the
    // active modal window or else any visible top-level window.
    void setWindow(QWidget *window) { window_ = window; }

signals:
    void raiseRequested();

private:
    bool takeLock();
    bool askRunningCopy();
    void onConnection();
    void raiseWindow();

    QString key_;
    int lockFd_ = -1;  // Owned; held open (and locked) for the object's life.
    bool answered_ = false;
    QLocalServer server_;
    QPointer<QWidget> window_;
};

} // namespace castrel
