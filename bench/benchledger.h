// What the bill benchmarks share: their command line, one output line per
// figure, and the generated ledgers they measure on (about 100,000 and
// 1,000,000 entries over ten years, made once by the demonstration ledger
// and kept in the data folder).
#pragma once

#include "db.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <vector>

namespace castrel {

//   --dir DIR (default: "bench-data" beside the executable), --runs N,
//   --only small|large
struct BenchOptions {
    QString dir;
    int runs = 31;
    QString only;
};
BenchOptions benchOptions(const QStringList &arguments);

struct BenchLedger {
    QString label;  // "10-year ledger", "1M ledger"
    QString path;
};
// The ledgers the options ask for, generated first when missing.
QVector<BenchLedger> benchLedgers(const BenchOptions &options);

// Runs measure on a fresh working copy of each ledger the options ask for,
// named workName in the data folder: copied from the kept ledger, opened,
// closed and removed again afterwards (a ledger that cannot be copied is
// reported and passed over). entries: the copy's number of entries. Returns
// 1 after an engine error (reported, the rest left out), else 0.
int measureOnLedgers(const BenchOptions &options, const QString &workName,
                     const std::function<void(const QString &label, Connection &conn, qint64 entries)> &measure);

void benchLine(const QString &s);
// "ledger | what | median .. ms | p95 .. ms | runs n"
void benchReport(const QString &ledger, const QString &what, const std::vector<double> &ms);

} // namespace castrel
