/*
 * Builds the vehicle cost report and the helpers around it: checks of odometer readings entered on
 * a bill, texts for doubtful and skipped readings, and filling and exporting the report's table.
 * vehicleCost reads the top-level expense categories (one cost column each), all category nodes,
 * the vehicles and the expense records, optionally limited to a year plus three months either
 * side, and groups the records per vehicle. For each vehicle it drops readings that go back or run
 * too far, interpolates an odometer to get kilometres per month, and gets fuel economy from
 * full-to-full fill-up stretches. It spreads purchase minus sale price over the months owned, then
 * emits month rows, a Year row after each year's months, a Total row when the months span years,
 * and an Average row. fillVehicleCostTable turns the rows into a RecordBuffer, and
 * vehicleCostTableLines renders that buffer as separated text.
 */
#include "vehiclecost.h"

#include "entrykinds.h"
#include "fueleconomy.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "vehicles.h"
#include "vehiclesettings.h"

#include <QHash>
#include <QSet>
#include <QMap>
#include <algorithm>
#include <climits>
#include <map>

namespace castrel {

namespace {

// n / d rounded half away from zero, d > 0.
qint64 divRounded(__int128 n, qint64 d)
{
    // Adding d to 2|n| and dividing by 2d rounds the magnitude half up: n=7, d=2 gives (14+2)/4 =
    // 4 for 3.5, and n=-7 gives -4. The __int128 keeps products such as amount times factor from
    // overflowing.
    const __int128 q = (n < 0 ? -n : n) * 2 + d;
    const __int128 r = q / (__int128(2) * d);
    return qint64(n < 0 ? -r : r);
}

// Only the first ten characters are parsed, so a stored value with a time after the date still
// yields its day; anything else gives an invalid QDate.
QDate dateOf(const QString &stored) { return QDate::fromString(stored.trimmed().left(10), QStringLiteral("yyyy-MM-dd")); }
QString dayText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// amount * factor / km as an amount of `decimals` decimals.
std::optional<Money> perDistance(Money amount, qint64 factor, qint64 km, int decimals)
{
    if (km <= 0)
        return std::nullopt;
    // Money's raw unit is taken here as ten-thousandths, so decimals=2 gives unit=100. The
    // quotient is rounded to that unit and scaled back: raw 123456 over 10 km is
    // divRounded(123456, 1000) = 123, times 100 = 12300, shown as 1.23.
    qint64 unit = 1;  // ten-thousandths per last kept decimal
    for (int d = qBound(0, decimals, 4); d < 4; ++d)
        unit *= 10;
    return Money::fromRaw(divRounded(__int128(amount.raw()) * factor, km * unit) * unit);
}

// "yyyy-mm-dd..." as stored, without building a text; invalid otherwise.
QDate dayOfUtf8(QByteArrayView t)
{
    // Returns -1 at the first non-digit, which the caller turns into an invalid date.
    auto digits = [&t](int from, int n) {
        int v = 0;
        for (int i = from; i < from + n; ++i) {
            const char c = t[i];
            if (c < '0' || c > '9')
                return -1;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    // The fast path needs dashes at positions 4 and 7; any other shape goes to the text parser.
    // Out-of-range parts such as month 13 or Feb 30 still yield an invalid QDate from the
    // constructor.
    if (t.size() < 10 || t[4] != '-' || t[7] != '-')
        return dateOf(QString::fromUtf8(t));
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    return y < 0 || m < 0 || d < 0 ? QDate() : QDate(y, m, d);
}

// Months counted from year 0, so consecutive months differ by one across a year end; monthStart
// inverts it.
int monthIndex(const QDate &d) { return d.year() * 12 + d.month() - 1; }
QDate monthStart(int index) { return QDate(index / 12, index % 12 + 1, 1); }

// The odometer at any day from the readings kept: evenly between two of
// them, the first before the first and the last after the last.
class Odometer {
public:
    // Callers add points in ascending date order; upper_bound in at() relies on that order.
    void add(const QDate &d, qint64 km)
    {
        // A day's last reading stands for the day.
        if (!points_.isEmpty() && points_.last().date == d)
            points_.last().km = km;
        else
            points_.push_back({d, km});
    }
    bool isEmpty() const { return points_.isEmpty(); }
    QDate first() const { return points_.first().date; }
    qint64 at(const QDate &d) const
    {
        if (points_.isEmpty())
            return 0;
        // Before the first reading and after the last one, the odometer is held flat, so months
        // outside the readings get 0 km.
        if (d <= points_.first().date)
            return points_.first().km;
        if (d >= points_.last().date)
            return points_.last().km;
        // The last point on or before d, and the next one.
        auto it = std::upper_bound(points_.begin(), points_.end(), d,
                                   [](const QDate &day, const Point &p) { return day < p.date; });
        const Point &b = *it;
        const Point &a = *(it - 1);
        // span is never 0, since points have distinct days and a and b are different points.
        const qint64 span = a.date.daysTo(b.date);
        // Linear interpolation: a=(Jan 1, 1000 km) and b=(Jan 11, 1500 km) give, for Jan 5, 1000 +
        // 500*4/10 = 1200.
        return a.km + divRounded(__int128(b.km - a.km) * a.date.daysTo(d), span);
    }
    // The kilometres of the days of month `index`.
    qint64 inMonth(int index) const
    {
        const QDate start = monthStart(index);
        // Reading at the month's last day minus the reading at the day before it starts, so
        // consecutive months share the boundary and their sums telescope.
        return at(start.addMonths(1).addDays(-1)) - at(start.addDays(-1));
    }

private:
    struct Point {
        QDate date;
        qint64 km;
    };
    QVector<Point> points_;  // dates ascending; one per day (the day's last reading kept)
};

struct Entry {
    QString recordId;
    QDate date;
    Money amount;
    // Set only for entries of a vehicle whose reading text parses; recordId is filled just then,
    // to match skipped readings later.
    std::optional<qint64> reading;
    // The column in report.categories; it stays -1 only for entries outside the shown years.
    int category = -1;
    bool fuel = false;       // fuel (energy) money of the vehicle
    bool measured = false;   // fuel in the vehicle's own unit: quantity and fill-ups
    qint64 quantity = 0;
    bool full = false;
    bool missed = false;
    bool shown = false;      // inside the years shown
};

struct Car {
    QString id, name;
    FuelKind kind = FuelKind::Petrol;
    bool electric = false;
    std::optional<qint64> startKm;
    QDate bought, sold;
    Money buyPrice, soldPrice;
    QVector<Entry> entries;  // date, entry order
};

// kmEstimated and months are not summed here; the caller ORs kmEstimated and sets months itself.
void addInto(VehicleCostRow &sum, const VehicleCostRow &row)
{
    sum.km += row.km;
    sum.quantity += row.quantity;
    sum.stretchKm += row.stretchKm;
    sum.stretchQuantity += row.stretchQuantity;
    if (sum.costs.size() < row.costs.size())
        sum.costs.resize(row.costs.size());
    for (int i = 0; i < row.costs.size(); ++i)
        sum.costs[i] += row.costs[i];
    sum.total += row.total;
    sum.fuel += row.fuel;
    sum.uncounted += row.uncounted;
    sum.ownership += row.ownership;
}

// Used to turn an Average row's sums into per-month amounts, rounded half away from zero.
Money divided(Money m, qint64 n) { return Money::fromRaw(divRounded(m.raw(), n)); }

} // namespace

qint64 plausibleKmPerDay() { return vehicleSettings().maxKmPerDay; }

std::optional<Money> VehicleCostRow::perKm(int decimals) const
{
    // uncounted is fuel bought on or before the first reading, whose distance is never measured,
    // so it is left out of cost per km. The result is empty when km is 0 or less.
    return perDistance(total - uncounted, 1, km, decimals);
}

std::optional<Money> VehicleCostRow::perKmWithOwnership(int decimals) const
{
    return perDistance(total - uncounted + ownership, 1, km, decimals);
}

std::optional<Money> VehicleCostRow::fuelPer100Km(int decimals) const
{
    // factor 100 makes this fuel money per 100 km, using the same exclusion as perKm.
    return perDistance(fuel - uncounted, 100, km, decimals);
}

std::optional<double> VehicleCostRow::economy(int decimals) const
{
    // Uses only the full-to-full stretch sums, not the month's km, so months without a closing
    // fill-up give no economy.
    return per100Km(stretchQuantity, stretchKm, decimals);
}

QString VehicleCostRow::monthKey() const
{
    switch (kind) {
    case Kind::Month:
        return QStringLiteral("%1年%2月").arg(year).arg(month);
    case Kind::Year:
        return QString::number(year) + S(1448);
    case Kind::Total:
        return S(3662);
    case Kind::Average:
        return S(3663);
    }
    return {};
}

VehicleCostRow VehicleCostRow::perMonth() const
{
    VehicleCostRow r = *this;
    // Only Average rows carry months above 1, so other rows come back unchanged.
    if (months <= 1)
        return r;
    r.km = divRounded(km, months);
    r.quantity = divRounded(quantity, months);
    for (Money &c : r.costs)
        c = divided(c, months);
    r.total = divided(total, months);
    r.fuel = divided(fuel, months);
    r.uncounted = divided(uncounted, months);
    r.ownership = divided(ownership, months);
    // months is reset so that a second call does not divide again.
    r.months = 1;
    return r;
}

std::optional<qint64> odometerReading(const QString &text)
{
    const QString t = text.trimmed();
    // At most eight characters, so the value stays below 100,000,000 km.
    if (t.isEmpty() || t.size() > 8)
        return std::nullopt;
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    return t.toLongLong();
}

std::optional<qint64> odometerReading(QByteArrayView utf8)
{
    qsizetype from = 0, to = utf8.size();
    // Only ASCII blanks are trimmed here; text with other bytes is handed to the QString overload
    // so that both overloads give the same answer.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (from < to && blank(utf8[from]))
        ++from;
    while (to > from && blank(utf8[to - 1]))
        --to;
    // A length outside 1..8 after ASCII trimming may still be valid once Unicode blanks are
    // trimmed, so any non-ASCII byte sends the text to the QString rule.
    if (to - from < 1 || to - from > 8) {
        for (char c : utf8)
            if (uchar(c) >= 0x80)  // other blanks than these: the text's own rule
                return odometerReading(QString::fromUtf8(utf8));
        return std::nullopt;
    }
    qint64 v = 0;
    for (qsizetype i = from; i < to; ++i) {
        const char c = utf8[i];
        if (c < '0' || c > '9')
            return uchar(c) >= 0x80 ? odometerReading(QString::fromUtf8(utf8)) : std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

QString odometerTextProblem(const QString &text)
{
    // Blank text counts as no reading rather than a bad one; an empty result means there is no
    // problem.
    if (text.trimmed().isEmpty() || odometerReading(text))
        return {};
    return S(1450);
}

std::optional<PreviousReading> previousReading(Connection &conn, const QString &vehicleId, const QDate &date,
                                               const QStringList &excludedRecordIds)
{
    // Newest first by date and then sn, so the first row whose reading parses is the latest one on
    // or before the day.
    Statement q = conn.prepare(QStringLiteral(
        "select RecordId,Rdate,piaohao from consume_record where VehicleId=:vehicle and substr(RecordId,1,3)=:kind "
        "and Rdate<=:day and trim(coalesce(piaohao,''))<>'' order by Rdate desc, sn desc"));
    q.bind(QStringLiteral("kind"), entryKindOf(EntryRole::Expense).prefix)
        .bind(QStringLiteral("vehicle"), vehicleId)
        .bind(QStringLiteral("day"), dayText(date));
    while (q.next()) {
        // Records that the bill is replacing must not serve as their own previous reading.
        if (excludedRecordIds.contains(q.text(0)))
            continue;
        if (const std::optional<qint64> r = odometerReading(q.text(2)))
            return PreviousReading{*r, dateOf(q.text(1))};
    }
    return std::nullopt;
}

QVector<DoubtfulReading> doubtfulReadings(Connection &conn, const QVector<BillReading> &readings,
                                          const QStringList &replacedRecordIds, qint64 maxKmPerDay)
{
    // A limit of 0 or less falls back to the configured maximum per day.
    const qint64 limit = maxKmPerDay > 0 ? maxKmPerDay : plausibleKmPerDay();
    QVector<DoubtfulReading> out;
    for (int i = 0; i < readings.size(); ++i) {
        const BillReading &r = readings[i];
        const std::optional<qint64> reading = odometerReading(r.text);
        // Rows without a parsable reading, a valid date or a vehicle are not checked.
        if (!reading || !r.date.isValid() || r.vehicleId.isEmpty())
            continue;
        std::optional<PreviousReading> previous = previousReading(conn, r.vehicleId, r.date, replacedRecordIds);
        int previousIndex = -1;
        // The bill's own earlier rows of the vehicle: a later date wins, and
        // on the stored entries' day the bill's row (written after them).
        for (int j = 0; j < readings.size(); ++j) {
            const BillReading &o = readings[j];
            // Only earlier rows of the same vehicle count: an earlier date, or the same date at a
            // lower index.
            if (j == i || o.vehicleId != r.vehicleId || !o.date.isValid() || o.date > r.date
                || (o.date == r.date && j > i))
                continue;
            const std::optional<qint64> earlier = odometerReading(o.text);
            if (!earlier)
                continue;
            // A later date wins. On the same date, a bill row beats a stored reading
            // (previousIndex still -1), and between two bill rows the higher index wins.
            const bool later = !previous || o.date > previous->date
                               || (o.date == previous->date && (previousIndex < 0 || j > previousIndex));
            if (later) {
                previous = PreviousReading{*earlier, o.date};
                previousIndex = j;
            }
        }
        if (!previous)
            continue;
        DoubtfulReading d{DoubtfulReading::Why::GoingBack, r.row, *reading, previous->reading, previous->date,
                          previousIndex < 0 ? -1 : readings[previousIndex].row,
                          qMax<qint64>(1, previous->date.daysTo(r.date))};
        if (*reading < previous->reading) {
            out.push_back(d);
        } else if (*reading - previous->reading > limit * d.days) {
            d.why = DoubtfulReading::Why::TooFar;
            out.push_back(d);
        }
    }
    return out;
}

QString doubtfulReadingText(const DoubtfulReading &r, qint64 maxKmPerDay)
{
    // Row numbers are shown 1-based; previousRow is -1 when the previous reading came from the
    // stored records, and then its date is shown instead.
    const QString where = r.previousRow >= 0 ? S(1531).arg(r.previousRow + 1) : dayText(r.previousDate);
    if (r.why == DoubtfulReading::Why::GoingBack)
        return S(1530).arg(r.row + 1)
               + S(1451).arg(QString::number(r.reading), where, QString::number(r.previous));
    return S(1530).arg(r.row + 1)
           + S(3664).arg(QString::number(r.reading), where, QString::number(r.previous),
                         QString::number(r.reading - r.previous), QString::number(r.days),
                         QString::number(maxKmPerDay > 0 ? maxKmPerDay : plausibleKmPerDay()));
}

QString skippedReadingText(const SkippedReading &s, qint64 maxKmPerDay)
{
    const QString day = dayText(s.date), previousDay = dayText(s.previousDate);
    if (s.why == SkippedReading::Why::GoingBack)
        return S(1458).arg(s.car, day, QString::number(s.reading), previousDay, QString::number(s.previous));
    return S(3676).arg(s.car, day, QString::number(s.reading), previousDay, QString::number(s.previous),
                       QString::number(maxKmPerDay > 0 ? maxKmPerDay : plausibleKmPerDay()));
}

VehicleCostReport vehicleCost(Connection &conn, const VehicleCostOptions &options)
{
    VehicleCostReport report;
    const qint64 limit = options.maxKmPerDay > 0 ? options.maxKmPerDay : plausibleKmPerDay();
    // An invalid today means the current date; it bounds the months owned by an unsold vehicle.
    const QDate today = options.today.isValid() ? options.today : QDate::currentDate();
    QHash<QString, int> categoryOfCode;
    {
        // Top-level categories are the two-character codes; their order here fixes each cost
        // column's index.
        Statement top = conn.prepare(QStringLiteral(
            "select TreeNodeCode,TreeNodeCaption from TreeStruMx where TreeCode='consume_type' "
            "and length(trim(TreeNodeCode))=2 order by TreeNodeCode"));
        while (top.next()) {
            categoryOfCode.insert(top.text(0).trimmed(), int(report.categories.size()));
            // Fuel is the first top-level category that names oil (燃油能源).
            if (report.fuelCategory < 0 && top.text(1).contains(S(3665)))
                report.fuelCategory = int(report.categories.size());
            report.categories << top.text(1).trimmed();
        }
    }
    // Every expense category by its node id (upper case: ids compare
    // without regard to case): its top-level category, and for fuel rows
    // whether the caption names electricity (kWh) or oil (litres). Read
    // once, so that the entries are read without a join.
    struct Node {
        int category = -1;
        bool kwh = false, oil = false;
    };
    QHash<QByteArray, Node> nodes;
    {
        const QString electricity = S(3666), oil = S(3665);
        Statement all = conn.prepare(QStringLiteral(
            "select TreeNodeID,TreeNodeCode,TreeNodeCaption from TreeStruMx where TreeCode='consume_type'"));
        while (all.next()) {
            Node n;
            // A node's top-level category comes from the first two characters of its code; a code
            // whose prefix is not a top-level code gives -1.
            n.category = categoryOfCode.value(all.text(1).trimmed().left(2), -1);
            const QString caption = all.text(2);
            n.kwh = caption.contains(electricity);
            n.oil = caption.contains(oil);
            // Keyed by the upper-cased id's UTF-8 bytes so that raw column bytes can be looked up
            // without building a QString.
            nodes.insert(all.text(0).toUpper().toUtf8(), n);
        }
    }
    // The column for uncategorised entries, appended only once a shown entry needs it.
    int unsorted = -1;

    // The vehicles.
    QMap<QString, Car> cars;  // by vehicle id ("" for expenses without a vehicle)
    {
        Statement v = conn.prepare(QStringLiteral(
            "select VehicleId,VehicleName,FuelKind,StartKm,BuyDate,BuyPrice,SoldDate,SoldPrice from Vehicle"));
        while (v.next()) {
            Car &car = cars[v.text(0)];
            car.id = v.text(0);
            car.name = v.text(1).trimmed();
            // FuelKind is clamped to 0..3, so an out-of-range stored value still maps to a kind.
            car.kind = FuelKind(qBound(qint64(0), v.integer(2), qint64(3)));
            car.electric = car.kind == FuelKind::Electric;
            if (!v.isNull(3))
                car.startKm = v.integer(3);
            car.bought = dateOf(v.text(4));
            car.buyPrice = v.money(5);
            car.sold = dateOf(v.text(6));
            car.soldPrice = v.money(7);
        }
    }

    // The expenses of the chosen vehicles and people. With a year chosen,
    // three months either side of it give the fill-ups that open and close
    // its first and last stretches and the readings its first and last
    // months are measured from; each vehicle's last reading before them and
    // first after them (boundary readings, below) reach further. Ids are
    // compared by equality so that the (vehicle, date) and (person, date)
    // indexes answer one vehicle's or one person's year.
    const bool oneVehicle = !options.vehicleId.isEmpty() && options.vehicleId != QLatin1String("%");
    // An empty id or "%" means everyone; only a single id adds an equality condition.
    const bool onePerson = !options.personId.isEmpty() && options.personId != QLatin1String("%");
    QString sql = QStringLiteral(
        "select a.RecordId,a.Rdate,a.VehicleId,a.RMoney,a.piaohao,a.TreeNodeID,a.FuelQty,a.FullFill,a.MissedFill "
        "from consume_record a where substr(a.RecordId,1,3)=:kind ");
    if (onePerson)
        sql += QStringLiteral("and a.Customer=:person ");
    if (oneVehicle)
        sql += QStringLiteral("and a.VehicleId=:vehicle ");
    QDate firstShown, lastShown, windowFrom, windowTo;
    if (options.year > 0) {
        firstShown = QDate(options.year, 1, 1);
        lastShown = QDate(options.year, 12, 31);
        // Three months either side of the year supply the fill-ups and readings that open and
        // close the year's first and last stretches and months.
        windowFrom = firstShown.addMonths(-3);
        windowTo = lastShown.addMonths(3);
        sql += QStringLiteral("and a.Rdate>=:from and a.Rdate<=:to ");
    }
    sql += QStringLiteral("order by a.Rdate, a.sn");
    Statement q = conn.prepare(sql);
    q.bind(QStringLiteral("kind"), entryKindOf(EntryRole::Expense).prefix);
    if (onePerson)
        q.bind(QStringLiteral("person"), options.personId);
    if (oneVehicle)
        q.bind(QStringLiteral("vehicle"), options.vehicleId);
    if (options.year > 0)
        q.bind(QStringLiteral("from"), dayText(windowFrom)).bind(QStringLiteral("to"), dayText(windowTo));
    // A million rows may pass here: read raw, no text made but where a
    // row has a reading, cars found by their id's bytes.
    struct CarKey {
        QByteArray id;
        Car *car;
    };
    QVector<CarKey> carKeys;
    // A linear scan over the ids already seen, compared byte by byte. On a miss the trimmed text
    // finds or creates the map entry, so byte forms that differ only in blanks share one Car while
    // each keeps its own key.
    auto carOf = [&](QByteArrayView id) -> Car & {
        for (const CarKey &k : carKeys)
            if (QByteArrayView(k.id) == id)
                return *k.car;
        const QString key = QString::fromUtf8(id).trimmed();
        Car &car = cars[key];
        car.id = key;  // a vehicle no longer in the table still keeps its entries apart
        if (car.name.isEmpty())
            car.name = key.isEmpty() ? S(3616) : key;
        carKeys.push_back({id.toByteArray(), &car});
        return car;
    };
    const int columnsRead[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // v[k] holds column k+1: date, vehicle, amount, reading, node id, quantity, full flag and
    // missed flag.
    Statement::RawValue v[8];
    while (q.next()) {
        q.readRaw(columnsRead, 8, v);
        const QDate day = dayOfUtf8(v[0].utf8);
        // A row whose date does not parse is dropped entirely: no cost and no reading.
        if (!day.isValid())
            continue;
        Car &car = carOf(v[1].utf8);
        const bool hasVehicle = !car.id.isEmpty();
        Entry e;
        e.date = day;
        // Integer amounts are taken as raw Money directly; other storage types go through the
        // statement's money conversion.
        e.amount = v[2].type == Statement::RawType::Integer ? Money::fromRaw(v[2].integer) : q.money(3);
        e.shown = options.year <= 0 || (day >= firstShown && day <= lastShown);
        if (hasVehicle && !v[3].utf8.isEmpty()) {
            e.reading = odometerReading(v[3].utf8);
            if (e.reading)
                e.recordId = q.text(0);
        }
        Node node;
        if (!v[4].utf8.isEmpty()) {
            // The exact bytes are tried first, then the upper-cased form, matching the
            // case-insensitive keys.
            auto it = nodes.constFind(QByteArray::fromRawData(v[4].utf8.data(), v[4].utf8.size()));
            if (it == nodes.constEnd())
                it = nodes.constFind(v[4].utf8.toByteArray().toUpper());
            if (it != nodes.constEnd())
                node = *it;
        }
        int category = node.category;
        if (category < 0) {
            // Non-shown entries never create the column; they may keep -1, which is harmless
            // because only shown entries are added to costs.
            if (e.shown && unsorted < 0) {
                unsorted = int(report.categories.size());
                report.categories << S(1449);
            }
            category = unsorted;
        }
        e.category = category;
        if (category >= 0 && category == report.fuelCategory) {
            // Charging is no fuel of a car that burns only fuel; the car's
            // own unit is kWh for an electric car, litres for the others.
            e.fuel = !node.kwh || car.kind == FuelKind::Electric || car.kind == FuelKind::Hybrid;
            // measured marks fills in the car's own unit: kWh for an electric car, oil-named and
            // non-kWh nodes for the rest. Only measured entries carry quantity and the fill flags.
            e.measured = hasVehicle && (car.electric ? node.kwh : !node.kwh && node.oil);
            if (e.measured) {
                e.quantity = v[5].integer;
                e.full = v[6].integer != 0;
                e.missed = v[7].integer != 0;
            }
        }
        car.entries.push_back(e);
    }

    // Boundary readings of a year: the last reading of each vehicle before
    // the entries read and the first after them, as readings only (no cost,
    // no fill-up). They measure the months between them and the window's
    // edge; the one before also means the window's first reading is not
    // the vehicle's first.
    if (options.year > 0) {
        const QString personCondition = onePerson ? QStringLiteral("and Customer=:person") : QString();
        Statement before = conn.prepare(QStringLiteral(
            "select RecordId,Rdate,piaohao from consume_record where VehicleId=:vehicle and Rdate<:from "
            "and substr(RecordId,1,3)=:kind and trim(coalesce(piaohao,''))<>'' %1 order by Rdate desc, sn desc")
                                              .arg(personCondition));
        Statement after = conn.prepare(QStringLiteral(
            "select RecordId,Rdate,piaohao from consume_record where VehicleId=:vehicle and Rdate>:to "
            "and substr(RecordId,1,3)=:kind and trim(coalesce(piaohao,''))<>'' %1 order by Rdate, sn")
                                             .arg(personCondition));
        // The statement is reset before each rebinding. Rows whose reading does not parse, or
        // whose date is invalid, are passed over for the next one.
        auto boundary = [&](Statement &s, const QString &vehicle, const QString &bound,
                            const char *boundName) -> std::optional<Entry> {
            s.reset();
            s.bind(QStringLiteral("vehicle"), vehicle)
                .bind(QString::fromLatin1(boundName), bound)
                .bind(QStringLiteral("kind"), entryKindOf(EntryRole::Expense).prefix);
            if (onePerson)
                s.bind(QStringLiteral("person"), options.personId);
            while (s.next())
                if (const std::optional<qint64> r = odometerReading(s.text(2))) {
                    Entry e;
                    e.recordId = s.text(0);
                    e.date = dateOf(s.text(1));
                    e.reading = r;
                    if (e.date.isValid())
                        return e;
                }
            return std::nullopt;
        };
        for (Car &car : cars) {
            // Boundary readings are fetched only for real vehicles with at least one entry in the
            // year.
            if (car.id.isEmpty() || (oneVehicle && car.id != options.vehicleId)
                || std::none_of(car.entries.begin(), car.entries.end(), [](const Entry &e) { return e.shown; }))
                continue;
            if (std::optional<Entry> e = boundary(before, car.id, dayText(windowFrom), "from"))
                car.entries.prepend(*e);
            if (std::optional<Entry> e = boundary(after, car.id, dayText(windowTo), "to"))
                car.entries.push_back(*e);
        }
    }

    // Cars in the order of their names, expenses without a vehicle first.
    QVector<Car *> ordered;
    for (Car &car : cars)
        if (!car.entries.isEmpty())
            ordered << &car;
    // Vehicles with no entries left are dropped; expenses without a vehicle sort first, then names
    // by pinyin, stable for equal names.
    const QCollator collator = pinyinCollator();
    std::stable_sort(ordered.begin(), ordered.end(), [&](const Car *a, const Car *b) {
        if (a->id.isEmpty() != b->id.isEmpty())
            return a->id.isEmpty();
        return collator.compare(a->name, b->name) < 0;
    });
    const int columns = int(report.categories.size());

    for (Car *car : ordered) {
        // Readings kept, in order; the purchase reading first.
        Odometer odometer;
        QSet<int> monthsWithReadings;
        std::optional<qint64> last;
        QDate lastDate;
        // The purchase reading starts the odometer only when the purchase is not after the first
        // entry; otherwise it would break the ascending order.
        if (car->startKm && car->bought.isValid()
            && (car->entries.isEmpty() || car->bought <= car->entries.first().date)) {
            last = car->startKm;
            lastDate = car->bought;
            odometer.add(lastDate, *last);
            monthsWithReadings.insert(monthIndex(lastDate));
        }
        // firstReadingDate is the purchase date if that reading was used, else the first accepted
        // reading's date (set below); it stays invalid when there is none.
        QDate firstReadingDate = lastDate;
        QSet<QString> skippedIds;
        for (const Entry &e : car->entries) {
            if (!e.reading)
                continue;
            SkippedReading s;
            s.car = car->name;
            s.recordId = e.recordId;
            s.date = e.date;
            s.reading = *e.reading;
            // Each reading is compared with the last accepted one, not the last seen, so one bad
            // reading does not become the baseline. With limit 800, 10,000 km on Mar 1 and 13,000
            // on Mar 3, the gap of 3,000 exceeds 1,600 and the reading is skipped.
            if (last && *e.reading < *last) {
                s.why = SkippedReading::Why::GoingBack;
            } else if (last && *e.reading - *last > limit * qMax<qint64>(1, lastDate.daysTo(e.date))) {
                s.why = SkippedReading::Why::Implausible;
            } else {
                if (!last)
                    firstReadingDate = e.date;
                last = e.reading;
                lastDate = e.date;
                odometer.add(e.date, *e.reading);
                monthsWithReadings.insert(monthIndex(e.date));
                continue;
            }
            s.previous = *last;
            s.previousDate = lastDate;
            skippedIds.insert(e.recordId);
            // Skipped readings outside the shown years, boundaries included, still shape the
            // odometer but are not reported.
            if (e.shown)
                report.skipped.push_back(s);
        }

        // Fill-ups, full tank to full tank, in the vehicle's energy.
        QVector<FuelFill> fills;
        for (const Entry &e : car->entries)
            if (e.measured)
                fills.push_back({e.date, skippedIds.contains(e.recordId) ? std::nullopt : e.reading, e.quantity,
                                 e.full, e.missed});
        const QVector<FuelStretch> stretches = fuelStretches(fills);

        // The months shown: from the first to the last with an entry, and
        // every month owned within the period shown (the chosen year, or
        // from the first entry to this month), so that no month of the
        // cost of ownership is lost.
        int firstMonth = INT_MAX, lastMonth = INT_MIN;
        for (const Entry &e : car->entries)
            if (e.shown) {
                firstMonth = qMin(firstMonth, monthIndex(e.date));
                lastMonth = qMax(lastMonth, monthIndex(e.date));
            }
        // Only boundary readings were found for this vehicle, so it gets no rows.
        if (firstMonth > lastMonth)
            continue;
        // Owning needs a purchase date and a price different from the sale price. An unsold
        // vehicle is owned up to today's month, but never ends before its purchase month.
        const bool owning = car->bought.isValid() && !(car->buyPrice - car->soldPrice).isZero();
        const int ownedFrom = owning ? monthIndex(car->bought) : 0;
        const int ownedTo = !owning ? -1
                            : car->sold.isValid() ? monthIndex(car->sold)
                                                  : qMax(ownedFrom, monthIndex(today));
        if (owning) {
            // Ownership months are added only where they overlap the period shown, so a year view
            // never reaches outside its year.
            const int periodFrom = options.year > 0 ? monthIndex(firstShown) : firstMonth;
            const int periodTo = options.year > 0 ? monthIndex(lastShown) : qMax(lastMonth, monthIndex(today));
            const int from = qMax(periodFrom, ownedFrom), to = qMin(periodTo, ownedTo);
            if (from <= to) {
                firstMonth = qMin(firstMonth, from);
                lastMonth = qMax(lastMonth, to);
            }
        }
        std::map<int, VehicleCostRow> months;
        for (int m = firstMonth; m <= lastMonth; ++m) {
            VehicleCostRow &row = months[m];
            row.vehicleId = car->id;
            row.car = car->name;
            row.electric = car->electric;
            row.year = m / 12;
            row.month = m % 12 + 1;
            row.costs.resize(columns);
            if (!odometer.isEmpty()) {
                row.km = odometer.inMonth(m);
                // Months with kilometres but no reading of their own are marked as estimated from
                // interpolation.
                row.kmEstimated = row.km > 0 && !monthsWithReadings.contains(m);
            }
        }
        for (const Entry &e : car->entries) {
            if (!e.shown)
                continue;
            // The months range covers every shown entry, so this lookup never adds a row.
            VehicleCostRow &row = months[monthIndex(e.date)];
            row.costs[e.category] += e.amount;
            row.total += e.amount;
            row.quantity += e.quantity;
            if (e.fuel) {
                row.fuel += e.amount;
                // Fuel bought on or before the first reading, or with no reading at all, covers
                // distance that was never measured, so it is also booked as uncounted.
                if (!firstReadingDate.isValid() || e.date <= firstReadingDate)
                    row.uncounted += e.amount;
            }
        }
        for (const FuelStretch &s : stretches) {
            // Each stretch counts in the month it ends; a stretch ending outside the rows is
            // dropped.
            const auto it = months.find(monthIndex(s.to));
            if (it == months.end())
                continue;
            it->second.stretchKm += s.km;
            it->second.stretchQuantity += s.quantity;
        }
        // Ownership: (price - sale) over the months owned, whole
        // ten-thousandths, the remainder to the first months.
        if (owning) {
            const qint64 n = ownedTo - ownedFrom + 1;
            const qint64 cost = (car->buyPrice - car->soldPrice).raw();
            // With a raw cost of 1,000,003 over 12 months, share is 83,333 and rest is 7, so the
            // first seven months get 83,334. A negative rest takes 1 from each of the first months
            // instead.
            const qint64 share = cost / n, rest = cost % n;
            for (auto &[m, row] : months)
                if (m >= ownedFrom && m <= ownedTo)
                    row.ownership = Money::fromRaw(share + (m - ownedFrom < qAbs(rest) ? (rest > 0 ? 1 : -1) : 0));
        }

        // Months, each year's total after its months, then the whole
        // period's total (when it spans more than one year: else it is the
        // year's) and the monthly average.
        VehicleCostRow yearRow, totalRow;
        totalRow.kind = VehicleCostRow::Kind::Total;
        totalRow.vehicleId = car->id;
        totalRow.car = car->name;
        totalRow.electric = car->electric;
        totalRow.costs.resize(columns);
        // yearRow starts at year 0, so the first month opens a Year row; a change of year emits
        // the finished one.
        for (auto &[m, row] : months) {
            if (yearRow.year != row.year) {
                if (yearRow.year)
                    report.rows << yearRow;
                yearRow = VehicleCostRow();
                yearRow.kind = VehicleCostRow::Kind::Year;
                yearRow.vehicleId = car->id;
                yearRow.car = car->name;
                yearRow.electric = car->electric;
                yearRow.year = row.year;
                yearRow.costs.resize(columns);
            }
            yearRow.kmEstimated = yearRow.kmEstimated || row.kmEstimated;
            totalRow.kmEstimated = totalRow.kmEstimated || row.kmEstimated;
            addInto(yearRow, row);
            addInto(totalRow, row);
            report.rows << row;
        }
        if (yearRow.year)
            report.rows << yearRow;
        const qint64 n = qint64(months.size());
        // months is never empty here, since firstMonth <= lastMonth. A single-year span gets no
        // Total row because its Year row already holds the same sums.
        if (months.begin()->second.year != months.rbegin()->second.year)
            report.rows << totalRow;
        VehicleCostRow average = totalRow;
        average.kind = VehicleCostRow::Kind::Average;
        // The Average keeps the whole period's sums; months tells perMonth how far to divide them
        // when the row is shown.
        average.months = int(n);
        report.rows << average;
    }
    return report;
}

namespace {

FieldDef tableField(const QString &name, FieldType type, const QString &caption, int width,
                    const QString &format = QString())
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.caption = caption;
    f.widthChars = width;
    f.readOnly = true;
    // Money fields always show two decimals; other types keep the given format.
    f.displayFormat = type == FieldType::Money ? QStringLiteral("0.00") : format;
    return f;
}

QString categoryField(int i) { return QStringLiteral("c%1").arg(i); }

} // namespace

void fillVehicleCostTable(RecordBuffer &table, const VehicleCostReport &report)
{
    // What each kilometre cost comes first, the costs by category after it,
    // so that a narrow screen still shows the answer.
    QVector<FieldDef> fields = {
        tableField(QStringLiteral("Car"), FieldType::Text, S(1441), 12),
        tableField(QStringLiteral("MonthKey"), FieldType::Text, S(1442), 11),
        tableField(QStringLiteral("Km"), FieldType::Integer, S(1443), 8),
        tableField(QStringLiteral("KmEstimated"), FieldType::Text, S(3670), 3),
        tableField(QStringLiteral("Quantity"), FieldType::Real, S(3641), 8, QStringLiteral("0.00")),
        tableField(QStringLiteral("Economy"), FieldType::Real, S(3671), 8, QStringLiteral("0.00")),
        tableField(QStringLiteral("Total"), FieldType::Money, S(1444), 10),
        tableField(QStringLiteral("PerKm"), FieldType::Money, S(1445), 8),
        tableField(QStringLiteral("FuelPer100"), FieldType::Money, S(1446), 8),
        tableField(QStringLiteral("Ownership"), FieldType::Money, S(3672), 9),
        tableField(QStringLiteral("PerKmOwned"), FieldType::Money, S(3673), 12),
    };
    auto hide = [&fields](std::initializer_list<const char *> names) {
        for (const char *name : names)
            for (FieldDef &f : fields)
                if (f.name == QLatin1String(name))
                    f.visible = false;
    };
    // Without a fuel category there is no quantity, economy or fuel per 100 km to show.
    if (report.fuelCategory < 0)
        hide({"Quantity", "Economy", "FuelPer100"});
    // No vehicle with a purchase price in the rows: no cost of ownership.
    if (std::all_of(report.rows.begin(), report.rows.end(), [](const VehicleCostRow &r) { return r.ownership.isZero(); }))
        hide({"Ownership", "PerKmOwned"});
    for (int i = 0; i < report.categories.size(); ++i)
        fields << tableField(categoryField(i), FieldType::Money, report.categories[i], 9);
    // RowKind is hidden, but each row carries it so the row's kind can be told apart.
    FieldDef kind = tableField(QStringLiteral("RowKind"), FieldType::Integer, QString(), 2);
    kind.visible = false;
    fields << kind;
    table.setFields(fields);
    for (const VehicleCostRow &ratios : report.rows) {
        // Amounts as shown (an average's per month), ratios of the whole.
        const VehicleCostRow row = ratios.perMonth();
        table.append();
        table.setValue(QStringLiteral("Car"), row.car);
        table.setValue(QStringLiteral("MonthKey"), row.monthKey());
        table.setValue(QStringLiteral("Km"), row.km);
        if (row.kmEstimated)
            table.setValue(QStringLiteral("KmEstimated"), S(3674));
        if (row.quantity)
            table.setValue(QStringLiteral("Quantity"), double(row.quantity) / 1000.0);
        if (const auto e = ratios.economy(2))
            table.setValue(QStringLiteral("Economy"), *e);
        table.setMoney(QStringLiteral("Total"), row.total);
        if (const auto per = ratios.perKm(2))
            table.setMoney(QStringLiteral("PerKm"), *per);
        if (const auto fuel = ratios.fuelPer100Km(2))
            table.setMoney(QStringLiteral("FuelPer100"), *fuel);
        if (!row.ownership.isZero()) {
            table.setMoney(QStringLiteral("Ownership"), row.ownership);
            if (const auto per = ratios.perKmWithOwnership(2))
                table.setMoney(QStringLiteral("PerKmOwned"), *per);
        }
        for (int i = 0; i < row.costs.size(); ++i)
            if (!row.costs[i].isZero())  // an empty cell reads faster than a column of 0.00
                table.setMoney(categoryField(i), row.costs[i]);
        table.setValue(QStringLiteral("RowKind"), int(row.kind));
        table.post();
    }
    if (!table.isEmpty())
        table.setCurrentRow(0);
}

QStringList vehicleCostTableLines(const RecordBuffer &table, QChar separator)
{
    const bool csv = separator == QLatin1Char(',');
    // Quoting applies only when the separator is a comma: a cell with a comma, quote or newline is
    // wrapped in quotes and its quotes are doubled.
    auto cell = [csv](QString text) {
        if (csv && (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
                    || text.contains(QLatin1Char('\n')))) {
            text.replace(QLatin1String("\""), QLatin1String("\"\""));
            return QLatin1Char('"') + text + QLatin1Char('"');
        }
        return text;
    };
    QVector<int> shown;
    QStringList header;
    // Hidden fields, such as RowKind and any columns hidden above, are left out of both the header
    // and the rows.
    for (int f = 0; f < table.fieldCount(); ++f)
        if (table.field(f).visible) {
            shown << f;
            header << cell(table.field(f).caption);
        }
    QStringList lines{header.join(separator)};
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int f : shown)
            cells << cell(table.displayText(r, f));
        lines << cells.join(separator);
    }
    return lines;
}

} // namespace castrel
