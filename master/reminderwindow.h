// "用车提醒": the vehicles' reminders, soonest first, with when each is due
// by date and by kilometres and the km estimated to go; add, change,
// delete, mark done. The rules are vehiclereminders.h's. Opened from the
// menu, and at login when something is due.
#pragma once

#include "recordbuffer.h"
#include "vehiclereminders.h"

#include <QDialog>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QToolBar;

namespace castrel {

class Grid;

// The card: vehicle, item, every N months, every N km, a one-off date, the
// last time done (date, km), the expense category that closes it, remark.
class TFReminderCard : public QDialog {
    Q_OBJECT
public:
    TFReminderCard(ReminderBook &book, const ReminderRecord &rec, QWidget *parent = nullptr);
    const ReminderRecord &record() const { return rec_; }
    QComboBox *vehicleBox() const { return vehicle_; }
    QLineEdit *subjectEdit() const { return subject_; }
    QLineEdit *monthsEdit() const { return months_; }
    QLineEdit *kmEdit() const { return km_; }
    QComboBox *categoryBox() const { return category_; }

public slots:
    void confirm();

private:
    ReminderBook &book_;  // Not owned.
    ReminderRecord rec_;
    QComboBox *vehicle_, *category_;
    QLineEdit *subject_, *months_, *km_, *lastKm_, *remark_;
    QDateEdit *lastDate_, *dueDate_;
};

class TFReminders : public QWidget {
    Q_OBJECT
public:
    explicit TFReminders(QWidget *parent = nullptr);
    RecordBuffer &buffer() { return buffer_; }
    Grid *grid() const { return grid_; }
    // The day the reminders are worked out for (today unless a test says).
    void setToday(const QDate &day);

public slots:
    void reload(const QString &id = QString());
    void addReminder();
    void changeReminder();
    void deleteReminder();
    void markDone();

private:
    bool openCard(const ReminderRecord &rec);

    ReminderBook book_;
    RecordBuffer buffer_;
    QToolBar *toolbar_;
    Grid *grid_;
    QDate today_;
};

// Registers "用车提醒" with the function registry.
void registerReminderWindows();
// At login: the reminders due or soon due, one line each; "" when none.
QString dueRemindersText(Connection &conn, const QDate &today);
// At login: says what is due, if anything, and opens 用车提醒 on it. A
// failing statement is said, never in the way of the login.
void showDueReminders(const QDate &today);

} // namespace castrel
