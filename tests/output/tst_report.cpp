// The bill report: templates found beside the program or missing, the
// template format and its errors, filling from the bill buffer published as
// "frxDBDataset1", printing to PDF, the preview and the designer.
#include "messages.h"
#include "outputfixture.h"
#include "qtmessages.h"
#include "report.h"
#include "reportdesigner.h"
#include "testenv.h"

#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

using namespace castrel;
using namespace castrel::test;

namespace {
// The name that templates use for the bill buffer. setDataSet publishes a buffer under it, and
// field references such as [frxDBDataset1."Rmoney"] read from that buffer.
const QString kDataSet = QStringLiteral("frxDBDataset1");

// A small template used across the cases. A Column line's parts are field, caption, width and
// number format, here "0.0" for the amount. The designer cases replace the exact text Title=小票, so
// changing that line breaks them.
const char *kSmall = R"([Report]
Title=小票
[PageHeader]
Text=日期：[frxDBDataset1."Rdate"] 共[TotalPages]页
[Detail]
Column=[frxDBDataset1."recordtype"] | 类型 | 12
Column=[frxDBDataset1."Rmoney"] | 金额 | 10 | 0.0
[Summary]
TotalCaption=合计
Total=[frxDBDataset1."Rmoney"]
[PageFooter]
Text=第[Page]页
)";

// Prints with the page layout the template asks for and returns the page count. The count is
// negated when print() disagrees with pageCount() for the same printer, so a ">= 1" check fails on
// a mismatch.
int printPdf(const Report &r, const QString &file)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageLayout(r.pageLayout());
    const int expected = r.pageCount(printer);
    const int pages = r.print(printer);
    return pages == expected ? pages : -pages;
}

QString buildPath(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../") + name;
}

// A failed open stops only this helper, through QVERIFY's return; the failure is recorded and the
// calling case goes on. The text is written as UTF-8, the encoding the cases read back with.
void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}
} // namespace

class TstReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useProgramFonts(); }

    void loadsTheBillTemplatesBesideTheProgram_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("expense") << QStringLiteral("Payout.fr3") << QStringLiteral("支出登记单");
        QTest::newRow("income") << QStringLiteral("Income.fr3") << QStringLiteral("收入登记单");
    }
    void loadsTheBillTemplatesBesideTheProgram()
    {
        QFETCH(QString, file);
        QFETCH(QString, title);
        Report r;
        // The template is found by name beside the program: its file name must be the application
        // directory joined with that name.
        QVERIFY2(LoadReportTemplate(file, r), qPrintable(r.lastError()));
        QCOMPARE(r.reportTemplate().title, title);
        QCOMPARE(r.reportTemplate().dataSet, kDataSet);
        QCOMPARE(r.fileName(), QDir(QCoreApplication::applicationDirPath()).filePath(file));
        QCOMPARE(r.reportTemplate().totalFields, QStringList{QStringLiteral("Rmoney")});
        QStringList fields;
        // Field names are compared in lower case, so the template's choice of case does not
        // matter; the expected list also fixes the column order.
        for (const ReportColumn &c : r.reportTemplate().columns)
            fields << c.field.toLower();
        QCOMPARE(fields, (QStringList{QStringLiteral("rdate"), QStringLiteral("recordtype"), QStringLiteral("rmoney"),
                                      QStringLiteral("bankid"), QStringLiteral("customer"), QStringLiteral("remark"),
                                      QStringLiteral("piaohao")}));
    }

    // A missing file fails without touching the report: the template loaded before stays in place,
    // title and text alike.
    void aMissingTemplateLeavesTheReportAsItWas()
    {
        Report r;
        QVERIFY(r.loadFromText(QString::fromUtf8(kSmall)));
        QVERIFY(!LoadReportTemplate(QStringLiteral("NoSuchReport.fr3"), r));
        QCOMPARE(r.reportTemplate().title, QStringLiteral("小票"));
        QCOMPARE(r.templateText(), QString::fromUtf8(kSmall));
    }

    void aBrokenTemplateDoesNotLoad()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("Payout.fr3")), QStringLiteral("[Report]\nTitle=x\n[Detail]\nColumn=\n"));
        Report r;
        QVERIFY(r.loadFromText(QString::fromUtf8(kSmall)));
        QVERIFY(!LoadReportTemplateFrom(dir.path(), QStringLiteral("Payout.fr3"), r));
        QVERIFY(r.isEmpty());  // cleared before loading
        QVERIFY2(r.lastError().contains(QStringLiteral("第 4 行")), qPrintable(r.lastError()));
    }

    void templateErrorsNameTheLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::newRow("unknown section") << QStringLiteral("[Report]\n[Body]\n") << 2;
        QTest::newRow("line outside sections") << QStringLiteral("Title=x\n") << 1;
        QTest::newRow("missing =") << QStringLiteral("[Report]\nTitle x\n") << 2;
        QTest::newRow("unknown key") << QStringLiteral("[Report]\nColour=red\n") << 2;
        QTest::newRow("bad field") << QStringLiteral("[Detail]\nColumn=[frxDBDataset1.Rmoney | 金额\n") << 2;
        QTest::newRow("bad width") << QStringLiteral("[Detail]\n\nColumn=Rmoney | 金额 | wide\n") << 3;
        QTest::newRow("bad alignment") << QStringLiteral("[Detail]\nColumn=Rmoney | 金额 | 10 | 0.00 | up\n") << 2;
        QTest::newRow("bad paper") << QStringLiteral("[Report]\nPaper=A0\n") << 2;
        QTest::newRow("total without column")
            << QStringLiteral("[Detail]\nColumn=Rmoney\n[Summary]\nTotal=[frxDBDataset1.\"mlv\"]\n") << 4;
    }
    void templateErrorsNameTheLine()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QString error;
        // parse reports failure with a false result and writes the reason into the error string,
        // naming the line as 第 N 行.
        QVERIFY(!ReportTemplate::parse(text, &error));
        QVERIFY2(error.contains(QStringLiteral("第 %1 行").arg(line)), qPrintable(error));
    }

    // Each line is expanded as page 2 of 5 over three rows. COUNT gives 3, and SUM gives 12.5 +
    // 13.5 + 14.5 = 40.5, printed with kSmall's "0.0" amount format. A field outside SUM reads the
    // first record, field names match in any case, an unknown field prints nothing, and brackets
    // that are not a field reference stay as written.
    void expandsTheFieldsOfTextLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("page numbers") << QStringLiteral("第[Page]页 共[TotalPages]页") << QStringLiteral("第2页 共5页");
        QTest::newRow("page numbers, other spelling") << QStringLiteral("[Page#]/[TotalPages#]") << QStringLiteral("2/5");
        QTest::newRow("count") << QStringLiteral("共 [COUNT] 笔") << QStringLiteral("共 3 笔");
        QTest::newRow("sum with angle brackets") << QStringLiteral("[SUM(<frxDBDataset1.\"Rmoney\">)]") << QStringLiteral("40.5");
        QTest::newRow("sum plain") << QStringLiteral("[SUM(frxDBDataset1.\"rmoney\")]元") << QStringLiteral("40.5元");
        QTest::newRow("first record") << QStringLiteral("日期：[frxDBDataset1.\"Rdate\"]") << QStringLiteral("日期：2024-03-05");
        QTest::newRow("unknown field prints empty") << QStringLiteral("<[frxDBDataset1.\"nope\"]>") << QStringLiteral("<>");
        QTest::newRow("other brackets kept") << QStringLiteral("[备注] [x") << QStringLiteral("[备注] [x");
    }
    void expandsTheFieldsOfTextLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, 3);  // 12.5 + 13.5 + 14.5
        Report r;
        QVERIFY(r.loadFromText(QString::fromUtf8(kSmall)));  // amounts "0.0"
        // The buffer is published under the template's data set name, so the field, COUNT and SUM
        // references resolve against its rows.
        r.setDataSet(kDataSet, &buf);
        QCOMPARE(r.expandText(line, 2, 5), expected);
    }

    // A column's format reads its cells and its sum alike, and as the grid
    // reads the same format.
    void cellsAndSumsShareOneFormatter_data()
    {
        // The two amounts, 1234567.89 and 0.5, sum to 1234568.39, and each format rounds the cell
        // and the sum alike. For example, "0.0" gives 1234567.9 and 1234568.4, while "¥#,##0"
        // rounds both to ¥1,234,568.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("sum");
        QTest::newRow("thousands") << "#,##0.00" << "1,234,567.89" << "1,234,568.39";
        QTest::newRow("unit after") << "0.00元" << "1234567.89元" << "1234568.39元";
        QTest::newRow("one decimal") << "0.0" << "1234567.9" << "1234568.4";
        QTest::newRow("no decimals, sign before") << "¥#,##0" << "¥1,234,568" << "¥1,234,568";
    }
    void cellsAndSumsShareOneFormatter()
    {
        QFETCH(QString, format);
        QFETCH(QString, cell);
        QFETCH(QString, sum);
        RecordBuffer buf;
        buf.setFields({field(QStringLiteral("Rmoney"), FieldType::Money, QStringLiteral("金额"), 12, format)});
        for (const char *amount : {"1234567.89", "0.5"}) {
            // Each amount becomes a new row: append opens it, setMoney fills it and post commits
            // it, in that order.
            buf.append();
            buf.setMoney(QStringLiteral("Rmoney"), *Money::parse(QString::fromLatin1(amount)));
            buf.post();
        }
        Report r;
        QVERIFY(r.loadFromText(QStringLiteral("[Detail]\nColumn=[frxDBDataset1.\"Rmoney\"] | 金额 | 12 | %1\n").arg(format)));
        r.setDataSet(kDataSet, &buf);
        // The page arguments are 1 of 1; only the field and sum references matter here.
        QCOMPARE(r.expandText(QStringLiteral("[frxDBDataset1.\"Rmoney\"]"), 1, 1), cell);
        QCOMPARE(r.expandText(QStringLiteral("[SUM(frxDBDataset1.\"Rmoney\")]"), 1, 1), sum);
        // The buffer's own cell text and footer sum must equal the report's output, so the grid
        // and the report give one reading of the same format.
        QCOMPARE(buf.displayText(0, 0), cell);  // the grid's cell
        QCOMPARE(buf.sumText(QStringLiteral("Rmoney")), sum);  // the grid's footer
    }

    void fillsAndPrintsTheBill_data()
    {
        // Expected totals: one row gives 12.50, three rows give 12.5 + 13.5 + 14.5 = 40.50, 120
        // rows give 8640.00 and no rows give 0.00, all with the shipped template's two decimals.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("total");
        QTest::newRow("one row") << 1 << QStringLiteral("12.50");
        QTest::newRow("a day's rows") << 3 << QStringLiteral("40.50");
        QTest::newRow("several pages") << 120 << QStringLiteral("8640.00");
        QTest::newRow("nothing to print") << 0 << QStringLiteral("0.00");
    }
    void fillsAndPrintsTheBill()
    {
        QFETCH(int, rows);
        QFETCH(QString, total);
        QTemporaryDir dir;
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, rows);
        Report r;
        QVERIFY(LoadReportTemplate(QStringLiteral("Payout.fr3"), r));
        r.setDataSet(kDataSet, &buf);
        const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
        const int pages = printPdf(r, pdf);
        QVERIFY(pages >= 1);
        QCOMPARE(pdfPages(pdf), pages);
        // A second page is tied to more than 60 rows: 0, 1 and 3 rows must print one page, and 120
        // rows must print more.
        QCOMPARE(pages > 1, rows > 60);

        const QStringList text = pdfText(pdf).split(QLatin1Char('\f'));
        for (int p = 0; p < pages; ++p) {
            QVERIFY(printed(text[p], QStringLiteral("支出登记单")));
            QVERIFY(printed(text[p], QStringLiteral("里程表(公里)")));
            QVERIFY2(printed(text[p], QStringLiteral("第%1页 共%2页").arg(p + 1).arg(pages)), qPrintable(text[p]));
        }
        const QString last = text[pages - 1];
        // The summary is expected on the last page, with the total and the count as 共 N 笔; with no
        // rows that reads 0.00 and 共 0 笔.
        QVERIFY2(printed(last, QStringLiteral("合计:")), qPrintable(last));
        QVERIFY2(printed(last, total), qPrintable(last));
        QVERIFY(printed(last, QStringLiteral("共 %1 笔").arg(rows)));
        // These detail checks run only when there is a first row to print.
        if (rows > 0) {
            QVERIFY(printed(text[0], QStringLiteral("日期：2024-03-05")));
            QVERIFY(printed(text[0], QStringLiteral("加油费")));
            QVERIFY(printed(text[0], QStringLiteral("12.50")));
            QVERIFY(printed(text[0], QStringLiteral("10000")));
        }
    }

    void previewAndDesignerOpenModally()
    {
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, 6);
        Report r;
        QVERIFY(LoadReportTemplate(QStringLiteral("Payout.fr3"), r));
        r.setDataSet(kDataSet, &buf);
        // A page is rendered before any dialog opens.
        QVERIFY(r.pageImage(0, 110).save(buildPath(QStringLiteral("report-page1.png"))));

        QStringList opened;
        // The hook takes the place of each dialog's exec. It records the dialog's object name,
        // saves a picture named after it and returns 0, so neither dialog waits for input. The
        // recorded order must be preview, then designer.
        const ExecHook previous = installExecHook([&](QDialog *d) {
            opened << d->objectName();
            d->resize(1000, 700);
            d->show();
            QCoreApplication::processEvents();
            d->grab().save(buildPath(d->objectName() + QStringLiteral(".png")));
            return 0;
        });
        r.showPreview();
        r.design();
        installExecHook(previous);
        QCOMPARE(opened, (QStringList{QStringLiteral("ReportPreview"), QStringLiteral("ReportDesigner")}));
    }

    void theDesignerSavesTheTemplate()
    {
        // ScriptedMessages collects the message boxes shown and supplies the answers set with
        // answer(); shown.size() counts them.
        ScriptedMessages msgs;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Payout.fr3"));
        writeFile(file, QString::fromUtf8(kSmall));
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, 2);
        Report r;
        QVERIFY(LoadReportTemplateFrom(dir.path(), QStringLiteral("Payout.fr3"), r));
        r.setDataSet(kDataSet, &buf);

        ReportDesigner designer(r);
        auto *edit = designer.findChild<QPlainTextEdit *>(QStringLiteral("EditTemplate"));
        auto *save = designer.findChild<QPushButton *>(QStringLiteral("BtnSave"));
        QVERIFY(edit && save);
        QCOMPARE(edit->toPlainText(), QString::fromUtf8(kSmall));

        // An invalid text is refused with its reason; the file stays.
        edit->setPlainText(QStringLiteral("[Report]\nTitle x\n"));
        save->click();
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(msgs.lastText().contains(QStringLiteral("第 2 行")));
        QVERIFY(designer.isModified());
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(f.readAll()), QString::fromUtf8(kSmall));
        }

        // A valid text is saved and the report reloaded from it.
        QString changed = QString::fromUtf8(kSmall).replace(QStringLiteral("Title=小票"), QStringLiteral("Title=加油小票"));
        edit->setPlainText(changed);
        // The designer's draft, not the report r, follows the edits, and it does so later rather
        // than at once, hence the polling of QTRY_COMPARE. r keeps its old title until a save.
        QTRY_COMPARE(designer.draft().reportTemplate().title, QStringLiteral("加油小票"));  // the live preview's report
        // A double-clicked field becomes a column line of the template.
        auto *fields = designer.findChild<QListWidget *>(QStringLiteral("ListFields"));
        QVERIFY(fields);
        // List entries begin with the field name, so a prefix match finds only the piaohao entry.
        const auto items = fields->findItems(QStringLiteral("piaohao"), Qt::MatchStartsWith);
        QCOMPARE(items.size(), 1);
        // Emitting the signal stands in for a real double-click. The inserted line carries the
        // field's caption and a width of 18, and the draft then holds kSmall's two columns plus
        // this one.
        emit fields->itemDoubleClicked(items.first());
        QVERIFY(edit->toPlainText().contains(QStringLiteral("Column=[frxDBDataset1.\"piaohao\"] | 里程表(公里) | 18")));
        QTRY_COMPARE(designer.draft().reportTemplate().columns.size(), 3);
        // The inserted column is dropped again before saving, so the file must equal the changed
        // text exactly. A valid save adds no message, so the count stays at 1.
        edit->setPlainText(changed);
        save->click();
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(!designer.isModified());
        QCOMPARE(r.reportTemplate().title, QStringLiteral("加油小票"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), changed);
        // The reload after saving keeps the same buffer published under the data set name.
        QCOMPARE(r.dataSet(kDataSet), &buf);

        // Closing with unsaved changes asks first; Cancel keeps it open.
        edit->setPlainText(changed + QStringLiteral("\n; 注释\n"));
        // reject asks about the unsaved edit, and the answer set before each call decides the
        // outcome. Cancel leaves the window open; No closes it without saving, so the report keeps
        // the text saved before.
        msgs.answer(MsgAnswer::Cancel);
        designer.show();
        designer.reject();
        QVERIFY(designer.isVisible());
        msgs.answer(MsgAnswer::No);
        designer.reject();
        QVERIFY(!designer.isVisible());
        QCOMPARE(r.templateText(), changed);
    }

    // With the program's folder not to be written (an installed program),
    // the changed template is the user's copy in the data folder, used from
    // there; 恢复默认 takes the shipped one again.
    void theUsersTemplateLivesInTheDataFolder()
    {
        // TestEnv supplies the data folder through file() and the message answers through msgs().
        test::TestEnv env;
        QTemporaryDir program;
        const QString shipped = program.filePath(QStringLiteral("Payout.fr3"));
        writeFile(shipped, QString::fromUtf8(kSmall));
        Report r;
        QVERIFY(LoadReportTemplateFrom(program.path(), QStringLiteral("Payout.fr3"), r));
        const QString changed = QString::fromUtf8(kSmall).replace(QStringLiteral("Title=小票"), QStringLiteral("Title=我的小票"));
        {
            // The designer is scoped so it is gone before the template is loaded again.
            ReportDesigner designer(r);
            designer.findChild<QPlainTextEdit *>(QStringLiteral("EditTemplate"))->setPlainText(changed);
            QVERIFY(designer.save());
        }
        // The save went to templates/Payout.fr3 in the data folder, while the shipped file kept
        // its text.
        const QString own = env.file(QStringLiteral("templates/Payout.fr3"));
        QVERIFY(QFileInfo(own).isFile());
        QFile f(shipped);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), QString::fromUtf8(kSmall));  // the default stays
        Report again;
        // Loading by the program folder and file name now picks up the user's copy, titled 我的小票.
        QVERIFY(LoadReportTemplateFrom(program.path(), QStringLiteral("Payout.fr3"), again));
        QCOMPARE(again.reportTemplate().title, QStringLiteral("我的小票"));

        ReportDesigner designer(again);
        // restoreDefault asks first. Ok lets it delete the user's copy and reload the shipped
        // template, after which the designer is not modified.
        env.msgs().answer(MsgAnswer::Ok);
        QVERIFY(designer.restoreDefault(program.path()));
        QVERIFY(!QFileInfo::exists(own));
        QCOMPARE(again.reportTemplate().title, QStringLiteral("小票"));
        QVERIFY(!designer.isModified());
        // It fits a 1024 x 768 screen.
        QVERIFY(designer.width() <= 1024 && designer.height() <= 768);
    }
};

QTEST_MAIN(TstReport)
#include "tst_report.moc"
