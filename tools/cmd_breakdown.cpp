// castrel-tool breakdown: the category analysis grid.
#include "toolcommand.h"

#include "breakdownquery.h"

using namespace castrel;
using namespace castrel::tool;

namespace {

// Every option is checked before the database is opened, so a usage mistake exits with 2 without
// touching the file; only lookups that fail against the data (an unknown person, account or
// category code) or a thrown DbError exit with 1.
int cmdBreakdown(const QString &path, const QStringList &args)
{
    // The first list names the options that take a value and the second the bare flags, as their
    // later use through value() and has() shows.
    const ToolOptions o(args, {QStringLiteral("--kind"), QStringLiteral("--node"), QStringLiteral("--from"),
                               QStringLiteral("--to"), QStringLiteral("--person"), QStringLiteral("--account")},
                        {QStringLiteral("--cross"), QStringLiteral("--csv")});
    if (!o.ok())
        return 2;
    const QString kind = o.value(QStringLiteral("--kind"));
    // Only the two literal words pass; any other --kind value is a usage error with exit status 2,
    // and the word later picks the income or expense tree.
    if (kind != QLatin1String("expense") && kind != QLatin1String("income")) {
        err(QStringLiteral("breakdown: --kind takes expense or income"));
        return 2;
    }
    AnalysisFilter f;
    // Both bounds are required here, unlike flow, where either one alone switches on a date range.
    if (!o.has(QStringLiteral("--from")) || !o.has(QStringLiteral("--to"))) {
        err(QStringLiteral("breakdown: --from DATE and --to DATE are required"));
        return 2;
    }
    if (!parseDateOption(QStringLiteral("breakdown"), QStringLiteral("--from"), o.value(QStringLiteral("--from")), f.start)
        || !parseDateOption(QStringLiteral("breakdown"), QStringLiteral("--to"), o.value(QStringLiteral("--to")), f.end))
        return 2;
    // An absent --person or --account falls back to allId(), which isAll() recognises below, so no
    // existence lookup is made for it.
    f.personId = o.value(QStringLiteral("--person"), allId());
    f.bankId = o.value(QStringLiteral("--account"), allId());
    const QString node = o.value(QStringLiteral("--node"));
    Connection conn;
    if (!openForReading(conn, path))
        return 1;
    try {
        if (!isAll(f.personId) && !personExists(conn, f.personId)) {
            err(QStringLiteral("breakdown: unknown person %1").arg(f.personId));
            return 1;
        }
        if (!isAll(f.bankId) && !accountExists(conn, f.bankId)) {
            err(QStringLiteral("breakdown: unknown account %1").arg(f.bankId));
            return 1;
        }
        // loadTree must run before nodeByCode and run, since the --node code is looked up in the
        // tree it loads.
        BreakdownQuery q(kind == QLatin1String("income") ? AnalysisKind::Income : AnalysisKind::Expense);
        q.loadTree(conn);
        // An empty --node means the top level, so only a non-empty code is looked up.
        if (!node.isEmpty() && !q.nodeByCode(node)) {
            err(QStringLiteral("breakdown: unknown category code %1 in the %2 tree").arg(node, kind));
            return 1;
        }
        q.run(conn, f);
        RecordBuffer data;
        q.fill(data, node, o.has(QStringLiteral("--cross")));
        printResult(data, BreakdownQuery::footer(), o.has(QStringLiteral("--csv")));
    } catch (const DbError &e) {
        err(QStringLiteral("%1: %2").arg(path, e.message()));
        return 1;
    }
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("breakdown"),
    QStringLiteral("  breakdown PATH --kind expense|income [--node CODE] --from DATE --to DATE [--cross]\n"
                   "            [--person ID] [--account ID] [--csv]\n"
                   "                 the category analysis of 支出分析 / 收入分析: the node's children (no --node:\n"
                   "                 the top level) with amount and share; --cross: the categories booked on"),
    52,
    cmdBreakdown,
});

} // namespace
