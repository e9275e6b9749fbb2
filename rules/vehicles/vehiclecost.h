// What each kilometre cost, per vehicle and month and year: the kilometres
// driven, the fuel (or energy) bought and burnt per 100 km, every cost by
// top-level expense category, the cost per kilometre, and the cost of
// owning the car (its purchase price less its sale price, spread over the
// months owned).
//
// A car is a vehicle (consume_record.VehicleId, table Vehicle); expenses
// that name none are shown together as one more car without kilometres.
//
// Kilometres. A vehicle's odometer readings (consume_record.piaohao, whole
// km) are taken in date order, then entry order; the odometer at purchase
// (Vehicle.StartKm on BuyDate) is the first of them when both are given. A
// reading is left out, and listed, when it is lower than the last reading
// kept (going back), or when it implies more than the plausible distance
// per day since the last reading kept (a typo such as 157000 for 15700):
// the next correct reading is then measured from the last good one, not
// from the typo. Between two readings kept, the distance is spread evenly
// over the days between them, so a month without readings gets its share
// (marked as estimated) and no month takes its neighbours' kilometres.
// Nothing is counted before the first reading or after the last.
//
// Fuel. Fuel and energy are the rows of the first top-level category whose
// caption names oil (燃油能源); a row whose own caption names electricity
// (充电) is energy in kWh, the others litres. An electric vehicle's energy
// is its kWh, any other vehicle's its litres; charging a petrol or diesel
// car is no fuel of that car (its money stays in the category's column, not
// in the fuel per 100 km). Fuel economy per 100 km comes from full tank to
// full tank (fueleconomy.h). The fuel bought on or before the day of a
// vehicle's first reading is left out of its cost per kilometre: it was
// burnt over kilometres that were never measured (or is in the tank for
// the first measured ones, which the next fill-ups pay for).
//
// Ownership. A vehicle with a purchase price costs (price less sale price,
// or less nothing while owned) spread evenly over its months owned: from
// the month of purchase to the month of sale, or to the current month
// while it is still owned.
#pragma once

#include "db.h"
#include "money.h"
#include "recordbuffer.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace castrel {

struct VehicleCostOptions {
    QString vehicleId = QStringLiteral("%");  // one vehicle, or "%" for every one
    QString personId = QStringLiteral("%");   // only this person's entries, or "%" for everyone's
    int year = 0;                             // 0: every year
    qint64 maxKmPerDay = 0;                   // 0: the configured plausible distance per day
    QDate today;                              // invalid: today (for the months still owned)
};

struct VehicleCostRow {
    enum class Kind { Month, Year, Total, Average };
    Kind kind = Kind::Month;
    QString vehicleId;      // "" for expenses without a vehicle
    QString car;            // the vehicle's name, or S(3616)
    bool electric = false;  // quantities in kWh, else litres
    int year = 0;
    int month = 0;
    qint64 km = 0;
    bool kmEstimated = false;   // a month without a reading kept: its km are spread
    qint64 quantity = 0;        // fuel (energy) bought, thousandths of a litre (kWh)
    qint64 stretchKm = 0;       // full tank to full tank: the kilometres ...
    qint64 stretchQuantity = 0; // ... and the fuel burnt over them
    QVector<Money> costs;       // one per category of the report
    Money total;
    Money fuel;                 // the vehicle's fuel (energy) money
    Money uncounted;            // fuel bought on or before the first reading
    Money ownership;            // the months' share of the cost of owning the car
    // Cost per km (total less uncounted), with the cost of ownership, and
    // fuel per 100 km (money), each rounded once (half away from zero) to
    // `decimals` (0-4) from the exact quotient; none without kilometres.
    std::optional<Money> perKm(int decimals = 4) const;
    std::optional<Money> perKmWithOwnership(int decimals = 4) const;
    std::optional<Money> fuelPer100Km(int decimals = 4) const;
    // Litres (kWh) per 100 km, full tank to full tank; none without a stretch.
    std::optional<double> economy(int decimals = 2) const;
    // "2024年3月", "2024年合计", "全部合计", "月平均".
    QString monthKey() const;
    // An average row holds the whole period's figures and the number of
    // its months, so that its ratios (per km, per 100 km) are the period's
    // own; perMonth() gives the figures to show, each divided by the
    // months (rounded half away from zero). Other rows: as they are.
    int months = 1;
    VehicleCostRow perMonth() const;
};

struct SkippedReading {
    enum class Why { GoingBack, Implausible };
    Why why = Why::GoingBack;
    QString car;
    QString recordId;
    QDate date;
    qint64 reading = 0;
    qint64 previous = 0;    // the last reading kept before it
    QDate previousDate;
};

// One line about a reading left out: "我的车 2024-01-20 读数9500，低于之前 2024-01-05 的10000".
QString skippedReadingText(const SkippedReading &s, qint64 maxKmPerDay = 0);

struct VehicleCostReport {
    QStringList categories;   // top-level expense categories, in tree order; then S(1449) when used
    int fuelCategory = -1;    // index into categories; -1 when none is fuel
    // Per vehicle (in name order): its months, each year's total after its
    // months, then the whole period's total and the monthly average.
    QVector<VehicleCostRow> rows;
    QVector<SkippedReading> skipped;  // in the years shown
};

// The plausible distance per day (km): the configuration's value
// (vehiclesettings.h), else 1,500.
qint64 plausibleKmPerDay();

// A reading as stored: whole kilometres, or none (blank, or not a whole
// number: an old entry typed before readings were checked).
std::optional<qint64> odometerReading(const QString &text);
// The same for the stored text's bytes (UTF-8), for bulk readers.
std::optional<qint64> odometerReading(QByteArrayView utf8);
// The check of a reading typed into a bill: "" when blank or a whole number
// of kilometres (0 to 99,999,999), else the message.
QString odometerTextProblem(const QString &text);
// The vehicle's previous reading by date: the reading of its latest expense
// dated on or before `date` that has one, leaving out the given entries (the
// rows of the bill being saved). None when the vehicle has no reading yet.
struct PreviousReading {
    qint64 reading = 0;
    QDate date;
};
std::optional<PreviousReading> previousReading(Connection &conn, const QString &vehicleId, const QDate &date,
                                               const QStringList &excludedRecordIds = {});

// A reading typed into a bill about to be saved.
struct BillReading {
    int row = -1;        // the bill's row
    QString vehicleId;   // the vehicle read; "" for none
    QDate date;
    QString text;        // as typed; blank or not a whole number: no reading
};
// A reading of the bill that asks before saving: lower than the same
// vehicle's previous one, or further from it than the plausible distance
// per day allows.
struct DoubtfulReading {
    enum class Why { GoingBack, TooFar };
    Why why = Why::GoingBack;
    int row = -1;
    qint64 reading = 0;
    qint64 previous = 0;
    QDate previousDate;
    int previousRow = -1;  // the bill's row holding the previous reading; -1: a stored entry
    qint64 days = 0;       // TooFar: the days since the previous reading (at least 1)
};
// The bill's doubtful readings against their vehicle's previous reading by
// date: the latest among the vehicle's stored expenses (leaving out the
// entries the save replaces) and the bill's rows dated before (or on the
// same day and above) it. Stored entries of a day come before the bill's
// rows of that day. Rows are given in the bill's order. Never a refusal: a
// reading going back may be the correction of an old entry.
QVector<DoubtfulReading> doubtfulReadings(Connection &conn, const QVector<BillReading> &readings,
                                          const QStringList &replacedRecordIds = {}, qint64 maxKmPerDay = 0);
// One line naming the row: "第2行：里程表读数9500比2024-01-05记录的10000还小，…"
QString doubtfulReadingText(const DoubtfulReading &r, qint64 maxKmPerDay = 0);

VehicleCostReport vehicleCost(Connection &conn, const VehicleCostOptions &options);

// The report as one table, for the window, its export and print, and the
// command-line tool alike: per row the vehicle, the month (or year total,
// whole-period total, monthly average), the km with a mark when estimated,
// the litres (kWh) bought and burnt per 100 km, the money figures and the
// costs by category. A hidden integer field "RowKind" holds the row's kind
// (VehicleCostRow::Kind).
void fillVehicleCostTable(RecordBuffer &table, const VehicleCostReport &report);
// The table as text lines, its visible columns separated by `separator`
// (a comma: quoted as CSV), the header first.
QStringList vehicleCostTableLines(const RecordBuffer &table, QChar separator);

} // namespace castrel
