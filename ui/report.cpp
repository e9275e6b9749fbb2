/*
 * Reads a line-based report template with five bracketed sections, binds named record buffers to
 * it, and prints, previews or renders its pages. loadFromFile or loadFromText runs
 * ReportTemplate::parse. setDataSet then registers buffers by lower-case name. layOut measures
 * fonts and heights for a given device and splits the items into pages: data rows, an optional
 * totals row, then summary lines. paintPage draws one page. print, pageCount, pageImage and
 * showPreview each lay out again for their own device. Templates are looked for first in the
 * user's data folder, then in the given folder.
 */
#include "report.h"

#include "gridprint.h"

#include "fieldformat.h"

#include "qtmessages.h"
#include "recordbuffer.h"
#include "reportdesigner.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>

namespace castrel {

namespace {

// Margins of every report page, in millimetres.
constexpr double kMarginMm = 10.0;

// [name."Field"], with spaces allowed around the parts.
const QRegularExpression &fieldRefPattern()
{
    // Group 1 is the set name, which may not contain spaces, dots, quotes, or angle or square
    // brackets. Group 2 is the field inside double quotes. For example, <Main . "Qty"> gives set
    // Main and field Qty.
    static const QRegularExpression re(QStringLiteral("^\\s*<?\\s*([^\\s\\.\"<>\\[\\]]+)\\s*\\.\\s*\"([^\"]+)\"\\s*>?\\s*$"));
    return re;
}

// Reads `name."Field"` (the brackets already removed) or a bare field name.
bool parseFieldRef(QString text, const QString &defaultSet, QString *set, QString *field)
{
    text = text.trimmed();
    // Only one enclosing pair of square brackets is removed, so [Main."Qty"] and Main."Qty" read
    // the same.
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    const auto m = fieldRefPattern().match(text);
    if (m.hasMatch()) {
        *set = m.captured(1);
        *field = m.captured(2);
        return true;
    }
    // A bare identifier such as Amount takes the default set. Something like 2x or Unit Price
    // matches neither form and is rejected.
    static const QRegularExpression bare(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (bare.match(text).hasMatch()) {
        *set = defaultSet;
        *field = text;
        return true;
    }
    return false;
}




QString formatSum(const RecordBuffer &data, int fieldIndex, const QString &format)
{
    // Sums go through the buffer by field name, with the column's format.
    return data.sumText(data.field(fieldIndex).name, format);
}

} // namespace

// ---------------------------------------------------------------- template

std::optional<ReportTemplate> ReportTemplate::parse(const QString &text, QString *error)
{
    // Parses line by line and stops at the first error. Every error message carries the line
    // number counted from 1, blank and comment lines included.
    ReportTemplate t;
    QString section;
    int lineNo = 0;
    auto fail = [&](const QString &why) -> std::optional<ReportTemplate> {
        if (error)
            *error = QStringLiteral("模板第 %1 行：%2").arg(lineNo).arg(why);
        return std::nullopt;
    };
    static const QStringList sections = {QStringLiteral("report"), QStringLiteral("pageheader"),
                                         QStringLiteral("detail"), QStringLiteral("summary"),
                                         QStringLiteral("pagefooter")};

    QVector<int> totalLines;  // where each total was named, for the check at the end
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        ++lineNo;
        const QString s = raw.trimmed();
        // Blank lines and lines starting with ';' or '#' are skipped.
        if (s.isEmpty() || s.startsWith(QLatin1Char(';')) || s.startsWith(QLatin1Char('#')))
            continue;
        const int eq = s.indexOf(QLatin1Char('='));
        // A line without '=' is accepted only as a section header. Section names are trimmed and
        // lower-cased, so [ Detail ] is accepted.
        if (eq < 0) {
            if (s.startsWith(QLatin1Char('[')) && s.endsWith(QLatin1Char(']'))) {
                section = s.mid(1, s.size() - 2).trimmed().toLower();
                if (!sections.contains(section))
                    return fail(QStringLiteral("未知的段落 %1").arg(s));
                continue;
            }
            return fail(QStringLiteral("缺少“=”：%1").arg(s));
        }
        if (section.isEmpty())
            return fail(QStringLiteral("“%1”不在任何段落中").arg(s));
        // Keys are case-insensitive. Values are trimmed but keep their case.
        const QString key = s.left(eq).trimmed().toLower();
        const QString value = s.mid(eq + 1).trimmed();

        if (section == QLatin1String("report")) {
            if (key == QLatin1String("title")) {
                t.title = value;
            } else if (key == QLatin1String("dataset")) {
                if (value.isEmpty())
                    return fail(QStringLiteral("数据集名称为空"));
                t.dataSet = value;
            } else if (key == QLatin1String("paper")) {
                static const QHash<QString, QPageSize::PageSizeId> papers = {
                    {QStringLiteral("a4"), QPageSize::A4}, {QStringLiteral("a5"), QPageSize::A5},
                    {QStringLiteral("b5"), QPageSize::B5}, {QStringLiteral("letter"), QPageSize::Letter}};
                if (!papers.contains(value.toLower()))
                    return fail(QStringLiteral("未知的纸张 %1").arg(value));
                t.paper = papers.value(value.toLower());
            } else if (key == QLatin1String("orientation")) {
                if (value.compare(QLatin1String("portrait"), Qt::CaseInsensitive) == 0)
                    t.orientation = QPageLayout::Portrait;
                else if (value.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0)
                    t.orientation = QPageLayout::Landscape;
                else
                    return fail(QStringLiteral("方向应为 Portrait 或 Landscape"));
            } else if (key == QLatin1String("font")) {
                t.fontFace = value;
            } else if (key == QLatin1String("fontsize")) {
                bool ok = false;
                const double size = value.toDouble(&ok);
                if (!ok || size < 4 || size > 72)
                    return fail(QStringLiteral("字号应为 4 到 72 之间的数"));
                t.fontSize = size;
            } else {
                return fail(QStringLiteral("未知的项目 %1").arg(s.left(eq)));
            }
        } else if (section == QLatin1String("detail")) {
            // A column line is field|caption|width|format|align. For example,
            // Qty|Quantity|8||Right gives caption Quantity, width 8, no format and right
            // alignment.
            if (key != QLatin1String("column"))
                return fail(QStringLiteral("未知的项目 %1").arg(s.left(eq)));
            const QStringList parts = value.split(QLatin1Char('|'));
            ReportColumn c;
            // The default set is whatever dataset was named before this line. A column written as
            // a bare name ahead of the dataset line gets the empty set.
            if (!parseFieldRef(parts.value(0), t.dataSet, &c.dataSet, &c.field))
                return fail(QStringLiteral("字段应写成 [%1.\"字段名\"]").arg(t.dataSet));
            // Without a caption, the field name is shown. A width or alignment is set only when
            // one is given.
            c.caption = parts.size() > 1 ? parts[1].trimmed() : c.field;
            if (parts.size() > 2 && !parts[2].trimmed().isEmpty()) {
                bool ok = false;
                c.width = parts[2].trimmed().toInt(&ok);
                if (!ok || c.width < 1 || c.width > 200)
                    return fail(QStringLiteral("列宽应为 1 到 200 之间的整数"));
            }
            if (parts.size() > 3)
                c.format = parts[3].trimmed();
            if (parts.size() > 4 && !parts[4].trimmed().isEmpty()) {
                const QString a = parts[4].trimmed().toLower();
                if (a == QLatin1String("left"))
                    c.align = Qt::AlignLeft;
                else if (a == QLatin1String("right"))
                    c.align = Qt::AlignRight;
                else if (a == QLatin1String("center"))
                    c.align = Qt::AlignHCenter;
                else
                    return fail(QStringLiteral("对齐应为 Left、Right 或 Center"));
            }
            if (parts.size() > 5)
                return fail(QStringLiteral("列的内容过多"));
            t.columns << c;
        } else if (section == QLatin1String("summary")) {
            if (key == QLatin1String("totalcaption")) {
                t.totalCaption = value;
            } else if (key == QLatin1String("total")) {
                QString set, field;
                if (!parseFieldRef(value, t.dataSet, &set, &field))
                    return fail(QStringLiteral("字段应写成 [%1.\"字段名\"]").arg(t.dataSet));
                // Only the field name is kept; a set named in a total is dropped.
                t.totalFields << field;
                // Kept parallel to totalFields, so a failed check below can report the total's own
                // line.
                totalLines << lineNo;
            } else if (key == QLatin1String("text")) {
                t.summaryLines << value;
            } else {
                return fail(QStringLiteral("未知的项目 %1").arg(s.left(eq)));
            }
        } else {  // pageheader, pagefooter
            if (key != QLatin1String("text"))
                return fail(QStringLiteral("未知的项目 %1").arg(s.left(eq)));
            (section == QLatin1String("pageheader") ? t.headerLines : t.footerLines) << value;
        }
    }
    // Checked after every line has been read, so totals may come before the columns they name.
    // Each total must match a detail column (case-insensitively), because the totals row prints a
    // sum under its column.
    for (int i = 0; i < t.totalFields.size(); ++i) {
        const QString &total = t.totalFields[i];
        const bool inColumns = std::any_of(t.columns.begin(), t.columns.end(), [&](const ReportColumn &c) {
            return c.field.compare(total, Qt::CaseInsensitive) == 0;
        });
        if (!inColumns) {
            lineNo = totalLines[i];
            return fail(QStringLiteral("合计字段 %1 不是明细中的列").arg(total));
        }
    }
    return t;
}

// ---------------------------------------------------------------- report

Report::Report() = default;

void Report::clear()
{
    // Registered data sets are kept, so a template can be reloaded against the same buffers.
    text_.clear();
    fileName_.clear();
    error_.clear();
    tpl_ = ReportTemplate();
}

bool Report::loadFromFile(const QString &path)
{
    // Clearing first means a failed load leaves no template and no file name, with error_
    // describing the failure.
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = file.errorString();
        return false;
    }
    // The file is read as UTF-8.
    const QString text = QString::fromUtf8(file.readAll());
    if (!loadFromText(text))
        return false;
    fileName_ = QFileInfo(path).absoluteFilePath();
    return true;
}

bool Report::loadFromText(const QString &text)
{
    QString error;
    // Parsing into a temporary means a failed text load keeps the previous template and text; only
    // error_ changes.
    auto parsed = ReportTemplate::parse(text, &error);
    if (!parsed) {
        error_ = error;
        return false;
    }
    tpl_ = *parsed;
    text_ = text;
    error_.clear();
    return true;
}

void Report::setDataSet(const QString &name, const RecordBuffer *data)
{
    // Only the pointer is stored. A null pointer unregisters the name.
    if (data)
        dataSets_.insert(name.toLower(), data);
    else
        dataSets_.remove(name.toLower());
}

const RecordBuffer *Report::dataSet(const QString &name) const
{
    return dataSets_.value(name.toLower(), nullptr);
}

QString Report::cellText(const ReportColumn &c, const RecordBuffer *data, int row) const
{
    // Produces empty text for a missing buffer or field, a row out of range, or a null value.
    if (!data)
        return QString();
    const int fi = data->fieldIndex(c.field);
    if (fi < 0 || row < 0 || row >= data->rowCount() || data->isNull(row, c.field))
        return QString();
    if (c.format.isEmpty())
        return data->displayText(row, fi);
    const FieldDef &f = data->field(fi);
    // The grid's formatter, the one the sums use too.
    switch (f.type) {
    case FieldType::Money:
        return formatMoney(data->money(row, f.name), c.format);
    case FieldType::Real:
        return formatReal(data->real(row, f.name), c.format);
    case FieldType::Integer:
        return formatInteger(data->integer(row, f.name), c.format);
    case FieldType::Date:
        return formatDate(data->date(row, f.name), c.format);
    case FieldType::Bool:
    case FieldType::Text:
        break;
    }
    return data->displayText(row, fi);
}

// Replaces each [ ... ] token. Page, Page#, TotalPages and TotalPages# become numbers; Date and
// Time become the current date and time; Count becomes the default set's row count; Sum(ref)
// becomes a sum; a quoted field reference becomes its row-0 value. For example, "[Page] /
// [TotalPages]" on the second of five pages gives "2 / 5".
QString Report::expandText(const QString &line, int page, int pages) const
{
    static const QRegularExpression token(QStringLiteral("\\[([^\\[\\]]+)\\]"));
    QString out;
    int last = 0;
    auto it = token.globalMatch(line);
    while (it.hasNext()) {
        const auto m = it.next();
        out += line.mid(last, m.capturedStart() - last);
        last = int(m.capturedEnd());
        const QString inner = m.captured(1).trimmed();
        const QString key = inner.toLower();
        if (key == QLatin1String("page") || key == QLatin1String("page#")) {
            out += QString::number(page);
        } else if (key == QLatin1String("totalpages") || key == QLatin1String("totalpages#")) {
            out += QString::number(pages);
        } else if (key == QLatin1String("date")) {
            out += QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        } else if (key == QLatin1String("time")) {
            out += QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        } else if (key == QLatin1String("count")) {
            const RecordBuffer *data = dataSet(tpl_.dataSet);
            out += QString::number(data ? data->rowCount() : 0);
        } else {
            QString set, field;
            const bool isSum = key.startsWith(QLatin1String("sum(")) && key.endsWith(QLatin1Char(')'));
            const QString ref = isSum ? inner.mid(4, inner.size() - 5) : inner;
            // A reference without quotes counts only inside Sum( ). So [Note] or [Amount] stays
            // literal text, while [Sum(Amount)] sums Amount in the default set.
            if (!parseFieldRef(ref, tpl_.dataSet, &set, &field) || (!isSum && !ref.contains(QLatin1Char('"')))) {
                out += m.captured(0);  // not ours: printed as written
                continue;
            }
            const RecordBuffer *data = dataSet(set);
            const int fi = data ? data->fieldIndex(field) : -1;
            // If the set is unknown or lacks the field, the token is dropped from the output.
            if (fi < 0)
                continue;  // an unknown field prints empty
            QString format;
            // The format comes from the last detail column on the same field, if any.
            for (const ReportColumn &c : tpl_.columns)
                if (c.field.compare(field, Qt::CaseInsensitive) == 0)
                    format = c.format;
            if (isSum) {
                out += formatSum(*data, fi, format);
            } else {
                ReportColumn c;
                c.field = field;
                c.format = format;
                // A plain field reference prints the value of the first row.
                out += cellText(c, data, 0);
            }
        }
    }
    out += line.mid(last);
    return out;
}

QPageLayout Report::pageLayout() const
{
    // Every page has 10 mm margins on all sides, with paper and orientation from the template.
    return QPageLayout(QPageSize(tpl_.paper), tpl_.orientation,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

// The prepared report: what goes on which page, in device units.
struct Report::Layout {
    QRectF area;
    // This scale makes pad and line widths the same physical size on screens and printers: at a
    // logical 300 dpi it is 3.125, so pad is about 9.4 device units.
    double unit = 1;        // device units per screen pixel
    QFont font, bold, title;
    // In device units: the title band, a header, footer or summary line, a table row, everything
    // above the table, and the footer band.
    double titleH = 0, lineH = 0, rowH = 0, topH = 0, footerH = 0;
    QVector<double> widths;
    const RecordBuffer *data = nullptr;
    int rows = 0;
    bool totals = false;
    // Per page: the first item and the item count. Items are the data rows,
    // then the totals row, then the summary lines.
    QVector<QPair<int, int>> pages;
};

Report::Layout Report::layOut(const QRectF &area, QPaintDevice *device) const
{
    Layout l;
    l.area = area;
    l.unit = device->logicalDpiY() / 96.0;
    // With no font in the template, the face comes from string 774. The title is bold at 1.6 times
    // the template's point size.
    l.font = QFont(tpl_.fontFace.isEmpty() ? S(774) : tpl_.fontFace);
    l.font.setPointSizeF(tpl_.fontSize);
    l.bold = l.font;
    l.bold.setBold(true);
    l.title = l.bold;
    l.title.setPointSizeF(tpl_.fontSize * 1.6);
    const QFontMetricsF fm(l.font, device), tm(l.title, device);
    const double pad = 3 * l.unit;
    l.titleH = tpl_.title.isEmpty() ? 0 : tm.height() + 3 * pad;
    l.lineH = fm.height() + pad;
    l.rowH = fm.height() + 2 * pad;
    // The space above the table is the title plus the header lines, plus one pad when there is at
    // least one header line.
    l.topH = l.titleH + l.lineH * tpl_.headerLines.size() + (tpl_.headerLines.isEmpty() ? 0 : pad);
    l.footerH = l.lineH * tpl_.footerLines.size() + (tpl_.footerLines.isEmpty() ? 0 : pad);

    // A column's width counts '0' characters plus padding on both sides. For example, width 10
    // with a charW of 20 and a pad of 9 gives 218.
    const double charW = fm.horizontalAdvance(QLatin1Char('0'));
    double total = 0;
    for (const ReportColumn &c : tpl_.columns) {
        l.widths << c.width * charW + 2 * pad;
        total += l.widths.last();
    }
    // Columns too wide for the page are scaled down by one factor: a total of 2,000 on a
    // 1,800-wide area multiplies each width by 0.9.
    if (total > area.width())  // too wide for the paper: narrow every column alike
        for (double &w : l.widths)
            w *= area.width() / total;

    l.data = dataSet(tpl_.dataSet);
    l.rows = l.data ? l.data->rowCount() : 0;
    l.totals = !tpl_.totalFields.isEmpty();
    const int items = l.rows + (l.totals ? 1 : 0) + int(tpl_.summaryLines.size());
    // Body height is what is left once the header block, the footer band and the caption row
    // repeated on every page are taken away.
    const double body = area.height() - l.topH - l.footerH - (tpl_.columns.isEmpty() ? 0 : l.rowH);
    int item = 0;
    // The do/while yields one page even with no items. Each page takes at least one item, even one
    // taller than the body, so the loop always moves on. For example, a body of 1,000 with 60-high
    // rows fits 16 rows (960), because a 17th would need 1,020.
    do {
        double used = 0;
        int n = 0;
        while (item + n < items) {
            // Items beyond the data rows and the totals row are summary lines, which use the
            // shorter line height.
            const bool isLine = item + n >= l.rows + (l.totals ? 1 : 0);
            const double h = isLine ? l.lineH : l.rowH;
            if (n > 0 && used + h > body)
                break;
            used += h;
            ++n;
        }
        l.pages.append({item, n});
        item += n;
    } while (item < items);
    return l;
}

void Report::paintPage(QPainter &p, const Layout &l, int page) const
{
    // Draws the title, then the expanded header lines, then the caption row, then this page's
    // items. The footer is anchored to the bottom of the area, so it stays put however full the
    // page is.
    const double pad = 3 * l.unit;
    const double width = l.area.width();
    const int pages = int(l.pages.size());
    double y = l.area.top();
    p.save();
    p.setPen(QPen(Qt::black, qMax(1.0, l.unit)));

    if (l.titleH > 0) {
        p.setFont(l.title);
        p.drawText(QRectF(l.area.left(), y, width, l.titleH), Qt::AlignCenter, tpl_.title);
        y += l.titleH;
    }
    p.setFont(l.font);
    for (const QString &line : tpl_.headerLines) {
        p.drawText(QRectF(l.area.left(), y, width, l.lineH), Qt::AlignLeft | Qt::AlignVCenter,
                   expandText(line, page + 1, pages));
        y += l.lineH;
    }
    if (!tpl_.headerLines.isEmpty())
        y += pad;

    const QFontMetricsF fm(l.font, p.device());
    // Draws one row of boxed cells; caption rows get a grey fill. Cell text is elided on the right
    // to fit inside the padding.
    auto row = [&](const QStringList &texts, const QFont &font, bool captions) {
        p.setFont(font);
        double x = l.area.left();
        for (int c = 0; c < tpl_.columns.size(); ++c) {
            const QRectF r(x, y, l.widths[c], l.rowH);
            if (captions)
                p.fillRect(r, QColor(0xE8, 0xE8, 0xE8));
            p.drawRect(r);
            const ReportColumn &col = tpl_.columns[c];
            Qt::Alignment align = Qt::AlignHCenter;
            if (!captions) {
                const int fi = l.data ? l.data->fieldIndex(col.field) : -1;
                // An alignment of zero means the template set none. The alignment then follows the
                // field's type, or falls back to left when the field is unknown.
                align = col.align ? col.align : fi >= 0 ? fieldAlignment(l.data->field(fi).type) : Qt::AlignLeft;
            }
            const QRectF inner = r.adjusted(pad, 0, -pad, 0);
            p.drawText(inner, align | Qt::AlignVCenter, fm.elidedText(texts.value(c), Qt::ElideRight, inner.width()));
            x += l.widths[c];
        }
        y += l.rowH;
    };

    if (!tpl_.columns.isEmpty()) {
        QStringList captions;
        for (const ReportColumn &c : tpl_.columns)
            captions << c.caption;
        row(captions, l.bold, true);
    }
    // For a page number out of range, value() gives {0, 0}: only the title, header lines, caption
    // row and footer are drawn.
    const auto [first, count] = l.pages.value(page);
    for (int item = first; item < first + count; ++item) {
        if (item < l.rows) {
            QStringList texts;
            for (const ReportColumn &c : tpl_.columns)
                texts << cellText(c, dataSet(c.dataSet), item);
            row(texts, l.font, false);
        } else if (l.totals && item == l.rows) {
            QStringList texts;
            bool captionPlaced = false;
            for (const ReportColumn &c : tpl_.columns) {
                const bool summed = tpl_.totalFields.contains(c.field, Qt::CaseInsensitive);
                const RecordBuffer *data = dataSet(c.dataSet);
                const int fi = data ? data->fieldIndex(c.field) : -1;
                // A summed column whose field is missing from its set gets an empty cell, not the
                // caption.
                if (summed && fi >= 0) {
                    texts << formatSum(*data, fi, c.format);
                } else if (!summed && !captionPlaced) {
                    texts << tpl_.totalCaption;
                    captionPlaced = true;
                } else {
                    texts << QString();
                }
            }
            row(texts, l.bold, false);
        } else {
            // Summary lines are numbered from zero after the data rows and the totals row.
            const int index = item - l.rows - (l.totals ? 1 : 0);
            p.setFont(l.font);
            p.drawText(QRectF(l.area.left(), y, width, l.lineH), Qt::AlignLeft | Qt::AlignVCenter,
                       expandText(tpl_.summaryLines.value(index), page + 1, pages));
            y += l.lineH;
        }
    }

    p.setFont(l.font);
    double fy = l.area.bottom() - l.footerH + pad;
    for (const QString &line : tpl_.footerLines) {
        p.drawText(QRectF(l.area.left(), fy, width, l.lineH), Qt::AlignCenter, expandText(line, page + 1, pages));
        fy += l.lineH;
    }
    p.restore();
}

int Report::print(QPrinter &printer) const
{
    QPainter p;
    // Returns 0 pages when the painter cannot start on the printer.
    if (!p.begin(&printer))
        return 0;
    // The layout uses the printer's paintable area in device units, with its origin at the area's
    // top left.
    const Layout l = layOut(QRectF(0, 0, printer.width(), printer.height()), &printer);
    for (int page = 0; page < l.pages.size(); ++page) {
        if (page > 0)
            printer.newPage();
        paintPage(p, l, page);
    }
    p.end();
    return int(l.pages.size());
}

int Report::pageCount(QPrinter &printer) const
{
    // Lays out again without painting. The count depends on the printer's resolution and page
    // size.
    return int(layOut(QRectF(0, 0, printer.width(), printer.height()), &printer).pages.size());
}

QImage Report::pageImage(int page, int dpi) const
{
    const QPageLayout layout = pageLayout();
    const QRect full = layout.fullRectPixels(dpi);
    // The image covers the whole sheet. Content is laid out in the paint rectangle, which is
    // offset by the margins.
    const QRect paint = layout.paintRectPixels(dpi);
    QImage image(full.size(), QImage::Format_RGB32);
    // The image's resolution is stored so that layOut's unit matches dpi. For example, 96 dpi
    // gives about 3,780 dots per metre.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    const Layout l = layOut(QRectF(paint), &image);
    // A page out of range yields a blank white sheet.
    if (page >= 0 && page < l.pages.size()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintPage(p, l, page);
    }
    return image;
}

int Report::showPreview(QWidget *parent) const
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pageLayout());
    printer.setDocName(tpl_.title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("ReportPreview"));
    dialog.setWindowTitle(tpl_.title);
    // The preview calls print again whenever it needs pages, for example after a page set-up
    // change.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this](QPrinter *target) { print(*target); });
    makePreviewReadable(&dialog);
    // Returns the dialog's result through execModal, so tests can drive it.
    return execModal(&dialog);
}

int Report::design(QWidget *parent)
{
    ReportDesigner designer(*this, parent);
    return execModal(&designer);
}

QString userTemplatePath(const QString &fileName)
{
    // Only the base name of fileName is used. For example, reports/sales.rpt maps to
    // templates/sales.rpt in the data folder.
    if (!sysPtr() || fileName.isEmpty())
        return QString();  // no data folder: the template's own file is the one
    return QDir(sys().dataDir()).filePath(QStringLiteral("templates/") + QFileInfo(fileName).fileName());
}

bool LoadReportTemplateFrom(const QString &folder, const QString &fileName, Report &report)
{
    const QString own = userTemplatePath(fileName);
    // A user copy that exists and loads wins. If it fails to load, the copy in the folder is
    // tried, and that load clears the failed state again.
    if (!own.isEmpty() && QFileInfo(own).isFile() && report.loadFromFile(own))
        return true;
    const QString path = QDir(folder).filePath(fileName);
    if (!QFileInfo(path).isFile())
        return false;
    return report.loadFromFile(path);
}

bool LoadReportTemplate(const QString &fileName, Report &report)
{
    // The default folder is the application's own directory.
    return LoadReportTemplateFrom(QCoreApplication::applicationDirPath(), fileName, report);
}

} // namespace castrel
