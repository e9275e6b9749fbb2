// A demonstration ledger of running cars: persons, accounts and budgets as
// master rows, and years of fuel, service, repair, insurance, tax, toll,
// parking and reimbursement entries saved as income and expense bills
// through the very saving code of the bill windows (one bill per day and
// kind). Deterministic for a given seed.
#pragma once

#include "db.h"

#include <QDate>
#include <QString>
#include <functional>

namespace castrel {

struct DemoOptions {
    int years = 3;
    quint32 seed = 1;
    int persons = 4;          // drivers, sharing two or three cars
    QDate start;              // first day; default: 1 January, `years` years before this year's
};

struct DemoSummary {
    qint64 entries = 0;
    qint64 bills = 0;
};

// Fills an empty standard database (master rows first, then the bills).
// Progress, when given, is told each finished year. Throws DbError, also when
// a bill is refused.
DemoSummary fillDemoLedger(Connection &conn, const DemoOptions &options,
                           const std::function<void(const QString &)> &progress = {});

} // namespace castrel
