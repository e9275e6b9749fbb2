// How a field's display settings read, shared by the buffer's display text,
// grid printing and the report engine, so a value looks the same on screen,
// in a printed grid and in a report.
#pragma once

#include "recordbuffer.h"

#include <QDate>
#include <QString>

namespace castrel {

// "yyyy-mm-dd" as the program writes date formats ("mm" is the month unless
// the format has hours; then "nn"/"mm" after "h" are minutes) in Qt's
// letters. An empty format is "yyyy-MM-dd".
QString qtDateFormat(const QString &format);

// Decimals of a "0.00"-style display format; fallback when the format is empty.
int formatDecimals(const QString &format, int fallback);

// A number format of the "0.00" / "#,##0.00" family: literal prefix and
// suffix around a digit pattern ("0.00元", "¥#,##0.00"). Decimals count the
// placeholders after the point; a comma in the pattern asks for thousands
// separators.
struct NumberFormat {
    QString prefix, suffix;
    int decimals = -1;  // -1: no pattern found
    bool thousands = false;
};
NumberFormat parseNumberFormat(const QString &format);
// The plain number text ("-1234.5") dressed in the format.
QString applyNumberFormat(const NumberFormat &nf, const QString &plain);

// The one formatter of values, for grid cells, footer sums, printed grids
// and reports alike: a value in a display format ("0.00", "#,##0.00",
// "0.00元", "yyyy-mm-dd"). A format without a number pattern shows money
// with two decimals and whole numbers and reals plainly.
QString formatMoney(Money m, const QString &format);
QString formatInteger(qint64 v, const QString &format);
QString formatReal(double v, const QString &format);
QString formatDate(const QDate &d, const QString &format);

// A stored text as it is shown and exported: without the padding blanks
// the ledger stores texts with (a missing reference is " ", a free text
// ends in one). The stored text keeps them.
QString withoutTrailingBlanks(QString text);

// Horizontal alignment of a field's values: numbers right, yes/no centred,
// the rest left.
Qt::Alignment fieldAlignment(FieldType type);

} // namespace castrel
