// What the query windows (account and person flow, monthly table, category
// analysis, detail) and castrel-tool's questions share: the person and
// account choosers, month keys, footers, and the text form of a result.
//
// An id chosen as "所有" is "%": every question then leaves that condition
// out. Any other id is compared for equality and bound as a parameter.
#pragma once

#include "db.h"
#include "recordbuffer.h"

#include <QDate>
#include <QString>
#include <QVector>

namespace castrel {

// The id of the chooser entry "所有" (string 460).
inline QString allId() { return QStringLiteral("%"); }
inline bool isAll(const QString &id) { return id.isEmpty() || id == allId(); }

// One entry of a person or account chooser: the name shown, the id behind it.
struct Choice {
    QString id;
    QString name;
};
// "所有" with id "%" first, then every person (account) in id order.
QVector<Choice> personChoices(Connection &conn);
QVector<Choice> accountChoices(Connection &conn);
bool personExists(Connection &conn, const QString &personId);
bool accountExists(Connection &conn, const QString &bankId);

// The month key of the ledger's monthly figures: year, "年" (309), two month
// digits, "月" (310), e.g. "2024年03月".
QString monthKey(int year, int month);
// Year and month of a key; false when the text is no key.
bool parseMonthKey(const QString &key, int &year, int &month);

// The years a question by year answers for (the monthly table, the vehicle
// costs; in the windows and in castrel-tool alike).
constexpr int kFirstQueryYear = 1900;
constexpr int kLastQueryYear = 2100;
// The year a text names when it is a whole year of four digits in that
// range ("2024"); 0 for anything else (a year half typed, "20", "24年").
int wholeYear(const QString &text);

// A read-only column of a question's result: caption string number (0 for
// none), width in characters, whether it is shown, and its display format
// ("0.00", "yyyy-mm-dd"; empty for plain).
FieldDef resultField(const char *name, FieldType type, int caption, int width, bool visible,
                     const char *format = "");

// One item of a grid's footer row.
struct FooterItem {
    enum Kind { Text, Sum, Count } kind = Text;
    QString field;
    QString text;  // Text: the text; Count: the mask ("共0条记录")
};
// The mask with its first run of '0' / '#' replaced by n.
QString countMaskText(const QString &mask, int n);
// What the footer shows under a field for the buffer's visible rows.
QString footerItemText(const RecordBuffer &data, const FooterItem &item);

// The fields a grid shows (and export writes), in order.
QVector<int> visibleFieldIndexes(const RecordBuffer &data);
// The result as lines of text for the command line: with csv, a header of
// the captions, the rows and the footer line as CSV; otherwise the rows and
// the footer line tab-separated. Cells read as the grid shows them.
QStringList resultLines(const RecordBuffer &data, const QVector<FooterItem> &footer, bool csv);

} // namespace castrel
