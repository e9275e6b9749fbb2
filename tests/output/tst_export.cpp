// Export of a grid's buffer to an .xlsx workbook, read back from the file.
#include "export.h"
#include "messages.h"
#include "outputfixture.h"
#include "stringtable.h"

#include <QDir>
#include <QTemporaryDir>

using namespace castrel;
using namespace castrel::test;

namespace {
// Spreadsheet date serial: days since 1899-12-30.
QString serial(const QDate &d) { return QString::number(QDate(1899, 12, 30).daysTo(d)); }

QStringList leftovers(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}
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

    void aFailureLeavesNoFileAndSaysWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing folder") << QStringLiteral("nofolder/x.xlsx");
        QTest::newRow("target is a folder") << QStringLiteral("sub");
        // The workbook is complete before this one fails: at the final rename.
        QTest::newRow("name too long") << QString(300, QLatin1Char('n')) + QStringLiteral(".xlsx");
    }
    void aFailureLeavesNoFileAndSaysWhy()
    {
        QFETCH(QString, name);
        ScriptedMessages msgs;
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("sub"));
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, 3);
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
        RecordBuffer buf;
        buf.setFields({field(QStringLiteral("remark"), FieldType::Text, QStringLiteral("备  注"), 20),
                       field(QStringLiteral("rate"), FieldType::Real, QStringLiteral("比例"), 8)});
        const QString face = QString::fromUcs4(U"\U0001F600");  // one character, two UTF-16 units
        const QString longText = QString(32766, QLatin1Char('a')) + face + QStringLiteral("bc");
        const QString escapeRun = QStringLiteral("_x005F_x000D_");  // how the format spells a literal "_x000D_"
        const QList<QPair<QString, double>> rows = {
            {QStringLiteral("里程_x000D_备注\r换行"), qQNaN()},
            {longText, qInf()},
            {QStringLiteral("_x00e9_ and _X000D_ and _x12_"), -qInf()},
            {QString(32760, QLatin1Char('z')) + QStringLiteral("_x000D_"), 12.5},
        };
        for (const auto &r : rows) {
            buf.append();
            buf.setValue(QStringLiteral("remark"), r.first);
            buf.setValue(QStringLiteral("rate"), r.second);
            buf.post();
        }
        const QString file = dir.filePath(QStringLiteral("x.xlsx"));
        QVERIFY(SaveDataSetAsExcel(buf, file));
        const QByteArray xml = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml")});
        // No number cell spelled with letters ("NAN", "INF").
        QVERIFY(!QRegularExpression(QStringLiteral("<v>[^<]*[A-Za-z]")).match(QString::fromUtf8(xml)).hasMatch());
        const auto cells = readSheet(file);
        // The format's escapes decoded as a spreadsheet program decodes them.
        auto decoded = [](QString t) {
            static const QRegularExpression esc(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
            QString out;
            int at = 0;
            for (auto it = esc.globalMatch(t); it.hasNext();) {
                const auto m = it.next();
                out += t.mid(at, m.capturedStart() - at) + QChar(m.captured(1).toUShort(nullptr, 16));
                at = m.capturedEnd();
            }
            return out + t.mid(at);
        };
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

    void theSaveDialogOffersXlsx()
    {
        ScriptedMessages msgs;
        QTemporaryDir dir;
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, 2);
        QCOMPARE(excelFileFilter(), QStringLiteral("Excel 工作表(*.xlsx)|*.xlsx"));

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
