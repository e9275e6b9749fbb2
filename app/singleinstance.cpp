#include "singleinstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLocalSocket>
#include <QWidget>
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

bool SingleInstance::claim()
{
    if (askRunningCopy())
        return false;
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(key_))
        return true;
    // Another copy may have started in between; else the name is a stale
    // socket of a copy that died.
    if (server_.serverError() == QAbstractSocket::AddressInUseError && askRunningCopy())
        return false;
    QLocalServer::removeServer(key_);
    return server_.listen(key_);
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
