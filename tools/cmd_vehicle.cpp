/*
 * Prints the vehicle cost table. The options are parsed and the year checked first; then the
 * database is opened and the --vehicle text resolved to an id. vehicleCost computes the report,
 * fillVehicleCostTable lays it into a RecordBuffer, and vehicleCostTableLines renders it with the
 * chosen separator. The readings the report skipped follow the table, one line each.
 */
#include "toolcommand.h"

#include "querycommon.h"
#include "stringtable.h"
#include "vehiclecost.h"

using namespace castrel;
using namespace castrel::tool;

namespace {

// The vehicle of --vehicle: a vehicle id, or else a vehicle's name.
QString vehicleOf(Connection &conn, const QString &given)
{
    // Matches either the id or the trimmed name, and sorts an exact id match first, so a text that
    // is one vehicle's id and another's name resolves to the id; when several vehicles share a
    // name, the first row returned wins.
    Statement q = conn.prepare(QStringLiteral("select VehicleId from Vehicle where VehicleId=:v or trim(VehicleName)=:v "
                                              "order by case when VehicleId=:v then 0 else 1 end"));
    // Both sides are trimmed, so a given " V1 " matches a vehicle stored as "V1   ".
    q.bind(QStringLiteral("v"), given.trimmed());
    return q.next() ? q.text(0) : QString();
}

int cmdVehicle(const QString &path, const QStringList &args)
{
    const ToolOptions opts(args, {QStringLiteral("--vehicle"), QStringLiteral("--year")}, {QStringLiteral("--csv")});
    if (!opts.ok())
        return 2;
    VehicleCostOptions options;
    if (opts.has(QStringLiteral("--year"))) {
        // wholeYear gives a false value for text outside the accepted range, which the check below
        // turns into status 2.
        options.year = wholeYear(opts.value(QStringLiteral("--year")));
        if (!options.year) {
            err(QStringLiteral("vehicle: bad year '%1' (expected %2 to %3)")
                    .arg(opts.value(QStringLiteral("--year")))
                    .arg(kFirstQueryYear)
                    .arg(kLastQueryYear));
            return 2;
        }
    }
    Connection conn;
    if (!openForReading(conn, path))
        return 1;
    try {
        if (opts.has(QStringLiteral("--vehicle"))) {
            options.vehicleId = vehicleOf(conn, opts.value(QStringLiteral("--vehicle")));
            if (options.vehicleId.isEmpty()) {
                err(QStringLiteral("vehicle: no vehicle %1").arg(opts.value(QStringLiteral("--vehicle"))));
                return 1;
            }
        }
        const VehicleCostReport r = vehicleCost(conn, options);
        RecordBuffer table;
        fillVehicleCostTable(table, r);
        const QChar separator = opts.has(QStringLiteral("--csv")) ? QLatin1Char(',') : QLatin1Char('\t');
        for (const QString &line : vehicleCostTableLines(table, separator))
            out(line);
        for (const SkippedReading &s : r.skipped)
            out(S(3677) + skippedReadingText(s));
    } catch (const DbError &e) {
        err(QStringLiteral("%1: %2").arg(path, e.message()));
        return 1;
    }
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("vehicle"),
    QStringLiteral("  vehicle PATH [--vehicle ID] [--year YYYY] [--csv]\n"
                   "                 cost per kilometre from the odometer readings: per vehicle (id or\n"
                   "                 name), per month and year, with litres per 100 km and the cost of\n"
                   "                 ownership; the window's table, tab-separated (or CSV)"),
    70,
    cmdVehicle,
});

} // namespace
