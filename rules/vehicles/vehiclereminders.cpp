/*
 * Works out when each vehicle reminder is next due, by date and by kilometres, and stores the
 * reminders. recordOf reads Reminder rows into ReminderRecord. reminderStatuses takes the last
 * time done from the record or from the vehicle's latest expense in the reminder's category, adds
 * the interval, compares it with today's odometer estimated from recent readings, and gives a
 * state and a due-by day, soonest first. ReminderBook loads, checks and saves, removes and marks
 * done reminders. Dates are stored as "yyyy-MM-dd" text, and a blank date or text as a single
 * space.
 */
#include "vehiclereminders.h"

#include "entrykinds.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "vehiclecost.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace castrel {

namespace {

// Only the first ten characters after trimming are read, so a stored value with a time after the
// day still parses; anything else gives an invalid date.
QDate dateOf(const QString &stored) { return QDate::fromString(stored.trimmed().left(10), QStringLiteral("yyyy-MM-dd")); }
// An invalid date is written as a single space, which dateOf reads back as invalid.
QString dayText(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral(" "); }
QString orSpace(const QString &s) { return s.trimmed().isEmpty() ? QStringLiteral(" ") : s.trimmed(); }
// Queries compare this prefix with the first three characters of RecordId, so only expense entries
// are read.
QString expensePrefix() { return entryKindOf(EntryRole::Expense).prefix; }

// A one-off date counts as done by what was done this long before it.
constexpr int kOneOffLeadDays = 90;
// The recent distance per day is taken over this many days.
constexpr int kRecentDays = 90;

// Indexes follow kColumns; a null LastKm leaves lastKm empty, so "never measured" differs from a
// reading of 0.
ReminderRecord recordOf(const Statement &q)
{
    ReminderRecord r;
    r.id = q.text(0);
    r.vehicleId = q.text(1);
    r.subject = q.text(2).trimmed();
    r.everyMonths = int(q.integer(3));
    r.everyKm = q.integer(4);
    r.lastDate = dateOf(q.text(5));
    if (!q.isNull(6))
        r.lastKm = q.integer(6);
    r.dueDate = dateOf(q.text(7));
    r.nodeId = q.text(8).trimmed();
    r.remark = q.text(9).trimmed();
    return r;
}

// recordOf reads these columns by position, so their order here and the indexes there must change
// together.
const char *kColumns = "ReminderId,VehicleId,Subject,EveryMonths,EveryKm,LastDate,LastKm,DueDate,TreeNodeID,Remark";

// The vehicle's latest expense in the category or below it, on or before
// today: its day and its reading (or the last reading before it).
struct Done {
    QDate date;
    std::optional<qint64> km;
};
// Finds the category's tree code, then matches every node whose code starts with it, so expenses
// in subcategories count too; the latest is taken by date, then by sn. None when the node is blank
// or unknown, or the vehicle has no such expense up to today.
std::optional<Done> latestExpenseIn(Connection &conn, const QString &vehicleId, const QString &nodeId,
                                    const QDate &today)
{
    if (nodeId.isEmpty())
        return std::nullopt;
    Statement code = conn.prepare(QStringLiteral(
        "select TreeNodeCode from TreeStruMx where TreeCode='consume_type' and TreeNodeID=:node"));
    code.bind(QStringLiteral("node"), nodeId);
    if (!code.next())
        return std::nullopt;
    Statement q = conn.prepare(QStringLiteral(
        "select Rdate,piaohao from consume_record where VehicleId=:v and TreeNodeID in "
        "(select TreeNodeID from TreeStruMx where TreeCode='consume_type' and TreeNodeCode like :code) "
        "and Rdate<=:today and substr(RecordId,1,3)=:kind order by Rdate desc, sn desc"));
    q.bind(QStringLiteral("v"), vehicleId)
        .bind(QStringLiteral("code"), code.text(0).trimmed() + QLatin1Char('%'))
        .bind(QStringLiteral("today"), dayText(today))
        .bind(QStringLiteral("kind"), expensePrefix());
    if (!q.next())
        return std::nullopt;
    Done d{dateOf(q.text(0)), odometerReading(q.text(1))};
    // An expense without its own reading takes the vehicle's latest reading on or before its day,
    // so an expense booked without kilometres still counts from a known odometer.
    if (!d.km)
        if (const std::optional<PreviousReading> p = previousReading(conn, vehicleId, d.date))
            d.km = p->reading;
    return d;
}

} // namespace

// Readings come newest first: the newest is the last reading, and each older one within
// kRecentDays of it and not above it replaces first, so first ends as the oldest such reading.
// Example: last 20000 on 31 March, first 18200 on 31 January (59 days), about 30.5 km per day; on
// 10 April the estimate is 20000 + 305 = 20305. Without a reading the result is left as
// constructed.
OdometerToday estimateOdometer(Connection &conn, const QString &vehicleId, const QDate &today)
{
    OdometerToday out;
    Statement q = conn.prepare(QStringLiteral(
        "select Rdate,piaohao from consume_record where VehicleId=:v and Rdate<=:today and substr(RecordId,1,3)=:kind "
        "and trim(coalesce(piaohao,''))<>'' order by Rdate desc, sn desc"));
    q.bind(QStringLiteral("v"), vehicleId)
        .bind(QStringLiteral("today"), dayText(today))
        .bind(QStringLiteral("kind"), expensePrefix());
    QDate lastDate, firstDate;
    qint64 last = 0, first = 0;
    while (q.next()) {
        const std::optional<qint64> r = odometerReading(q.text(1));
        const QDate d = dateOf(q.text(0));
        if (!r || !d.isValid())
            continue;
        if (!lastDate.isValid()) {
            lastDate = d;
            last = *r;
            continue;
        }
        // Dates only fall from here on, so once one is more than kRecentDays before the newest,
        // every later row is too.
        if (d.daysTo(lastDate) > kRecentDays)
            break;
        if (*r <= last) {  // a reading above the last one is a slip, not a start
            firstDate = d;
            first = *r;
        }
    }
    if (!lastDate.isValid())
        return out;
    // A span under 7 days leaves kmPerDay as constructed; the estimate then adds nothing to the
    // last reading unless OdometerToday starts it above zero.
    if (firstDate.isValid() && firstDate.daysTo(lastDate) >= 7)
        out.kmPerDay = double(last - first) / double(firstDate.daysTo(lastDate));
    out.km = last + qint64(std::llround(out.kmPerDay * double(qMax<qint64>(0, lastDate.daysTo(today)))));
    return out;
}

QString ReminderStatus::stateText() const
{
    switch (state) {
    case State::Overdue: return S(3711);
    case State::Soon: return S(3712);
    case State::Later: return S(3713);
    case State::Unknown: return S(3714);
    case State::Closed: return {};
    }
    return {};
}

// Shows the next date, then the km left or, when negative, the km overdue as a positive number;
// the state text appears only when neither is known.
QString ReminderStatus::line() const
{
    QStringList what;
    if (nextDate.isValid())
        what << S(3732).arg(dayText(nextDate));
    if (kmToGo)
        what << (*kmToGo >= 0 ? S(3733).arg(*kmToGo) : S(3734).arg(-*kmToGo));
    if (what.isEmpty())
        what << stateText();
    return S(3731).arg(vehicleName, rec.subject, what.join(QStringLiteral("，")));
}

// Vehicles are read once into a hash; each vehicle's odometer is estimated only when first needed
// and then shared by all its reminders. An empty vehicleId or "%" means all reminders.
QVector<ReminderStatus> reminderStatuses(Connection &conn, const QDate &today, const VehicleSettings &settings,
                                         const QString &vehicleId)
{
    struct Vehicle {
        QString name;
        QDate bought;
        std::optional<qint64> startKm;
        std::optional<OdometerToday> odometer;  // estimated once, when first needed
    };
    QHash<QString, Vehicle> vehicles;
    {
        Statement v = conn.prepare(QStringLiteral("select VehicleId,VehicleName,BuyDate,StartKm from Vehicle"));
        while (v.next()) {
            Vehicle &x = vehicles[v.text(0)];
            x.name = v.text(1).trimmed();
            x.bought = dateOf(v.text(2));
            if (!v.isNull(3))
                x.startKm = v.integer(3);
        }
    }
    const bool one = !vehicleId.isEmpty() && vehicleId != QLatin1String("%");
    Statement q = conn.prepare(QStringLiteral("select %1 from Reminder %2 order by ReminderId")
                                   .arg(QLatin1String(kColumns),
                                        one ? QStringLiteral("where VehicleId=:v") : QString()));
    if (one)
        q.bind(QStringLiteral("v"), vehicleId);
    QVector<ReminderStatus> out;
    while (q.next()) {
        ReminderStatus s;
        s.rec = recordOf(q);
        // An unknown vehicle id inserts an empty entry, so the name falls back to the id and there
        // is no purchase date or starting km.
        Vehicle &v = vehicles[s.rec.vehicleId];
        s.vehicleName = v.name.isEmpty() ? s.rec.vehicleId : v.name;
        // The last time done: marked, or the latest expense of its category.
        s.doneDate = s.rec.lastDate;
        s.doneKm = s.rec.lastKm;
        // A category expense later than the marked date wins, bringing its km, which may be none.
        if (const std::optional<Done> e = latestExpenseIn(conn, s.rec.vehicleId, s.rec.nodeId, today);
            e && (!s.doneDate.isValid() || e->date > s.doneDate)) {
            s.doneDate = e->date;
            s.doneKm = e->km;
        }
        // Never done: from the purchase.
        const QDate from = s.doneDate.isValid() ? s.doneDate : v.bought;
        if (s.rec.everyMonths > 0 && from.isValid())
            s.nextDate = from.addMonths(s.rec.everyMonths);
        // Kilometres from the last done ones, else (never done) from the
        // purchase; a last time done without its kilometres counts none.
        if (s.rec.everyKm > 0) {
            if (s.doneKm)
                s.nextKm = *s.doneKm + s.rec.everyKm;
            else if (!s.doneDate.isValid() && v.startKm)
                s.nextKm = *v.startKm + s.rec.everyKm;
        }
        bool closed = false;
        // A due date counts only when the months gave no next date. Example: due 30 June, done 15
        // April (76 days before): closed; done 1 March (121 days before): still due on 30 June.
        if (s.rec.dueDate.isValid() && !s.nextDate.isValid()) {
            // A one-off date: done when done not long before it, or after.
            closed = s.doneDate.isValid() && s.doneDate >= s.rec.dueDate.addDays(-kOneOffLeadDays);
            if (!closed)
                s.nextDate = s.rec.dueDate;
        }
        if (s.nextKm) {
            if (!v.odometer)
                v.odometer = estimateOdometer(conn, s.rec.vehicleId, today);
            if (v.odometer->km) {
                // Example: due at 53000, estimate 52400, 20 km per day: 600 km to go, due by today
                // plus 30 days. Without a rate, a reminder already reached is due today and one
                // not reached gets no day from its km.
                s.kmToGo = *s.nextKm - *v.odometer->km;
                if (v.odometer->kmPerDay > 0)
                    s.dueBy = today.addDays(qint64(std::ceil(double(qMax<qint64>(0, *s.kmToGo)) / v.odometer->kmPerDay)));
                else if (*s.kmToGo <= 0)
                    s.dueBy = today;
            }
        }
        // The due-by day is the earlier of the km-based day and the next date.
        if (s.nextDate.isValid() && (!s.dueBy.isValid() || s.nextDate < s.dueBy))
            s.dueBy = s.nextDate;
        // Checked in this order, so closed wins over overdue and overdue over soon; when none
        // applies the state stays as ReminderStatus sets it.
        if (closed) {
            s.state = ReminderStatus::State::Closed;
        } else if ((s.nextDate.isValid() && s.nextDate <= today) || (s.kmToGo && *s.kmToGo <= 0)) {
            s.state = ReminderStatus::State::Overdue;
        } else if ((s.nextDate.isValid() && today.daysTo(s.nextDate) <= settings.remindDays)
                   || (s.kmToGo && *s.kmToGo <= settings.remindKm)) {
            s.state = ReminderStatus::State::Soon;
        } else if (s.nextDate.isValid() || s.kmToGo) {
            s.state = ReminderStatus::State::Later;
        }
        out.push_back(s);
    }
    // Soonest first; unknown and closed ones last.
    std::stable_sort(out.begin(), out.end(), [](const ReminderStatus &a, const ReminderStatus &b) {
        // Reminders with a due-by day sort first, earliest day first; the stable sort keeps
        // ReminderId order among equal days and among those without one.
        if (a.dueBy.isValid() != b.dueBy.isValid())
            return a.dueBy.isValid();
        return a.dueBy.isValid() && a.dueBy < b.dueBy;
    });
    return out;
}

ReminderRecord ReminderBook::load(const QString &id)
{
    Statement q = conn_.prepare(QStringLiteral("select %1 from Reminder where ReminderId=:id").arg(QLatin1String(kColumns)));
    q.bind(QStringLiteral("id"), id);
    return q.next() ? recordOf(q) : ReminderRecord();
}

// Checks in order: vehicle exists, subject given, months 0 to 120, km 0 to 999,999, last km a
// valid reading, and at least one of months, km or due date; the first failure is returned. In a
// transaction, a blank id gets a new "TXH" id and an empty row, otherwise the reminder must exist;
// then every field is written. stored is filled only on success.
ReminderFault ReminderBook::save(const QString &id, const ReminderInput &in, ReminderRecord *stored)
{
    // Blank counts as 0; a non-number, negative or value above high fails.
    auto whole = [](const QString &text, qint64 high, qint64 &value) {
        const QString t = text.trimmed();
        if (t.isEmpty()) {
            value = 0;
            return true;
        }
        bool ok = false;
        value = t.toLongLong(&ok);
        return ok && value >= 0 && value <= high;
    };
    ReminderRecord r;
    r.id = id;
    r.vehicleId = in.vehicleId;
    r.subject = in.subject.trimmed();
    r.lastDate = in.lastDate;
    r.dueDate = in.dueDate;
    r.nodeId = in.nodeId.trimmed();
    r.remark = in.remark.trimmed();
    Statement vehicle = conn_.prepare(QStringLiteral("select 1 from Vehicle where VehicleId=:v"));
    vehicle.bind(QStringLiteral("v"), r.vehicleId);
    if (r.vehicleId.isEmpty() || !vehicle.next())
        return {ReminderFault::Vehicle, S(3645)};
    vehicle.reset();
    if (r.subject.isEmpty())
        return {ReminderFault::Subject, S(3723)};
    qint64 months = 0, km = 0, lastKm = 0;
    if (!whole(in.everyMonths, 120, months))
        return {ReminderFault::EveryMonths, S(3725)};
    if (!whole(in.everyKm, 999999, km))
        return {ReminderFault::EveryKm, S(3726)};
    if (!in.lastKm.trimmed().isEmpty()) {
        if (!odometerReading(in.lastKm))
            return {ReminderFault::LastKm, S(3727)};
        lastKm = *odometerReading(in.lastKm);
        r.lastKm = lastKm;
    }
    r.everyMonths = int(months);
    r.everyKm = km;
    // Neither interval nor a due date: reported on the months field.
    if (months == 0 && km == 0 && !r.dueDate.isValid())
        return {ReminderFault::EveryMonths, S(3724)};

    Transaction tx(conn_);
    if (r.id.isEmpty()) {
        r.id = NextRecordIdOrThrow(conn_, QStringLiteral("TXH"));
        Statement ins = conn_.prepare(QStringLiteral("insert into Reminder(ReminderId) values(:id)"));
        ins.bind(QStringLiteral("id"), r.id);
        ins.exec();
    } else if (load(r.id).id.isEmpty()) {
        return {ReminderFault::Reminder, S(3728)};
    }
    Statement up = conn_.prepare(QStringLiteral(
        "update Reminder set VehicleId=:v,Subject=:s,EveryMonths=:m,EveryKm=:k,LastDate=:ld,LastKm=:lk,DueDate=:dd,"
        "TreeNodeID=:node,Remark=:rem where ReminderId=:id"));
    up.bind(QStringLiteral("v"), r.vehicleId)
        .bind(QStringLiteral("s"), r.subject)
        .bind(QStringLiteral("m"), r.everyMonths)
        .bind(QStringLiteral("k"), r.everyKm)
        .bind(QStringLiteral("ld"), dayText(r.lastDate))
        .bind(QStringLiteral("lk"), r.lastKm ? QVariant(*r.lastKm) : QVariant())
        .bind(QStringLiteral("dd"), dayText(r.dueDate))
        .bind(QStringLiteral("node"), orSpace(r.nodeId))
        .bind(QStringLiteral("rem"), orSpace(r.remark))
        .bind(QStringLiteral("id"), r.id);
    up.exec();
    tx.commit();
    if (stored)
        *stored = r;
    return {};
}

ReminderFault ReminderBook::remove(const QString &id)
{
    if (load(id).id.isEmpty())
        return {ReminderFault::Reminder, S(3728)};
    Statement del = conn_.prepare(QStringLiteral("delete from Reminder where ReminderId=:id"));
    del.bind(QStringLiteral("id"), id);
    del.exec();
    return {};
}

// Sets only LastDate and LastKm. Without km, the odometer is estimated as of that day from
// readings up to it; if there are none, LastKm becomes null.
ReminderFault ReminderBook::markDone(const QString &id, const QDate &day, std::optional<qint64> km)
{
    const ReminderRecord r = load(id);
    if (r.id.isEmpty())
        return {ReminderFault::Reminder, S(3728)};
    if (!km)
        km = estimateOdometer(conn_, r.vehicleId, day).km;
    Statement up = conn_.prepare(QStringLiteral("update Reminder set LastDate=:d,LastKm=:k where ReminderId=:id"));
    up.bind(QStringLiteral("d"), dayText(day)).bind(QStringLiteral("k"), km ? QVariant(*km) : QVariant())
        .bind(QStringLiteral("id"), id);
    up.exec();
    return {};
}

} // namespace castrel
