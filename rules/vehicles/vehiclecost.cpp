#include "vehiclecost.h"

#include "entrykinds.h"
#include "stringtable.h"

#include <QHash>
#include <QMap>
#include <map>

namespace castrel {

namespace {

// n / d rounded half away from zero, d > 0.
qint64 divRounded(__int128 n, qint64 d)
{
    const __int128 q = (n < 0 ? -n : n) * 2 + d;
    const __int128 r = q / (__int128(2) * d);
    return qint64(n < 0 ? -r : r);
}

QDate dateOf(const QString &stored) { return QDate::fromString(stored.left(10), QStringLiteral("yyyy-MM-dd")); }

} // namespace

// amount * factor / km as an amount of `decimals` decimals.
static std::optional<Money> perDistance(Money amount, qint64 factor, qint64 km, int decimals)
{
    if (km <= 0)
        return std::nullopt;
    qint64 unit = 1;  // ten-thousandths per last kept decimal
    for (int d = qBound(0, decimals, 4); d < 4; ++d)
        unit *= 10;
    return Money::fromRaw(divRounded(__int128(amount.raw()) * factor, km * unit) * unit);
}

std::optional<Money> VehicleCostRow::perKm(int decimals) const { return perDistance(total, 1, km, decimals); }

std::optional<Money> VehicleCostRow::fuelPer100Km(int decimals) const { return perDistance(fuel, 100, km, decimals); }

QString VehicleCostRow::monthKey() const
{
    return month ? QStringLiteral("%1年%2月").arg(year).arg(month) : QString::number(year) + S(1448);
}

std::optional<qint64> odometerReading(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 8)
        return std::nullopt;
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    return t.toLongLong();
}

QString odometerTextProblem(const QString &text)
{
    if (text.trimmed().isEmpty() || odometerReading(text))
        return {};
    return S(1450);
}

std::optional<PreviousReading> previousReading(Connection &conn, const QString &vehicleId, const QDate &date,
                                               const QStringList &excludedRecordIds)
{
    Statement q = conn.prepare(QStringLiteral(
        "select RecordId,Rdate,piaohao from consume_record where substr(RecordId,1,3)=:kind and VehicleId=:vehicle "
        "and Rdate<=:day and trim(coalesce(piaohao,''))<>'' order by Rdate desc, sn desc"));
    q.bind(QStringLiteral("kind"), entryKindOf(EntryRole::Expense).prefix)
        .bind(QStringLiteral("vehicle"), vehicleId)
        .bind(QStringLiteral("day"), date.toString(QStringLiteral("yyyy-MM-dd")));
    while (q.next()) {
        if (excludedRecordIds.contains(q.text(0)))
            continue;
        if (const std::optional<qint64> r = odometerReading(q.text(2)))
            return PreviousReading{*r, dateOf(q.text(1))};
    }
    return std::nullopt;
}

QVector<ReadingGoingBack> readingsGoingBack(Connection &conn, const QVector<BillReading> &readings,
                                            const QStringList &replacedRecordIds)
{
    QVector<ReadingGoingBack> back;
    for (int i = 0; i < readings.size(); ++i) {
        const BillReading &r = readings[i];
        const std::optional<qint64> reading = odometerReading(r.text);
        if (!reading || !r.date.isValid() || r.vehicleId.isEmpty())
            continue;
        std::optional<PreviousReading> previous = previousReading(conn, r.vehicleId, r.date, replacedRecordIds);
        int previousIndex = -1;
        // The bill's own earlier rows of the vehicle: a later date wins, and
        // on the stored entries' day the bill's row (written after them).
        for (int j = 0; j < readings.size(); ++j) {
            const BillReading &o = readings[j];
            if (j == i || o.vehicleId != r.vehicleId || !o.date.isValid() || o.date > r.date
                || (o.date == r.date && j > i))
                continue;
            const std::optional<qint64> earlier = odometerReading(o.text);
            if (!earlier)
                continue;
            const bool later = !previous || o.date > previous->date
                               || (o.date == previous->date && (previousIndex < 0 || j > previousIndex));
            if (later) {
                previous = PreviousReading{*earlier, o.date};
                previousIndex = j;
            }
        }
        if (previous && *reading < previous->reading)
            back.push_back({r.row, *reading, previous->reading, previous->date,
                            previousIndex < 0 ? -1 : readings[previousIndex].row});
    }
    return back;
}

QString readingGoingBackText(const ReadingGoingBack &r)
{
    const QString where = r.previousRow >= 0 ? S(1531).arg(r.previousRow + 1)
                                             : r.previousDate.toString(QStringLiteral("yyyy-MM-dd"));
    return S(1530).arg(r.row + 1)
           + S(1451).arg(QString::number(r.reading), where, QString::number(r.previous));
}

VehicleCostReport vehicleCost(Connection &conn, const VehicleCostOptions &options)
{
    VehicleCostReport report;
    QHash<QString, int> categoryOfCode;
    {
        Statement top = conn.prepare(QStringLiteral(
            "select TreeNodeCode,TreeNodeCaption from TreeStruMx where TreeCode='consume_type' "
            "and length(trim(TreeNodeCode))=2 order by TreeNodeCode"));
        while (top.next()) {
            categoryOfCode.insert(top.text(0).trimmed(), int(report.categories.size()));
            // Fuel is the first top-level category that names oil (燃油能源).
            if (report.fuelCategory < 0 && top.text(1).contains(QStringLiteral("油")))
                report.fuelCategory = int(report.categories.size());
            report.categories << top.text(1).trimmed();
        }
    }
    int unsorted = -1;

    // Every expense of the chosen people up to the end of the chosen year:
    // earlier readings are the baseline of the first month shown.
    const bool oneVehicle = !options.vehicleId.isEmpty() && options.vehicleId != QLatin1String("%");
    QString sql = QStringLiteral(
        "select a.RecordId,a.Rdate,coalesce(a.VehicleId,''),v.VehicleName,a.RMoney,a.piaohao,t.TreeNodeCode "
        "from (consume_record a left join Vehicle v on a.VehicleId=v.VehicleId) "
        "left join TreeStruMx t on t.TreeCode='consume_type' and t.TreeNodeID=a.TreeNodeID "
        "where substr(a.RecordId,1,3)=:kind and a.Customer like :person ");
    if (oneVehicle)
        sql += QStringLiteral("and a.VehicleId=:vehicle ");
    if (options.year > 0)
        sql += QStringLiteral("and a.Rdate<=:last ");
    sql += QStringLiteral("order by a.Rdate, a.sn");
    Statement q = conn.prepare(sql);
    q.bind(QStringLiteral("kind"), entryKindOf(EntryRole::Expense).prefix)
        .bind(QStringLiteral("person"), options.personId.isEmpty() ? QStringLiteral("%") : options.personId);
    if (oneVehicle)
        q.bind(QStringLiteral("vehicle"), options.vehicleId);
    if (options.year > 0)
        q.bind(QStringLiteral("last"), QStringLiteral("%1-12-31").arg(options.year, 4, 10, QLatin1Char('0')));

    struct Car {
        QString name;
        std::optional<qint64> highest;
        QDate highestDate;
        std::map<std::pair<int, int>, VehicleCostRow> months;
    };
    QMap<QString, Car> cars;  // by vehicle id ("" for expenses without a vehicle)
    while (q.next()) {
        const QDate day = dateOf(q.text(1));
        if (!day.isValid())
            continue;
        const QString key = q.text(2).trimmed();
        Car &car = cars[key];
        if (car.name.isEmpty())
            car.name = key.isEmpty() ? S(3616) : q.text(3).trimmed();
        const bool shown = options.year <= 0 || day.year() == options.year;
        VehicleCostRow *row = nullptr;
        if (shown) {
            row = &car.months[{day.year(), day.month()}];
            if (row->year == 0) {
                row->car = car.name;
                row->year = day.year();
                row->month = day.month();
            }
        }
        const std::optional<qint64> reading = odometerReading(q.text(5));
        if (reading) {
            if (!car.highest) {
                car.highest = reading;
                car.highestDate = day;
            } else if (*reading < *car.highest) {
                if (shown)
                    report.readingsBack.push_back({car.name, q.text(0), day, *reading, *car.highest, car.highestDate});
            } else {
                if (row)
                    row->km += *reading - *car.highest;
                car.highest = reading;
                car.highestDate = day;
            }
        }
        if (!row)
            continue;
        const QString code = q.text(6).trimmed().left(2);
        int category = categoryOfCode.value(code, -1);
        if (category < 0) {
            if (unsorted < 0) {
                unsorted = int(report.categories.size());
                report.categories << S(1449);
            }
            category = unsorted;
        }
        const Money amount = q.money(4);
        if (row->costs.size() <= category)
            row->costs.resize(category + 1);
        row->costs[category] += amount;
        row->total += amount;
        if (category == report.fuelCategory)
            row->fuel += amount;
    }

    // Cars in the order of their names; each car's months, a year's total
    // after its months.
    QVector<Car *> ordered;
    for (Car &car : cars)
        ordered << &car;
    const QCollator collator = pinyinCollator();
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const Car *a, const Car *b) { return collator.compare(a->name, b->name) < 0; });
    const int columns = int(report.categories.size());
    for (Car *car : ordered) {
        VehicleCostRow yearRow;
        for (auto &[ym, row] : car->months) {
            row.costs.resize(columns);
            if (yearRow.year != row.year) {
                if (yearRow.year)
                    report.rows << yearRow;
                yearRow = VehicleCostRow();
                yearRow.car = car->name;
                yearRow.year = row.year;
                yearRow.costs.resize(columns);
            }
            yearRow.km += row.km;
            for (int i = 0; i < columns; ++i)
                yearRow.costs[i] += row.costs[i];
            yearRow.total += row.total;
            yearRow.fuel += row.fuel;
            report.rows << row;
        }
        if (yearRow.year)
            report.rows << yearRow;
    }
    return report;
}

} // namespace castrel
