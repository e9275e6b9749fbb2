/*
 * Runs the check command: it opens the database for reading, asks checkUsableDatabase for a
 * verdict with the full damage check and the current layout, prints each problem the verdict
 * lists, and runs checkLedger only when the verdict is usable, printing each difference as a
 * "ledger:" line. Every printed problem is counted; the count decides both the closing line ("ok"
 * or "N problem(s)") and the exit status. The --sql form prints each ledger check's name and
 * statement without opening the file.
 */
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
    if (!openForReading(conn, path))
        return 1;
    int problems = 0;
    try {
        // The one usability check, then the ledger's balances on a file
        // whose layout and rows are whole.
        const DatabaseVerdict v = checkUsableDatabase(conn, DamageCheck::Full, LayoutCheck::Current);
        // A busy file returns at once, before any counting, so neither "ok" nor a count is
        // printed.
        if (v.kind == DatabaseVerdict::Kind::Busy) {
            err(QStringLiteral("%1: busy: another program is writing to the database; try again (%2)").arg(path, v.reason));
            return 1;
        }
        for (const QString &p : v.problems) {
            out(p);
            ++problems;
        }
        if (v.usable())
            for (const LedgerDifference &d : checkLedger(conn)) {
                out(QStringLiteral("ledger: %1").arg(d.text()));
                ++problems;
            }
    } catch (const DbError &e) {
        err(QStringLiteral("%1: %2").arg(path, e.message()));
        return 1;
    }
    out(problems ? QStringLiteral("%1 problem(s)").arg(problems) : QStringLiteral("ok"));
    // Exit status 1 means at least one problem was printed, for example two layout problems and
    // one ledger difference give "3 problem(s)".
    return problems ? 1 : 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("check"),
    QStringLiteral("  check PATH     integrity, layout and ledger check (balances, stock, contacts, advances, loans and\n"
                   "                 their repayments, transfer pairs, budgets, ids); exit status 1 and one line\n"
                   "                 per problem\n"
                   "  check PATH --sql   print the ledger check's statements (plain SQLite) instead of running them"),
    30,
    [](const QString &path, const QStringList &options) {
        const ToolOptions o(options, {}, {QStringLiteral("--sql")});
        if (!o.ok())
            return 2;
        if (o.has(QStringLiteral("--sql"))) {
            // main always requires a PATH, but the statements printed here do not depend on it.
            Q_UNUSED(path);
            for (const LedgerCheck &c : ledgerChecks())
                out(QStringLiteral("-- %1\n%2;").arg(c.name, c.sql));
            return 0;
        }
        return cmdCheck(path);
    },
});

} // namespace
