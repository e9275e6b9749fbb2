// castrel-tool monthly: the monthly table's rows.
#include "toolcommand.h"

#include "monthlyquery.h"

#include <QRegularExpression>

using namespace castrel;
using namespace castrel::tool;

namespace {

int cmdMonthly(const QString &path, const QStringList &args)
{
    // --year, --person and --by take values; --csv stands alone and makes printResult write CSV
    // with a header instead of tab-separated lines.
    const ToolOptions o(args, {QStringLiteral("--year"), QStringLiteral("--person"), QStringLiteral("--by")},
                        {QStringLiteral("--csv")});
    if (!o.ok())
        return 2;
    MonthlyFilter f;
    f.yearText = o.value(QStringLiteral("--year"));
    if (!wholeYear(f.yearText)) {
        // The message depends on whether --year was given at all: a bad value names the accepted
        // range, and a missing option says it is required; both are usage errors.
        err(o.has(QStringLiteral("--year")) ? QStringLiteral("monthly: bad year '%1' (expected %2 to %3)")
                                                  .arg(f.yearText)
                                                  .arg(kFirstQueryYear)
                                                  .arg(kLastQueryYear)
                                            : QStringLiteral("monthly: --year YYYY is required"));
        return 2;
    }
    // Without --person the all-persons id is used, and isAll skips the existence check for it
    // below.
    f.personId = o.value(QStringLiteral("--person"), allId());
    const QString by = o.value(QStringLiteral("--by"), QStringLiteral("owner"));
    // Only these two values are accepted; --by defaults to owner, and byOwner is false only for
    // customer.
    if (by != QLatin1String("owner") && by != QLatin1String("customer")) {
        err(QStringLiteral("monthly: --by takes owner or customer, not '%1'").arg(by));
        return 2;
    }
    f.byOwner = by == QLatin1String("owner");
    Connection conn;
    if (!openForReading(conn, path))
        return 1;
    try {
        // An unknown person is found only by reading the database, so it is a problem with status
        // 1, not a usage error.
        if (!isAll(f.personId) && !personExists(conn, f.personId)) {
            err(QStringLiteral("monthly: unknown person %1").arg(f.personId));
            return 1;
        }
        RecordBuffer data;
        MonthlyQuery::run(conn, f, data);
        printResult(data, MonthlyQuery::footer(), o.has(QStringLiteral("--csv")));
    } catch (const DbError &e) {
        err(QStringLiteral("%1: %2").arg(path, e.message()));
        return 1;
    }
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("monthly"),
    QStringLiteral("  monthly PATH --year YYYY [--person ID] [--by owner|customer] [--csv]\n"
                   "                 the year's monthly table, as 每月费用 shows it"),
    51,
    cmdMonthly,
});

} // namespace
