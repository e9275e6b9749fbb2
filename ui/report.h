// The bill report: a small report engine with its own template format.
//
// A template is a UTF-8 text file (the bills use "Payout.fr3" and
// "Income.fr3" beside the program) of sections and "Key=value" lines;
// blank lines and lines starting with ';' or '#' are comments:
//
//   [Report]      Title=text          the report title, centred on every page
//                 DataSet=name        the data set the columns read (frxDBDataset1)
//                 Paper=A4|A5|B5|Letter   Orientation=Portrait|Landscape
//                 Font=face           FontSize=points
//   [PageHeader]  Text=line           under the title on every page (repeatable)
//   [Detail]      Column=field | caption | width | format | align   (repeatable)
//   [Summary]     TotalCaption=text   the first cell of the totals row
//                 Total=field         a column whose values are summed (repeatable)
//                 Text=line           after the table, on the last page (repeatable)
//   [PageFooter]  Text=line           at the foot of every page (repeatable)
//
// A field is written [frxDBDataset1."FieldName"]. In a column the width is in
// characters (default 10), the format "0.00"-style for numbers or a date
// pattern such as "yyyy-mm-dd" (empty: the data set's own display format),
// the alignment Left, Right or Center (default: numbers right, others left).
// Text lines may hold these fields, filled in when printing:
//   [frxDBDataset1."F"]       the value of the data set's first record
//   [SUM(<frxDBDataset1."F">)] or [SUM(frxDBDataset1."F")]   the sum over all records
//   [COUNT]                   the number of records
//   [Date] [Time]             today "yyyy-mm-dd", now "hh:mm:ss"
//   [Page] [TotalPages]       page number and page count (also [Page#], [TotalPages#])
#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

class QPainter;
class QPrinter;
class QWidget;

namespace castrel {

class RecordBuffer;

struct ReportColumn {
    QString dataSet;   // "frxDBDataset1"
    QString field;     // field name, matched without regard to case
    QString caption;
    int width = 10;    // characters
    QString format;    // empty: the data set's display format
    Qt::Alignment align = {};  // empty: by the field's type
};

struct ReportTemplate {
    QString title;
    QString dataSet = QStringLiteral("frxDBDataset1");
    QPageSize::PageSizeId paper = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QString fontFace;    // empty: the window face (string 774)
    double fontSize = 10;
    QStringList headerLines;
    QVector<ReportColumn> columns;
    QString totalCaption;
    QStringList totalFields;
    QStringList summaryLines;
    QStringList footerLines;

    // Reads a template text. On a malformed line returns nothing and sets
    // `error` to a message naming the line.
    static std::optional<ReportTemplate> parse(const QString &text, QString *error = nullptr);
};

// A report component: a template, the data sets registered by name, preview,
// printing and the designer. Holds the template's text as loaded so the
// designer edits exactly the file's contents.
class Report {
public:
    Report();

    // Empties the report: no template, no title, no columns.
    void clear();
    bool isEmpty() const { return text_.isEmpty(); }
    // Clears the report and loads the file; false (report left empty) when the
    // file cannot be read or is not a valid template (see lastError()).
    bool loadFromFile(const QString &path);
    // Replaces the template by `text`; false (report unchanged) when invalid.
    bool loadFromText(const QString &text);
    QString fileName() const { return fileName_; }
    QString templateText() const { return text_; }
    const ReportTemplate &reportTemplate() const { return tpl_; }
    QString lastError() const { return error_; }

    // Publishes a buffer under a data set name (not owned; it must outlive
    // the report's use of it). Names compare without regard to case.
    void setDataSet(const QString &name, const RecordBuffer *data);
    const RecordBuffer *dataSet(const QString &name) const;

    // Prepares the report anew and paints every page on the printer; returns
    // the page count (0 when the printer could not be opened).
    int print(QPrinter &printer) const;
    int pageCount(QPrinter &printer) const;
    // One prepared page (0-based) on the template's paper at `dpi`.
    QImage pageImage(int page, int dpi = 96) const;
    // The template's paper, orientation and margins.
    QPageLayout pageLayout() const;

    // The preview window (QPrintPreviewDialog "ReportPreview", through
    // execModal), from which the user prints. Returns its result.
    int showPreview(QWidget *parent = nullptr) const;
    // The designer on this report's template (modal, through execModal);
    // saving there writes the template file and reloads it here.
    int design(QWidget *parent = nullptr);

    // Fills the fields of a text line (see the file header).
    QString expandText(const QString &line, int page, int pages) const;

private:
    struct Layout;
    Layout layOut(const QRectF &area, QPaintDevice *device) const;
    void paintPage(QPainter &p, const Layout &l, int page) const;
    QString cellText(const ReportColumn &c, const RecordBuffer *data, int row) const;

    QString text_;
    QString fileName_;
    QString error_;
    ReportTemplate tpl_;
    QHash<QString, const RecordBuffer *> dataSets_;  // by lower-case name; not owned
};

// Loads `fileName` from the program's folder into the report. When the file
// exists the report is cleared and loaded, and the result is whether the
// template loaded; when it does not exist the result is false and the report
// is left as it was.
bool LoadReportTemplate(const QString &fileName, Report &report);
// The same with another folder in place of the program's. A user's own copy
// of the template (userTemplatePath) is loaded in place of the shipped one.
bool LoadReportTemplateFrom(const QString &folder, const QString &fileName, Report &report);
// Where the user's changed copy of a template is kept: the "templates"
// folder in the data folder (the program's folder of an installed program
// cannot be written, and the shipped template stays the default). "" before
// the system values exist.
QString userTemplatePath(const QString &fileName);

} // namespace castrel
