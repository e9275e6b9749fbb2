// "用车设置" under 系统设置: the plausible distance per day that odometer
// readings are checked against, and how far ahead reminders fall due. The
// values and their limits are vehiclesettings.h's.
#pragma once

#include <QDialog>

class QSpinBox;

namespace castrel {

class TFVehicleSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFVehicleSettings(QWidget *parent = nullptr);
    QSpinBox *kmPerDay() const { return kmPerDay_; }
    QSpinBox *remindDays() const { return remindDays_; }
    QSpinBox *remindKm() const { return remindKm_; }

public slots:
    // Writes the settings and closes; a file that cannot be written is
    // said and the dialog stays.
    void confirm();

private:
    QSpinBox *kmPerDay_, *remindDays_, *remindKm_;
};

void registerVehicleSettingsDialog();

} // namespace castrel
