// The loaded day, its fingerprint and the refusals (see daywrite.h).
#include "daywrite.h"

#include "stringtable.h"

namespace castrel {

void bindLoadedDay(Statement &s, const LoadedDay &day)
{
    // The day is bound as ISO text (yyyy-MM-dd), so the bound statements compare it as a string.
    s.bind(QStringLiteral("rq"), day.day.toString(QStringLiteral("yyyy-MM-dd")));
    s.bind(QStringLiteral("userid"), day.userPattern);
    // Only statements that declare :filter get it bound; the others are left without it.
    if (s.hasParameter(QStringLiteral("filter")))
        s.bind(QStringLiteral("filter"), day.recordFilter);
}

QString scopeFingerprint(Connection &conn, const QString &query, const LoadedDay &day)
{
    Statement q = conn.prepare(query);
    bindLoadedDay(q, day);
    QString out;
    while (q.next()) {
        for (int i = 0; i < q.columnCount(); ++i) {
            // A null column becomes its own marker, so it differs from an empty text. One
            // separator ends each column and another ends each row, so a value moving between
            // columns or rows changes the text.
            out += q.isNull(i) ? QStringLiteral("\x01") : q.text(i);
            out += QLatin1Char('\x1f');
        }
        out += QLatin1Char('\x1e');
    }
    return out;
}

void requireUnchangedDay(Connection &conn, const QString &query, const LoadedDay &day)
{
    // The fingerprint is recomputed with the same query and scope that built day.fingerprint. Any
    // difference, in any column of any row, refuses the save before anything is written.
    if (scopeFingerprint(conn, query, day) != day.fingerprint)
        throw WriteRefused(S(2300));
}

void requirePositiveAmount(Money amount, int row, const QString &field)
{
    if (amount <= Money())
        throw WriteRefused(S(2301), row, field);
    if (amount > kMaxRowAmount)
        throw WriteRefused(S(2302), row, field);
}

} // namespace castrel
