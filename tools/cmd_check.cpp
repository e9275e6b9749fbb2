#include "toolcommand.h"

#include "dbfile.h"
#include "ledgercheck.h"
#include "schema.h"

using namespace castrel;
using namespace castrel::tool;

namespace {

int cmdCheck(const QString &path)
{
    Connection conn;
    if (!openExisting(conn, path, false))
        return 1;
    int problems = 0;
    try {
        Statement ic = conn.prepare(QStringLiteral("PRAGMA integrity_check"));
        while (ic.next()) {
            const QString line = ic.text(0);
            if (line != QLatin1String("ok")) {
                out(QStringLiteral("integrity: %1").arg(line));
                ++problems;
            }
        }
        const QStringList missing = missingLayoutItems(conn);
        for (const QString &m : missing) {
            out(QStringLiteral("missing %1").arg(m));
            ++problems;
        }
        // Rows can only be looked for, and balances checked, on a complete layout.
        if (missing.isEmpty())
            for (const QString &m : missingRequiredRows(conn)) {
                out(QStringLiteral("missing %1").arg(m));
                ++problems;
            }
        if (missing.isEmpty())
            for (const LedgerDifference &d : checkLedger(conn)) {
                out(QStringLiteral("ledger: %1").arg(d.text()));
                ++problems;
            }
    } catch (const DbError &e) {
        err(QStringLiteral("%1: %2").arg(path, e.message()));
        return 1;
    }
    out(problems ? QStringLiteral("%1 problem(s)").arg(problems) : QStringLiteral("ok"));
    return problems ? 1 : 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("check"),
    QStringLiteral("  check PATH     integrity, layout and ledger balance check; exit status 1 on any problem"),
    30,
    [](const QString &path, const QStringList &options) { if (!options.isEmpty()) { err(QStringLiteral("check: unexpected %1").arg(options.first())); return 2; } return cmdCheck(path); },
});

} // namespace
