// Fuel economy the way careful fuel logs work it out: from one full tank to
// the next.
//
// The rule. Take one vehicle's fill-ups of one kind of energy (litres of
// fuel, or kWh of electricity) in the order they were made (date, then the
// order of entry):
//   * A fill-up with its tank filled up (加满) and a usable odometer reading
//     is an anchor: the tank is known to be full at a known distance.
//   * The fuel of every later fill-up up to and including the next anchor
//     was burnt over the kilometres between the two anchors: partial
//     fill-ups (not 加满) are added to the next full one; a partial fill-up
//     needs no reading.
//   * The fuel of the anchor that opens a stretch is not counted: it
//     replaced fuel burnt before the stretch began (which is why the first
//     fill-up of a vehicle never yields a figure).
//   * Whatever makes the amount put in the tank unknown breaks the chain,
//     and nothing is figured across the break: a fill-up marked as coming
//     after a missed one (前次漏记), a fill-up without a quantity, a
//     fill-up made full without a usable reading (a reading left blank,
//     going back, or implausible, is no reading). After a break the next
//     anchor opens a new stretch. A row that breaks the chain but is itself
//     full with a reading is that next anchor.
//   * A full fill-up at the anchor's own reading (topping up at the same
//     pump) moves the anchor and counts nothing.
//
// Worked example (litres, readings in km):
//   1 Mar  full   40.0 L  at 10,000   -> anchor; its 40 L are not counted
//   9 Mar  part   20.0 L  (no reading) -> kept for the next full one
//  15 Mar  full   25.0 L  at 10,600   -> stretch 10,000-10,600: 600 km on
//                                        20 + 25 = 45 L = 7.50 L/100 km
//  20 Apr  full   30.0 L  marked 前次漏记 at 11,300 -> break; new anchor,
//                                        its 30 L are not counted
//  28 Apr  full   36.0 L  at 11,750   -> stretch 11,300-11,750: 450 km on
//                                        36 L = 8.00 L/100 km
// March has 45 L over 600 km, April 36 L over 450 km; the two months
// together 81 L over 1,050 km = 7.71 L/100 km. A stretch counts in the
// month of the anchor that closes it.
#pragma once

#include <QDate>
#include <QVector>
#include <optional>

namespace castrel {

struct FuelFill {
    QDate date;
    std::optional<qint64> reading;  // a usable odometer reading (km); none otherwise
    qint64 quantity = 0;            // thousandths of a litre (kWh); 0: not known
    bool full = false;              // 加满
    bool missedBefore = false;      // 前次漏记: a fill-up before this one was not entered
};

// One stretch between two anchors.
struct FuelStretch {
    QDate from, to;     // the dates of the anchors that open and close it
    qint64 km = 0;
    qint64 quantity = 0;  // thousandths of a litre (kWh) burnt over it
};

// The stretches of one vehicle's fill-ups of one energy, given in the order
// they were made.
QVector<FuelStretch> fuelStretches(const QVector<FuelFill> &fills);

// Litres (kWh) per 100 km of a sum of stretches, to `decimals` places; none
// without kilometres.
std::optional<double> per100Km(qint64 quantity, qint64 km, int decimals = 2);

} // namespace castrel
