#include "fueleconomy.h"

#include <cmath>

namespace castrel {

QVector<FuelStretch> fuelStretches(const QVector<FuelFill> &fills)
{
    QVector<FuelStretch> out;
    struct Anchor {
        qint64 reading;
        QDate date;
    };
    std::optional<Anchor> anchor;
    qint64 pending = 0;  // partial fill-ups since the anchor
    for (const FuelFill &f : fills) {
        const bool known = f.quantity > 0;
        if (f.missedBefore || !known || (f.full && !f.reading)) {
            // The amount in the tank is no longer known.
            anchor.reset();
            pending = 0;
            if (f.full && f.reading)
                anchor = Anchor{*f.reading, f.date};
            continue;
        }
        if (!f.full) {
            if (anchor)
                pending += f.quantity;
            continue;
        }
        // A full fill-up with a reading closes the stretch from the anchor.
        if (anchor && *f.reading > anchor->reading)
            out.push_back({anchor->date, f.date, *f.reading - anchor->reading, pending + f.quantity});
        if (!anchor || *f.reading >= anchor->reading) {
            anchor = Anchor{*f.reading, f.date};
            pending = 0;
        } else {
            // Below the anchor: a reading the caller should have left out;
            // nothing can be figured from it.
            anchor.reset();
            pending = 0;
        }
    }
    return out;
}

std::optional<double> per100Km(qint64 quantity, qint64 km, int decimals)
{
    if (km <= 0)
        return std::nullopt;
    const double scale = std::pow(10.0, decimals);
    // quantity is in thousandths: litres * 100 / km = quantity / (10 * km).
    return std::round(double(quantity) / (10.0 * double(km)) * scale) / scale;
}

} // namespace castrel
