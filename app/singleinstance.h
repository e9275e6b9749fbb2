// One copy of the program per desktop session.
//
// The first copy listens on a local socket named after the user and the
// desktop session; a later copy finds it, asks it to restore and raise its
// window, and ends without creating a window of its own.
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
    static QString defaultKey();

    // True when this copy is the first one (and now listens); false when
    // another copy runs: that copy has then been asked to come forward.
    bool claim();
    const QString &key() const { return key_; }

    // The window to restore and raise on a request; when none is set, the
    // active modal window or else any visible top-level window.
    void setWindow(QWidget *window) { window_ = window; }

signals:
    void raiseRequested();

private:
    bool askRunningCopy();
    void onConnection();
    void raiseWindow();

    QString key_;
    QLocalServer server_;
    QPointer<QWidget> window_;
};

} // namespace castrel
