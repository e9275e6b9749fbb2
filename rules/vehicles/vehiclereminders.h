// The vehicles' reminders (table Reminder): a service due every N months
// and/or every N km from the last time it was done, or a one-off date such
// as 年检 or 保险到期, and when each falls due.
//
// The last time an item was done is the later of what the user marked
// (LastDate, LastKm) and the vehicle's latest expense in the item's
// category or below it: entering a 常规保养 expense closes the service
// reminder and starts the next interval, with no mark needed. Such an
// expense without a reading is placed at the vehicle's last reading on or
// before its day. An item never done counts from the vehicle's purchase
// (BuyDate, StartKm) when those are known.
//
// The odometer today is estimated from the vehicle's last reading and its
// recent distance per day (the readings of the 90 days before the last
// one), so a reminder by kilometres gets an estimated date too.
#pragma once

#include "db.h"
#include "vehiclesettings.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

namespace castrel {

struct ReminderRecord {
    QString id;           // "TXH" + 8 digits; "" for one not yet added
    QString vehicleId;
    QString subject;
    int everyMonths = 0;  // 0: not by date
    qint64 everyKm = 0;   // 0: not by distance
    QDate lastDate;       // marked done; invalid: never marked
    std::optional<qint64> lastKm;
    QDate dueDate;        // a one-off date; invalid: none
    QString nodeId;       // the expense category that closes it; "" for none
    QString remark;
};

// The odometer of a vehicle today, estimated.
struct OdometerToday {
    std::optional<qint64> km;  // none without any reading
    double kmPerDay = 0;       // recent distance per day; 0 when not known
};
OdometerToday estimateOdometer(Connection &conn, const QString &vehicleId, const QDate &today);

struct ReminderStatus {
    ReminderRecord rec;
    QString vehicleName;
    QDate doneDate;                 // the last time done, as worked out above
    std::optional<qint64> doneKm;
    QDate nextDate;                 // due by date; invalid: not by date or not known
    std::optional<qint64> nextKm;   // due by distance
    std::optional<qint64> kmToGo;   // nextKm less the odometer today (negative: past it)
    QDate dueBy;                    // the earlier of nextDate and the day nextKm is estimated to be reached
    enum class State { Overdue, Soon, Later, Unknown, Closed };
    State state = State::Unknown;
    // "已过期", "快到期", "未到期", "不详"; "" for a one-off date done.
    QString stateText() const;
    // What is due, for the login and castrel-tool: "我的车 常规保养：2024-09-01到期，还剩800公里".
    QString line() const;
    bool due() const { return state == State::Overdue || state == State::Soon; }
};

// Every reminder (of one vehicle, or "%" for all), sorted by dueBy, the
// unknown ones last. A one-off date done within 90 days before it, or
// after, is Closed.
QVector<ReminderStatus> reminderStatuses(Connection &conn, const QDate &today, const VehicleSettings &settings,
                                         const QString &vehicleId = QStringLiteral("%"));

// The card's texts, as typed.
struct ReminderInput {
    QString vehicleId, subject, everyMonths, everyKm, lastKm, nodeId, remark;
    QDate lastDate, dueDate;  // invalid: none
};
struct ReminderFault {
    enum Field { None, Vehicle, Subject, EveryMonths, EveryKm, LastKm, Reminder } field = None;
    QString message;
    bool ok() const { return field == None; }
};

class ReminderBook {
public:
    explicit ReminderBook(Connection &conn) : conn_(conn) {}
    ReminderRecord load(const QString &id);
    // Adds (id empty) or changes a reminder; on success `stored` holds it.
    ReminderFault save(const QString &id, const ReminderInput &input, ReminderRecord *stored = nullptr);
    ReminderFault remove(const QString &id);
    // Marks the item done on `day` at `km` (none: the estimate for that day).
    ReminderFault markDone(const QString &id, const QDate &day, std::optional<qint64> km = std::nullopt);

private:
    Connection &conn_;  // Not owned.
};

} // namespace castrel
