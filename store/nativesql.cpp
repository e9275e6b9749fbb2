/*
 * Builds SQLite expression texts around a caller's date expression, to be spliced into larger
 * statements. Each one applies strftime or date to that text, so it reads the parts of a date
 * stored as "yyyy-mm-dd" text.
 */
#include "nativesql.h"

#include "stringtable.h"

#include <QStringList>

namespace castrel {

namespace {
// Quotes a text as an SQL string literal, doubling each single quote, so a string-table text that
// contains a quote still parses as one literal.
QString literal(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}
} // namespace

QString yearSql(const QString &date) { return QStringLiteral("CAST(strftime('%Y',%1) AS INTEGER)").arg(date); }

QString monthSql(const QString &date) { return QStringLiteral("CAST(strftime('%m',%1) AS INTEGER)").arg(date); }

// strftime's %w counts Sunday as 0, so adding 1 gives 1 to 7; for example, a Saturday's 6 becomes
// 7.
QString weekdaySql(const QString &date) { return QStringLiteral("(CAST(strftime('%w',%1) AS INTEGER)+1)").arg(date); }

QString weekdayNameSql(const QString &date)
{
    QString out = QStringLiteral("CASE strftime('%w',%1)").arg(date);
    for (int d = 0; d < 7; ++d)
        out += QStringLiteral(" WHEN '%1' THEN %2").arg(d).arg(literal(S(491 + d)));
    // A null or unparseable date matches no WHEN and gives ''.
    return out + QStringLiteral(" ELSE '' END");
}

QString isoDateSql(const QString &date) { return QStringLiteral("date(%1)").arg(date); }

QString budgetMonthSql(const QString &date)
{
    return QStringLiteral("(%1||%2||%3||%4)").arg(yearSql(date), literal(S(309)), monthSql(date), literal(S(310)));
}

} // namespace castrel
