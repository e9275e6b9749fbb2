/*
 * Builds the pieces the query windows share. Chooser lists come from UserDoc and BankType with an
 * "all" entry first, and existence checks bind the id as a parameter. Other helpers validate year
 * text, make and parse month keys, define read-only columns, and work out footer texts.
 * resultLines turns a buffer into text: the visible fields, an optional CSV header, one line per
 * row from displayText, and a closing footer line.
 */
#include "querycommon.h"

#include "stringtable.h"

#include <QRegularExpression>

namespace castrel {

namespace {
QVector<Choice> choices(Connection &conn, const QString &sql)
{
    // The allId() entry comes before any database row, so a chooser always has the "all" choice
    // even when the table is empty.
    QVector<Choice> out{{allId(), S(460)}};
    Statement q = conn.prepare(sql);
    while (q.next())
        out.push_back({q.text(0), q.text(1)});
    return out;
}

bool exists(Connection &conn, const QString &sql, const QString &id)
{
    Statement q = conn.prepare(sql);
    q.bind(QStringLiteral("id"), id);
    // True when the statement yields at least one row.
    return q.next();
}
} // namespace

int wholeYear(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() != 4)
        return 0;
    // Requires four ASCII digits after trimming; "+202" is four characters but fails here, giving
    // 0.
    for (const QChar c : t)
        if (c < u'0' || c > u'9')
            return 0;
    const int y = t.toInt();
    return y >= kFirstQueryYear && y <= kLastQueryYear ? y : 0;
}

FieldDef resultField(const char *name, FieldType type, int caption, int width, bool visible, const char *format)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    // Caption 0 leaves the caption empty, so resultLines heads that column with the field name.
    f.caption = caption ? S(caption) : QString();
    f.widthChars = width;
    f.visible = visible;
    f.displayFormat = QString::fromLatin1(format);
    f.readOnly = true;
    return f;
}

QVector<Choice> personChoices(Connection &conn)
{
    return choices(conn, QStringLiteral("select distinct userid,UserName from UserDoc order by userid"));
}

QVector<Choice> accountChoices(Connection &conn)
{
    return choices(conn, QStringLiteral("select distinct BankId,ShortName from BankType order by BankId"));
}

bool personExists(Connection &conn, const QString &personId)
{
    return exists(conn, QStringLiteral("select 1 from UserDoc where userid=:id"), personId);
}

bool accountExists(Connection &conn, const QString &bankId)
{
    return exists(conn, QStringLiteral("select 1 from BankType where BankId=:id"), bankId);
}

QString monthKey(int year, int month)
{
    // Pads the year to four digits and the month to two, so monthKey(2024, 3) gives "2024", string
    // 309, "03", string 310.
    return QStringLiteral("%1%2%3%4").arg(year, 4, 10, QLatin1Char('0')).arg(S(309))
        .arg(month, 2, 10, QLatin1Char('0')).arg(S(310));
}

bool parseMonthKey(const QString &key, int &year, int &month)
{
    bool okY = false, okM = false;
    // Reads the year from the first four characters and the month from characters 5 and 6,
    // skipping index 4 as a one-character separator.
    year = key.left(4).toInt(&okY);
    month = key.mid(5, 2).toInt(&okM);
    // The size check rejects short text such as "2024年3", where mid(5, 2) still parses as month 3.
    return okY && okM && month >= 1 && month <= 12 && key.size() >= 7;
}

QString countMaskText(const QString &mask, int n)
{
    static const QRegularExpression run(QStringLiteral("[0#]+"));
    QString out = mask;
    const auto m = run.match(out);
    if (m.hasMatch())
        out.replace(m.capturedStart(), m.capturedLength(), QString::number(n));
    return out;
}

QString footerItemText(const RecordBuffer &data, const FooterItem &item)
{
    switch (item.kind) {
    case FooterItem::Text: return item.text;
    case FooterItem::Sum: return data.sumText(item.field);
    case FooterItem::Count: return countMaskText(item.text, data.rowCount());
    }
    return {};
}

QVector<int> visibleFieldIndexes(const RecordBuffer &data)
{
    QVector<int> out;
    for (int f = 0; f < data.fieldCount(); ++f)
        if (data.field(f).visible)
            out << f;
    return out;
}

namespace {
QString csvCell(const QString &text)
{
    static const QRegularExpression special(QStringLiteral("[\",\r\n]"));
    if (!text.contains(special))
        return text;
    // Quotes only cells holding a quote, comma, CR or LF, doubling inner quotes: a"b becomes
    // "a""b".
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString tsvCell(const QString &text)
{
    QString t = text;
    for (QChar &c : t)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return t;
}
} // namespace

QStringList resultLines(const RecordBuffer &data, const QVector<FooterItem> &footer, bool csv)
{
    const QVector<int> cols = visibleFieldIndexes(data);
    const QChar sep = csv ? QLatin1Char(',') : QLatin1Char('\t');
    auto cell = [csv](const QString &t) { return csv ? csvCell(t) : tsvCell(t); };
    QStringList lines;
    QStringList cells;
    if (csv) {
        for (int f : cols) {
            const FieldDef &def = data.field(f);
            cells << cell(def.caption.isEmpty() ? def.name : def.caption);
        }
        lines << cells.join(sep);
    }
    for (int r = 0; r < data.rowCount(); ++r) {
        cells.clear();
        for (int f : cols)
            cells << cell(data.displayText(r, f));
        lines << cells.join(sep);
    }
    cells.clear();
    for (int f : cols) {
        QString text;
        // Fields are matched without regard to case; if several items name one field, the last one
        // wins.
        for (const FooterItem &item : footer)
            if (item.field.compare(data.field(f).name, Qt::CaseInsensitive) == 0)
                text = footerItemText(data, item);
        cells << cell(text);
    }
    // The footer line is always written, with empty cells where no item matches.
    lines << cells.join(sep);
    return lines;
}

} // namespace castrel
