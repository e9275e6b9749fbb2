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
    Statement q = conn.prepare(QStringLiteral("select VehicleId from Vehicle where VehicleId=:v or trim(VehicleName)=:v "
                                              "order by case when VehicleId=:v then 0 else 1 end"));
    q.bind(QStringLiteral("v"), given.trimmed());
    return q.next() ? q.text(0) : QString();
}

int cmdVehicle(const QString &path, const QStringList &args)
{
    const ToolOptions opts(args, {QStringLiteral("--vehicle"), QStringLiteral("--year")}, {});
    if (!opts.ok())
        return 2;
    VehicleCostOptions options;
    if (opts.has(QStringLiteral("--year"))) {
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
        const QString tab = QStringLiteral("\t");
        out(QStringList{S(1441), S(1442), S(1443)}.join(tab) + tab + r.categories.join(tab) + tab
            + QStringList{S(1444), S(1445), S(1446)}.join(tab));
        for (const VehicleCostRow &row : r.rows) {
            QStringList cells{row.car, row.monthKey(), QString::number(row.km)};
            for (const Money &m : row.costs)
                cells << m.toString();
            const auto per = row.perKm(2);
            const auto fuel = row.fuelPer100Km(2);
            cells << row.total.toString() << (per ? per->toString() : QString())
                  << (fuel && r.fuelCategory >= 0 ? fuel->toString() : QString());
            out(cells.join(tab));
        }
        for (const ReadingBack &b : r.readingsBack)
            out(S(1457) + QStringLiteral(" %1 %2 %3 < %4 (%5)")
                              .arg(b.car, b.date.toString(QStringLiteral("yyyy-MM-dd")), QString::number(b.reading),
                                   QString::number(b.highest), b.highestDate.toString(QStringLiteral("yyyy-MM-dd"))));
    } catch (const DbError &e) {
        err(QStringLiteral("%1: %2").arg(path, e.message()));
        return 1;
    }
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("vehicle"),
    QStringLiteral("  vehicle PATH [--vehicle ID] [--year YYYY]\n"
                   "                 cost per kilometre from the odometer readings: per vehicle (id or\n"
                   "                 name), per month and year, tab-separated"),
    70,
    cmdVehicle,
});

} // namespace
