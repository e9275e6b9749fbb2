// The transfer bill (TFBankCount's rules): money moved from one account to
// another, one grid row per transfer, a kind of the day-bill core.
//
// Each transfer is stored as a pair of BCK entries, the out leg (-A on the
// source account) and the in leg (+A on the target), each naming the other
// in TypeId and the other account in TreeNodeID, with the text "F 转到 T".
// A day shows the in leg of each pair; saving a loaded day takes both legs
// of every pair back and writes the rows anew with fresh ids.
//
// What must hold after every save: both legs of a pair carry the same date,
// negated amounts and swapped accounts; each account's balance is the sum
// of its legs. Amounts are above 0 (a negative one would name the wrong
// direction).
#pragma once

#include "daybill.h"
#include "daywrite.h"

#include <QPair>
#include <QVector>

namespace castrel {

// The kinds-table row of the transfer bill.
const DayBillKind &transferKind();

struct TransferRow {
    QString fromBankId, fromName;  // source account: id, short name
    QString toBankId, toName;      // target account
    Money amount;                  // above 0
    QDate date;
    QString personId;
    QString remark;
};

// The statements of a transfer save, each in the caller's transaction and
// through its posting. Takes the loaded day back (refused when it changed
// since loading).
void takeBackTransfers(Posting &posting, const LoadedDay &day);
// Writes the rows; returns each row's (out leg, in leg) ids.
QVector<QPair<QString, QString>> writeTransferRows(Posting &posting, const QString &userId,
                                                  const QVector<TransferRow> &rows);
// Both in one transaction (a savepoint inside a caller's), as a save does:
// day is the loaded day in modify mode, nullptr for a new bill. Throws
// WriteRefused (nothing written) or DbError (rolled back).
QVector<QPair<QString, QString>> writeTransfers(Connection &conn, const QString &userId, const LoadedDay *day,
                                               const QVector<TransferRow> &rows);

class TransferBill : public DayBill {
    Q_OBJECT
public:
    TransferBill(Connection &conn, const QString &userId, bool admin, QObject *parent = nullptr);
    // The window's form: the shared connection and the logged-in person.
    static TransferBill *forCurrentUser(QObject *parent = nullptr);
};

} // namespace castrel
