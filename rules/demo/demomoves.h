// The demonstration ledger's money moves between accounts and people:
// monthly top-ups from the bank card to the fuel card and from savings to
// the bank card, credit-card payments, cash withdrawals, money lent and
// borrowed both ways and repaid in instalments (some settled, some left
// open), and now and then a day saved again with a change. Every entry goes
// through the transfer, loan and repayment bills, exactly as the windows
// save them.
#pragma once

#include "db.h"

#include <QDate>
#include <QStringList>
#include <memory>

namespace castrel {

class DemoMoves {
public:
    // The bills work for the administrator; persons are the drivers' ids.
    DemoMoves(Connection &conn, const QString &adminId, quint32 seed, const QStringList &persons);
    ~DemoMoves();
    // Enters and saves the day's bills. Adds the entries written and the
    // bills saved to the counters. Throws DbError, also when a bill is
    // refused.
    void day(const QDate &day, qint64 &entries, qint64 &bills);

private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace castrel
