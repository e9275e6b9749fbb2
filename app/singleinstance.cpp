#include "singleinstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace castrel {

namespace {
const QByteArray kRaise = QByteArrayLiteral("raise\n");
}

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent), key_(key.isEmpty() ? defaultKey() : key)
{
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    connect(this, &SingleInstance::raiseRequested, this, &SingleInstance::raiseWindow);
}

SingleInstance::~SingleInstance()
{
    server_.close();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString SingleInstance::lockPath(const QString &key)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QString name = key;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QDir(dir).filePath(name + QStringLiteral(".lock"));
}

QString SingleInstance::defaultKey()
{
    const QByteArray custom = qgetenv("CASTREL_INSTANCE_KEY");
    if (!custom.isEmpty())
        return QString::fromLocal8Bit(custom);
    // One per user and desktop session (the display names the session).
    QByteArray session = qgetenv("WAYLAND_DISPLAY") + '|' + qgetenv("DISPLAY") + '|' + qgetenv("XDG_SESSION_ID");
    const QByteArray hash = QCryptographicHash::hash(session, QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("castrel-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

bool SingleInstance::askRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(key_);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(kRaise);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return true;
}

bool SingleInstance::takeLock()
{
    if (lockFd_ >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockPath(key_));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // No lock can be had (no runtime folder): the socket is then the only
        // guard, as good as it gets without one.
        qWarning("castrel: cannot open the single-instance lock %s", path.constData());
        return !askRunningCopy();
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lockFd_ = fd;
    return true;
}

bool SingleInstance::claim()
{
    answered_ = false;
    if (!takeLock()) {
        // The one copy may have just started and not yet listen, or be ending
        // (no longer listening, the lock not yet dropped): ask it, and try
        // the lock again, for a few seconds.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (askRunningCopy()) {
                answered_ = true;
                return false;
            }
            QThread::msleep(100);
            if (takeLock())
                break;
        }
        if (lockFd_ < 0)
            return false;  // it runs and does not answer: otherCopyAnswered() says so
    }
    // Holding the lock, any socket under the name is a stale one of a copy
    // that died.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(key_);
    if (!server_.listen(key_))
        qWarning("castrel: cannot listen for raise requests: %s", qPrintable(server_.errorString()));
    return true;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray data = socket->readAll();
            if (data.contains("raise"))
                emit raiseRequested();
        });
    }
}

void SingleInstance::raiseWindow()
{
    QWidget *w = window_;
    if (!w)
        w = QApplication::activeModalWidget();
    if (!w)
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible()) {
                w = t;
                break;
            }
    if (!w)
        return;
    if (w->isMinimized())
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace castrel
