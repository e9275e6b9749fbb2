// The writer of the income and expense bills: their buffer, their row
// checks, the checks before saving (goods entries, account and person of
// every row, the expense budget), the writing of the rows with every
// balance they move and the take-back of a loaded day.
//
// The writer inserts its entries and hands each to the posting module
// (rules/posting/posting.h), which moves every balance the entry moves
// (account, stock, open items, contacts, advances, budget) and takes a
// loaded day back; what must hold after every save is what
// rules/posting/ledgercheck.h recounts.
#pragma once

#include "bill.h"
#include "money.h"
#include "vehicles.h"

#include <QDate>
#include <QString>
#include <QVector>

namespace castrel {

// One buffer row as it is written: ids resolved from the lists.
struct BillRow {
    QString recordId;    // empty: a new id is drawn inside the transaction
    QString recordType;
    QString typeId;      // settled open item (fixedsz.fixedid) or blank
    Money amount;
    QString bankId;      // account id
    QString remark;
    QString personId;
    QString personName;  // for the budget messages
    QDate date;
    QString treeNodeId;
    QString stockId;
    int mlv = 0;
    QString linkId;
    QString voucher;     // piaohao
    bool advance = false;
    QString vehicleId;   // "" for none
    qint64 fuelQty = 0;  // thousandths of a litre or kWh
    bool fullFill = false;
    bool missedFill = false;
};

// Whether this edition's expense bill names a vehicle (and fuel) on its
// rows: only the car-costs edition's does.
bool expenseBillNamesVehicles();

class IncomeExpenseWriter : public DayBillWriter {
public:
    explicit IncomeExpenseWriter(const BillKindInfo &kind) : k_(kind) {}
    const DayBillKind &kind() const override { return k_.day; }

    QVector<FieldDef> fields(const DayBill &bill, int source) const override;
    QString dayQuery(const DayScope &scope) const override;
    bool checkRow(const DayBill &bill, const RecordBuffer &b, PostRefusal &refusal) const override;
    bool isBlankRow(const RecordBuffer &b, int row) const override;
    QVector<TypedTextCheck> typedTextChecks() const override;
    void dayLoaded(DayBill &bill) override;

    bool checkBeforeSave(DayBill &bill) override;
    bool prepareSave(DayBill &bill) override;
    void takeBack(DayWrite &w) override;
    QStringList writeRows(DayWrite &w) override;

    // This edition's expense bill keeps the odometer reading (whole
    // kilometres) in the voucher field.
    bool keepsOdometer() const;

    // The vehicles the bill knows (read when a new bill starts): the names
    // of those in use for the pick list, a name's vehicle, a row's vehicle.
    const QVector<VehicleChoice> &vehicles() const { return vehicles_; }
    QStringList vehicleNames() const;
    QString vehicleIdOfName(const QString &name) const;
    const VehicleChoice *vehicle(const QString &id) const;
    QString vehicleIdOfRow(const RecordBuffer &b, int row) const;
    // The price per litre (kWh) of a row: its amount over its quantity,
    // to cents; none without both.
    static std::optional<double> unitPrice(const RecordBuffer &b, int row);

private:
    // Before saving: readings below their vehicle's previous one, or further
    // from it than a plausible distance per day, are named with their rows
    // and the user chooses whether to save anyway. False when not.
    bool confirmDoubtfulReadings(DayBill &bill) const;

    const BillKindInfo &k_;  // Not owned (static table).
    QVector<BillRow> rows_;  // collected by prepareSave for writeRows
    mutable QVector<VehicleChoice> vehicles_;
    mutable bool vehiclesRead_ = false;
};

// The budget check of the expense bill: every row compared alone with its
// budget as stored; "提示" asks (Yes goes on), "拦截" refuses, anything else
// passes; every over-budget row is announced. False when any row failed.
// Throws DbError.
bool checkBudget(Connection &conn, const QVector<BillRow> &rows);

} // namespace castrel
