#include "toolcommand.h"

#include "backup.h"
#include "sysutil.h"

#include <QDateTime>
#include <QFileInfo>

using namespace castrel;
using namespace castrel::tool;

namespace {

// DEST is a folder (an existing one, or any path ending with a separator),
// where the copy gets the name the backup dialog gives it, or a file path.
int cmdBackup(const QString &path, const QString &dest)
{
    // The copy is read from its own read-only connection, which cannot roll
    // back a journal that a killed writer left; opening the file to read it
    // first does.
    {
        Connection conn;
        if (!openForReading(conn, path))
            return 1;
    }
    const bool folder = QFileInfo(dest).isDir() || dest.endsWith(QLatin1Char('/')) || dest.endsWith(QLatin1Char('\\'));
    const SafetyResult r = folder ? backupToFolder(path, dest, QDateTime::currentDateTime())
                                  : backupDatabase(path, dest);
    if (!r.ok) {
        err(QStringLiteral("backup failed: %1").arg(r.reason));
        return 1;
    }
    out(r.path);
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("backup"),
    QStringLiteral("  backup PATH DEST  a checked copy of the database; DEST is a folder (the copy is named\n"
                   "                 %1yyyyMMddHHmmss.mdb) or a file; prints the file written")
        .arg(builtEdition().code),
    50,
    [](const QString &path, const QStringList &options) {
        if (options.size() != 1) {
            err(QStringLiteral("backup: usage: backup PATH DEST"));
            return 2;
        }
        return cmdBackup(path, options.first());
    },
});

} // namespace
