/*
 * Lists reminders tied to a vehicle that repeat every so many months and/or kilometres, and edits
 * them through a modal card. The card gathers its fields into a ReminderInput for
 * ReminderBook::save, which returns either a stored record or a fault naming the field to focus.
 * The window rebuilds its buffer from reminderStatuses for its today_ date after every add,
 * change, delete or mark-done, and tries to keep the cursor on the same reminder. It colours the
 * rows by the hidden state number. dueRemindersText and showDueReminders build a message from the
 * due reminders and then open the window when it is registered.
 */
#include "reminderwindow.h"

#include "fonts.h"
#include "grid.h"
#include "images.h"
#include "messages.h"
#include "qtmessages.h"
#include "querycommon.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "vehicles.h"
#include "vehiclesettings.h"
#include "windows.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace castrel {

namespace {

// ReminderId and StateNo are hidden columns: the first finds rows again after a reload, and the
// second drives the row colours.
QVector<FieldDef> listFields()
{
    return {
        resultField("ReminderId", FieldType::Text, 0, 12, false),
        resultField("State", FieldType::Text, 3710, 6, true),
        resultField("Vehicle", FieldType::Text, 1441, 12, true),
        resultField("Subject", FieldType::Text, 3701, 12, true),
        resultField("NextDate", FieldType::Text, 3707, 10, true),
        resultField("NextKm", FieldType::Integer, 3708, 9, true),
        resultField("KmToGo", FieldType::Integer, 3709, 12, true),
        resultField("DoneDate", FieldType::Text, 3704, 10, true),
        resultField("DoneKm", FieldType::Integer, 3705, 9, true),
        resultField("EveryMonths", FieldType::Integer, 3702, 8, true),
        resultField("EveryKm", FieldType::Integer, 3703, 9, true),
        resultField("Remark", FieldType::Text, 109, 14, true),
        resultField("StateNo", FieldType::Integer, 0, 2, false),
    };
}

// A QDateEdit cannot be empty, so this minimum date, shown as a blank through the special-value
// text, stands for "no date". A stored 2000-01-01 or earlier therefore appears blank and is read
// back as a null date.
const QDate kNoDate(2000, 1, 1);

QDateEdit *dateBox(const QDate &value, const char *name, QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    d->setMinimumDate(kNoDate);
    d->setSpecialValueText(QStringLiteral(" "));
    // A null or too-early date shows blank instead of falling outside the range.
    d->setDate(value.isValid() && value > kNoDate ? value : kNoDate);
    return d;
}

// Converts the blank marker back to a null QDate, which dayText turns into an empty string.
QDate dateOf(const QDateEdit *d) { return d->date() == kNoDate ? QDate() : d->date(); }
QString dayText(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

} // namespace

// ---------------------------------------------------------------- the card

TFReminderCard::TFReminderCard(ReminderBook &book, const ReminderRecord &rec, QWidget *parent)
    : QDialog(parent), book_(book), rec_(rec)
{
    setObjectName(QStringLiteral("FReminderCard"));
    applyProgramFont(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(S(3700));

    auto line = [this](const QString &text, const char *name, int maxLength = 50) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        return e;
    };
    vehicle_ = new QComboBox(this);
    vehicle_->setObjectName(QStringLiteral("CBVehicle"));
    // Retired vehicles are left out, except the one this reminder already uses, so an existing
    // reminder keeps its vehicle in the list.
    for (const VehicleChoice &v : vehicleChoices(db()))
        if (!v.retired || v.id == rec_.vehicleId)
            vehicle_->addItem(v.name, v.id);
    if (const int at = vehicle_->findData(rec_.vehicleId); at >= 0)
        vehicle_->setCurrentIndex(at);
    subject_ = line(rec_.subject, "ESubject");
    subject_->setMinimumWidth(220);
    // Zero intervals and an absent last reading are shown as empty fields, not as 0.
    months_ = line(rec_.everyMonths ? QString::number(rec_.everyMonths) : QString(), "EMonths", 3);
    km_ = line(rec_.everyKm ? QString::number(rec_.everyKm) : QString(), "EKm", 6);
    dueDate_ = dateBox(rec_.dueDate, "DTDue", this);
    lastDate_ = dateBox(rec_.lastDate, "DTLast", this);
    lastKm_ = line(rec_.lastKm ? QString::number(*rec_.lastKm) : QString(), "ELastKm", 8);
    for (QLineEdit *e : {months_, km_, lastKm_})
        e->setAlignment(Qt::AlignRight);
    category_ = new QComboBox(this);
    category_->setObjectName(QStringLiteral("CBCategory"));
    // The first entry carries an empty id and stands for no category; it stays selected when the
    // record's node is not listed.
    category_->addItem(S(3735), QString());
    Statement nodes = db().prepare(QStringLiteral(
        "select TreeNodeID,TreeNodeCode,TreeNodeCaption from TreeStruMx where TreeCode='consume_type' "
        "order by TreeNodeCode"));
    while (nodes.next()) {
        // Deeper categories indented under their parents.
        const int depth = qMax(0, int(nodes.text(1).trimmed().size()) / 2 - 1);
        category_->addItem(QString(depth * 2, QLatin1Char(' ')) + nodes.text(2).trimmed(), nodes.text(0).trimmed());
    }
    if (const int at = category_->findData(rec_.nodeId); at >= 0)
        category_->setCurrentIndex(at);
    remark_ = line(rec_.remark, "ERemark");

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    auto label = [](int s) { return S(s) + QStringLiteral("："); };
    form->addRow(label(1441), vehicle_);
    form->addRow(label(3701), subject_);
    form->addRow(label(3702), months_);
    form->addRow(label(3703), km_);
    form->addRow(label(3706), dueDate_);
    form->addRow(label(3704), lastDate_);
    form->addRow(label(3705), lastKm_);
    form->addRow(label(3715), category_);
    form->addRow(S(109) + QStringLiteral("："), remark_);

    auto *ok = new QPushButton(S(670), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(S(671), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(ok, &QPushButton::clicked, this, &TFReminderCard::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 14, 18, 12);
    outer->addLayout(form);
    outer->addSpacing(6);
    outer->addLayout(buttons);
    // The size is fixed at the layout's natural size once all the rows are in.
    setFixedSize(sizeHint());
}

void TFReminderCard::confirm()
{
    // Numbers go to the book as raw text, so the parsing and range checks happen in
    // ReminderBook::save, not here.
    ReminderInput in;
    in.vehicleId = vehicle_->currentData().toString();
    in.subject = subject_->text();
    in.everyMonths = months_->text();
    in.everyKm = km_->text();
    in.lastKm = lastKm_->text();
    in.nodeId = category_->currentData().toString();
    in.remark = remark_->text();
    in.lastDate = dateOf(lastDate_);
    in.dueDate = dateOf(dueDate_);
    ReminderFault fault;
    ReminderRecord stored;
    try {
        // An empty rec_.id is passed for a new reminder; stored receives the saved record,
        // including its id.
        fault = book_.save(rec_.id, in, &stored);
    } catch (const DbError &e) {
        // A database error leaves the card open with the values as typed.
        showInfo(S(98) + QLatin1Char('\n') + e.message());
        return;
    }
    if (!fault.ok()) {
        showInfo(fault.message);
        // A fault about the reminder as a whole, not one field, closes the card as cancelled.
        if (fault.field == ReminderFault::Reminder) {
            reject();
            return;
        }
        // Any field without its own widget here sends focus to the subject.
        QWidget *at = fault.field == ReminderFault::Vehicle       ? static_cast<QWidget *>(vehicle_)
                      : fault.field == ReminderFault::EveryMonths ? static_cast<QWidget *>(months_)
                      : fault.field == ReminderFault::EveryKm     ? static_cast<QWidget *>(km_)
                      : fault.field == ReminderFault::LastKm      ? static_cast<QWidget *>(lastKm_)
                                                                  : static_cast<QWidget *>(subject_);
        at->setFocus();
        return;
    }
    // Keeping the stored record lets openCard reload with the id of a reminder that has just been
    // created.
    rec_ = stored;
    accept();
}

// ---------------------------------------------------------------- the window

TFReminders::TFReminders(QWidget *parent) : QWidget(parent), book_(db()), today_(QDate::currentDate())
{
    setObjectName(QStringLiteral("FReminders"));
    applyProgramFont(this);
    setWindowTitle(S(3700));
    resize(980, 460);

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("ToolBar1"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(20, 20));
    ImageList images;
    LoadBitmapList(images, QStringLiteral("BMP_NEW,BMP_MODIF,BMP_DEL,BMP_SAVE,BMP_QUERY,BMP_EXIT"), false);
    struct Button {
        const char *name;
        QString caption;
        void (TFReminders::*slot)();
    };
    // Each button takes the icon at its own position in the image list; Refresh and Close take the
    // next two.
    const Button buttons[] = {
        {"ActAdd", S(87), &TFReminders::addReminder},
        {"ActModify", S(88), &TFReminders::changeReminder},
        {"ActDelete", S(89), &TFReminders::deleteReminder},
        {"ActDone", S(3719), &TFReminders::markDone},
    };
    int image = 0;
    for (const Button &b : buttons) {
        QAction *a = toolbar_->addAction(image < images.size() ? QIcon(images[image]) : QIcon(), b.caption);
        ++image;
        a->setObjectName(QString::fromLatin1(b.name));
        connect(a, &QAction::triggered, this, b.slot);
    }
    QAction *refresh = toolbar_->addAction(image < images.size() ? QIcon(images[image]) : QIcon(), S(90));
    ++image;
    refresh->setObjectName(QStringLiteral("ActRefresh"));
    connect(refresh, &QAction::triggered, this, [this] { reload(); });
    toolbar_->addSeparator();
    QAction *close = toolbar_->addAction(image < images.size() ? QIcon(images[image]) : QIcon(), S(95));
    close->setObjectName(QStringLiteral("ActClose"));
    connect(close, &QAction::triggered, this, [this] {
        if (QWidget *sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
            sub->close();
        else
            QWidget::close();
    });
    // Each action gets the Alt shortcut from the mnemonic in its caption, active only while focus
    // is in this window. Adding the actions to the window makes those shortcuts work from the
    // grid.
    for (QAction *a : toolbar_->actions()) {
        a->setShortcut(QKeySequence::mnemonic(a->text()));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    addActions(toolbar_->actions());

    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setReadOnly(true);
    grid_->setRowSelect(true);
    buffer_.setFields(listFields());
    grid_->setBuffer(&buffer_);
    grid_->setRowColours([this](int row) {
        // Past due in red, soon due in amber; closed ones grey.
        switch (ReminderStatus::State(buffer_.integer(row, QStringLiteral("StateNo")))) {
        case ReminderStatus::State::Overdue: return RowColours{QColor(255, 220, 220), QColor()};
        case ReminderStatus::State::Soon: return RowColours{QColor(255, 244, 214), QColor()};
        case ReminderStatus::State::Closed: return RowColours{QColor(), QColor(Qt::gray)};
        default: return RowColours{};
        }
    });
    connect(grid_, &Grid::cellDoubleClicked, this, [this] { changeReminder(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(grid_, 1);
    reload();
}

// today_ decides each reminder's state and the date markDone records, so changing it rebuilds the
// list.
void TFReminders::setToday(const QDate &day)
{
    today_ = day;
    reload();
}

void TFReminders::reload(const QString &id)
{
    // An empty id means keep the row that is current now.
    const QString keep = id.isEmpty() ? buffer_.currentText(QStringLiteral("ReminderId")) : id;
    // The fields are set again before the rows of the current statuses are appended.
    buffer_.setFields(listFields());
    for (const ReminderStatus &s : reminderStatuses(db(), today_, vehicleSettings())) {
        buffer_.append();
        buffer_.setValue(QStringLiteral("ReminderId"), s.rec.id);
        buffer_.setValue(QStringLiteral("State"), s.stateText());
        buffer_.setValue(QStringLiteral("StateNo"), int(s.state));
        buffer_.setValue(QStringLiteral("Vehicle"), s.vehicleName);
        buffer_.setValue(QStringLiteral("Subject"), s.rec.subject);
        buffer_.setValue(QStringLiteral("NextDate"), dayText(s.nextDate));
        // Optional values and zero intervals are written only when present, so those cells stay
        // empty.
        if (s.nextKm)
            buffer_.setValue(QStringLiteral("NextKm"), *s.nextKm);
        if (s.kmToGo)
            buffer_.setValue(QStringLiteral("KmToGo"), *s.kmToGo);
        buffer_.setValue(QStringLiteral("DoneDate"), dayText(s.doneDate));
        if (s.doneKm)
            buffer_.setValue(QStringLiteral("DoneKm"), *s.doneKm);
        if (s.rec.everyMonths)
            buffer_.setValue(QStringLiteral("EveryMonths"), s.rec.everyMonths);
        if (s.rec.everyKm)
            buffer_.setValue(QStringLiteral("EveryKm"), s.rec.everyKm);
        buffer_.setValue(QStringLiteral("Remark"), s.rec.remark);
        buffer_.post();
    }
    // The last row whose id matches is chosen; when none matches, as after a delete, the cursor
    // goes to the first row.
    int at = 0;
    for (int row = 0; row < buffer_.rowCount(); ++row)
        if (!keep.isEmpty() && buffer_.text(row, QStringLiteral("ReminderId")) == keep)
            at = row;
    if (!buffer_.isEmpty())
        buffer_.setCurrentRow(at);
}

bool TFReminders::openCard(const ReminderRecord &rec)
{
    TFReminderCard card(book_, rec, this);
    if (execModal(&card) != QDialog::Accepted)
        return false;
    // Reloads on the saved id so the cursor lands on the new or changed reminder.
    reload(card.record().id);
    return true;
}

void TFReminders::addReminder()
{
    ReminderRecord rec;
    // A new reminder starts with a 12-month interval.
    rec.everyMonths = 12;
    openCard(rec);
}

void TFReminders::changeReminder()
{
    const QString id = buffer_.currentText(QStringLiteral("ReminderId"));
    if (id.isEmpty())
        return;
    const ReminderRecord rec = book_.load(id);
    // An empty id from load means the reminder is no longer stored; the list is refreshed so the
    // stale row goes away.
    if (rec.id.isEmpty()) {
        showInfo(S(3728));
        reload();
        return;
    }
    openCard(rec);
}

void TFReminders::deleteReminder()
{
    const QString id = buffer_.currentText(QStringLiteral("ReminderId"));
    // The confirmation names the reminder by its subject; cancelling does nothing.
    if (id.isEmpty() || !askOkCancel(S(3729).arg(buffer_.currentText(QStringLiteral("Subject")))))
        return;
    try {
        const ReminderFault fault = book_.remove(id);
        if (!fault.ok())
            showInfo(fault.message);
    } catch (const DbError &e) {
        showInfo(S(98) + QLatin1Char('\n') + e.message());
    }
    // The list is reloaded whether or not the delete succeeded.
    reload();
}

void TFReminders::markDone()
{
    const QString id = buffer_.currentText(QStringLiteral("ReminderId"));
    if (id.isEmpty())
        return;
    try {
        // The completion is recorded on today_, not necessarily the real current date.
        const ReminderFault fault = book_.markDone(id, today_);
        if (!fault.ok())
            showInfo(fault.message);
    } catch (const DbError &e) {
        showInfo(S(98) + QLatin1Char('\n') + e.message());
    }
    // Reloads on the same id so the cursor stays on the reminder just marked.
    reload(id);
}

QString dueRemindersText(Connection &conn, const QDate &today)
{
    QStringList lines;
    // Only reminders for which due() holds are listed, each one prefixed with its state text.
    for (const ReminderStatus &s : reminderStatuses(conn, today, vehicleSettings()))
        if (s.due())
            lines << s.stateText() + QStringLiteral("  ") + s.line();
    // An empty result means nothing is due, and the caller shows nothing.
    return lines.isEmpty() ? QString() : S(3730) + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

void showDueReminders(const QDate &today)
{
    QString text;
    try {
        text = dueRemindersText(db(), today);
    } catch (const DbError &e) {
        // The database error is shown without the general failure prefix, and the window is not
        // opened.
        showInfo(e.message());
        return;
    }
    if (text.isEmpty())
        return;
    showInfo(text);
    // After the message, the reminders window is opened through the registry when the function has
    // been registered.
    if (isFunctionRegistered(S(3700)))
        RunFunction(S(3700), QString());
}

void registerReminderWindows()
{
    RegisterFunction(S(3700), [](const QString &, const QString &) {
        // The object name matches the one the window sets; the factory makes the window and puts
        // focus on its grid.
        openSingleWindow(QStringLiteral("FReminders"), [] {
            auto *window = new TFReminders;
            window->grid()->setFocus();
            return window;
        });
    });
}

} // namespace castrel
