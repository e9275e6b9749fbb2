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

void takeBackDay(Connection &conn, const LoadedDay &day, const DayMoves &moves)
{
    requireUnchangedDay(conn, day);
    const QString scope = day.scope.where(QStringLiteral("a"));
    auto run = [&](const QString &sql) {
        Statement s = conn.prepare(sql);
        day.scope.bind(s);
        s.exec();
    };
    const bool contacts = !moves.contactBalance.isEmpty(), loans = !moves.loanPrefix.isEmpty();
    run(QStringLiteral("create temp table tmp_bk as select a.BankId as bankid,sum(a.RMoney) as je"
                       " from consume_record a where ") + scope + QStringLiteral(" group by a.BankId"));
    if (contacts)
        run(QStringLiteral("create temp table tmp_ks as select a.Linkid as Linkid,sum(a.RMoney) as je"
                           " from consume_record a where ") + scope
            + QStringLiteral(" and trim(coalesce(a.Linkid,''))<>'' group by a.Linkid"));
    if (loans) {
        run(QStringLiteral("create temp table tmp_tb as select a.TreeNodeID as TreeNodeID,sum(a.RMoney) as je"
                           " from consume_record a where ") + scope + QStringLiteral(" group by a.TreeNodeID"));
        // Each loan gets back what these repayments had taken off its rest.
        // (An exact prefix test that keeps the engine off the id index.)
        run(QStringLiteral("update consume_record set Rye=coalesce(Rye,0)-b.je from tmp_tb b"
                           " where consume_record.RecordId=b.TreeNodeID and substr(consume_record.RecordId,1,3)='%1' ")
                .arg(moves.loanPrefix));
    }
    run(QStringLiteral("delete from consume_record as a where ") + scope);
    const QString total = moves.accountTotal.isEmpty()
                              ? QString()
                              : QStringLiteral(",%1=coalesce(%1,0)-b.je").arg(moves.accountTotal);
    run(QStringLiteral("update BankType set RMoney=coalesce(RMoney,0)-b.je%1 from tmp_bk b"
                       " where BankType.BankId=b.bankid").arg(total));
    if (contacts)
        run(QStringLiteral("update AddressList set %1=coalesce(%1,0)-(%2)*b.je from tmp_ks b"
                           " where AddressList.Linkid=b.Linkid").arg(moves.contactBalance).arg(moves.contactSign));
    run(QStringLiteral("drop table temp.tmp_bk"));
    if (loans)
        run(QStringLiteral("drop table temp.tmp_tb"));
    if (contacts)
        run(QStringLiteral("drop table temp.tmp_ks"));
}

} // namespace castrel
