// Reading statement files: the encodings are told apart and never guessed
// wrong, CSV cells and line numbers come out as written, .xlsx workbooks
// written by another library read back, and every built-in layout turns
// into the payments a careful reader would see in it, with refunds netted
// and every faulty line named.
#include "statementprofile.h"
#include "statementsamples.h"
#include "statementsource.h"
#include "stringtable.h"
#include "testenv.h"
#include "xlsxreader.h"

#include <QtTest>
#include <xlsxwriter.h>

using namespace castrel;
using namespace castrel::test;

// Registers PaymentKind with Qt's meta-type system so values of it can be carried in a QVariant.
Q_DECLARE_METATYPE(castrel::PaymentKind)

namespace {

// Reads the whole file in one go; if the file cannot be opened, readAll yields an empty array, so
// a missing file shows up later as empty bytes rather than as an error here.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A workbook of rows of texts and numbers, written by libxlsxwriter.
QByteArray writeWorkbook(const QString &path, const QVector<QVector<QVariant>> &rows)
{
    // The workbook only reaches the disk at workbook_close, so the bytes can be read back only
    // after that call.
    lxw_workbook *wb = workbook_new(path.toUtf8().constData());
    // The sheet name is non-ASCII text passed as UTF-8, so the reader also meets a sheet name
    // outside ASCII.
    lxw_worksheet *ws = workbook_add_worksheet(wb, "账单");
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            // Only Double and Int variants become numeric cells; other values are written as
            // strings, and a null or empty value leaves the cell unwritten, which is how the tests
            // build empty rows and blank cells.
            if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int)
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
            else if (!v.toString().isEmpty())
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
        }
    workbook_close(wb);
    return fileBytes(path);
}

QString kinds(const ParsedStatement &p)
{
    QStringList out;
    for (const PaymentRow &r : p.rows) {
        const char *k = r.kind == PaymentKind::Spending ? "out" : r.kind == PaymentKind::Receipt ? "in"
                      : r.kind == PaymentKind::Refund ? "refund" : r.kind == PaymentKind::Internal ? "move" : "void";
        out << QStringLiteral("%1:%2:%3%4").arg(r.line).arg(QLatin1String(k), r.amount.toString(),
                                                 r.nettedInto ? QStringLiteral(">%1").arg(r.nettedInto) : QString());
    }
    return out.join(QLatin1Char(' '));
}

// Reads the bytes as if they came from a file of the given name, then matches them against the
// built-in profiles with no profile forced; the default name makes the input a CSV.
ParsedStatement parse(const QByteArray &bytes, const QString &name = QStringLiteral("t.csv"))
{
    return parseStatement(readStatementBytes(bytes, name), name, builtInProfiles());
}

} // namespace

// Qt Test runs each slot as a test function, calling a slot's _data companion first and then the
// slot once per row it adds.
class TestStatementRead : public QObject {
    Q_OBJECT
private slots:
    void encodingsAreToldApart_data();
    void encodingsAreToldApart();
    void undecodableBytesAreRefused();
    void csvCellsAndLines();
    void workbookFromAnotherWriterReadsBack();
    void damagedWorkbooksAreRefused();
    void layouts_data();
    void layouts();
    void payingDetailsAreKept();
    void faultyLinesAreNamed();
    void unknownLayoutIsRefused();
    void userMapping();
    void datesAndAmounts();

private:
    // A single environment shared by all the test functions; env_.file supplies the paths where
    // the workbooks are written.
    TestEnv env_{false};
};

void TestStatementRead::encodingsAreToldApart_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    // The same text is used in all three rows, so only the byte encoding differs and the decoded
    // text can be compared against one literal.
    const QString text = QStringLiteral("交易时间,交易对方\n2024-05-03,中国石化𠀀\n");  // 𠀀: four bytes in GB18030
    QTest::newRow("utf-8 with mark") << withBom(text) << "UTF-8 BOM";
    QTest::newRow("utf-8") << text.toUtf8() << "UTF-8";
    QTest::newRow("gb18030") << gbk(text) << "GB18030";
}

// Each encoding must be recognised, and the decoded text must match exactly, so the character
// outside the Basic Multilingual Plane has to survive every decoding.
void TestStatementRead::encodingsAreToldApart()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    const DecodedText d = decodeStatementText(bytes, QStringLiteral("a.csv"));
    QCOMPARE(d.encoding, encoding);
    QCOMPARE(d.text, QStringLiteral("交易时间,交易对方\n2024-05-03,中国石化𠀀\n"));
}

void TestStatementRead::undecodableBytesAreRefused()
{
    // Neither UTF-8 nor GB18030: a lone lead byte at the end, and a mark
    // followed by bytes that are no UTF-8.
    for (const QByteArray &bad : {gbk(QStringLiteral("交易,中国")) + "\x81", QByteArray("\xEF\xBB\xBF\xD6\xD0\xCE\xC4")}) {
        try {
            // This call must throw; returning normally means the bytes were wrongly accepted as
            // text.
            decodeStatementText(bad, QStringLiteral("坏.csv"));
            QFAIL("decoded");
        } catch (const StatementFileError &e) {
            // The refusal message is string 3802 with the file name filled in.
            QCOMPARE(e.message(), S(3802).arg(QStringLiteral("坏.csv")));
        }
    }
}

void TestStatementRead::csvCellsAndLines()
{
    const QVector<SourceLine> l = splitCsv(QStringLiteral(
        "a, \"b,1\" ,\"say \"\"hi\"\"\"\r\n"
        "\r\n"
        "\"two\nlines\",=\"00123\",x\t\n"
        "last,,\n"));
    QCOMPARE(l.size(), 3);
    QCOMPARE(l[0].line, 1);
    // Blanks around a quoted cell are dropped, the quotes are removed, and a doubled quote inside
    // becomes one quote.
    QCOMPARE(l[0].cells, (QStringList{"a", "b,1", "say \"hi\""}));
    QCOMPARE(l[1].line, 3);
    // The ="00123" form comes out as the bare text 00123, and the trailing tab is trimmed from x.
    QCOMPARE(l[1].cells, (QStringList{"two\nlines", "00123", "x"}));
    QCOMPARE(l[2].line, 5);
    // Trailing empty cells are dropped, so "last,," yields a single cell.
    QCOMPARE(l[2].cells, QStringList{"last"});
    // Tab-separated when no line has a comma.
    const QVector<SourceLine> t = splitCsv(QStringLiteral("日期\t金额\n2024-05-01\t12.50"));
    // Index 1 is the data line after the header.
    QCOMPARE(t[1].cells, (QStringList{"2024-05-01", "12.50"}));
}

void TestStatementRead::workbookFromAnotherWriterReadsBack()
{
    const QString path = env_.file(QStringLiteral("fuel.xlsx"));
    // Six rows: a title, an empty row, the header, a row with a numeric date and amount, a row
    // with a text date, and a row whose only written cell is the third.
    const QByteArray bytes = writeWorkbook(path, {
        {"中国石化加油卡消费明细"},
        {},
        {"交易时间", "交易类型", "油站名称", "金额"},
        {45414.3125, "加油", "中国石化西湖加油站", 300.5},   // 2024-05-02 07:30
        {"2024-05-20 12:00:00", "圈存", "网上营业厅", 1000},
        {QVariant(), QVariant(), "空一格", QVariant()},
    });
    const SourceTable t = readStatementBytes(bytes, QStringLiteral("fuel.xlsx"));
    QCOMPARE(t.format, QStringLiteral("xlsx"));
    // Six rows are written, and dropping the empty one leaves five lines.
    QCOMPARE(t.lines.size(), 5);
    QCOMPARE(t.lines[1].line, 3);  // the empty second row is left out, numbers kept
    // Numbers come back as their shortest text, 300.5 rather than 300.50.
    QCOMPARE(t.lines[2].cells, (QStringList{"45414.3125", "加油", "中国石化西湖加油站", "300.5"}));
    // Unwritten cells before the last written cell come back as empty strings; nothing follows the
    // last written cell.
    QCOMPARE(t.lines[4].cells, (QStringList{"", "", "空一格"}));

    const ParsedStatement p = parseStatement(t, QStringLiteral("fuel.xlsx"), builtInProfiles());
    QVERIFY2(p.problems.isEmpty(), qPrintable(p.problems.value(0).message));
    QCOMPARE(p.profile.id, QStringLiteral("bank"));
    // Only the two rows with a date and an amount become payments; the title, the header and the
    // last row add no problem either.
    QCOMPARE(p.rows.size(), 2);
    // The numeric cell is read as a day number with the fraction as time of day: 0.3125 × 24 = 7.5
    // hours, which gives 07:30.
    QCOMPARE(p.rows[0].when, QDateTime(QDate(2024, 5, 2), QTime(7, 30)));
    QCOMPARE(p.rows[0].kind, PaymentKind::Spending);
    QCOMPARE(p.rows[1].kind, PaymentKind::Receipt);  // 圈存: money onto the card
    QCOMPARE(p.rows[1].amount, Money::fromUnits(1000));
}

void TestStatementRead::damagedWorkbooksAreRefused()
{
    const QString path = env_.file(QStringLiteral("d.xlsx"));
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back({QStringLiteral("行%1").arg(i), i});
    const QByteArray good = writeWorkbook(path, rows);
    // Confirms the intact workbook reads back all 200 rows, so the failures below come from the
    // damage alone.
    QCOMPARE(readFirstSheet(good).size(), 200);

    // A byte flipped inside the deflated sheet fails its check; a cut file
    // loses its directory.
    QByteArray flipped = good;
    // The first occurrence of the entry name is in its local header, so 60 bytes past it lies in
    // that entry's compressed data, which 200 rows make long enough.
    const qsizetype sheet = good.indexOf("xl/worksheets/sheet1.xml");
    QVERIFY(sheet > 0);
    // XOR with 0x5a always changes the byte.
    flipped[sheet + 60] = char(flipped[sheet + 60] ^ 0x5a);
    for (const QByteArray &bad : {flipped, good.left(good.size() / 2)}) {
        try {
            readStatementBytes(bad, QStringLiteral("d.xlsx"));
            QFAIL("read");
        } catch (const StatementFileError &e) {
            // Only the start of the message is fixed, string 3808 with the file name and an empty
            // second argument, so the detail after it may differ between the two failures.
            QVERIFY2(e.message().startsWith(S(3808).arg(QStringLiteral("d.xlsx"), QString())), qPrintable(e.message()));
        }
    }
}

void TestStatementRead::layouts_data()
{
    // Columns: the input bytes, the expected profile id, the encoding reported as format, the
    // expected count of skipped lines, and the rows as kinds() renders them.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("rows");
    // line:kind:amount[>purchase line a refund was netted into]
    QTest::newRow("wechat") << withBom(wechatText()) << "wechat" << "UTF-8 BOM" << 12
        << "16:out:300.00 17:out:15.00 18:out:80.00 19:refund:40.00>18 20:move:500.00 21:in:20.00 22:void:0.00 23:void:50.00";
    QTest::newRow("alipay") << gbk(alipayText()) << "alipay" << "GB18030" << 14
        << "16:out:45.50 17:out:300.00 18:refund:99.00>17 19:out:1000.00 20:move:200.00 21:void:10.00";
    QTest::newRow("alipay old") << gbk(alipayOldText()) << "alipay-old" << "GB18030" << 4 + 7
        << "6:out:300.00 7:out:100.00 8:move:500.00";
    QTest::newRow("bank") << gbk(bankText()) << "bank" << "GB18030" << 2 + 1
        << "4:out:300.00 5:in:500.00 6:out:1000.00 7:out:88.00";
    // Plain UTF-8 without a mark is also recognised by the bank profile.
    QTest::newRow("fuel card") << fuelCardText().toUtf8() << "bank" << "UTF-8" << 2
        << "4:out:300.00 5:in:1000.00 6:out:310.50";
}

void TestStatementRead::layouts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, profile);
    QFETCH(QString, format);
    QFETCH(int, skipped);
    QFETCH(QString, rows);
    const ParsedStatement p = parse(bytes);
    // value(0) gives a default problem when the list is empty, so the failure text is built
    // without indexing into an empty list.
    QVERIFY2(p.problems.isEmpty(), qPrintable(p.problems.value(0).message));
    QCOMPARE(p.profile.id, profile);
    QCOMPARE(p.format, format);
    QCOMPARE(kinds(p), rows);
    QCOMPARE(p.skippedLines, skipped);
}

void TestStatementRead::payingDetailsAreKept()
{
    const ParsedStatement w = parse(withBom(wechatText()));
    const PaymentRow &fuel = w.rows[0];
    QCOMPARE(fuel.when, QDateTime(QDate(2024, 5, 3), QTime(8, 12, 33)));
    QCOMPARE(fuel.counterparty, QStringLiteral("中国石化加油站(西湖店)"));
    QCOMPARE(fuel.description, QStringLiteral("92号汽油"));
    QCOMPARE(fuel.reference, QStringLiteral("4200002024050300001"));
    QCOMPARE(fuel.merchantRef, QStringLiteral("SP20240503001"));
    QCOMPARE(fuel.method, QStringLiteral("招商银行(1234)"));
    QCOMPARE(w.rows[2].original, Money::fromUnits(120));
    QCOMPARE(w.rows[2].refunded, Money::fromUnits(40));

    const ParsedStatement b = parse(gbk(bankText()));
    QCOMPARE(b.rows[0].when, QDateTime(QDate(2024, 5, 3), QTime(8, 12, 40)));
    QCOMPARE(b.rows[0].counterparty, QStringLiteral("财付通-中国石化加油站"));
    QCOMPARE(b.rows[0].description, QStringLiteral("快捷支付"));
    QCOMPARE(b.rows[0].reference, QStringLiteral("B001"));

    const ParsedStatement o = parse(gbk(alipayOldText()));
    QCOMPARE(o.rows[1].original, Money::fromUnits(200));
    QCOMPARE(o.rows[1].refunded, Money::fromUnits(100));
    QCOMPARE(o.rows[0].counterparty, QStringLiteral("中国石化加油站"));
}

void TestStatementRead::faultyLinesAreNamed()
{
    QString text = wechatText();
    text.replace(QStringLiteral("2024-05-06 18:20:00"), QStringLiteral("2024-05-36 18:20:00"));
    text.replace(QStringLiteral("¥120.00"), QStringLiteral("¥12O.00"));
    text.replace(QStringLiteral("¥20.00"), QStringLiteral("¥2000000000000000.00"));
    // Three faults: an impossible day of month, a letter O inside an amount, and an amount beyond
    // the money range.
    const ParsedStatement p = parse(withBom(text));
    QStringList got;
    for (const LineProblem &l : p.problems)
        got << l.message;
    QCOMPARE(got, (QStringList{S(3804).arg(17).arg(QStringLiteral("2024-05-36 18:20:00")),
                              S(3805).arg(18).arg(QStringLiteral("¥12O.00")),
                              S(3806).arg(21).arg(QStringLiteral("¥2000000000000000.00"))}));
    // The line number leads the message text.
    QVERIFY(got[0].startsWith(QStringLiteral("第17行")));
}

void TestStatementRead::unknownLayoutIsRefused()
{
    // A header that matches no built-in layout yields no rows and exactly one problem naming the
    // file.
    const ParsedStatement p = parse(QStringLiteral("名称,数量\n苹果,3\n").toUtf8(), QStringLiteral("水果.csv"));
    QVERIFY(p.rows.isEmpty());
    QCOMPARE(p.problems.size(), 1);
    QCOMPARE(p.problems[0].message, S(3803).arg(QStringLiteral("水果.csv")));
    // A wrong forced profile is refused the same way.
    const ParsedStatement f = parseStatement(readStatementBytes(withBom(wechatText()), QStringLiteral("w.csv")),
                                             QStringLiteral("w.csv"), builtInProfiles(), QStringLiteral("alipay"));
    QCOMPARE(f.problems.size(), 1);
}

void TestStatementRead::userMapping()
{
    ColumnMapping m;
    m.date = QStringLiteral("日子");
    m.amountOut = QStringLiteral("花了");
    m.amountIn = QStringLiteral("进账");
    m.counterparty = QStringLiteral("给谁");
    m.reference = QStringLiteral("编号");
    // The mapping survives a round trip through its text form unchanged and is still valid.
    QCOMPARE(ColumnMapping::fromText(m.toText()).toText(), m.toText());
    QVERIFY(ColumnMapping::fromText(m.toText()).isValid());

    QVector<StatementProfile> profiles = builtInProfiles();
    // The user profile uses the same text for id and name, and is inserted into the list beside
    // the built-in ones.
    profiles.insert(3, {QStringLiteral("我的记账本"), QStringLiteral("我的记账本"), ProfileLayout::UserDefined, m});
    const QByteArray csv = QStringLiteral("我的流水\n编号,日子,给谁,花了,进账\nA1,2024/5/7,停车场,12,\nA2,2024/5/8,公司,,300\n").toUtf8();
    const ParsedStatement p = parseStatement(readStatementBytes(csv, QStringLiteral("m.csv")), QStringLiteral("m.csv"), profiles);
    QVERIFY(p.problems.isEmpty());
    QCOMPARE(p.profile.id, QStringLiteral("我的记账本"));
    QCOMPARE(kinds(p), QStringLiteral("3:out:12.00 4:in:300.00"));
    QCOMPARE(p.rows[1].reference, QStringLiteral("A2"));
}

void TestStatementRead::datesAndAmounts()
{
    // Unparseable text gives a null QDateTime: the 30th of February, a month-first order, and a
    // plain five-digit number, whereas 45413.5 is read as a day number with a noon fraction.
    const struct { const char *text; QDateTime when; } dates[] = {
        {"2024-05-01 08:12:33", QDateTime(QDate(2024, 5, 1), QTime(8, 12, 33))},
        {"2024/5/1 8:05", QDateTime(QDate(2024, 5, 1), QTime(8, 5))},
        {"20240501", QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {"2024年5月1日", QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {"45413.5", QDateTime(QDate(2024, 5, 1), QTime(12, 0))},
        {"2024-02-30", QDateTime()},
        {"5/1/2024", QDateTime()},
        {"12345", QDateTime()},
    };
    for (const auto &d : dates)
        QCOMPARE(parseStatementDate(QString::fromUtf8(d.text)), d.when);
    // The second argument supplies the time as hhmmss, joined to the date.
    QCOMPARE(parseStatementDate(QStringLiteral("20240501"), QStringLiteral("081240")),
             QDateTime(QDate(2024, 5, 1), QTime(8, 12, 40)));

    // The range flag is set only when the text is a number outside the money range; malformed text
    // such as five decimals leaves it false.
    bool range = false;
    QCOMPARE(parseStatementAmount(QStringLiteral("¥1,234.50")), Money::fromCents(123450));
    QCOMPARE(parseStatementAmount(QStringLiteral("-12元")), Money::fromUnits(-12));
    QCOMPARE(parseStatementAmount(QStringLiteral("(8.00)")), Money::fromUnits(-8));
    QVERIFY(!parseStatementAmount(QStringLiteral("1.23456"), &range) && !range);
    QVERIFY(!parseStatementAmount(QStringLiteral("abc"), &range) && !range);
    // One ten-thousandth above the largest value, whose digits are 2^63−1 with four decimal
    // places.
    QVERIFY(!parseStatementAmount(QStringLiteral("922337203685477.5808"), &range) && range);
    QVERIFY(!parseStatementAmount(QStringLiteral("99999999999999999999999"), &range) && range);
    QCOMPARE(parseStatementAmount(QStringLiteral("922337203685477.5807")), Money::max());
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestStatementRead)
#include "tst_statementread.moc"
