#include "gridprint.h"

#include "fieldformat.h"
#include "fonts.h"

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

namespace castrel {

namespace {


} // namespace

GridPrintSettings defaultGridPrintSettings(const QString &title, const QString &beforeGrid)
{
    GridPrintSettings s;
    s.title = title;
    s.beforeGrid = beforeGrid;
    s.footer = S(115);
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
    double headerH = 0, footerH = 0, beforeH = 0, rowH = 0;
    QVector<int> fields;           // visible fields, in field order
    QVector<double> widths;        // their widths, clipped to the area's width
    QVector<QVector<int>> bands;   // indexes into fields, one list per band
    QVector<QPair<int, int>> chunks;  // [first line, line count] per page down
    int rows = 0;          // data rows; a sum line follows them when asked for
    bool sumLine = false;
    int pages() const { return int(bands.size() * chunks.size()); }
};

GridPrinter::GridPrinter(const RecordBuffer &data, GridPrintSettings settings)
    : data_(data), settings_(std::move(settings))
{
}

void GridPrinter::setUpPrinter(QPrinter &printer) const
{
    printer.setFullPage(false);
    printer.setPageMargins(settings_.marginsMm, QPageLayout::Millimeter);
}

GridPrinter::Layout GridPrinter::layOut(const QRectF &paintRect, QPaintDevice *device) const
{
    Layout l;
    l.area = QRectF(QPointF(0, 0), paintRect.size());
    l.unit = device->logicalDpiY() / 96.0;
    const QFontMetricsF header(settings_.headerFont, device);
    const QFontMetricsF footer(settings_.footerFont, device);
    const QFontMetricsF grid(settings_.gridFont, device);
    const double pad = 3 * l.unit;

    l.headerH = settings_.title.isEmpty() ? 0 : header.height() + 2 * pad;
    l.footerH = settings_.footer.isEmpty() ? 0 : footer.height() + 2 * pad;
    if (!settings_.beforeGrid.isEmpty()) {
        const QRectF r = grid.boundingRect(QRectF(0, 0, l.area.width(), 1e9),
                                           Qt::TextWordWrap | Qt::AlignLeft, settings_.beforeGrid);
        l.beforeH = r.height() + 2 * pad;
    }
    l.rowH = grid.height() + 2 * pad;

    const double charW = grid.horizontalAdvance(QLatin1Char('0'));
    for (int i = 0; i < data_.fieldCount(); ++i) {
        const FieldDef &f = data_.field(i);
        if (!f.visible)
            continue;
        l.fields << i;
        l.widths << qMin(qMax(f.widthChars, 1) * charW + 2 * pad, l.area.width());
    }
    // Bands: as many columns as fit across, at least one each.
    double used = 0;
    for (int c = 0; c < l.fields.size(); ++c) {
        if (l.bands.isEmpty() || used + l.widths[c] > l.area.width() + 0.01) {
            l.bands.append(QVector<int>());
            used = 0;
        }
        l.bands.last() << c;
        used += l.widths[c];
    }
    if (l.bands.isEmpty())
        l.bands.append(QVector<int>());

    // Pages down: the first page of a band also carries the filter line.
    l.rows = data_.rowCount();
    l.sumLine = !settings_.sumFields.isEmpty();
    const int lines = l.rows + (l.sumLine ? 1 : 0);
    const double body = l.area.height() - l.headerH - l.footerH - l.rowH;  // less the caption row
    const int perFirst = qMax(1, int((body - l.beforeH) / l.rowH));
    const int perPage = qMax(1, int(body / l.rowH));
    int line = 0;
    do {
        const int n = qMin(l.chunks.isEmpty() ? perFirst : perPage, lines - line);
        l.chunks.append({line, n});
        line += n;
    } while (line < lines);
    return l;
}

void GridPrinter::paintPage(QPainter &p, const Layout &l, int page) const
{
    const int band = page / int(l.chunks.size());
    const int chunk = page % int(l.chunks.size());
    const double pad = 3 * l.unit;
    const double width = l.area.width();
    double y = l.area.top();

    p.save();
    p.setPen(QPen(Qt::black, qMax(1.0, l.unit)));
    if (l.headerH > 0) {
        p.setFont(settings_.headerFont);
        p.drawText(QRectF(0, y, width, l.headerH), Qt::AlignCenter, settings_.title);
        y += l.headerH;
    }
    p.setFont(settings_.gridFont);
    if (chunk == 0 && l.beforeH > 0) {
        p.drawText(QRectF(0, y + pad, width, l.beforeH - 2 * pad), Qt::TextWordWrap | Qt::AlignLeft,
                   settings_.beforeGrid);
        y += l.beforeH;
    }

    const QVector<int> &cols = l.bands[band];
    double tableW = 0;
    for (int c : cols)
        tableW += l.widths[c];
    const QFontMetricsF fm(settings_.gridFont, p.device());
    auto cell = [&](double x, double w, const QString &text, Qt::Alignment align) {
        const QRectF r(x, y, w, l.rowH);
        p.drawRect(r);
        const QRectF inner = r.adjusted(pad, 0, -pad, 0);
        p.drawText(inner, align, fm.elidedText(text, Qt::ElideRight, inner.width()));
    };

    // Caption row.
    if (!cols.isEmpty()) {
        p.fillRect(QRectF(0, y, tableW, l.rowH), QColor(0xE8, 0xE8, 0xE8));
        QFont bold = settings_.gridFont;
        bold.setBold(true);
        p.setFont(bold);
        double x = 0;
        for (int c : cols) {
            const FieldDef &f = data_.field(l.fields[c]);
            cell(x, l.widths[c], f.caption.isEmpty() ? f.name : f.caption, Qt::AlignCenter);
            x += l.widths[c];
        }
        y += l.rowH;
        p.setFont(settings_.gridFont);
    }

    // Rows, then the sum line where it falls on this page.
    const auto [firstLine, count] = l.chunks[chunk];
    for (int line = firstLine; line < firstLine + count; ++line) {
        double x = 0;
        if (line < l.rows) {
            for (int c : cols) {
                const int fi = l.fields[c];
                cell(x, l.widths[c], data_.displayText(line, fi), fieldAlignment(data_.field(fi).type) | Qt::AlignVCenter);
                x += l.widths[c];
            }
        } else {
            bool captionPlaced = false;
            for (int c : cols) {
                const FieldDef &f = data_.field(l.fields[c]);
                QString text;
                if (settings_.sumFields.contains(f.name, Qt::CaseInsensitive)) {
                    text = data_.sumText(f.name);
                } else if (!captionPlaced) {
                    text = settings_.sumCaption;
                    captionPlaced = true;
                }
                cell(x, l.widths[c], text, fieldAlignment(f.type) | Qt::AlignVCenter);
                x += l.widths[c];
            }
        }
        y += l.rowH;
    }

    if (l.footerH > 0) {
        p.setFont(settings_.footerFont);
        p.drawText(QRectF(0, l.area.bottom() - l.footerH, width, l.footerH), Qt::AlignCenter,
                   fillPageNumbers(settings_.footer, page + 1, l.pages()));
    }
    p.restore();
}

int GridPrinter::print(QPrinter &printer) const
{
    QPainter p;
    if (!p.begin(&printer))
        return 0;
    const Layout l = layOut(QRectF(0, 0, printer.width(), printer.height()), &printer);
    for (int page = 0; page < l.pages(); ++page) {
        if (page > 0)
            printer.newPage();
        paintPage(p, l, page);
    }
    p.end();
    return l.pages();
}

int GridPrinter::pageCount(QPrinter &printer) const
{
    return layOut(QRectF(0, 0, printer.width(), printer.height()), &printer).pages();
}

QImage GridPrinter::pageImage(int page, int dpi) const
{
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, settings_.marginsMm,
                             QPageLayout::Millimeter);
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    QImage image(full.size(), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    const Layout l = layOut(QRectF(QPointF(0, 0), paint.size()), &image);
    if (page >= 0 && page < l.pages()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(paint.topLeft());
        paintPage(p, l, page);
    }
    return image;
}

int GridPrinter::preview(QWidget *parent) const
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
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
        const QSize size(avail.width() * 9 / 10, avail.height() * 9 / 10);
        dialog->resize(size);
        dialog->move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    const QString fitWidth = QCoreApplication::translate("QPrintPreviewDialog", "Fit width");
    for (QAction *action : dialog->findChildren<QAction *>())
        if (action->text() == fitWidth && action->isCheckable()) {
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

} // namespace castrel
