#include "toolcommand.h"

#include "backup.h"
#include "sysutil.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

using namespace castrel;
using namespace castrel::tool;

namespace {

// DEST is a folder (an existing one, or any path ending with a separator),
// where the copy gets the name the backup dialog gives it (and the next free
// number when a backup of the same second is there), or a file path, which
// must not exist unless replace is given and it is a backup of this program.
int cmdBackup(const QString &path, const QString &dest, bool replace)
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
    BackupOptions options;
    options.replace = replace;
    const SafetyResult r = folder ? backupToFolder(path, dest, QDateTime::currentDateTime(), options)
                                  : backupDatabase(path, dest, options);
    if (!r.ok) {
        err(r.targetIsOlderBackup
                ? QStringLiteral("backup refused: %1 exists (a backup of this program); --replace replaces it").arg(dest)
                : QStringLiteral("backup failed: %1").arg(r.reason));
        return 1;
    }
    out(r.path);
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("backup"),
    QStringLiteral("  backup PATH DEST [--replace]  a checked copy of the database; DEST is a folder (the copy is\n"
                   "                 named %1yyyyMMddHHmmss.mdb, -2, -3 … added within one second) or a new file;\n"
                   "                 --replace replaces an older backup of this program (never another file);\n"
                   "                 prints the file written")
        .arg(builtEdition().code),
    50,
    [](const QString &path, const QStringList &options) {
        const QStringList rest = QStringList(options).filter(QRegularExpression(QStringLiteral("^(?!--replace$)")));
        const ToolOptions o(QStringList(options).filter(QRegularExpression(QStringLiteral("^--"))), {},
                            {QStringLiteral("--replace")});
        if (!o.ok())
            return 2;
        if (rest.size() != 1) {
            err(QStringLiteral("backup: usage: backup PATH DEST [--replace]"));
            return 2;
        }
        return cmdBackup(path, rest.first(), o.has(QStringLiteral("--replace")));
    },
});

} // namespace
