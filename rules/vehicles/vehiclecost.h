// What each kilometre cost: from the odometer readings kept on expenses
// (consume_record.piaohao, whole kilometres), per car and month and year,
// the kilometres driven, every cost by top-level expense category, the cost
// per kilometre and the fuel cost per 100 km.
//
// A car is a vehicle (consume_record.VehicleId, table Vehicle); expenses
// that name none are shown together as one more car. Readings are taken in
// date order (then entry order). The distance between two readings counts in
// the month of the later one; a reading lower than the highest earlier
// reading of the same car is a slip (a typo, a corrected old entry): it is
// listed among the readings going back and otherwise ignored, so the
// kilometres of a car are always its highest reading less its first.
#pragma once

#include "db.h"
#include "money.h"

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
};

struct VehicleCostRow {
    QString car;            // the vehicle's name, or S(3616) for expenses without one
    int year = 0;
    int month = 0;          // 0: the year's total row
    qint64 km = 0;
    QVector<Money> costs;   // one per category of the report
    Money total;
    Money fuel;
    // Cost per km and fuel per 100 km, rounded once (half away from zero)
    // to `decimals` (0-4) from the exact quotient; none without kilometres.
    std::optional<Money> perKm(int decimals = 4) const;
    std::optional<Money> fuelPer100Km(int decimals = 4) const;
    QString monthKey() const;  // "2024年3月", or "2024年合计"
};

struct ReadingBack {
    QString car;
    QString recordId;
    QDate date;
    qint64 reading = 0;
    qint64 highest = 0;     // the highest earlier reading of the car
    QDate highestDate;
};

struct VehicleCostReport {
    QStringList categories;   // top-level expense categories, in tree order; then S(1449) when used
    int fuelCategory = -1;    // index into categories; -1 when none is fuel
    QVector<VehicleCostRow> rows;  // per car: its months, then its year total, year by year
    QVector<ReadingBack> readingsBack;
};

// A reading as stored: whole kilometres, or none (blank, or not a whole
// number: an old entry typed before readings were checked).
std::optional<qint64> odometerReading(const QString &text);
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
// A reading of the bill below the same vehicle's previous one.
struct ReadingGoingBack {
    int row = -1;
    qint64 reading = 0;
    qint64 previous = 0;
    QDate previousDate;
    int previousRow = -1;  // the bill's row holding the previous reading; -1: a stored entry
};
// The bill's readings lower than their vehicle's previous reading by date:
// the latest among the vehicle's stored expenses (leaving out the entries
// the save replaces) and the bill's rows dated before (or on the same day
// and above) it. Stored entries of a day come before the bill's rows of
// that day. Rows are given in the bill's order. Never a refusal: a reading
// going back may be the correction of an old entry.
QVector<ReadingGoingBack> readingsGoingBack(Connection &conn, const QVector<BillReading> &readings,
                                            const QStringList &replacedRecordIds = {});
// One line naming the row: "第2行：里程表读数9500比2024-01-05记录的10000还小，…"
QString readingGoingBackText(const ReadingGoingBack &r);

VehicleCostReport vehicleCost(Connection &conn, const VehicleCostOptions &options);

} // namespace castrel
