// The vehicles (table Vehicle): listing, adding, changing, retiring and
// deleting them, and what the expense bill asks of them (the vehicles it
// offers, the vehicle a driver's new row starts with).
//
// An expense row names its vehicle in consume_record.VehicleId; the fuel
// bought on it is FuelQty, whole thousandths of a litre (or of a kWh for
// electricity), with FullFill (the tank was filled up) and MissedFill (a
// fill-up before this one was not entered). A vehicle's name is unique
// without regard to case, so the bill's name column names exactly one.
#pragma once

#include "db.h"
#include "money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace castrel {

enum class FuelKind { Petrol = 0, Diesel = 1, Electric = 2, Hybrid = 3 };
// "汽油", "柴油", "纯电", "混合动力", in the order of the enum.
QStringList fuelKindNames();

struct VehicleRecord {
    QString id;              // "CAR" + 8 digits; "" for a vehicle not yet added
    QString name;            // unique without regard to case
    QString plate;
    FuelKind fuel = FuelKind::Petrol;
    qint64 tankSize = 0;     // thousandths of a litre (kWh for electric); 0: not given
    std::optional<qint64> startKm;  // odometer at purchase, whole km
    QDate bought;            // invalid: not given
    Money buyPrice;
    QDate sold;              // invalid: still owned
    Money soldPrice;
    bool retired = false;    // no longer offered for new rows
    QString remark;
};

// The texts of the card, as typed; VehicleBook reads and checks them.
struct VehicleInput {
    QString name, plate, remark;
    FuelKind fuel = FuelKind::Petrol;
    QString tankSize, startKm, buyPrice, soldPrice;
    QDate bought, sold;      // invalid: none
    bool retired = false;
};

struct VehicleFault {
    enum Field { None, Name, TankSize, StartKm, BuyPrice, SoldPrice, Sold, Vehicle } field = None;
    QString message;
    bool ok() const { return field == None; }
};

// Quantities of fuel or energy as typed: up to three decimals, 0 to
// 99,999.999. "" is none (nullopt with ok); anything else that is no such
// number is not ok.
struct QuantityText {
    bool ok = true;
    std::optional<qint64> thousandths;
};
QuantityText parseQuantity(const QString &text);
// 45200 -> "45.2"; 55000 -> "55".
QString quantityText(qint64 thousandths);

class VehicleBook {
public:
    explicit VehicleBook(Connection &conn) : conn_(conn) {}

    // The vehicles window's list: every vehicle, retired ones too, in
    // pinyin order of names.
    static QString listSql();
    VehicleRecord load(const QString &id);
    // The entries that name the vehicle.
    qint64 entryCount(const QString &id);

    // Adds (rec.id empty) or changes a vehicle from the card's texts. On
    // success `stored` holds the vehicle as written (its new id too).
    VehicleFault save(const QString &id, const VehicleInput &input, VehicleRecord *stored = nullptr);
    // Deletes a vehicle no entry names; one with entries can only be
    // retired.
    VehicleFault remove(const QString &id);

private:
    Connection &conn_;  // Not owned.
};

// A vehicle as a bill offers it.
struct VehicleChoice {
    QString id;
    QString name;
    FuelKind fuel = FuelKind::Petrol;
    bool retired = false;
};
// Every vehicle, in pinyin order of names; retired ones marked.
QVector<VehicleChoice> vehicleChoices(Connection &conn);
// The vehicle a new row of the driver starts with: the only vehicle in
// use when there is one, else the vehicle of the driver's latest expense
// that names one still in use; "" when neither.
QString defaultVehicleFor(Connection &conn, const QString &driverId);

} // namespace castrel
