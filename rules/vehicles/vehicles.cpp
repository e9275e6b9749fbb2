/*
 * Reads and writes the Vehicle table for the vehicles card and the expense bill. VehicleBook::save
 * checks each typed field in turn and returns the first fault before anything is written. A new
 * vehicle gets its id and a bare row first; then the same update that changes an existing vehicle
 * fills every column. remove deletes a vehicle and its Reminder rows together, but only when no
 * consume_record row names it. Quantities of fuel travel as whole thousandths: parseQuantity reads
 * them and quantityText prints them back.
 */
#include "vehicles.h"

#include "schema.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QRegularExpression>

namespace castrel {

namespace {

// An invalid date is stored as a single space, which dateOf reads back as an invalid date because
// it does not match yyyy-MM-dd.
QString dateText(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral(" "); }
// Only the first ten characters count, so a stored value with a time after the date still reads as
// its day.
QDate dateOf(const QString &t) { return QDate::fromString(t.trimmed().left(10), QStringLiteral("yyyy-MM-dd")); }
// Blank text is written as one space, not an empty string; load trims it back to empty.
QString orSpace(const QString &s) { return s.trimmed().isEmpty() ? QStringLiteral(" ") : s.trimmed(); }

// An amount of the card: "" is 0; negative amounts are refused.
std::optional<Money> readPrice(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Money();
    std::optional<Money> m = Money::parse(t);
    // Text that Money::parse rejects and a negative amount both give nullopt, and save turns that
    // into a fault for its field.
    if (!m || *m < Money())
        return std::nullopt;
    return m;
}

} // namespace

QStringList fuelKindNames() { return {S(3601), S(3602), S(3603), S(3604)}; }

QuantityText parseQuantity(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Up to five integer digits and up to three decimals. A trailing dot is allowed, so "12."
    // reads as 12000. For "45.2" the decimals are padded to "200", giving 45*1000+200 = 45200.
    static const QRegularExpression number(QStringLiteral("^([0-9]{1,5})(?:\\.([0-9]{0,3}))?$"));
    const QRegularExpressionMatch m = number.match(t);
    // Anything else, such as a sign, a comma or a fourth decimal, is refused rather than rounded.
    if (!m.hasMatch())
        return {false, std::nullopt};
    const QString decimals = (m.captured(2) + QStringLiteral("000")).left(3);
    return {true, m.captured(1).toLongLong() * 1000 + decimals.toLongLong()};
}

QString quantityText(qint64 thousandths)
{
    // Prints the whole and thousandths parts, then strips trailing zeros and a bare dot. 45200
    // gives "45.200" and then "45.2"; 55000 gives "55.000" and then "55".
    QString s = QStringLiteral("%1.%2").arg(thousandths / 1000).arg(thousandths % 1000, 3, 10, QLatin1Char('0'));
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

QString VehicleBook::listSql()
{
    // Names, plates and dates are trimmed in SQL because blanks are stored as a space; VehicleId
    // breaks ties between equal names.
    return QStringLiteral(
        "select VehicleId,trim(VehicleName) as VehicleName,trim(Plate) as Plate,FuelKind,TankSize,StartKm,"
        "trim(BuyDate) as BuyDate,BuyPrice,trim(SoldDate) as SoldDate,SoldPrice,Retired,trim(Remark) as Remark "
        "from Vehicle order by VehicleName collate PINYIN, VehicleId");
}

VehicleRecord VehicleBook::load(const QString &id)
{
    VehicleRecord r;
    Statement q = conn_.prepare(QStringLiteral(
        "select VehicleId,VehicleName,Plate,FuelKind,TankSize,StartKm,BuyDate,BuyPrice,SoldDate,SoldPrice,Retired,"
        "Remark from Vehicle where VehicleId=:id"));
    q.bind(QStringLiteral("id"), id);
    if (!q.next())
        return r;
    r.id = q.text(0);
    r.name = q.text(1).trimmed();
    r.plate = q.text(2).trimmed();
    // The stored kind is clamped to 0..3, so an out-of-range number reads as Petrol or Hybrid and
    // never as a value outside the enum.
    r.fuel = FuelKind(qBound(qint64(0), q.integer(3), qint64(3)));
    r.tankSize = q.integer(4);
    // A NULL StartKm stays nullopt, which is distinct from a reading of 0.
    if (!q.isNull(5))
        r.startKm = q.integer(5);
    r.bought = dateOf(q.text(6));
    r.buyPrice = q.money(7);
    r.sold = dateOf(q.text(8));
    r.soldPrice = q.money(9);
    r.retired = q.boolean(10);
    r.remark = q.text(11).trimmed();
    return r;
}

qint64 VehicleBook::entryCount(const QString &id)
{
    Statement q = conn_.prepare(QStringLiteral("select count(*) from consume_record where VehicleId=:id"));
    q.bind(QStringLiteral("id"), id);
    return q.next() ? q.integer(0) : 0;
}

VehicleFault VehicleBook::save(const QString &id, const VehicleInput &in, VehicleRecord *stored)
{
    // Checks run in field order and stop at the first fault, so the card gets one problem at a
    // time, and nothing is written until all of them pass.
    auto fault = [](VehicleFault::Field f, const QString &message) { return VehicleFault{f, message}; };
    VehicleRecord r;
    r.id = id;
    r.name = in.name.trimmed();
    r.plate = in.plate.trimmed();
    r.remark = in.remark.trimmed();
    r.fuel = in.fuel;
    r.retired = in.retired;
    r.bought = in.bought;
    r.sold = in.sold;
    if (r.name.isEmpty())
        return fault(VehicleFault::Name, S(3605));
    {
        // The name must be unique, ignoring case, among the other vehicles; excluding its own id
        // lets a vehicle keep its name when saved.
        Statement same = conn_.prepare(QStringLiteral(
            "select count(*) from Vehicle where trim(VehicleName)=:n collate nocase and VehicleId<>:id"));
        same.bind(QStringLiteral("n"), r.name).bind(QStringLiteral("id"), id);
        if (same.next() && same.integer(0) > 0)
            return fault(VehicleFault::Name, S(3606).arg(r.name));
    }
    const QuantityText tank = parseQuantity(in.tankSize);
    if (!tank.ok)
        return fault(VehicleFault::TankSize, S(3607));
    // An empty tank size passes parseQuantity with no value and is stored as 0, meaning not given.
    r.tankSize = tank.thousandths.value_or(0);
    if (!in.startKm.trimmed().isEmpty()) {
        // The starting odometer takes 1 to 8 digits of whole km; an empty text leaves startKm
        // unset, and it is written as NULL.
        static const QRegularExpression km(QStringLiteral("^[0-9]{1,8}$"));
        if (!km.match(in.startKm.trimmed()).hasMatch())
            return fault(VehicleFault::StartKm, S(3608));
        r.startKm = in.startKm.trimmed().toLongLong();
    }
    const std::optional<Money> buy = readPrice(in.buyPrice);
    if (!buy)
        return fault(VehicleFault::BuyPrice, S(3609));
    r.buyPrice = *buy;
    const std::optional<Money> soldPrice = readPrice(in.soldPrice);
    if (!soldPrice)
        return fault(VehicleFault::SoldPrice, S(3610));
    r.soldPrice = *soldPrice;
    // A sale date may not come before the purchase date when both are given, and a nonzero sale
    // price needs a sale date.
    if (r.sold.isValid() && r.bought.isValid() && r.sold < r.bought)
        return fault(VehicleFault::Sold, S(3611));
    if (!r.sold.isValid() && !r.soldPrice.isZero())
        return fault(VehicleFault::Sold, S(3614));

    // The insert, the usual reminders and the update all run inside one transaction, which is
    // committed only after the update.
    Transaction tx(conn_);
    if (r.id.isEmpty()) {
        // The bare row exists so the update below fills new and changed vehicles the same way.
        r.id = NextRecordIdOrThrow(conn_, QStringLiteral("CAR"));
        Statement ins = conn_.prepare(QStringLiteral("insert into Vehicle(VehicleId) values(:id)"));
        ins.bind(QStringLiteral("id"), r.id);
        ins.exec();
        // A new vehicle starts with the usual reminders.
        insertUsualReminders(conn_, r.id);
    } else if (load(r.id).id.isEmpty()) {
        return fault(VehicleFault::Vehicle, S(3613));
    }
    Statement up = conn_.prepare(QStringLiteral(
        "update Vehicle set VehicleName=:name,Plate=:plate,FuelKind=:fuel,TankSize=:tank,StartKm=:km,BuyDate=:bd,"
        "BuyPrice=:bp,SoldDate=:sd,SoldPrice=:sp,Retired=:ret,Remark=:rem where VehicleId=:id"));
    up.bind(QStringLiteral("name"), r.name)
        .bind(QStringLiteral("plate"), orSpace(r.plate))
        .bind(QStringLiteral("fuel"), int(r.fuel))
        .bind(QStringLiteral("tank"), r.tankSize)
        .bind(QStringLiteral("km"), r.startKm ? QVariant(*r.startKm) : QVariant())
        .bind(QStringLiteral("bd"), dateText(r.bought))
        .bind(QStringLiteral("bp"), r.buyPrice)
        .bind(QStringLiteral("sd"), dateText(r.sold))
        .bind(QStringLiteral("sp"), r.soldPrice)
        .bind(QStringLiteral("ret"), r.retired)
        .bind(QStringLiteral("rem"), orSpace(r.remark))
        .bind(QStringLiteral("id"), r.id);
    up.exec();
    tx.commit();
    if (stored)
        *stored = r;
    return {};
}

VehicleFault VehicleBook::remove(const QString &id)
{
    if (load(id).id.isEmpty())
        return {VehicleFault::Vehicle, S(3613)};
    // A vehicle named by any entry is refused with its entry count; otherwise its Reminder rows
    // are deleted in the same transaction as the vehicle row.
    if (const qint64 n = entryCount(id); n > 0)
        return {VehicleFault::Vehicle, S(3612).arg(n)};
    Transaction tx(conn_);
    Statement del = conn_.prepare(QStringLiteral("delete from Vehicle where VehicleId=:id"));
    del.bind(QStringLiteral("id"), id);
    del.exec();
    Statement reminders = conn_.prepare(QStringLiteral("delete from Reminder where VehicleId=:id"));
    reminders.bind(QStringLiteral("id"), id);
    reminders.exec();
    tx.commit();
    return {};
}

QVector<VehicleChoice> vehicleChoices(Connection &conn)
{
    QVector<VehicleChoice> out;
    // Without a Vehicle table the bill is offered no vehicles, so the query is never run against a
    // missing table.
    if (!conn.hasTable(QStringLiteral("Vehicle")))
        return out;
    Statement q = conn.prepare(QStringLiteral(
        "select VehicleId,VehicleName,FuelKind,Retired from Vehicle order by VehicleName collate PINYIN, VehicleId"));
    while (q.next())
        out.push_back({q.text(0), q.text(1).trimmed(), FuelKind(qBound(qint64(0), q.integer(2), qint64(3))), q.boolean(3)});
    return out;
}

QString defaultVehicleFor(Connection &conn, const QString &driverId)
{
    // limit 2 is enough to tell none, exactly one, and more than one vehicle in use apart; a NULL
    // Retired counts as in use.
    Statement inUse = conn.prepare(QStringLiteral("select VehicleId from Vehicle where coalesce(Retired,0)=0 limit 2"));
    QStringList ids;
    while (inUse.next())
        ids << inUse.text(0);
    if (ids.size() == 1)
        return ids.first();
    // With several vehicles in use but no driver given, no default is picked.
    if (ids.isEmpty() || driverId.isEmpty())
        return {};
    // The driver's entries newest first, by the person index; the first
    // that names a vehicle decides.
    Statement last = conn.prepare(QStringLiteral(
        "select a.VehicleId from consume_record a join Vehicle v on v.VehicleId=a.VehicleId"
        " where a.Customer=:p and a.VehicleId is not null and coalesce(v.Retired,0)=0"
        " order by a.Rdate desc, a.sn desc limit 1"));
    last.bind(QStringLiteral("p"), driverId);
    // The join drops entries whose vehicle has since been retired, so the latest entry with a
    // vehicle still in use decides; ties on Rdate go to the higher sn.
    return last.next() ? last.text(0) : QString();
}

} // namespace castrel
