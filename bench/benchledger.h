// What the bill benchmarks share: their command line, one output line per
// figure, and the generated ledgers they measure on (about 100,000 and
// 1,000,000 entries over ten years, made once by the demonstration ledger
// and kept in the data folder).
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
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

void benchLine(const QString &s);
// "ledger | what | median .. ms | p95 .. ms | runs n"
void benchReport(const QString &ledger, const QString &what, const std::vector<double> &ms);

} // namespace castrel
