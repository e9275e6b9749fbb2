// Saving an income or expense bill: the budget check and the writing of the
// rows with every balance they move, in one transaction.
//
// Bill::save() (defined with these routines) runs the checks in order, the
// budget check and writeBillRows(); the routines are public so that the
// demo ledger and the benchmarks drive exactly the code the windows use.
//
// What must hold after every save (store/ledgercheck.h verifies it): each
// account's balance is the sum of its signed entries, budgets' used amounts
// are the sums of their expenses. A loaded day is taken back with a fixed
// number of statements, whatever its size: its effects are summed per
// account, open item, stock item, contact and budget into TEMP tables and
// applied with one UPDATE ... FROM per table.
#pragma once

#include "bill.h"
#include "money.h"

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
};

// Everything the writing needs to know about the bill besides its rows.
struct BillWriteContext {
    const BillKindInfo *kind = nullptr;
    QString userId;            // written as the entering user of every row
    bool modify = false;       // take the loaded day back first
    QDate loadedDay;
    QString userPattern;       // "%%" for an administrator, else the user id
    QString recordFilter;      // confines the take-back to one entry
};

// The budget check of the expense bill: every row compared alone with its
// budget as stored; "提示" asks (Yes goes on), "拦截" refuses, anything else
// passes; every over-budget row is announced. False when any row failed.
// Throws DbError.
bool checkBudget(Connection &conn, const QVector<BillRow> &rows);

// Writes the rows in one transaction (a savepoint inside a caller's
// transaction): in modify mode the loaded day is taken back first. Returns
// the ids written, in row order. Throws DbError; everything is rolled back
// then.
QStringList writeBillRows(Connection &conn, const BillWriteContext &ctx, const QVector<BillRow> &rows);

// The month text of the budgets: "2024年3月".
QString budgetMonth(const QDate &date);

} // namespace castrel
