#include "toolcommand.h"

#include "schema.h"
#include "sysutil.h"

using namespace castrel;
using namespace castrel::tool;

namespace {

int cmdUpgrade(const QString &path)
{
    Connection conn;
    if (!openExisting(conn, path, true))
        return 1;
    UpgradeResult r = upgradeFully(conn, currentEdition().code);
    if (!r.ok) {
        err(QStringLiteral("upgrade failed, nothing changed: %1").arg(r.error));
        return 1;
    }
    for (const QString &c : r.changes)
        out(c);
    out(r.changes.isEmpty() ? QStringLiteral("up to date; nothing changed")
                            : QStringLiteral("%1 change(s)").arg(r.changes.size()));
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("upgrade"),
    QStringLiteral("  upgrade PATH   bring the database at PATH up to the current layout; prints each change"),
    20,
    [](const QString &path, const QStringList &options) { if (!options.isEmpty()) { err(QStringLiteral("upgrade: unexpected %1").arg(options.first())); return 2; } return cmdUpgrade(path); },
});

} // namespace
