// The loaded day, its fingerprint and the refusals (see daywrite.h).
#include "daywrite.h"

#include "daybill.h"
#include "stringtable.h"
#include "sysvalue.h"

namespace castrel {

// ---------------------------------------------------------------- DayWrite

DayWrite::DayWrite(Posting &p, const LoadedDay &l, const QString &user, bool m)
    : posting(p), conn(p.connection()), loaded(l), scope(l.scope), userId(user), modify(m)
{
}

// Keys are matched by their text (qstrcmp), not by pointer. A hit resets the statement prepared
// first for that key and returns it, and the sql of a later call is not used. A miss prepares once
// and appends. The deque keeps references handed out earlier valid as it grows.
Statement &DayWrite::statement(const char *key, const QString &sql)
{
    for (auto &e : statements_)
        if (qstrcmp(e.first, key) == 0) {
            e.second.reset();
            return e.second;
        }
    statements_.push_back({key, conn.prepare(sql)});
    return statements_.back().second;
}

void DayWrite::runOnDay(const QString &sql)
{
    // Prepared anew on each call, not kept in statements_. The caller's sql must use only the
    // placeholders that scope.where() brings, since only scope.bind fills them.
    Statement s = conn.prepare(sql);
    scope.bind(s);
    s.exec();
}

QString DayWrite::newId(const QString &prefix) { return NextRecordIdOrThrow(conn, prefix); }

DayScope dayScopeOf(const DayBillKind &kind, const QDate &day, const QString &userPattern, const QString &recordFilter)
{
    return DayScope{.prefix = kind.prefix,
                    .day = day,
                    .userPattern = userPattern,
                    .recordFilter = recordFilter,
                    .filterMatchesPartner = kind.filterMatchesPartner,
                    .extraCondition = kind.dayCondition};
}

QString dayFingerprint(Connection &conn, const DayScope &scope)
{
    // One text made by the engine (quote() tells a null, a number and a
    // text apart), so that reading a busy day costs one value, not one per
    // column and row.
    static const char *const columns[] = {"sn", "RecordId", "TypeId", "RMoney", "BankId", "TreeNodeID", "Rdate",
                                          "Paydate", "userid", "Customer", "Linkid", "RecordType", "Remark",
                                          "Stockid", "mlv", "piaohao", "usuf", "djbh"};
    QStringList quoted;
    for (const char *c : columns)
        quoted << QStringLiteral("quote(a.%1)").arg(QLatin1String(c));
    // Each row becomes one text of its quoted columns joined by char(31), and the rows are joined
    // by char(30) in sn order. The row count comes first. Two rows give "2", a separator, then
    // "row1" and "row2" joined by char(30).
    Statement q = conn.prepare(QStringLiteral("select count(*),group_concat(r,char(30)) from (select ")
                               + quoted.join(QStringLiteral("||char(31)||")) + QStringLiteral(" as r from consume_record a where ")
                               + scope.where(QStringLiteral("a")) + QStringLiteral(" order by a.sn)"));
    scope.bind(q);
    // If the query gives no row, the result is empty text.
    if (!q.next())
        return {};
    // A day with no rows has a null group_concat, so it gives the count, the separator and empty
    // text.
    return q.text(0) + QLatin1Char('\x1e') + (q.isNull(1) ? QString() : q.text(1));
}

LoadedDay loadedDayOf(Connection &conn, const DayScope &scope) { return {scope, dayFingerprint(conn, scope)}; }

void requireUnchangedDay(Connection &conn, const LoadedDay &day)
{
    // A fingerprint taken now is compared with the one taken at loading. Any added, removed or
    // rewritten row makes them differ, and WriteRefused is thrown before the caller writes
    // anything.
    if (dayFingerprint(conn, day.scope) != day.fingerprint)
        throw WriteRefused(S(2300));
}

} // namespace castrel
