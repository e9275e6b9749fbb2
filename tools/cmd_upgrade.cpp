#include "toolcommand.h"

#include "dbfile.h"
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
    // A file that is damaged or another program's is never written to: the
    // upgrade would only bury the damage under new tables.
    const DatabaseVerdict before = checkUsableDatabase(conn, DamageCheck::Full, LayoutCheck::Base);
    if (!before.usable()) {
        err(QStringLiteral("upgrade refused, nothing changed: %1").arg(before.problems.value(0)));
        return 1;
    }
    const UpgradeResult r = upgradeFully(conn, currentEdition().code);
    if (!r.ok) {
        err(QStringLiteral("upgrade failed, nothing changed: %1").arg(r.error));
        return 1;
    }
    // The layout is this release's now; rows the file lacks are no part of
    // an upgrade, but the user must know the file is still not usable.
    const DatabaseVerdict after = checkUsableDatabase(conn, DamageCheck::None, LayoutCheck::Current);
    for (const QString &p : after.problems)
        err(QStringLiteral("still not usable: %1").arg(p));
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
