// The bill buffer's field names, shared by the bill, its saving and its
// window. Field names match the columns of consume_record where the value
// comes from there; AccountId and PersonId are the hidden ids that travel
// with the account and person names.
#pragma once

#include <QString>

namespace castrel::billfields {

inline const QString F_RECORDID = QStringLiteral("recordid");
inline const QString F_TYPE = QStringLiteral("recordtype");
inline const QString F_TYPEID = QStringLiteral("TypeId");
inline const QString F_MONEY = QStringLiteral("Rmoney");
inline const QString F_BANK = QStringLiteral("BankId");
inline const QString F_DATE = QStringLiteral("Rdate");
inline const QString F_USER = QStringLiteral("userid");
inline const QString F_PERSON = QStringLiteral("Customer");
inline const QString F_LINKMAN = QStringLiteral("Linkman");
inline const QString F_NODE = QStringLiteral("TreeNodeID");
inline const QString F_REMARK = QStringLiteral("remark");
inline const QString F_STOCK = QStringLiteral("Stockid");
inline const QString F_MLV = QStringLiteral("mlv");
inline const QString F_LINKID = QStringLiteral("Linkid");
inline const QString F_VOUCHER = QStringLiteral("piaohao");
inline const QString F_ADVANCE = QStringLiteral("usuf");
inline const QString F_GOODS = QStringLiteral("djbh");
inline const QString F_ACCOUNTID = QStringLiteral("AccountId");
inline const QString F_PERSONID = QStringLiteral("PersonId");
// The expense bill of the car-costs edition: the vehicle (name shown, id
// hidden), the fuel or energy bought (litres or kWh), whether the tank was
// filled up, whether a fill-up before this one was missed, and the price
// per litre (or kWh) worked out from the amount.
inline const QString F_VEHICLE = QStringLiteral("VehicleName");
inline const QString F_VEHICLEID = QStringLiteral("VehicleId");
inline const QString F_FUELQTY = QStringLiteral("FuelQty");
inline const QString F_FULL = QStringLiteral("FullFill");
inline const QString F_MISSED = QStringLiteral("MissedFill");
inline const QString F_UNITPRICE = QStringLiteral("UnitPrice");

} // namespace castrel::billfields
