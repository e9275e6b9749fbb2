/*
 * Prints a RecordBuffer as a paged table with a title band, an optional wrapped text block on the
 * first page, a caption row repeated on every page, an optional footer line of sums or given
 * texts, and a page-number footer. GridPrinter works in two steps: layOut measures fonts and
 * columns on the target device and splits the lines into per-page chunks, then paintPage draws one
 * page from that Layout. print, pageCount, pageImage and preview all run layOut on their device (a
 * printer or an A4 image) before painting or counting. The free functions build settings from
 * defaults or from a Grid's footer texts and open the preview dialog.
 */
#include "gridprint.h"

#include "fieldformat.h"
#include "fonts.h"
#include "grid.h"

#include "qtmessages.h"
#include "recordbuffer.h"
#include "stringtable.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QPrinter>
#include <QtMath>

#include <algorithm>
#include <numeric>

namespace castrel {

GridPrintSettings defaultGridPrintSettings(const QString &title, const QString &beforeGrid)
{
    GridPrintSettings s;
    s.title = title;
    s.beforeGrid = beforeGrid;
    s.footer = S(115);
    // Margins are 2 mm on every side; the grid font's point size comes from the string table but
    // is never below 6.
    s.marginsMm = QMarginsF(2.0, 2.0, 2.0, 2.0);
    const QString face = S(774);
    s.headerFont = fontOfPixels(face, 21, true);
    s.footerFont = fontOfPixels(face, 12, false);
    s.gridFont = QFont(face);
    s.gridFont.setPointSize(qMax(S(775).toInt(), 6));
    return s;
}

QString fillPageNumbers(const QString &pattern, int page, int pages)
{
    // For example "&[Page] / &[Pages]" with page 2 of 5 gives "2 / 5"; a pattern without either
    // token comes back unchanged.
    QString out = pattern;
    // "&[Pages]" first: "&[Page]" is its prefix.
    out.replace(QLatin1String("&[Pages]"), QString::number(pages));
    out.replace(QLatin1String("&[Page]"), QString::number(page));
    return out;
}

// Everything about the pages that depends on the paper, in device units.
struct GridPrinter::Layout {
    QRectF area;           // the printable area, origin at its top-left
    double unit = 1;       // device units per screen pixel
    double headerH = 0, footerH = 0, beforeH = 0, rowH = 0, pad = 0;
    QFont gridFont;        // the settings' grid font, scaled down to fit
    QVector<int> fields;           // visible fields, in field order
    QVector<double> widths;        // their widths; together at most the area's width
    QVector<QPair<int, int>> chunks;  // [first line, line count] per page
    int rows = 0;          // data rows; the footer line follows them when asked for
    bool sumLine = false;
    int pages() const { return int(chunks.size()); }
};

GridPrinter::GridPrinter(const RecordBuffer &data, GridPrintSettings settings)
    : data_(data), settings_(std::move(settings))
{
}

namespace {

// Keeps field order, so column c of every Layout maps to the c-th visible field.
QVector<int> visibleFields(const RecordBuffer &data)
{
    QVector<int> fields;
    for (int i = 0; i < data.fieldCount(); ++i)
        if (data.field(i).visible)
            fields << i;
    return fields;
}

// Each column as wide as its width in characters of the font, plus the
// cell's padding on both sides.
QVector<double> columnWidths(const RecordBuffer &data, const QVector<int> &fields, const QFont &font,
                             QPaintDevice *device, double pad)
{
    // A width of zero or less still gets one character, the advance of '0' on this device.
    const double charW = QFontMetricsF(font, device).horizontalAdvance(QLatin1Char('0'));
    QVector<double> widths;
    for (int f : fields)
        widths << qMax(data.field(f).widthChars, 1) * charW + 2 * pad;
    return widths;
}

double sum(const QVector<double> &v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// Makes the widths add up to `room`: the widest columns give way first, all
// down to one common width, so that narrow columns (amounts, dates) keep
// theirs and only long texts are cut.
void fitByNarrowingTheWidest(QVector<double> &widths, double room)
{
    // Caps are tried against the sorted widths: with widths 50, 100, 200 and room 240, the first
    // cap 80 exceeds 50, the next is (240-50)/2 = 95, which is at most 100, so the result is 50,
    // 95, 95. If the widths already fit, no cap is reached and nothing changes.
    QVector<double> sorted = widths;
    std::sort(sorted.begin(), sorted.end());
    double below = 0;  // the columns narrower than the cap, whole
    for (int i = 0; i < sorted.size(); ++i) {
        const double cap = (room - below) / double(sorted.size() - i);
        if (cap <= sorted[i]) {
            for (double &w : widths)
                w = qMin(w, cap);
            return;
        }
        below += sorted[i];
    }
}

double pointsOf(const QFont &font)
{
    // A font set by pixel size reports no point size; its pixels are taken at 96 dpi (0.75 points
    // per pixel).
    return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
}

} // namespace

void GridPrinter::setUpPrinter(QPrinter &printer) const
{
    // With fullPage off, painter coordinates start inside the margins, which layOut relies on when
    // it treats the paint area's origin as (0, 0).
    printer.setFullPage(false);
    printer.setPageMargins(settings_.marginsMm, QPageLayout::Millimeter);
    // The orientation follows the printer's current paper size, so the page size must be set
    // before this call.
    printer.setPageOrientation(orientationFor(printer.pageLayout().pageSize()));
}

QPageLayout::Orientation GridPrinter::orientationFor(const QPageSize &paper) const
{
    const QPageLayout portrait(paper, QPageLayout::Portrait, settings_.marginsMm, QPageLayout::Millimeter);
    const double pageMm = portrait.paintRect(QPageLayout::Millimeter).width();
    // The grid's width measured on a 96 dpi device, in millimetres.
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(3780);
    probe.setDotsPerMeterY(3780);
    // The probe image is set to about 96 dpi, so dividing by 3.78 pixels per millimetre gives
    // millimetres; the padding is a fixed 3 pixels and the font is the unscaled grid font.
    const double gridMm = sum(columnWidths(data_, visibleFields(data_), settings_.gridFont, &probe, 3)) / 3.78;
    // Landscape is chosen only when the grid at its natural width is wider than the portrait paint
    // area.
    return gridMm > pageMm + 0.01 ? QPageLayout::Landscape : QPageLayout::Portrait;
}

GridPrinter::Layout GridPrinter::layOut(const QRectF &paintRect, QPaintDevice *device) const
{
    Layout l;
    l.area = QRectF(QPointF(0, 0), paintRect.size());
    // Screen-pixel sizes become device units here: on a 1200 dpi printer unit is 12.5, so the
    // 3-pixel padding is 37.5 device units.
    l.unit = device->logicalDpiY() / 96.0;
    l.pad = 3 * l.unit;
    l.fields = visibleFields(data_);

    // Fit the columns to the paper's width: the font scaled down (not below
    // the minimum), the padding with it; what is still too wide narrows
    // every column alike.
    l.gridFont = settings_.gridFont;
    l.widths = columnWidths(data_, l.fields, l.gridFont, device, l.pad);
    const double natural = sum(l.widths);
    if (natural > l.area.width() + 0.01) {
        const double base = pointsOf(l.gridFont);
        // The lower bound is the smaller of the minimum and the font's own size, so a font already
        // below the minimum is not shrunk further. For example, a 10 pt font, area 600 and natural
        // 800 give 7.5 pt, or 8 pt if the minimum is 8.
        const double scaled = qBound(qMin(settings_.minFontPoints, base), base * l.area.width() / natural, base);
        l.gridFont.setPointSizeF(scaled);
        // The padding shrinks in the same ratio but never below one screen pixel's worth.
        l.pad = qMax(l.unit, l.pad * scaled / base);
        l.widths = columnWidths(data_, l.fields, l.gridFont, device, l.pad);
        // The padding is not scaled down to the minimum, so the columns can still overflow; only
        // then are the widest ones narrowed.
        if (sum(l.widths) > l.area.width())
            fitByNarrowingTheWidest(l.widths, l.area.width());
    }

    const QFontMetricsF header(settings_.headerFont, device);
    const QFontMetricsF footer(settings_.footerFont, device);
    const QFontMetricsF grid(l.gridFont, device);
    const double gap = 3 * l.unit;
    l.headerH = settings_.title.isEmpty() ? 0 : header.height() + 2 * gap;
    l.footerH = settings_.footer.isEmpty() ? 0 : footer.height() + 2 * gap;
    if (!settings_.beforeGrid.isEmpty()) {
        // The text block before the grid is measured with the settings' font, not the scaled one,
        // and paintPage draws it with that same font.
        const QRectF r = QFontMetricsF(settings_.gridFont, device)
                             .boundingRect(QRectF(0, 0, l.area.width(), 1e9), Qt::TextWordWrap | Qt::AlignLeft,
                                           settings_.beforeGrid);
        l.beforeH = r.height() + 2 * gap;
    }
    l.rowH = grid.height() + 2 * l.pad;

    // Pages down: the first page also carries the filter line; every page
    // repeats the caption row.
    l.rows = data_.rowCount();
    l.sumLine = !settings_.sumFields.isEmpty() || !settings_.footerCells.isEmpty();
    const int lines = l.rows + (l.sumLine ? 1 : 0);
    // Each page's body leaves room for one caption row besides the title and footer bands.
    const double body = l.area.height() - l.headerH - l.footerH - l.rowH;
    // At least one line per page, even when a row does not fit, so the chunking below always
    // advances.
    const int perFirst = qMax(1, int((body - l.beforeH) / l.rowH));
    const int perPage = qMax(1, int(body / l.rowH));
    int line = 0;
    // The do-while always yields at least one chunk: with no rows and no footer line there is one
    // page holding only the caption row. For example, body 1000, rowH 20, beforeH 100 and 120
    // lines give chunks {0,45}, {45,50}, {95,25}.
    do {
        const int n = qMin(l.chunks.isEmpty() ? perFirst : perPage, lines - line);
        l.chunks.append({line, n});
        line += n;
    } while (line < lines);
    return l;
}

void GridPrinter::paintPage(QPainter &p, const Layout &l, int page) const
{
    const double pad = l.pad;
    const double width = l.area.width();
    double y = l.area.top();

    p.save();
    // The pen is at least one device unit wide, so cell borders stay visible at high resolution.
    p.setPen(QPen(Qt::black, qMax(1.0, l.unit)));
    if (l.headerH > 0) {
        p.setFont(settings_.headerFont);
        p.drawText(QRectF(0, y, width, l.headerH), Qt::AlignCenter, settings_.title);
        y += l.headerH;
    }
    p.setFont(settings_.gridFont);
    if (page == 0 && l.beforeH > 0) {
        p.drawText(QRectF(0, y + 3 * l.unit, width, l.beforeH - 6 * l.unit), Qt::TextWordWrap | Qt::AlignLeft,
                   settings_.beforeGrid);
        y += l.beforeH;
    }

    const double tableW = sum(l.widths);
    // Each cell draws its border on the full rectangle and its text inside the horizontal padding,
    // cut with an ellipsis when it does not fit.
    auto cell = [&](double x, double w, const QString &text, Qt::Alignment align) {
        const QRectF r(x, y, w, l.rowH);
        p.drawRect(r);
        const QRectF inner = r.adjusted(pad, 0, -pad, 0);
        p.drawText(inner, align, QFontMetricsF(p.font(), p.device()).elidedText(text, Qt::ElideRight, inner.width()));
    };

    // Caption row, on every page.
    if (!l.fields.isEmpty()) {
        p.fillRect(QRectF(0, y, tableW, l.rowH), QColor(0xE8, 0xE8, 0xE8));
        QFont bold = l.gridFont;
        bold.setBold(true);
        p.setFont(bold);
        double x = 0;
        for (int c = 0; c < l.fields.size(); ++c) {
            const FieldDef &f = data_.field(l.fields[c]);
            cell(x, l.widths[c], f.caption.isEmpty() ? f.name : f.caption, Qt::AlignCenter);
            x += l.widths[c];
        }
        y += l.rowH;
    }
    p.setFont(l.gridFont);

    // Rows, then the footer line where it falls (after the last row).
    const auto [firstLine, count] = l.chunks[page];
    for (int line = firstLine; line < firstLine + count; ++line) {
        double x = 0;
        if (line < l.rows) {
            for (int c = 0; c < l.fields.size(); ++c) {
                const int fi = l.fields[c];
                cell(x, l.widths[c], data_.displayText(line, fi), fieldAlignment(data_.field(fi).type) | Qt::AlignVCenter);
                x += l.widths[c];
            }
        } else {
            QFont bold = l.gridFont;
            bold.setBold(true);
            p.setFont(bold);
            bool captionPlaced = false;
            for (int c = 0; c < l.fields.size(); ++c) {
                const FieldDef &f = data_.field(l.fields[c]);
                QString text;
                // Given footer cells take precedence over sums; a field missing from the map gets
                // an empty cell, since keys are lower-case names.
                if (!settings_.footerCells.isEmpty()) {
                    text = settings_.footerCells.value(f.name.toLower());
                } else if (settings_.sumFields.contains(f.name, Qt::CaseInsensitive)) {
                    text = data_.sumText(f.name);
                } else if (!captionPlaced) {
                    text = settings_.sumCaption;
                    captionPlaced = true;
                }
                cell(x, l.widths[c], text, fieldAlignment(f.type) | Qt::AlignVCenter);
                x += l.widths[c];
            }
            p.setFont(l.gridFont);
        }
        y += l.rowH;
    }

    if (l.footerH > 0) {
        p.setFont(settings_.footerFont);
        // The footer band sits at the bottom of the area whatever the number of rows drawn, with
        // page numbers counted from 1.
        p.drawText(QRectF(0, l.area.bottom() - l.footerH, width, l.footerH), Qt::AlignCenter,
                   fillPageNumbers(settings_.footer, page + 1, l.pages()));
    }
    p.restore();
}

int GridPrinter::print(QPrinter &printer) const
{
    QPainter p;
    // Returns 0 pages when the printer cannot be painted on.
    if (!p.begin(&printer))
        return 0;
    // The printer's width and height are its paint area in device units, matching the
    // non-full-page setup.
    const Layout l = layOut(QRectF(0, 0, printer.width(), printer.height()), &printer);
    for (int page = 0; page < l.pages(); ++page) {
        // newPage is called only between pages, so no blank page is added at the start or the end.
        if (page > 0)
            printer.newPage();
        paintPage(p, l, page);
    }
    p.end();
    return l.pages();
}

int GridPrinter::pageCount(QPrinter &printer) const
{
    // Lays out without painting, so the count matches what print would produce on the same printer
    // settings.
    return layOut(QRectF(0, 0, printer.width(), printer.height()), &printer).pages();
}

QImage GridPrinter::pageImage(int page, int dpi) const
{
    const QPageSize a4(QPageSize::A4);
    // Always A4, with the orientation chosen as for printing, so the image matches an A4 print of
    // the same grid.
    const QPageLayout layout(a4, orientationFor(a4), settings_.marginsMm, QPageLayout::Millimeter);
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    QImage image(full.size(), QImage::Format_RGB32);
    // dpi divided by 0.0254 converts dots per inch to dots per metre, which is what the font
    // metrics in layOut read.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    const Layout l = layOut(QRectF(QPointF(0, 0), paint.size()), &image);
    // A page out of range gives a blank white A4 image rather than failing.
    if (page >= 0 && page < l.pages()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The layout is computed with its origin at (0, 0); the translation places it inside the
        // margins of the full page.
        p.translate(paint.topLeft());
        paintPage(p, l, page);
    }
    return image;
}

int GridPrinter::preview(QWidget *parent) const
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // setUpPrinter runs after the A4 page size is set, since the orientation depends on it.
    setUpPrinter(printer);
    printer.setDocName(settings_.title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("GridPrintPreview"));
    dialog.setWindowTitle(settings_.title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this](QPrinter *target) { print(*target); });
    makePreviewReadable(&dialog);
    return execModal(&dialog);
}

void makePreviewReadable(QPrintPreviewDialog *dialog)
{
    QScreen *screen = dialog->parentWidget() ? dialog->parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect avail = screen->availableGeometry();
        // The dialog takes nine tenths of the available screen area and is centred on it.
        const QSize size(avail.width() * 9 / 10, avail.height() * 9 / 10);
        dialog->resize(size);
        dialog->move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    // The label is fetched through Qt's own translation context so it matches the toolbar text in
    // any language.
    const QString fitWidth = QCoreApplication::translate("QPrintPreviewDialog", "Fit width");
    for (QAction *action : dialog->findChildren<QAction *>())
        if (action->text() == fitWidth && action->isCheckable()) {
            // Triggering the checkable action keeps the toolbar's zoom state consistent; the
            // widget call below is the fallback when no such action is found.
            action->trigger();
            return;
        }
    if (auto *view = dialog->findChild<QPrintPreviewWidget *>())
        view->fitToWidth();
}

int previewGrid(const RecordBuffer &data, const QString &caption, const QString &filterLine, QWidget *parent)
{
    return GridPrinter(data, defaultGridPrintSettings(caption, filterLine)).preview(parent);
}

GridPrintSettings gridPrintSettings(const Grid *grid, const QString &caption, const QString &filterLine)
{
    GridPrintSettings s = defaultGridPrintSettings(caption, filterLine);
    // Footer cells are filled only when the grid shows a footer; a non-empty map makes layOut add
    // the footer line and paintPage use these texts instead of computed sums.
    if (const RecordBuffer *data = grid->buffer(); data && grid->hasFooter())
        for (const int f : visibleFields(*data)) {
            const QString name = data->field(f).name;
            s.footerCells.insert(name.toLower(), grid->footerText(name));
        }
    return s;
}

int previewGrid(const Grid *grid, const QString &caption, const QString &filterLine, QWidget *parent)
{
    // A grid without a buffer shows no preview and returns 0.
    if (!grid->buffer())
        return 0;
    return GridPrinter(*grid->buffer(), gridPrintSettings(grid, caption, filterLine)).preview(parent);
}

} // namespace castrel
