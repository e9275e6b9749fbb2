/*
 * Reads and writes the three vehicle settings, each under a key of its own in the vehicle section
 * of the configuration file.
 */
#include "vehiclesettings.h"

#include "stringtable.h"
#include "sysvalue.h"

namespace castrel {

namespace {
// A value that is not a whole number, or lies outside low..high, gives the fallback. For example,
// 50 km per day is below 100 and reads as the default 1500.
qint64 number(const IniFile &config, int key, qint64 fallback, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 v = config.readString(S(3660), S(key)).trimmed().toLongLong(&ok);
    return ok && v >= low && v <= high ? v : fallback;
}
} // namespace

VehicleSettings readVehicleSettings(const IniFile &config)
{
    const VehicleSettings d;
    VehicleSettings s;
    s.maxKmPerDay = number(config, 3661, d.maxKmPerDay, kMinKmPerDay, kMaxKmPerDay);
    s.remindDays = int(number(config, 3678, d.remindDays, 0, kMaxRemindDays));
    s.remindKm = number(config, 3679, d.remindKm, 0, kMaxRemindKm);
    return s;
}

bool writeVehicleSettings(IniFile &config, const VehicleSettings &s)
{
    // The writes stop at the first one that fails, so false can leave earlier keys written.
    return config.writeString(S(3660), S(3661), QString::number(s.maxKmPerDay))
           && config.writeString(S(3660), S(3678), QString::number(s.remindDays))
           && config.writeString(S(3660), S(3679), QString::number(s.remindKm));
}

VehicleSettings vehicleSettings()
{
    if (Tsysvalue *s = sysPtr())
        return readVehicleSettings(s->config());
    return {};
}

} // namespace castrel
