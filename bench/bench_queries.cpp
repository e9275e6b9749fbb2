// The query windows' questions on a ledger of about a million entries, each
// against the same rows fetched by the bare sqlite3 C API with the same
// statement (every column read once), interleaved, best of five:
//  - 帐户流水查询, one account and one year; the same for every account and the
//    whole ledger (the window's buffer filled, running balance included);
//  - the find box over the whole ledger (in memory);
//  - 每月费用 for one year;
//  - 支出分析 for one year (the sums per category and month), and a node click
//    (the breakdown from those sums: no statement).
//
//   bench_queries [PATH]   (default: bench-data/ledger-1m.mdb beside the
//                           program, made by `castrel-tool demo PATH --years 10
//                           --persons 180 --seed 2024` when missing)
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

struct Pair {
    QString name;
    std::function<void()> ours, base;
    double best[2] = {1e18, 1e18};
};

void report(const Pair &p, double limitMs = 0)
{
    line(QStringLiteral("%1: %2 ms, bare sqlite3 %3 ms, ratio %4%5")
             .arg(p.name).arg(p.best[0], 0, 'f', 1).arg(p.best[1], 0, 'f', 1).arg(p.best[0] / qMax(p.best[1], 0.001), 0, 'f', 2)
             .arg(limitMs > 0 ? QStringLiteral(" (target <= %1 ms and 1.5x)").arg(limitMs) : QStringLiteral(" (target 1.5x)")));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                            : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-data/ledger-1m.mdb"));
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
         [&] {
             bare(raw, QStringLiteral(
                 "select substr(Rdate,1,7),sum(case when substr(RecordId,1,3)='XFH' then RMoney end),"
                 "sum(case when substr(RecordId,1,3)='SRH' then RMoney end),sum(case when substr(RecordId,1,3)='BCK' then RMoney end)"
                 " from consume_record where Rdate>=:lo and Rdate<:hi group by substr(Rdate,1,7)"),
                  {{QStringLiteral("lo"), QStringLiteral("%1-").arg(year)}, {QStringLiteral("hi"), QStringLiteral("%1-").arg(year + 1)}});
         }},
        {QStringLiteral("expense analysis, one year"), [&] { analysis.run(conn, yearFilter); },
         [&] {
             bare(raw, QStringLiteral("select TreeNodeID,substr(Rdate,1,7),sum(RMoney) from consume_record"
                                      " where Rdate>=:s and Rdate<=:e and substr(RecordId,1,3)='XFH' group by 1,2"),
                  {{QStringLiteral("s"), QStringLiteral("%1-01-01").arg(year)}, {QStringLiteral("e"), QStringLiteral("%1-12-31").arg(year)}});
         }},
    };
    for (int run = 0; run < 5; ++run)
        for (Pair &p : pairs) {
            p.best[0] = qMin(p.best[0], ms(p.ours));
            p.best[1] = qMin(p.best[1], ms(p.base));
        }
    report(pairs[0], 300);
    report(pairs[1]);
    report(pairs[2], 300);
    report(pairs[3], 300);
    line(QStringLiteral("flow rows: one account %1, whole ledger %2").arg(flowOne.rowCount()).arg(flowAll.rowCount()));

    double click = 1e18;
    for (int run = 0; run < 5; ++run)
        for (const TtreeRec &n : analysis.nodes())
            click = qMin(click, ms([&] { analysis.breakdown(n.bh, run % 2 == 1); }));
    double slowest = 0;
    for (const TtreeRec &n : analysis.nodes())
        slowest = qMax(slowest, ms([&] { analysis.breakdown(n.bh, false); }));
    line(QStringLiteral("analysis node click: fastest %1 ms, slowest %2 ms (target <= 30 ms)").arg(click, 0, 'f', 3).arg(slowest, 0, 'f', 3));

    double find = 1e18;
    for (int run = 0; run < 3; ++run)
        find = qMin(find, ms([&] { FlowQuery::setView(flowAll, {}, QStringLiteral("加油")); }));
    line(QStringLiteral("find over the whole ledger (%1 rows kept): %2 ms; debounced in the window")
             .arg(flowAll.rowCount()).arg(find, 0, 'f', 1));
    sqlite3_close(raw);
    return 0;
}
