// Writing a transfer bill: each transfer is a pair of BCK entries, the out
// leg (-A on the source account) and the in leg (+A on the target), each
// naming the other in TypeId and the other account in TreeNodeID, with the
// text "F 转到 T". A loaded day is taken back first (both legs of every pair
// in its scope) and written anew with fresh ids.
//
// What must hold after every save: both legs of a pair carry the same date,
// negated amounts and swapped accounts; each account's balance is the sum
// of its legs.
#pragma once

#include "daywrite.h"

#include <QPair>
#include <QVector>

namespace castrel {

struct TransferRow {
    QString fromBankId, fromName;  // source account: id, short name
    QString toBankId, toName;      // target account
    Money amount;                  // above 0
    QDate date;
    QString personId;
    QString remark;
};

struct TransferWrite {
    QString userId;        // written as the entering user of both legs
    bool modify = false;   // take the loaded day back first
    LoadedDay loaded;
};

// The entries a loaded transfer day covers (both legs), as a where-clause
// over consume_record with the alias a; :rq, :userid and (filtered) :filter.
QString transferScope(bool filtered);
// The rows of that scope as the save compares them with the loaded day.
QString transferFingerprintSql(bool filtered);

// Writes the transfers in one transaction (a savepoint inside a caller's):
// returns each row's (out leg, in leg) ids. Throws WriteRefused (nothing
// written) or DbError (rolled back).
QVector<QPair<QString, QString>> writeTransfers(Connection &conn, const TransferWrite &w,
                                               const QVector<TransferRow> &rows);

} // namespace castrel
