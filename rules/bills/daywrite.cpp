// The loaded day, its fingerprint and the refusals (see daywrite.h).
#include "daywrite.h"

#include "daybill.h"
#include "stringtable.h"

namespace castrel {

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
    Statement q = conn.prepare(QStringLiteral(
        "select a.sn,a.RecordId,a.TypeId,a.RMoney,a.BankId,a.TreeNodeID,a.Rdate,a.Paydate,a.userid,a.Customer,a.Linkid,"
        "a.RecordType,a.Remark,a.Stockid,a.mlv,a.piaohao,a.usuf,a.djbh"
        " from consume_record a where ") + scope.where(QStringLiteral("a")) + QStringLiteral(" order by a.sn"));
    scope.bind(q);
    QString out;
    while (q.next()) {
        for (int i = 0; i < q.columnCount(); ++i) {
            out += q.isNull(i) ? QStringLiteral("\x01") : q.text(i);
            out += QLatin1Char('\x1f');
        }
        out += QLatin1Char('\x1e');
    }
    return out;
}

LoadedDay loadedDayOf(Connection &conn, const DayScope &scope) { return {scope, dayFingerprint(conn, scope)}; }

void requireUnchangedDay(Connection &conn, const LoadedDay &day)
{
    if (dayFingerprint(conn, day.scope) != day.fingerprint)
        throw WriteRefused(S(2300));
}

} // namespace castrel
