/*
 * Edits the vehicle settings in a modal dialog. The constructor reads the current values from
 * vehicleSettings() into three spin boxes bounded by the limits from vehiclesettings.h, and
 * confirm gathers them back into a VehicleSettings and writes it to the system configuration. Only
 * a successful write closes the dialog with accept; cancel rejects without writing anything.
 * registerVehicleSettingsDialog binds the dialog to a registry name so that a menu entry can open
 * it modally over the main window.
 */
#include "vehiclesettingsdialog.h"

#include "fonts.h"
#include "messages.h"
#include "qtmessages.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "vehiclesettings.h"
#include "windows.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace castrel {

TFVehicleSettings::TFVehicleSettings(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FVehicleSettings"));
    applyProgramFont(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(S(3680));

    const VehicleSettings s = vehicleSettings();
    // Each box is a child of the dialog, which owns it. QSpinBox holds int, so the qint64 limits
    // and value are cast down before they are set.
    auto spin = [this](const char *name, qint64 low, qint64 high, qint64 value) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(int(low), int(high));
        box->setValue(int(value));
        box->setMinimumWidth(120);
        return box;
    };
    // The distance per day has its own lower limit, while both reminder boxes start at 0, so a
    // reminder of zero days or zero km can be entered.
    kmPerDay_ = spin("EKmPerDay", kMinKmPerDay, kMaxKmPerDay, s.maxKmPerDay);
    remindDays_ = spin("ERemindDays", 0, kMaxRemindDays, s.remindDays);
    remindKm_ = spin("ERemindKm", 0, kMaxRemindKm, s.remindKm);
    auto *form = new QFormLayout;
    form->addRow(S(3681), kmPerDay_);
    auto *note = new QLabel(S(3682), this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: gray"));
    // The empty label text puts the grey note in the field column, directly under the distance box
    // it explains.
    form->addRow(QString(), note);
    form->addRow(S(3683), remindDays_);
    form->addRow(S(3684), remindKm_);

    auto *ok = new QPushButton(S(670), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(S(671), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(ok, &QPushButton::clicked, this, &TFVehicleSettings::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(380);
}

void TFVehicleSettings::confirm()
{
    VehicleSettings s;
    s.maxKmPerDay = kmPerDay_->value();
    s.remindDays = remindDays_->value();
    s.remindKm = remindKm_->value();
    Tsysvalue *sys = sysPtr();
    // With no system value object there is no configuration to write to, and this is handled like
    // a failed write: the message is shown and the dialog stays open with the entered values.
    if (!sys || !writeVehicleSettings(sys->config(), s)) {
        showInfo(S(3685));
        return;
    }
    accept();
}

void registerVehicleSettingsDialog()
{
    RegisterFunction(S(3680), [](const QString &, const QString &) {
        // The dialog lives on the stack for the length of the modal run. It is parented to the
        // main window when an MDI area exists and has no parent otherwise. Both string arguments
        // of the registry callback are ignored.
        TFVehicleSettings dialog(mainMdiArea() ? mainMdiArea()->window() : nullptr);
        execModal(&dialog);
    });
}

} // namespace castrel
