// `castrel-tool check` on a ledger against the sqlite3 shell running the
// same work: the engine's integrity check and every statement of the ledger
// check (the very texts `castrel-tool check --sql` prints). The two run
// interleaved, each a fresh process, so both see the same cache and load.
// Prints one line per figure: median and 95th percentile, and the ratio.
//
//   bench_check LEDGER [--runs N]
//
// Make a ledger with `castrel-tool demo PATH --years 10 --persons 180`
// (about a million entries).
#include "ledgercheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace castrel;

namespace {

void line(const QString &s)
{
    std::fprintf(stdout, "%s\n", s.toUtf8().constData());
    std::fflush(stdout);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double p95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(std::ceil(v.size() * 0.95)) - 1)];
}

// Runs a program to its end with its output thrown away; the wall time in ms.
double timed(const QString &program, const QStringList &args, const QString &input = QString())
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    if (!input.isEmpty())
        p.setStandardInputFile(input);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit) {
        line(QStringLiteral("%1 failed: %2").arg(program, QString::fromUtf8(p.readAllStandardError())));
        std::exit(1);
    }
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        line(QStringLiteral("usage: bench_check LEDGER [--runs N]"));
        return 2;
    }
    const QString ledger = args.first();
    const int runs = args.indexOf(QStringLiteral("--runs")) >= 0
                         ? args.value(args.indexOf(QStringLiteral("--runs")) + 1).toInt() : 7;
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/castrel-tool");

    QTemporaryDir tmp;
    const QString script = tmp.filePath(QStringLiteral("recounts.sql"));
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("PRAGMA integrity_check;\n");
        for (const LedgerCheck &c : ledgerChecks())
            f.write((QStringLiteral("-- %1\n%2;\n").arg(c.name, c.sql)).toUtf8());
    }

    std::vector<double> toolMs, shellMs;
    timed(tool, {QStringLiteral("check"), ledger});  // warm the cache
    for (int i = 0; i < runs; ++i) {
        toolMs.push_back(timed(tool, {QStringLiteral("check"), ledger}));
        shellMs.push_back(timed(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), ledger}, script));
    }
    line(QStringLiteral("%1 | castrel-tool check | median %2 ms | p95 %3 ms | runs %4")
             .arg(ledger).arg(median(toolMs), 0, 'f', 1).arg(p95(toolMs), 0, 'f', 1).arg(runs));
    line(QStringLiteral("%1 | sqlite3 shell, same statements | median %2 ms | p95 %3 ms | runs %4")
             .arg(ledger).arg(median(shellMs), 0, 'f', 1).arg(p95(shellMs), 0, 'f', 1).arg(runs));
    line(QStringLiteral("%1 | ratio check / shell | %2").arg(ledger).arg(median(toolMs) / median(shellMs), 0, 'f', 2));
    // Where the time goes: each statement alone, in-process.
    Connection c;
    c.open(ledger, Connection::Mode::ReadOnly);
    for (const LedgerCheck &chk : ledgerChecks()) {
        QElapsedTimer t;
        t.start();
        runLedgerCheck(c, chk);
        line(QStringLiteral("%1 | statement %2 | %3 ms").arg(ledger, chk.name).arg(t.nsecsElapsed() / 1e6, 0, 'f', 1));
    }
    return 0;
}
