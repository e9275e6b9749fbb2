// The query windows' questions on a ledger of about a million entries, each
// against the same rows fetched by the bare sqlite3 C API with the same
// statement (every column read once), interleaved, medians of the runs:
//  - 帐户流水查询, one account and one year; the same for every account and the
//    whole ledger (the window's buffer filled, running balance included);
//  - the find box over the whole ledger (in memory: a scan of the stored
//    columns), against a filter that reads each field's value of each row;
//  - 每月费用 for one year;
//  - 支出分析 for one year (the sums per category and month), and a node click
//    (the breakdown from those sums: no statement).
//
//   bench_queries [PATH] [--runs N]
//       PATH: default bench-data/ledger-1m.mdb beside the program, made by
//       `castrel-tool demo PATH --years 10 --persons 180 --seed 2024` when
//       missing; N: runs of each figure (default 7).
#include "breakdownquery.h"
#include "demo.h"
#include "flowquery.h"
#include "monthlyquery.h"
#include "schema.h"
#include "sysutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

using namespace castrel;

namespace {

void line(const QString &s)
{
    std::fprintf(stdout, "%s\n", s.toUtf8().constData());
    std::fflush(stdout);
}

double ms(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// The statement stepped to its end through the C API, every column read once
// (texts as UTF-8, numbers as numbers): the floor under any reader.
qint64 bare(sqlite3 *db, const QString &sql, const QVector<QPair<QString, QString>> &params)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray u = sql.toUtf8();
    if (sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, nullptr) != SQLITE_OK) {
        line(QStringLiteral("bare prepare failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
        return -1;
    }
    for (const auto &p : params) {
        const int i = sqlite3_bind_parameter_index(st, (QLatin1Char(':') + p.first).toUtf8().constData());
        const QByteArray v = p.second.toUtf8();
        if (i > 0)
            sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    qint64 rows = 0, sink = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < n; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                sink += sqlite3_column_bytes(st, c);
            else
                sink += sqlite3_column_int64(st, c);
        }
    }
    sqlite3_finalize(st);
    return rows + (sink & 0);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Pair {
    Pair(const QString &n, std::function<void()> o, std::function<void()> b) : name(n), ours(std::move(o)), base(std::move(b)) {}
    QString name;
    std::function<void()> ours, base;
    std::vector<double> runs[2];
};

// Each run times ours, then the baseline, for every pair in turn, so both
// sides meet the same load on a shared machine.
void interleave(QVector<Pair> &pairs, int runs)
{
    for (int run = 0; run < runs; ++run)
        for (Pair &p : pairs) {
            p.runs[0].push_back(ms(p.ours));
            p.runs[1].push_back(ms(p.base));
        }
}

void report(const Pair &p, const QString &baseName, const QString &target)
{
    const double a = median(p.runs[0]), b = median(p.runs[1]);
    line(QStringLiteral("%1: median %2 ms, %3 %4 ms, ratio %5 (%6 runs; target %7)")
             .arg(p.name).arg(a, 0, 'f', 1).arg(baseName).arg(b, 0, 'f', 1).arg(a / qMax(b, 0.001), 0, 'f', 2)
             .arg(p.runs[0].size()).arg(target));
}

// The find as it used to be: each field's value of each row read as a value
// and written as text, then searched.
void findByValues(RecordBuffer &data, const QString &needle)
{
    data.setFilter([needle](const RecordBuffer &b, int src) {
        for (int f = 0; f < b.fieldCount(); ++f) {
            const QVariant v = b.sourceValue(src, f);
            if (v.isNull())
                continue;
            const QString text = b.field(f).type == FieldType::Money ? v.value<Money>().toPlain()
                               : b.field(f).type == FieldType::Date  ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                                                     : v.toString();
            if (text.contains(needle))
                return true;
        }
        return false;
    });
    FlowQuery::computeRunningBalance(data);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-data/ledger-1m.mdb"));
    int runs = 7;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else
            path = args[i];
    }
    if (!QFile::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        createStandardDatabase(path, currentEdition().code);
        Connection c;
        c.open(path);
        c.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        DemoOptions o;
        o.years = 10;
        o.persons = 180;
        o.seed = 2024;
        const DemoSummary s = fillDemoLedger(c, o);
        line(QStringLiteral("generated %1 entries").arg(s.entries));
    }
    Connection conn;
    conn.open(path, Connection::Mode::ReadOnly);
    const qint64 entries = conn.scalar(QStringLiteral("select count(*) from consume_record")).toLongLong();
    const QString lastDate = conn.scalar(QStringLiteral("select max(Rdate) from consume_record")).toString();
    const int year = lastDate.left(4).toInt() - 1;
    // The busiest account of that year.
    const QString account = conn.scalar(QStringLiteral(
        "select BankId from consume_record where Rdate>='%1-01-01' and Rdate<='%1-12-31' group by BankId order by count(*) desc limit 1").arg(year)).toString();
    line(QStringLiteral("%1: %2 entries; year %3, account %4").arg(path).arg(entries).arg(year).arg(account));
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);

    FlowFilter oneAccount;
    oneAccount.bankId = account;
    oneAccount.dateRange = true;
    oneAccount.start = QDate(year, 1, 1);
    oneAccount.end = QDate(year, 12, 31);
    const QVector<QPair<QString, QString>> oneParams = {{QStringLiteral("BankId"), account},
                                                        {QStringLiteral("start_rq"), oneAccount.start.toString(Qt::ISODate)},
                                                        {QStringLiteral("end_rq"), oneAccount.end.toString(Qt::ISODate)}};
    FlowFilter everything;
    RecordBuffer flowOne, flowAll;
    MonthlyFilter monthly{QString::number(year)};
    RecordBuffer monthRows;
    BreakdownQuery analysis(AnalysisKind::Expense);
    analysis.loadTree(conn);
    const AnalysisFilter yearFilter{QDate(year, 1, 1), QDate(year, 12, 31)};

    QVector<Pair> pairs = {
        {QStringLiteral("flow, one account, one year"), [&] { FlowQuery::run(conn, oneAccount, flowOne); },
         [&] { bare(raw, FlowQuery::statement(oneAccount), oneParams); }},
        {QStringLiteral("flow, every account, whole ledger"), [&] { FlowQuery::run(conn, everything, flowAll); },
         [&] { bare(raw, FlowQuery::statement(everything), {}); }},
        {QStringLiteral("monthly table, one year"), [&] { MonthlyQuery::run(conn, monthly, monthRows); },
         [&] { bare(raw, MonthlyQuery::statement(monthly), MonthlyQuery::parameters(monthly)); }},
        {QStringLiteral("expense analysis, one year"), [&] { analysis.run(conn, yearFilter); },
         [&] {
             bare(raw, QStringLiteral("select TreeNodeID,substr(Rdate,1,7),sum(RMoney) from consume_record"
                                      " where Rdate>=:s and Rdate<=:e and substr(RecordId,1,3)='XFH' group by 1,2"),
                  {{QStringLiteral("s"), QStringLiteral("%1-01-01").arg(year)}, {QStringLiteral("e"), QStringLiteral("%1-12-31").arg(year)}});
         }},
    };
    interleave(pairs, runs);
    const QString bareName = QStringLiteral("bare sqlite3");
    report(pairs[0], bareName, QStringLiteral("<= 300 ms and 1.5x"));
    report(pairs[1], bareName, QStringLiteral("1.5x"));
    report(pairs[2], bareName, QStringLiteral("<= 300 ms and 1.5x"));
    report(pairs[3], bareName, QStringLiteral("<= 300 ms and 1.5x"));
    line(QStringLiteral("flow rows: one account %1, whole ledger %2").arg(flowOne.rowCount()).arg(flowAll.rowCount()));

    double click = 1e18;
    for (int run = 0; run < 5; ++run)
        for (const TtreeRec &n : analysis.nodes())
            click = qMin(click, ms([&] { analysis.breakdown(n.bh, run % 2 == 1); }));
    double slowest = 0;
    for (const TtreeRec &n : analysis.nodes())
        slowest = qMax(slowest, ms([&] { analysis.breakdown(n.bh, false); }));
    line(QStringLiteral("analysis node click: fastest %1 ms, slowest %2 ms (target <= 30 ms)").arg(click, 0, 'f', 3).arg(slowest, 0, 'f', 3));

    // The find box over the whole ledger's flow, running balance included:
    // a category name, a month, an amount, an account; then the text erased.
    QVector<Pair> finds;
    for (const QString &needle : {QStringLiteral("加油"), QStringLiteral("%1-03").arg(year), QStringLiteral("12.5"),
                                  QStringLiteral("现金")})
        finds.push_back({QStringLiteral("find \"%1\" over %2 rows").arg(needle).arg(flowAll.sourceRowCount()),
                         [&flowAll, needle] { FlowQuery::setView(flowAll, {}, needle); },
                         [&flowAll, needle] { findByValues(flowAll, needle); }});
    interleave(finds, qMin(runs, 3));
    for (const Pair &p : finds) {
        FlowQuery::setView(flowAll, {}, p.name.section(QLatin1Char('"'), 1, 1));
        report(p, QStringLiteral("by each field's value"), QStringLiteral("well under 1000 ms"));
        line(QStringLiteral("  rows kept: %1").arg(flowAll.rowCount()));
    }
    std::vector<double> cleared;
    for (int run = 0; run < runs; ++run) {
        FlowQuery::setView(flowAll, {}, QStringLiteral("加油"));
        cleared.push_back(ms([&] { FlowQuery::setView(flowAll, {}, QString()); }));
    }
    line(QStringLiteral("find erased (every row shown, balance over all): median %1 ms").arg(median(cleared), 0, 'f', 1));
    sqlite3_close(raw);
    return 0;
}
