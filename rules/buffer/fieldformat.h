// How a field's display settings read, shared by the buffer's display text,
// grid printing and the report engine, so a value looks the same on screen,
// in a printed grid and in a report.
#pragma once

#include "recordbuffer.h"

#include <QString>

namespace castrel {

// "yyyy-mm-dd" as the program writes date formats ("mm" is the month unless
// the format has hours; then "nn"/"mm" after "h" are minutes) in Qt's
// letters. An empty format is "yyyy-MM-dd".
QString qtDateFormat(const QString &format);

// Decimals of a "0.00"-style display format; fallback when the format is empty.
int formatDecimals(const QString &format, int fallback);

// Horizontal alignment of a field's values: numbers right, yes/no centred,
// the rest left.
Qt::Alignment fieldAlignment(FieldType type);

} // namespace castrel
