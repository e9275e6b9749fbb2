// Printing of a grid's record buffer, with a print preview.
//
// A printed grid page holds, top to bottom: the page header (the window
// caption, centred), on the first page the line that describes the filters,
// the column captions (repeated on every page), the rows as the grid shows
// them (display formats applied, filtered rows only, in buffer order), after
// the last row the grid's footer line (its sums and texts), and the page
// footer ("第&[Page]页 共&[Pages]页" with the numbers filled in).
//
// Every visible column is on every page, so a page can be read on its own:
// columns are as wide as their width in characters; a grid wider than a
// portrait page goes on a landscape one, and one still too wide is scaled
// down to the paper's width, its font no smaller than a minimum; below that
// the columns narrow alike and long texts end in "…".
//
// The same code paints the preview, a real printer and a PDF file.
#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QString>
#include <QStringList>

class QPainter;
class QPrintPreviewDialog;
class QPrinter;
class QWidget;

namespace castrel {

class Grid;
class RecordBuffer;

struct GridPrintSettings {
    QString title;        // page-header centre text: the window caption
    QString beforeGrid;   // text before the grid: the line describing the filters
    QString footer;       // page-footer centre text; "&[Page]" and "&[Pages]" are filled in
    QMarginsF marginsMm;  // page margins in millimetres
    QFont headerFont;     // page header
    QFont footerFont;     // page footer
    QFont gridFont;       // captions and cells
    // Fields whose sums are printed in one line under the last row (the
    // grid's footer), with sumCaption in the first column that has no sum.
    QStringList sumFields;
    QString sumCaption;
    // The footer line's texts by lower-case field name, as the grid on
    // screen shows them; when set, they are printed instead of sumFields.
    QHash<QString, QString> footerCells;
    // The smallest size (points) the grid's font is scaled down to.
    double minFontPoints = 6;
};

// The settings every window prints with: margins 2 mm on all sides, header
// "宋体" bold 21 px, footer "宋体" 12 px with the text of string 115, cells in
// the window font (strings 774, 775).
GridPrintSettings defaultGridPrintSettings(const QString &title, const QString &beforeGrid);

// The footer text with "&[Page]" and "&[Pages]" replaced.
QString fillPageNumbers(const QString &pattern, int page, int pages);

class GridPrinter {
public:
    // The buffer is read at every print and must outlive this object.
    GridPrinter(const RecordBuffer &data, GridPrintSettings settings);

    const GridPrintSettings &settings() const { return settings_; }

    // Sets the page margins on the printer (its paper stays the user's) and
    // the orientation the grid needs on that paper.
    void setUpPrinter(QPrinter &printer) const;
    // Landscape when the grid at full size is wider than the paper's
    // portrait width (within the margins), else portrait.
    QPageLayout::Orientation orientationFor(const QPageSize &paper) const;
    // Paints every page on the printer; returns the number of pages (0 when
    // the printer could not be opened).
    int print(QPrinter &printer) const;
    // The number of pages print() would produce on this printer.
    int pageCount(QPrinter &printer) const;
    // One page (0-based) painted on an A4 sheet at `dpi`, in the orientation
    // the grid needs, for looking at without a printer.
    QImage pageImage(int page, int dpi = 96) const;

    // Opens the print preview (a QPrintPreviewDialog named "GridPrintPreview",
    // run through execModal), from which the user prints on any printer,
    // PDF included. Returns the dialog's result.
    int preview(QWidget *parent = nullptr) const;

private:
    struct Layout;
    Layout layOut(const QRectF &paintRect, QPaintDevice *device) const;
    void paintPage(QPainter &p, const Layout &l, int page) const;

    const RecordBuffer &data_;  // Not owned.
    GridPrintSettings settings_;
};

// Makes a print preview readable as it opens: a window nine tenths of the
// screen it opens on, centred, the page fitted to the window's width (as
// the preview's own "fit width" button does, so the button shows it).
void makePreviewReadable(QPrintPreviewDialog *dialog);

// What every grid-print caller does: the default settings with the window
// caption and the filter line, then the preview.
int previewGrid(const RecordBuffer &data, const QString &caption, const QString &filterLine,
                QWidget *parent = nullptr);
// The same for a grid on screen: its buffer, with the grid's footer line
// printed under the last row.
int previewGrid(const Grid *grid, const QString &caption, const QString &filterLine, QWidget *parent = nullptr);
// The settings that previewGrid(grid, …) prints with.
GridPrintSettings gridPrintSettings(const Grid *grid, const QString &caption, const QString &filterLine);

} // namespace castrel
