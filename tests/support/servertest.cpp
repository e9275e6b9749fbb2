/*
 * Locates the test cluster through the socket folder named in CASTREL_PG_SOCKET and makes new
 * databases on it. haveTestServer checks the variable, then the server's socket file, and fills
 * *why with the text the failing test shows. freshServerDatabase opens the postgres maintenance
 * database through that socket, creates a database with a name unique to the call, and returns the
 * URI a Connection can open.
 */
#include "servertest.h"

#include "db.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace castrel::test {

QString testServerSocket() { return qEnvironmentVariable("CASTREL_PG_SOCKET"); }

QString testServerData()
{
    // The cluster's folder holds sock/ and data/ side by side.
    return QFileInfo(testServerSocket()).dir().filePath(QStringLiteral("data"));
}

bool haveTestServer(QString *why)
{
    const QString sock = testServerSocket();
    if (sock.isEmpty()) {
        *why = QStringLiteral("CASTREL_PG_SOCKET is not set: this test needs the test cluster "
                              "(run it through ctest, or start scripts/pgcluster.sh and set the variable)");
        return false;
    }
    // A PostgreSQL server on port 5432 listens on a Unix socket file of this name inside its
    // socket folder.
    if (!QFileInfo::exists(sock + QStringLiteral("/.s.PGSQL.5432"))) {
        *why = QStringLiteral("no PostgreSQL server listens in %1").arg(sock);
        return false;
    }
    return true;
}

QString freshServerDatabase()
{
    static QAtomicInt serial;
    // The process id, the time in milliseconds cut to eight digits, and a per-process counter keep
    // names apart across runs and across calls within one millisecond.
    const QString name = QStringLiteral("t_%1_%2_%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
                             .arg(serial.fetchAndAddRelaxed(1));
    const QString host = QStringLiteral("?host=") + testServerSocket();
    Connection admin;
    admin.open(QStringLiteral("postgresql://castrel@/postgres") + host);
    admin.exec(QStringLiteral("create database %1 template template0 encoding 'UTF8' locale 'C.UTF-8'").arg(name));
    return QStringLiteral("postgresql://castrel@/%1").arg(name) + host;
}

} // namespace castrel::test
