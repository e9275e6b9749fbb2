// Export of a grid's buffer to an .xlsx workbook, read back from the file.
#include "export.h"
#include "messages.h"
#include "qtmessages.h"
#include "outputfixture.h"
#include "stringtable.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <charconv>
#include <cstdlib>

using namespace castrel;
using namespace castrel::test;

namespace {
// Spreadsheet date serial: days since 1899-12-30.
QString serial(const QDate &d) { return QString::number(QDate(1899, 12, 30).daysTo(d)); }

QStringList leftovers(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}
// Texts and numbers that spreadsheet programs have read wrongly: a typed
// escape-like run, a carriage return, a text past the cell limit whose cut
// would split a character, NaN and infinities.
struct TrickyRow {
    QString text;
    double rate;
};
QList<TrickyRow> trickyRows()
{
    const QString face = QString::fromUcs4(U"\U0001F600");  // one character, two UTF-16 units
    return {
        {QStringLiteral("里程_x000D_备注\r换行"), qQNaN()},
        {QString(32766, QLatin1Char('a')) + face + QStringLiteral("bc"), qInf()},
        {QStringLiteral("_x00e9_ and _X000D_ and _x12_"), -qInf()},
        {QString(32760, QLatin1Char('z')) + QStringLiteral("_x000D_"), 12.5},
    };
}
bool writeTrickyWorkbook(const QString &file)
{
    RecordBuffer buf;
    buf.setFields({field(QStringLiteral("remark"), FieldType::Text, QStringLiteral("备  注"), 20),
                   field(QStringLiteral("rate"), FieldType::Real, QStringLiteral("比例"), 8)});
    for (const TrickyRow &r : trickyRows()) {
        buf.append();
        buf.setValue(QStringLiteral("remark"), r.text);
        buf.setValue(QStringLiteral("rate"), r.rate);
        buf.post();
    }
    return SaveDataSetAsExcel(buf, file);
}
// The format's escapes (_xHHHH_) decoded as a spreadsheet program that
// follows the format decodes them.
QString decodeEscapes(const QString &t)
{
    static const QRegularExpression esc(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    int at = 0;
    for (auto it = esc.globalMatch(t); it.hasNext();) {
        const auto m = it.next();
        out += t.mid(at, m.capturedStart() - at) + QChar(m.captured(1).toUShort(nullptr, 16));
        at = m.capturedEnd();
    }
    return out + t.mid(at);
}
// A reader's view of a workbook (readback_xlsx.py), as JSON.
QJsonDocument readBack(const QString &reader, const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QFINDTESTDATA("readback_xlsx.py"), reader, file});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("%s", p.readAllStandardError().constData());
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

// Amounts whose nearest double a 16-digit spelling moves off the amount
// (68.04 is 68.04000000000001 at 16 digits), small and negative ones, and
// the range's ends, where two amounts share a double.
struct AmountCase {
    const char *text;
    bool exactAsNumber;  // false: the number is the nearest double, the comment the amount
};
const AmountCase kAmounts[] = {
    {"68.04", true},          {"0.1", true},
    {"0.0001", true},         {"-0.0001", true},
    {"-22558.05", true},      {"12.5", true},
    {"0", true},              {"1234567.89", true},
    {"33921.51", true},       {"99999999999.9999", true},
    {"123456789012.3456", true},
    {"900719925474.0991", true},     // 2^53 - 1 ten-thousandths
    {"900719925474.0993", false},    // shares its double with ...0992
    {"99999999999999.99", false},
    {"922337203685477.5807", false}, // the range's ends
    {"-922337203685477.5808", false},
};
} // namespace

class TstExport : public QObject {
    Q_OBJECT
private slots:
    void writesCaptionsAndPlainValuesOfVisibleFields()
    {
        ScriptedMessages msgs;
        QTemporaryDir dir;
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, 3);
        buf.setCurrentRow(2);
        const QString file = dir.filePath(QStringLiteral("账目.xlsx"));

        QVERIFY(SaveDataSetAsExcel(buf, file));
        QCOMPARE(buf.currentRow(), 2);
        QVERIFY(msgs.shown.isEmpty());
        QCOMPARE(leftovers(dir.path()), QStringList{QStringLiteral("账目.xlsx")});

        const auto cells = readSheet(file);
        // Row 1: the captions of the visible fields, from column A without
        // gaps; the hidden recordid takes no column.
        const QStringList captions = {QStringLiteral("支出类型"), QStringLiteral("支出金额"), QStringLiteral("支出帐户"),
                                      QStringLiteral("支出日期"), QStringLiteral("支出人"), QStringLiteral("备  注"),
                                      QStringLiteral("里程表(公里)"), QStringLiteral("毛利率"), QStringLiteral("是否预付款")};
        for (int c = 0; c < captions.size(); ++c)
            QCOMPARE(cells.value(QString(QChar('A' + c)) + QLatin1Char('1')).value, captions[c]);
        QVERIFY(!cells.contains(QStringLiteral("J1")));
        for (auto it = cells.begin(); it != cells.end(); ++it)
            QVERIFY2(!it.value().value.startsWith(QLatin1String("XFH")), qPrintable(it.key()));

        // Row 2: plain values. Money 12.5 is the number 12.5, not "12.50".
        QCOMPARE(cells.value(QStringLiteral("A2")).value, QStringLiteral("加油费"));
        QCOMPARE(cells.value(QStringLiteral("B2")).type, QString());
        QCOMPARE(cells.value(QStringLiteral("B2")).value, QStringLiteral("12.5"));
        QCOMPARE(cells.value(QStringLiteral("B3")).value, QStringLiteral("13.5"));
        // Dates are real dates (serial numbers) shown "yyyy-mm-dd".
        const XlsxCell date = cells.value(QStringLiteral("D2"));
        QCOMPARE(date.value, serial(QDate(2024, 3, 5)));
        QVERIFY(date.style > 0);
        QVERIFY(runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/styles.xml")})
                    .contains("formatCode=\"yyyy-mm-dd\""));
        QCOMPARE(cells.value(QStringLiteral("H3")).value, QStringLiteral("1"));  // integer as number
        QCOMPARE(cells.value(QStringLiteral("H3")).type, QString());
        // Yes/no: the plain value as a spreadsheet boolean, not the grid's 是/否.
        QCOMPARE(cells.value(QStringLiteral("I2")).type, QStringLiteral("b"));
        QCOMPARE(cells.value(QStringLiteral("I2")).value, QStringLiteral("1"));
        QCOMPARE(cells.value(QStringLiteral("I3")).type, QStringLiteral("b"));
        QCOMPARE(cells.value(QStringLiteral("I3")).value, QStringLiteral("0"));
        QCOMPARE(cells.value(QStringLiteral("G4")).value, QStringLiteral("10002"));  // text stays text
        QVERIFY(cells.value(QStringLiteral("G4")).type != QString());
        QVERIFY(!cells.contains(QStringLiteral("F3")));  // a null remark leaves the cell empty
        QVERIFY(!cells.contains(QStringLiteral("A5")));
    }

    void followsTheFilteredRowsAndTheLimit()
    {
        ScriptedMessages msgs;
        QTemporaryDir dir;
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, 4);
        const int mlv = buf.fieldIndex(QStringLiteral("mlv"));
        buf.setFilter([mlv](const RecordBuffer &b, int src) { return b.sourceValue(src, mlv).toInt() % 2 == 1; });
        QCOMPARE(buf.rowCount(), 2);

        const QString file = dir.filePath(QStringLiteral("all.xlsx"));
        QVERIFY(ExportDataSetToExcel(buf, 1, false, file));  // limit 1: hidden fields too
        const auto cells = readSheet(file);
        QCOMPARE(cells.value(QStringLiteral("A1")).value, QStringLiteral("recordid"));
        QCOMPARE(cells.value(QStringLiteral("A2")).value, QStringLiteral("XFH00000002"));
        QCOMPARE(cells.value(QStringLiteral("A3")).value, QStringLiteral("XFH00000004"));
        QVERIFY(!cells.contains(QStringLiteral("A4")));
    }

    void emptyDataSetWritesTheHeaderOnly()
    {
        ScriptedMessages msgs;
        QTemporaryDir dir;
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, 0);
        const QString file = dir.filePath(QStringLiteral("empty.xlsx"));
        QVERIFY(SaveDataSetAsExcel(buf, file));
        const auto cells = readSheet(file);
        QCOMPARE(cells.size(), 9);
        QCOMPARE(cells.value(QStringLiteral("A1")).value, QStringLiteral("支出类型"));
        QVERIFY(!cells.contains(QStringLiteral("A2")));
    }

    void anOpenBufferIsNeeded()
    {
        ScriptedMessages msgs;
        QTemporaryDir dir;
        RecordBuffer buf;  // no fields: nothing to export
        QVERIFY(!SaveDataSetAsExcel(buf, dir.filePath(QStringLiteral("x.xlsx"))));
        QVERIFY(leftovers(dir.path()).isEmpty());
        QVERIFY(msgs.fileRequests.isEmpty());
    }

    void replacesAnExistingFileWhole()
    {
        ScriptedMessages msgs;
        QTemporaryDir dir;
        Connection db1, db2;
        RecordBuffer big, small;
        loadBill(db1, big, 50);
        loadBill(db2, small, 1);
        const QString file = dir.filePath(QStringLiteral("x.xlsx"));
        QVERIFY(SaveDataSetAsExcel(big, file));
        QVERIFY(SaveDataSetAsExcel(small, file));
        const auto cells = readSheet(file);
        QVERIFY(cells.contains(QStringLiteral("A2")));
        QVERIFY(!cells.contains(QStringLiteral("A3")));
        QCOMPARE(leftovers(dir.path()), QStringList{QStringLiteral("x.xlsx")});
        QVERIFY(QFileInfo(file).permissions() & QFileDevice::ReadOther);
    }

    // A large export, written beside the windows, holds every row.
    void largeExportHoldsEveryRow()
    {
        ScriptedMessages msgs;
        QTemporaryDir dir;
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, 12000);
        const QString file = dir.filePath(QStringLiteral("large.xlsx"));
        QVERIFY(SaveDataSetAsExcel(buf, file));
        const auto cells = readSheet(file);
        QCOMPARE(cells.value(QStringLiteral("A12001")).value, QStringLiteral("加油费"));
        QVERIFY(!cells.contains(QStringLiteral("A12002")));
        QVERIFY(msgs.shown.isEmpty());
    }

    void aFailureLeavesNoFileAndSaysWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rows");
        QTest::newRow("missing folder") << QStringLiteral("nofolder/x.xlsx") << 3;
        QTest::newRow("target is a folder") << QStringLiteral("sub") << 3;
        // The workbook is complete before this one fails: at the final rename.
        QTest::newRow("name too long") << QString(300, QLatin1Char('n')) + QStringLiteral(".xlsx") << 3;
        // A large export is written beside the windows; its failure is said all the same.
        QTest::newRow("name too long, large") << QString(300, QLatin1Char('n')) + QStringLiteral(".xlsx") << 12000;
    }
    void aFailureLeavesNoFileAndSaysWhy()
    {
        QFETCH(QString, name);
        QFETCH(int, rows);
        ScriptedMessages msgs;
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("sub"));
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, rows);
        buf.setCurrentRow(1);
        QVERIFY(!SaveDataSetAsExcel(buf, dir.filePath(name)));
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(msgs.lastText().startsWith(S(98)));
        QVERIFY(msgs.lastText().contains(QStringLiteral("无法写入文件")));
        QCOMPARE(leftovers(dir.path()), QStringList());
        QCOMPARE(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QCOMPARE(buf.currentRow(), 1);
    }

    // What a spreadsheet program reads back is what was typed: a literal
    // "_x000D_" stays text, a text at the cell limit is cut between
    // characters, a number that is not finite leaves its cell empty.
    void readsBackAsTyped()
    {
        ScriptedMessages msgs;
        QTemporaryDir dir;
        const QString escapeRun = QStringLiteral("_x005F_x000D_");  // how the format spells a literal "_x000D_"
        QList<QPair<QString, double>> rows;
        for (const TrickyRow &r : trickyRows())
            rows.append({r.text, r.rate});
        const QString file = dir.filePath(QStringLiteral("x.xlsx"));
        QVERIFY(writeTrickyWorkbook(file));
        const QByteArray xml = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml")});
        // No number cell spelled with letters ("NAN", "INF").
        QVERIFY(!QRegularExpression(QStringLiteral("<v>[^<]*[A-Za-z]")).match(QString::fromUtf8(xml)).hasMatch());
        const auto cells = readSheet(file);
        // The format's escapes decoded as a spreadsheet program decodes them.
        const auto decoded = decodeEscapes;
        QVERIFY(cells.value(QStringLiteral("A2")).value.contains(escapeRun));
        QCOMPARE(decoded(cells.value(QStringLiteral("A2")).value), rows[0].first);
        QCOMPARE(decoded(cells.value(QStringLiteral("A3")).value), QString(32766, QLatin1Char('a')));  // not half a character
        QCOMPARE(decoded(cells.value(QStringLiteral("A4")).value), rows[2].first);
        // At the limit the escapes cost room, but the text stays whole characters.
        QVERIFY(rows[3].first.startsWith(decoded(cells.value(QStringLiteral("A5")).value)));
        QVERIFY(decoded(cells.value(QStringLiteral("A5")).value).size() >= 32760);
        for (const char *empty : {"B2", "B3", "B4"})
            QVERIFY2(!cells.contains(QString::fromLatin1(empty)), empty);
        QCOMPARE(cells.value(QStringLiteral("B5")).value, QStringLiteral("12.5"));
        QVERIFY(msgs.shown.isEmpty());
    }

    // Two spreadsheet readers this project did not write read the same cells
    // back as they were typed: the typed escape run and the carriage return as
    // text, the over-long text cut between whole characters, no number where
    // a real field held NaN or infinity.
    void readsBackInOtherSpreadsheetPrograms_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::newRow("openpyxl") << "openpyxl";
        QTest::newRow("gnumeric") << "ssconvert";
    }
    void readsBackInOtherSpreadsheetPrograms()
    {
        QFETCH(QString, reader);
        ScriptedMessages msgs;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.xlsx"));
        QVERIFY(writeTrickyWorkbook(file));
        const QString script = QFINDTESTDATA("readback_xlsx.py");
        QVERIFY(!script.isEmpty());
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {script, reader, file});
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
        const QJsonArray sheet = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
        const QList<TrickyRow> rows = trickyRows();
        QVERIFY2(sheet.size() == rows.size() + 1, qPrintable(QString::number(sheet.size())));
        QCOMPARE(sheet[0].toArray()[0].toString(), QStringLiteral("备  注"));
        // A reader either decodes the format's escapes itself or hands them
        // over as stored; either way the typed text must come out whole.
        auto text = [&](int row) {
            const QString t = sheet[row].toArray()[0].toString();
            return t == rows[row - 1].text.left(t.size()) ? t : decodeEscapes(t);
        };
        QCOMPARE(text(1), rows[0].text);
        QCOMPARE(text(2), QString(32766, QLatin1Char('a')));
        QCOMPARE(text(3), rows[2].text);
        const QString cut = text(4);
        QVERIFY(rows[3].text.startsWith(cut) && cut.size() >= 32760);
        for (int r = 1; r <= 3; ++r)
            QVERIFY2(sheet[r].toArray().size() < 2 || sheet[r].toArray()[1].isNull(), qPrintable(QString::number(r)));
        QCOMPARE(sheet[4].toArray()[1].toVariant().toDouble(), 12.5);
    }

    // Every amount goes into its cell as a number that a spreadsheet reader
    // shows as the amount itself; where no double is that amount, the number
    // is the nearest one and the cell's comment holds the amount.
    void moneyCellsAreNumbersThatReadBackAsTheAmount()
    {
        ScriptedMessages msgs;
        QTemporaryDir dir;
        RecordBuffer buf;
        buf.setFields({field(QStringLiteral("Rmoney"), FieldType::Money, QStringLiteral("金额"), 12,
                             QStringLiteral("0.00"))});
        for (const AmountCase &a : kAmounts) {
            buf.append();
            buf.setMoney(QStringLiteral("Rmoney"), *Money::parse(QString::fromLatin1(a.text)));
            buf.post();
        }
        const QString file = dir.filePath(QStringLiteral("amounts.xlsx"));
        QVERIFY(SaveDataSetAsExcel(buf, file));

        const QJsonArray sheet = readBack(QStringLiteral("openpyxl"), file).array();
        const QJsonObject notes = readBack(QStringLiteral("comments"), file).object();
        const QJsonArray gnumeric = readBack(QStringLiteral("ssconvert"), file).array();
        QCOMPARE(sheet.size(), int(std::size(kAmounts)) + 1);
        QCOMPARE(gnumeric.size(), sheet.size());
        for (int i = 0; i < int(std::size(kAmounts)); ++i) {
            const AmountCase &a = kAmounts[i];
            const QString cell = QStringLiteral("A%1").arg(i + 2);
            const QJsonValue v = sheet[i + 1].toArray()[0];
            QVERIFY2(v.isDouble(), qPrintable(cell + QLatin1Char(' ') + QString::fromLatin1(a.text)));
            // The reader's double is the one nearest the amount...
            QCOMPARE(v.toDouble(), std::strtod(a.text, nullptr));
            char shortest[64];
            const auto end = std::to_chars(shortest, shortest + sizeof shortest, v.toDouble(), std::chars_format::fixed).ptr;
            const QString shown = QString::fromLatin1(shortest, int(end - shortest));
            if (a.exactAsNumber) {
                // ...and its shortest spelling is the amount: nothing else to say.
                QCOMPARE(shown, QString::fromLatin1(a.text));
                QVERIFY2(!notes.contains(cell), qPrintable(cell));
                // Gnumeric shows the amount as well.
                QCOMPARE(gnumeric[i + 1].toArray()[0].toString().toDouble(), v.toDouble());
            } else {
                QVERIFY(shown != QString::fromLatin1(a.text));
                QCOMPARE(notes.value(cell).toString(), S(3300).arg(QString::fromLatin1(a.text)));
            }
        }
        QVERIFY(msgs.shown.isEmpty());
    }

    void theSaveDialogOffersXlsx()
    {
        ScriptedMessages msgs;
        QTemporaryDir dir;
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, 2);
        QCOMPARE(excelFileFilter(), QStringLiteral("Excel 工作表(*.xlsx)|*.xlsx"));
        // The dialog names the pattern once.
        QCOMPARE(toQtFilter(excelFileFilter()), QStringLiteral("Excel 工作表(*.xlsx)"));
        QCOMPARE(toQtFilter(S(1547)), QStringLiteral("备份数据文件 (*.mdb);;所有文件 (*.*)"));
        QCOMPARE(toQtFilter(QStringLiteral("Microsoft Excel 文件|*.xlsx")), QStringLiteral("Microsoft Excel 文件 (*.xlsx)"));

        msgs.file(dir.filePath(QStringLiteral("流水")));  // typed without extension
        QVERIFY(exportWithDialog(buf));
        QCOMPARE(msgs.fileRequests.size(), 1);
        QCOMPARE(msgs.fileRequests[0].kind, FileRequest::Save);
        QCOMPARE(msgs.fileRequests[0].filter, excelFileFilter());
        QCOMPARE(msgs.fileRequests[0].defaultSuffix, QStringLiteral("xlsx"));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("流水.xlsx"))));

        // Cancelled: nothing is written.
        QVERIFY(!exportWithDialog(buf));
        QCOMPARE(leftovers(dir.path()), QStringList{QStringLiteral("流水.xlsx")});

        // Without a file name the export asks itself, and may open the result.
        msgs.file(dir.filePath(QStringLiteral("show.xlsx")));
        QVERIFY(ExportDataSetToExcel(buf, 0, true, QString()));
        QCOMPARE(msgs.opened, QStringList{dir.filePath(QStringLiteral("show.xlsx"))});
    }
};

QTEST_MAIN(TstExport)
#include "tst_export.moc"
