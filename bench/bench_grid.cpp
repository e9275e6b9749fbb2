// Record buffer and grid on a ledger of a million rows.
//
// Builds a temporary database whose table has the shape of consume_record's
// displayed columns, then reports, one figure a line:
//  - the time to step the query to its end in the engine alone; the time to
//    step it and read every column once through the plain C API, both the
//    plain way and with the fewest engine calls (the floor under any reader
//    on this connection); the time to fill a RecordBuffer (with its model
//    attached) from the same query; the fill against stepping (the target is
//    1.5 times) and against reading;
//  - the memory the filled buffer holds (peak resident size growth, from
//    getrusage) against the rows' own data size (text bytes as the engine
//    hands them over, eight bytes per number); within 2 times;
//  - the time for the grid to scroll to the last row and paint it, offscreen.
//
// Run: QT_QPA_PLATFORM=offscreen bench_grid [rows]
#include "db.h"
#include "grid.h"
#include "recordbuffer.h"
#include "recordmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace castrel;

namespace {

long peakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;  // KiB on Linux
}

const char *kQuery = "select RecordId,Rdate,RecordType,RMoney,BankId,Customer,Remark,Rye from ledger order by sn";

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;

    QTemporaryDir dir;
    Connection conn;
    conn.open(dir.filePath(QStringLiteral("bench.db")), Connection::Mode::ReadWriteCreate);
    conn.exec(QStringLiteral("pragma cache_size=-400000"));
    conn.exec(QStringLiteral(
        "create table ledger(sn integer primary key, RecordId text, Rdate text, RecordType text, RMoney integer, "
        "BankId text, Customer text, Remark text, Rye integer)"));
    {
        Transaction tx(conn);
        Statement ins = conn.prepare(QStringLiteral(
            "with recursive c(x) as (select 1 union all select x+1 from c where x<:n) "
            "insert into ledger(RecordId,Rdate,RecordType,RMoney,BankId,Customer,Remark,Rye) "
            "select printf('XFH%08d',x), date('2015-01-01','+'||(x/300)||' days'), "
            "case x%4 when 0 then '加油' when 1 then '停车费' when 2 then '保养' else '过路费' end, "
            "(x%5000)*10000+55, case x%3 when 0 then '现金' else '工商银行' end, "
            "case x%2 when 0 then '管理员' else '李四' end, case when x%7=0 then '中石化 92号 ' else ' ' end, "
            "0 from c"));
        ins.bind(QStringLiteral(":n"), rows);
        ins.exec();
        tx.commit();
    }
    const qint64 dataBytes = conn.scalar(QStringLiteral(
        "select sum(length(cast(RecordId as blob))+length(cast(Rdate as blob))+length(cast(RecordType as blob))"
        "+length(cast(BankId as blob))+length(cast(Customer as blob))+length(cast(Remark as blob))+16) from ledger"))
                                 .toLongLong();

    // Every timing is taken kRuns times and the best is reported beside all
    // of them: the machine is shared, so single runs vary a lot.
    constexpr int kRuns = 5;
    auto best = [](const std::vector<qint64> &ms) { return *std::min_element(ms.begin(), ms.end()); };
    auto all = [](const std::vector<qint64> &ms) {
        std::string out;
        for (qint64 v : ms)
            out += (out.empty() ? "" : " ") + std::to_string(v);
        return out;
    };

    // 1. The engine alone: step to the end, read nothing. A first run warms
    // the page cache and is not counted.
    std::vector<qint64> stepMs;
    for (int run = 0; run <= kRuns; ++run) {
        Statement q = conn.prepare(QString::fromLatin1(kQuery));
        QElapsedTimer t;
        t.start();
        int n = 0;
        while (q.next())
            ++n;
        if (run > 0)
            stepMs.push_back(t.elapsed());
        if (n != rows)
            std::fprintf(stderr, "stepped %d rows, expected %d\n", n, rows);
    }

    // 2. The engine and the plain C API: every column of every row read once
    // (sqlite3_column_type, then _int64 or _text and _bytes), summed into
    // nothing. The least any reader on this connection has to pay.
    std::vector<qint64> rawMs;
    for (int run = 0; run < kRuns; ++run) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(conn.handle(), kQuery, -1, &stmt, nullptr);
        QElapsedTimer t;
        t.start();
        qint64 sink = 0;
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER: sink += sqlite3_column_int64(stmt, i); break;
                case SQLITE_FLOAT: sink += qint64(sqlite3_column_double(stmt, i)); break;
                case SQLITE_NULL: break;
                default:
                    sink += sqlite3_column_text(stmt, i) != nullptr;
                    sink += sqlite3_column_bytes(stmt, i);
                    break;
                }
            }
        }
        rawMs.push_back(t.elapsed());
        sqlite3_finalize(stmt);
        if (sink == 42)
            std::printf(" ");
    }

    // 2b. The same with the fewest engine calls: the connection's lock held
    // over the whole run and one sqlite3_column_value per value (then
    // sqlite3_value_*), as the buffer reads. The floor under the fill.
    std::vector<qint64> leanMs;
    for (int run = 0; run < kRuns; ++run) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(conn.handle(), kQuery, -1, &stmt, nullptr);
        sqlite3_mutex *mutex = sqlite3_db_mutex(conn.handle());
        QElapsedTimer t;
        t.start();
        sqlite3_mutex_enter(mutex);
        qint64 sink = 0;
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                sqlite3_value *v = sqlite3_column_value(stmt, i);
                switch (sqlite3_value_type(v)) {
                case SQLITE_INTEGER: sink += sqlite3_value_int64(v); break;
                case SQLITE_FLOAT: sink += qint64(sqlite3_value_double(v)); break;
                case SQLITE_NULL: break;
                default:
                    sink += sqlite3_value_text(v) != nullptr;
                    sink += sqlite3_value_bytes(v);
                    break;
                }
            }
        }
        sqlite3_mutex_leave(mutex);
        leanMs.push_back(t.elapsed());
        sqlite3_finalize(stmt);
        if (sink == 42)
            std::printf(" ");
    }

    // 3. For comparison, the binding's general accessors (QString / QVariant
    // per value), which the buffer does not use.
    qint64 qstringMs = 0;
    {
        Statement q = conn.prepare(QString::fromLatin1(kQuery));
        QElapsedTimer t;
        t.start();
        qint64 sink = 0;
        while (q.next()) {
            for (int i : {0, 1, 2, 4, 5, 6})
                sink += q.text(i).size();
            sink += q.value(3).toLongLong() + q.value(7).toLongLong();
        }
        qstringMs = t.elapsed();
        if (sink == 42)
            std::printf(" ");
    }

    auto field = [](const char *name, FieldType type, const char *format = "") {
        FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        f.displayFormat = QString::fromLatin1(format);
        return f;
    };
    RecordBuffer buffer;
    buffer.setFields({field("RecordId", FieldType::Text), field("Rdate", FieldType::Date, "yyyy-mm-dd"),
                      field("RecordType", FieldType::Text), field("RMoney", FieldType::Money, "0.00"),
                      field("BankId", FieldType::Text), field("Customer", FieldType::Text),
                      field("Remark", FieldType::Text), field("Rye", FieldType::Money, "0.00")});
    RecordModel model(&buffer);

    // 4. Filling the buffer (with its model attached). The memory figure is
    // the first fill's; later fills replace the rows and time only.
    std::vector<qint64> fillMs;
    qint64 heldBytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        const long before = peakKiB();
        Statement q = conn.prepare(QString::fromLatin1(kQuery));
        QElapsedTimer t;
        t.start();
        buffer.load(q);
        fillMs.push_back(t.elapsed());
        if (run == 0)
            heldBytes = qint64(peakKiB() - before) * 1024;
    }

    const double step = double(best(stepMs)), raw = double(best(rawMs)), fill = double(best(fillMs));
    std::printf("rows: %d (times: best of %d runs; all runs in brackets)\n", buffer.rowCount(), kRuns);
    std::printf("step query only: %lld ms [%s]\n", static_cast<long long>(best(stepMs)), all(stepMs).c_str());
    std::printf("step and read every column through the C API: %lld ms [%s]\n", static_cast<long long>(best(rawMs)),
                all(rawMs).c_str());
    std::printf("step and read every column, lock held, one sqlite3_column_value each: %lld ms [%s]\n",
                static_cast<long long>(best(leanMs)), all(leanMs).c_str());
    std::printf("step and read every value as QString/QVariant (not used by the buffer): %lld ms\n",
                static_cast<long long>(qstringMs));
    std::printf("fill buffer+model: %lld ms [%s]\n", static_cast<long long>(best(fillMs)), all(fillMs).c_str());
    std::printf("  fill / stepping: %.2fx (target <= 1.5x)\n", step > 0 ? fill / step : 0.0);
    std::printf("  fill / stepping and reading through the C API: %.2fx (%.2fx the lean reading)\n",
                raw > 0 ? fill / raw : 0.0, best(leanMs) > 0 ? fill / double(best(leanMs)) : 0.0);
    std::printf("rows' own data: %.1f MiB\n", double(dataBytes) / (1024.0 * 1024.0));
    std::printf("peak memory growth while filling: %.1f MiB (%.2fx data; target <= 2x)\n",
                double(heldBytes) / (1024.0 * 1024.0), dataBytes > 0 ? double(heldBytes) / double(dataBytes) : 0.0);

    Grid grid;
    grid.useBillFonts();
    grid.setReadOnly(true);
    grid.setBuffer(&buffer);
    grid.setFooterSum(QStringLiteral("RMoney"));
    grid.setFooterCount(QStringLiteral("RecordId"), QStringLiteral("共0条记录"));
    grid.resize(1000, 700);
    QElapsedTimer shown;
    shown.start();
    grid.show();
    QApplication::processEvents();
    grid.viewport()->repaint();
    const qint64 showMs = shown.elapsed();
    QElapsedTimer scroll;
    scroll.start();
    grid.scrollToBottom();
    grid.viewport()->repaint();
    QApplication::processEvents();
    const qint64 scrollMs = scroll.elapsed();
    std::printf("show grid with footer: %lld ms\n", static_cast<long long>(showMs));
    std::printf("scroll grid to the last row and paint: %lld ms (last row visible: %s)\n",
                static_cast<long long>(scrollMs),
                grid.rowAt(grid.viewport()->height() - 1) == buffer.rowCount() - 1
                        || grid.rowAt(grid.viewport()->height() / 2) >= buffer.rowCount() - 40
                    ? "yes"
                    : "no");
    std::printf("footer: %s / %s\n", qPrintable(grid.footerText(QStringLiteral("RecordId"))),
                qPrintable(grid.footerText(QStringLiteral("RMoney"))));
    return 0;
}
