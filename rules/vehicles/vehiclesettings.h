// What the owner sets for the car side of the ledger (section "车辆" of the
// configuration file): the plausible distance per day against which
// odometer readings are checked, and how far ahead a reminder counts as due.
#pragma once

#include "ini.h"

#include <QtGlobal>

namespace castrel {

struct VehicleSettings {
    qint64 maxKmPerDay = 1500;  // a reading further from the previous one than this per day is doubted
    int remindDays = 30;        // a reminder is due this many days before its date
    qint64 remindKm = 1000;     // ... or this many km before its reading
};

// Limits of what the settings accept; values outside them read as the
// defaults.
constexpr qint64 kMinKmPerDay = 100, kMaxKmPerDay = 20000;
constexpr int kMaxRemindDays = 365;
constexpr qint64 kMaxRemindKm = 50000;

VehicleSettings readVehicleSettings(const IniFile &config);
// False when the file could not be written.
bool writeVehicleSettings(IniFile &config, const VehicleSettings &s);
// The settings of the run's configuration file, or the defaults without one.
VehicleSettings vehicleSettings();

} // namespace castrel
