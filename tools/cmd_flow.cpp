// castrel-tool flow: the account or person flow window's list.
#include "toolcommand.h"

#include "flowquery.h"

using namespace castrel;
using namespace castrel::tool;

namespace {

// Every option is checked before the database is opened, and the account and person ids are then
// checked against the data before the query runs.
int cmdFlow(const QString &path, const QStringList &args)
{
    const ToolOptions o(args, {QStringLiteral("--account"), QStringLiteral("--person"), QStringLiteral("--by"),
                               QStringLiteral("--from"), QStringLiteral("--to")},
                        {QStringLiteral("--csv")});
    if (!o.ok())
        return 2;
    FlowFilter f;
    // A --person option selects person mode even when --account is also given; without it the mode
    // is account.
    f.mode = o.has(QStringLiteral("--person")) ? FlowFilter::Mode::Person : FlowFilter::Mode::Account;
    // Absent ids fall back to allId(); with neither option given this lists every account, as the
    // usage text says.
    f.bankId = o.value(QStringLiteral("--account"), allId());
    f.personId = o.value(QStringLiteral("--person"), allId());
    // --by defaults to owner and accepts only owner or customer; the word is stored as the byOwner
    // flag.
    const QString by = o.value(QStringLiteral("--by"), QStringLiteral("owner"));
    if (by != QLatin1String("owner") && by != QLatin1String("customer")) {
        err(QStringLiteral("flow: --by takes owner or customer, not '%1'").arg(by));
        return 2;
    }
    f.byOwner = by == QLatin1String("owner");
    // Either bound alone switches the date range on, and the missing side keeps a wide default, so
    // "--from 2020-01-01" alone covers 2020-01-01 to 2100-01-01.
    if (o.has(QStringLiteral("--from")) || o.has(QStringLiteral("--to"))) {
        f.dateRange = true;
        f.start = QDate(1900, 1, 1);
        f.end = QDate(2100, 1, 1);
        if (o.has(QStringLiteral("--from")) && !parseDateOption(QStringLiteral("flow"), QStringLiteral("--from"), o.value(QStringLiteral("--from")), f.start))
            return 2;
        if (o.has(QStringLiteral("--to")) && !parseDateOption(QStringLiteral("flow"), QStringLiteral("--to"), o.value(QStringLiteral("--to")), f.end))
            return 2;
    }
    Connection conn;
    if (!openForReading(conn, path))
        return 1;
    try {
        // isAll() skips the lookup for a defaulted id, so only ids the user gave can fail here
        // with exit status 1.
        if (!isAll(f.bankId) && !accountExists(conn, f.bankId)) {
            err(QStringLiteral("flow: unknown account %1").arg(f.bankId));
            return 1;
        }
        if (!isAll(f.personId) && !personExists(conn, f.personId)) {
            err(QStringLiteral("flow: unknown person %1").arg(f.personId));
            return 1;
        }
        RecordBuffer data;
        // The query fills the buffer, and printResult prints it with the flow footer, as CSV when
        // --csv is given.
        FlowQuery::run(conn, f, data);
        printResult(data, FlowQuery::footer(), o.has(QStringLiteral("--csv")));
    } catch (const DbError &e) {
        err(QStringLiteral("%1: %2").arg(path, e.message()));
        return 1;
    }
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("flow"),
    QStringLiteral("  flow PATH --account ID [--from DATE --to DATE] [--csv]\n"
                   "  flow PATH --person ID [--by owner|customer] [--from DATE --to DATE] [--csv]\n"
                   "                 the account or person flow with its running balance, as 帐户流水查询 /\n"
                   "                 人员流水查询 show it (no --account and no --person: every account)"),
    50,
    cmdFlow,
});

} // namespace
