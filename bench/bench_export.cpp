// Time to export a ledger of 100,000 entries (the expense bill's columns) to
// an .xlsx workbook. Prints one line.
#include "db.h"
#include "export.h"
#include "recordbuffer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

using namespace castrel;

namespace {
FieldDef field(const char *name, FieldType type, const char *caption, int width, const char *format = "",
               bool visible = true)
{
    // Captions and formats come as UTF-8 literals. Each column is visible unless told otherwise.
    FieldDef f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.caption = QString::fromUtf8(caption);
    f.widthChars = width;
    f.displayFormat = QString::fromUtf8(format);
    f.visible = visible;
    return f;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The row count comes from the first argument, or is 100000 by default; text that is not a
    // number gives 0.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    Connection db;
    db.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
    // A recursive CTE yields i = 0, 1, … while i+1 < rows. The anchor row always exists, so a
    // count of 0 still produces one row. For i = 0, substr('0000000'||1, -8) gives recordid
    // 'XFH00000001'. Rmoney is 100000 + (i*7919) % 5000000, and Rdate advances one day every 30
    // rows.
    db.exec(QStringLiteral(
        "create table b as with recursive n(i) as (select 0 union all select i+1 from n where i+1 < ") +
        QString::number(rows) +
        QStringLiteral(") select 'XFH' || substr('0000000' || (i+1), -8) as recordid, "
                       "'加油费' || (i % 17) as recordtype, 100000 + (i * 7919) % 5000000 as Rmoney, "
                       "iif(i % 3 = 0, '现金', '工商银行') as BankId, date('2015-01-01', '+' || (i / 30) || ' days') as Rdate, "
                       "'管理员' as Customer, '备注 ' || i as remark, cast(10000 + i as text) as piaohao from n"));
    RecordBuffer buf;
    // recordid is loaded but hidden, leaving the seven visible columns that the printed line
    // counts.
    buf.setFields({field("recordid", FieldType::Text, "recordid", 12, "", false),
                   field("recordtype", FieldType::Text, "支出类型", 20),
                   field("Rmoney", FieldType::Money, "支出金额", 12, "0.00"),
                   field("BankId", FieldType::Text, "支出帐户", 14),
                   field("Rdate", FieldType::Date, "支出日期", 12, "yyyy-mm-dd"),
                   field("Customer", FieldType::Text, "支出人", 12),
                   field("remark", FieldType::Text, "备  注", 22),
                   field("piaohao", FieldType::Text, "里程表(公里)", 18)});
    // The rows are ordered by recordid, which follows the order they were generated in.
    Statement q = db.prepare(QStringLiteral("select * from b order by recordid"));
    buf.load(q);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.xlsx"));
    QElapsedTimer timer;
    // Only SaveDataSetAsExcel is timed; building the table and loading the buffer are not.
    timer.start();
    const bool ok = SaveDataSetAsExcel(buf, file);
    const qint64 ms = timer.elapsed();
    // The file size is rounded down to whole KiB. A failed export is marked in the line and also
    // gives exit code 1.
    std::printf("export %d rows x 7 columns to .xlsx: %lld ms, %lld KiB%s\n", buf.rowCount(), ms,
                QFileInfo(file).size() / 1024, ok ? "" : " (FAILED)");
    return ok ? 0 : 1;
}
