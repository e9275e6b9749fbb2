#include "toolcommand.h"

#include "backup.h"

#include <QFileInfo>

using namespace castrel;
using namespace castrel::tool;

namespace {

// The database at PATH is replaced by FROM after the same checks the restore
// window makes; the previous database is kept in the BACK folder beside PATH.
int cmdRestore(const QString &path, const QString &from)
{
    Connection live;
    if (!openExisting(live, path, true))
        return 1;
    const QString safetyFolder = resolveBackupFolder(QString(), QFileInfo(path).absolutePath());
    const SafetyResult r = restoreDatabase(live, from, safetyFolder);
    if (!r.ok) {
        err(QStringLiteral("restore refused: %1").arg(r.reason));
        return 1;
    }
    out(QStringLiteral("restored %1 from %2; the previous database is kept as %3").arg(path, from, r.path));
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("restore"),
    QStringLiteral("  restore PATH FROM  replaces the database at PATH with the backup FROM after checking it;\n"
                   "                 the previous database is kept in the BACK folder beside PATH"),
    60,
    [](const QString &path, const QStringList &options) {
        if (options.size() != 1) {
            err(QStringLiteral("restore: usage: restore PATH FROM"));
            return 2;
        }
        return cmdRestore(path, options.first());
    },
});

} // namespace
