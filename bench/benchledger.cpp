// The bill benchmarks' shared parts (see benchledger.h).
#include "benchledger.h"

#include "demo.h"
#include "schema.h"
#include "sysutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace castrel {

namespace {

// Returns the ledger's path under dir. A ledger already there is upgraded fully and each change it
// reports is printed; otherwise a new one is generated. A failed upgrade throws DbError, which
// measureOnLedgers catches and reports.
QString ensureLedger(const QString &dir, const QString &name, int persons)
{
    const QString path = QDir(dir).filePath(name);
    if (QFile::exists(path)) {
        // A ledger kept from an earlier build is brought to today's layout,
        // as the program does at start; measuring bills on an older layout
        // would only measure their refusal.
        Connection c;
        c.open(path);
        const UpgradeResult r = upgradeFully(c, currentEdition().code);
        if (!r.ok)
            throw DbError(r.error);
        for (const QString &change : r.changes)
            benchLine(QStringLiteral("upgraded %1: %2").arg(name, change));
        return path;
    }
    // The ledger is built under a ".part" name and renamed only after it is filled, so a run
    // stopped midway leaves nothing at path and the next run generates it again. Any leftover
    // ".part" from such a run is removed first.
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    createStandardDatabase(part, currentEdition().code);
    {
        Connection c;
        c.open(part);
        // SQLite stops waiting for each write to reach the disk, which speeds up the bulk fill;
        // the file is a throwaway until renamed.
        c.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        DemoOptions o;
        o.years = 10;
        o.persons = persons;
        o.seed = 2024;
        o.start = QDate(2014, 1, 1);
        QElapsedTimer t;
        t.start();
        const DemoSummary s = fillDemoLedger(c, o);
        benchLine(QStringLiteral("generated %1: %2 entries in %3 bills, %4 s")
                      .arg(name).arg(s.entries).arg(s.bills).arg(t.elapsed() / 1000.0, 0, 'f', 1));
    }
    QFile::rename(part, path);
    return path;
}

} // namespace

// Reads flag and value in pairs after the program name. A flag without a value is ignored, and an
// odd stray word shifts the pairing: "x --runs 5" pairs x with --runs and never reads the 5. The
// runs value is clamped to at least 1, so "--runs 0" gives 1.
BenchOptions benchOptions(const QStringList &arguments)
{
    BenchOptions o;
    o.dir = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data");
    const QStringList args = arguments.mid(1);
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--dir"))
            o.dir = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            o.runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--only"))
            o.only = args[i + 1];
    }
    // The folder is created here so that ensureLedger and the working copies can be written into
    // it.
    QDir().mkpath(o.dir);
    return o;
}

// An empty value of only selects both ledgers; "small" or "large" selects one; any other value
// selects none and returns an empty list.
QVector<BenchLedger> benchLedgers(const BenchOptions &o)
{
    QVector<BenchLedger> out;
    if (o.only.isEmpty() || o.only == QLatin1String("small"))
        out.push_back({QStringLiteral("10-year ledger"), ensureLedger(o.dir, QStringLiteral("ledger-100k.mdb"), 18)});
    if (o.only.isEmpty() || o.only == QLatin1String("large"))
        out.push_back({QStringLiteral("1M ledger"), ensureLedger(o.dir, QStringLiteral("ledger-1m.mdb"), 180)});
    return out;
}

int measureOnLedgers(const BenchOptions &options, const QString &workName,
                     const std::function<void(const QString &label, Connection &conn, qint64 entries)> &measure)
{
    const QString work = QDir(options.dir).filePath(workName);
    try {
        for (const BenchLedger &l : benchLedgers(options)) {
            // QFile::copy does not overwrite, so a working copy left by an earlier ledger or run
            // is removed first.
            QFile::remove(work);
            if (!QFile::copy(l.path, work)) {
                benchLine(QStringLiteral("cannot copy %1").arg(l.path));
                continue;
            }
            Connection c;
            c.open(work);
            measure(l.label, c, c.scalar(QStringLiteral("select count(*) from consume_record")).toLongLong());
            c.close();
            QFile::remove(work);
        }
    } catch (const DbError &e) {
        // The first engine error ends the whole loop, so later ledgers are not measured and the
        // working copy stays on disk.
        benchLine(QStringLiteral("failed: %1").arg(e.message()));
        return 1;
    }
    return 0;
}

void benchLine(const QString &s)
{
    std::fprintf(stdout, "%s\n", s.toUtf8().constData());
    std::fflush(stdout);
}

// ms must hold at least one figure. The median is the upper middle value for even counts. For p95
// with 31 runs, ceil(29.45) - 1 gives index 29, the second largest value; with a single run, index
// 0.
void benchReport(const QString &ledger, const QString &what, const std::vector<double> &msIn)
{
    std::vector<double> ms = msIn;
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p95 = ms[std::min(ms.size() - 1, size_t(std::ceil(ms.size() * 0.95)) - 1)];
    benchLine(QStringLiteral("%1 | %2 | median %3 ms | p95 %4 ms | runs %5")
                  .arg(ledger, what).arg(median, 0, 'f', 2).arg(p95, 0, 'f', 2).arg(ms.size()));
}

} // namespace castrel
