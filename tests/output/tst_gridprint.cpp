// Grid printing: pages printed to PDF and read back, the footer's page
// numbers, wide grids fitted to the page, the grid's footer line, and the
// preview dialog.
#include "desktoplocale.h"
#include "grid.h"
#include "gridprint.h"
#include "outputfixture.h"
#include "qtmessages.h"
#include "stringtable.h"

#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QPrinter>
#include <QTemporaryDir>

using namespace castrel;
using namespace castrel::test;

namespace {
// Title and filter line shared by the print cases. The checks below expect the title and the
// footer on every page, but the filter line on the first page only.
const QString kTitle = QStringLiteral("帐户流水查询");
const QString kFilter = QStringLiteral("帐户：现金    时间：2024-03-01 至 2024-12-31");

// Prints the grid to an A4 PDF and returns the page count. The count is negated when print()
// returns a different number than pageCount() predicted for the same printer, so a caller's ">=
// minPages" check fails on any mismatch: a prediction of 3 against 2 printed returns -2. When
// asked for, the orientation is read after the grid printer has set up the printer.
int printPdf(const GridPrinter &gp, const QString &file, QPageLayout::Orientation *orientation = nullptr)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Must run before the orientation is read and before pageCount. Setting up may turn the paper
    // to landscape for a wide grid, and the page count depends on that layout.
    gp.setUpPrinter(printer);
    if (orientation)
        *orientation = printer.pageLayout().orientation();
    const int expected = gp.pageCount(printer);
    const int pages = gp.print(printer);
    return pages == expected ? pages : -pages;
}

// Pictures are written one directory above the test program's own, for looking at; nothing reads
// them back.
QString buildPath(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../") + name;
}
} // namespace

class TstGridPrint : public QObject {
    Q_OBJECT
private slots:
    // The Chinese Qt translations are required here because the preview case expects the dialog's
    // print action to read 打印 and not Print.
    void initTestCase()
    {
        useProgramFonts();
        QVERIFY2(installQtTranslations(), "Qt's Chinese translations (qt6-translations-l10n) are missing");
    }

    // Each row gives a footer pattern, a page, a page count and the text expected. &[Page] and
    // &[Pages] are replaced by the numbers, so 第&[Page]页 共&[Pages]页 on page 2 of 12 gives 第2页
    // 共12页. A pattern with neither field comes back unchanged.
    void fillsPageNumbers_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("expected");
        QTest::newRow("table text") << S(115) << 2 << 12 << QStringLiteral("第2页 共12页");
        QTest::newRow("count only") << QStringLiteral("共&[Pages]页") << 1 << 3 << QStringLiteral("共3页");
        QTest::newRow("no fields") << QStringLiteral("页脚") << 1 << 3 << QStringLiteral("页脚");
    }
    void fillsPageNumbers()
    {
        QFETCH(QString, pattern);
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(QString, expected);
        QCOMPARE(fillPageNumbers(pattern, page, pages), expected);
    }

    void defaultSettings()
    {
        const GridPrintSettings s = defaultGridPrintSettings(kTitle, kFilter);
        QCOMPARE(s.footer, QStringLiteral("第&[Page]页 共&[Pages]页"));
        QCOMPARE(s.marginsMm, QMarginsF(2, 2, 2, 2));
        QCOMPARE(s.headerFont.family(), QStringLiteral("宋体"));
        QVERIFY(s.headerFont.bold());
        // Sizes set in pixels read back in points at 0.75 point per pixel: 21 px gives 15.75 pt
        // and 12 px gives 9 pt.
        QCOMPARE(s.headerFont.pointSizeF(), 21 * 0.75);  // 21 px
        QCOMPARE(s.footerFont.pointSizeF(), 12 * 0.75);  // 12 px
        QVERIFY(!s.footerFont.bold());
    }

    // Rows, header, filter line and footer on paper, page by page; every
    // column on every page, the paper turned and the font scaled as needed.
    void printsPagesWithHeaderFilterAndFooter_data()
    {
        // remarkChars sets the width of the remark column alone, so it decides how wide the grid
        // is. At 10 the grid fits portrait and at 90 it needs landscape. At 400 even landscape is
        // too narrow, and the font is scaled so every column still lands on one page across.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("remarkChars");
        QTest::addColumn<int>("minPages");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("empty grid: one page of captions") << 0 << 10 << 1 << false;
        QTest::newRow("a few rows") << 5 << 10 << 1 << false;
        QTest::newRow("many rows: pages down") << 300 << 10 << 3 << false;
        QTest::newRow("wider than portrait: landscape") << 5 << 90 << 1 << true;
        QTest::newRow("wider than landscape: scaled down") << 5 << 400 << 1 << true;
    }
    void printsPagesWithHeaderFilterAndFooter()
    {
        QFETCH(int, rows);
        QFETCH(int, remarkChars);
        QFETCH(int, minPages);
        QFETCH(bool, landscape);
        QTemporaryDir dir;
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, rows);
        // These two columns are hidden before printing; the later check that XFH appears nowhere
        // in the PDF text depends on hidden columns staying off paper.
        for (const char *name : {"mlv", "usuf"}) {
            FieldDef f = buf.field(QString::fromLatin1(name));
            f.visible = false;
            buf.updateField(f);
        }
        // Only the remark width follows the data row; recordtype and piaohao are pinned at 10
        // characters, so they never change the outcome.
        for (const char *name : {"recordtype", "piaohao", "remark"}) {
            FieldDef f = buf.field(QString::fromLatin1(name));
            f.widthChars = f.name == QLatin1String("remark") ? remarkChars : 10;
            buf.updateField(f);
        }
        const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
        QPageLayout::Orientation orientation = QPageLayout::Portrait;
        const GridPrinter gp(buf, defaultGridPrintSettings(kTitle, kFilter));
        const int pages = printPdf(gp, pdf, &orientation);
        // A negative result from printPdf, which marks a count mismatch, fails here as well.
        QVERIFY2(pages >= minPages, qPrintable(QString::number(pages)));
        // The count the printer reported must equal the pages actually found in the file.
        QCOMPARE(pdfPages(pdf), pages);
        QCOMPARE(orientation == QPageLayout::Landscape, landscape);
        // Every case below 300 rows, the scaled-down one included, must fit on a single page.
        if (rows < 300)
            QCOMPARE(pages, 1);
        // The picture's name is the data tag up to its colon, with spaces turned into hyphens, so
        // "wider than portrait: landscape" becomes gridprint-wider-than-portrait.png.
        const QString shot = QString::fromUtf8(QTest::currentDataTag()).section(QLatin1Char(':'), 0, 0).replace(QLatin1Char(' '), QLatin1Char('-'));
        QVERIFY(gp.pageImage(0, 110).save(buildPath(QStringLiteral("gridprint-%1.png").arg(shot))));

        // pdfText separates pages with form feeds. The split can give more parts than pages, such
        // as an empty one after the last form feed, hence the >= check.
        const QStringList text = pdfText(pdf).split(QLatin1Char('\f'));
        QVERIFY(text.size() >= pages);
        for (int p = 0; p < pages; ++p) {
            const QString page = text[p];
            QVERIFY2(printed(page, kTitle), qPrintable(page));
            // The footer is filled per page, so page 2 of 3 must read 第2页 共3页.
            QVERIFY2(printed(page, QStringLiteral("第%1页 共%2页").arg(p + 1).arg(pages)), qPrintable(page));
            // The caption row on every page, the last column included.
            QVERIFY2(printed(page, QStringLiteral("支出类型")), qPrintable(page));
            QVERIFY2(printed(page, QStringLiteral("里程表")), qPrintable(page));
        }
        // The filter line stands before the grid on the first page only.
        QVERIFY(printed(text[0], QStringLiteral("帐户：现金")));
        // Checked only when a second page exists; a one-page print has no later page to compare.
        if (pages > 1)
            QVERIFY(!printed(text[1], QStringLiteral("帐户：现金")));
        QVERIFY(!text.join(QString()).contains(QStringLiteral("XFH")));  // hidden column not printed
        if (rows > 0) {
            // The first amount loadBill writes is 12.5, shown with the field's two-decimal display
            // format.
            QVERIFY(printed(text[0], QStringLiteral("12.50")));       // display format
            QVERIFY(printed(text[0], QStringLiteral("2024-03-05")));
            QVERIFY(printed(text[0], QStringLiteral("10004")));        // the last column's cells
        }
        // Amounts rise by one per row from 12.5, so row 300 holds 12.5 + 299 = 311.5, and it must
        // appear on the last page.
        if (rows == 300) {
            QVERIFY(printed(text[pages - 1], QStringLiteral("311.50")));  // the last row
        }
    }

    // The footer line of the grid on screen (its texts, sums and counts)
    // printed once, under the last row on the last page.
    void printsTheGridsFooterOnTheLastPage()
    {
        QTemporaryDir dir;
        Connection db;
        RecordBuffer buf;
        // The 120 amounts run from 12.5 to 131.5, so they sum to 120 × (12.5 + 131.5) / 2.
        loadBill(db, buf, 120);  // 12.5 + 13.5 + ... + 131.5 = 8640
        Grid grid;
        grid.setBuffer(&buf);
        grid.setFooterText(QStringLiteral("recordtype"), S(102));
        grid.setFooterSum(QStringLiteral("Rmoney"));
        // The count footer's pattern carries a 0 that the print shows as the row count, so 共0条
        // prints as 共120条 here.
        grid.setFooterCount(QStringLiteral("Customer"), QStringLiteral("共0条"));
        // gridPrintSettings builds the settings from the Grid, so the footer texts, sum and count
        // set on it above reach paper.
        const GridPrinter gp(buf, gridPrintSettings(&grid, kTitle, kFilter));
        const QString pdf = dir.filePath(QStringLiteral("footer.pdf"));
        const int pages = printPdf(gp, pdf);
        // The 120 rows must span at least two pages; otherwise the check that earlier pages lack
        // the sum would have nothing to look at.
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        const QStringList text = pdfText(pdf).split(QLatin1Char('\f'));
        const QString last = text[pages - 1];
        QVERIFY2(printed(last, QStringLiteral("8640.00")), qPrintable(last));
        QVERIFY(printed(last, S(102)));
        QVERIFY(printed(last, QStringLiteral("共120条")));
        // The last row's amount 131.50 must come before the sum in the page text, which places the
        // footer line under the rows.
        QVERIFY(last.indexOf(QStringLiteral("131.50")) < last.indexOf(QStringLiteral("8640.00")));
        for (int p = 0; p < pages - 1; ++p)
            QVERIFY(!printed(text[p], QStringLiteral("8640.00")));
        QVERIFY(gp.pageImage(pages - 1, 110).save(buildPath(QStringLiteral("gridprint-footer.png"))));
    }

    void printsTheFooterSums()
    {
        QTemporaryDir dir;
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, 4);  // 12.5 + 13.5 + 14.5 + 15.5
        GridPrintSettings s = defaultGridPrintSettings(kTitle, QString());
        // The sum field is named in lower case while the buffer's field is Rmoney. The expected
        // 56.00, which is 12.5 + 13.5 + 14.5 + 15.5, shows the name still matches.
        s.sumFields = QStringList{QStringLiteral("rmoney")};
        s.sumCaption = S(102);
        const QString pdf = dir.filePath(QStringLiteral("sum.pdf"));
        QVERIFY(printPdf(GridPrinter(buf, s), pdf) >= 1);
        // The sum line under the last row, in the amount's band.
        const QString text = pdfText(pdf).split(QLatin1Char('\f')).first();
        QVERIFY2(printed(text, QStringLiteral("56.00")), qPrintable(text));
        QVERIFY(printed(text, S(102)));
        // The last row's 15.50 must precede 56.00, putting the sum after the rows.
        QVERIFY(text.indexOf(QStringLiteral("15.50")) < text.indexOf(QStringLiteral("56.00")));
    }

    void previewRunsThroughTheDialogHook()
    {
        Connection db;
        RecordBuffer buf;
        loadBill(db, buf, 40);
        // A current row is set here so the last check can show that the preview leaves the
        // buffer's position alone.
        buf.setCurrentRow(7);
        QString name, title;
        QStringList actions;
        QSize size;
        QPrintPreviewWidget::ZoomMode zoom = QPrintPreviewWidget::CustomZoom;
        // The hook takes the place of the dialog's exec. It records the dialog's name, title,
        // size, action texts and zoom, and shows the dialog once for a picture. It returns 0, so
        // no modal loop blocks the test, and the previous hook is put back right after
        // previewGrid.
        const ExecHook previous = installExecHook([&](QDialog *d) {
            name = d->objectName();
            title = d->windowTitle();
            size = d->size();
            for (QAction *a : d->findChildren<QAction *>())
                actions << a->text();
            if (auto *view = d->findChild<QPrintPreviewWidget *>())
                zoom = view->zoomMode();
            d->show();
            QCoreApplication::processEvents();
            d->grab().save(buildPath(QStringLiteral("gridprint-preview.png")));
            return 0;
        });
        previewGrid(buf, kTitle, kFilter);
        installExecHook(previous);
        QCOMPARE(name, QStringLiteral("GridPrintPreview"));
        QCOMPARE(title, kTitle);
        // In Chinese, large, the page as wide as the window.
        QVERIFY2(actions.contains(QStringLiteral("打印")), qPrintable(actions.join(QLatin1Char(','))));
        QVERIFY(!actions.contains(QStringLiteral("Print")));
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        // Integer arithmetic: on a 1920 x 1080 available area, the dialog needs at least 1536 x
        // 864.
        QVERIFY(size.width() >= avail.width() * 8 / 10 && size.height() >= avail.height() * 8 / 10);
        QCOMPARE(zoom, QPrintPreviewWidget::FitToWidth);
        QCOMPARE(buf.currentRow(), 7);

        // A page as it goes to paper, for looking at.
        GridPrinter gp(buf, defaultGridPrintSettings(kTitle, kFilter));
        const QImage page = gp.pageImage(0, 110);
        QVERIFY(!page.isNull());
        QVERIFY(page.save(buildPath(QStringLiteral("gridprint-page1.png"))));
    }
};

QTEST_MAIN(TstGridPrint)
#include "tst_gridprint.moc"
