// Writing the transfer bill (see transferwriter.h).
#include "transferwriter.h"

#include "stringtable.h"
#include "sysvalue.h"

#include <QTime>

namespace castrel {

namespace {
// Both legs of a transfer draw their ids from this one counter.
const QString kPrefix = QStringLiteral("BCK");
}

// The filter matches RecordId or TypeId, so one id picks up both legs. For a pair (x, y),
// filtering on x finds x by its RecordId and y by its TypeId, which names x.
QString transferScope(bool filtered)
{
    // "+" keeps the engine on the date index: a day is a few rows of a
    // ledger of millions, the prefix a whole kind.
    return QStringLiteral(" +a.RecordId like 'BCK%' and a.Rdate=:rq and a.userid like :userid ")
           + (filtered ? QStringLiteral(" and (a.RecordId = :filter or a.TypeId = :filter) ") : QString());
}

QString transferFingerprintSql(bool filtered)
{
    // Ordered by sn, so the same rows always come back in the same order for the comparison with
    // the loaded day.
    return QStringLiteral("select a.sn,a.RecordId,a.TypeId,a.RMoney,a.BankId,a.TreeNodeID,a.Rdate,a.userid,a.Customer"
                          " from consume_record a where") + transferScope(filtered) + QStringLiteral(" order by a.sn");
}

QVector<QPair<QString, QString>> writeTransfers(Connection &conn, const TransferWrite &w,
                                               const QVector<TransferRow> &rows)
{
    // Every amount is checked before the transaction opens, so a refusal leaves nothing written; r
    // names the row that failed.
    for (int r = 0; r < rows.size(); ++r)
        requirePositiveAmount(rows[r].amount, r, QStringLiteral("Rmoney"));

    Transaction tx(conn);
    if (w.modify) {
        const bool filtered = !w.loaded.recordFilter.isEmpty();
        // Runs before anything is taken back, so a day whose rows differ from those loaded is
        // refused rather than overwritten.
        requireUnchangedDay(conn, transferFingerprintSql(filtered), w.loaded);
        // Both legs of every pair summed by account: each source account gets
        // its amounts back and each target account gives them up.
        auto run = [&](const QString &sql) {
            Statement s = conn.prepare(sql);
            // Only statements that name :rq take the loaded day's values; the update and the drop
            // have no parameters.
            if (s.hasParameter(QStringLiteral("rq")))
                bindLoadedDay(s, w.loaded);
            s.exec();
        };
        // The sums must be taken before the delete below removes their rows. For example, a
        // transfer of 100 from A to B sums to A -100 and B +100, so the update adds 100 back to A
        // and takes 100 from B.
        run(QStringLiteral("create temp table tmp_bk as select a.BankId as bankid,sum(a.RMoney) as je"
                           " from consume_record a where") + transferScope(filtered) + QStringLiteral(" group by a.BankId"));
        run(QStringLiteral("delete from consume_record as a where") + transferScope(filtered));
        run(QStringLiteral("update BankType set RMoney=coalesce(RMoney,0)-b.je from tmp_bk b where BankType.BankId=b.bankid"));
        // Dropped so that a later modify on the same connection can create the temp table again.
        run(QStringLiteral("drop table temp.tmp_bk"));
    }

    Statement ins = conn.prepare(QStringLiteral(
        "insert into consume_record(recordid,BankId,TreeNodeID,RecordType,Rmoney,Rdate,Rtime,UserId,Customer,TypeId,"
        "remark) values(:recordid,:BankId,:TreeNodeID,:RecordType,:Rmoney,:Rdate,:Rtime,:UserId,:Customer,:TypeId,"
        ":remark) "));
    // Prepared once and reset before each leg; coalesce makes a null balance count as 0 before the
    // signed amount is added.
    Statement bank = conn.prepare(QStringLiteral(
        "update BankType set Rmoney=coalesce(Rmoney,0)+:Rmoney where BankId=:BankId "));
    auto leg = [&](const QString &id, const QString &partner, const QString &account, const QString &other,
                   Money amount, const TransferRow &r, const QString &text, const QString &rdate,
                   const QString &rtime) {
        ins.reset();
        ins.bind(QStringLiteral("recordid"), id)
            .bind(QStringLiteral("BankId"), account)
            .bind(QStringLiteral("TreeNodeID"), other)
            .bind(QStringLiteral("RecordType"), text)
            .bind(QStringLiteral("Rmoney"), amount)
            .bind(QStringLiteral("Rdate"), rdate)
            .bind(QStringLiteral("Rtime"), rtime)
            .bind(QStringLiteral("UserId"), w.userId)
            .bind(QStringLiteral("Customer"), r.personId)
            .bind(QStringLiteral("TypeId"), partner)
            .bind(QStringLiteral("remark"), r.remark + QLatin1Char(' '));
        ins.exec();
        bank.reset();
        bank.bind(QStringLiteral("Rmoney"), amount).bind(QStringLiteral("BankId"), account);
        bank.exec();
    };

    QVector<QPair<QString, QString>> ids;
    ids.reserve(rows.size());
    for (const TransferRow &r : rows) {
        const QString x = NextRecordIdOrThrow(conn, kPrefix);
        const QString y = NextRecordIdOrThrow(conn, kPrefix);
        const QString text = r.fromName + S(381) + r.toName;
        const QString rdate = r.date.toString(QStringLiteral("yyyy-MM-dd"));
        // The time is read once per row, so both legs of a row share it, while rows of one save
        // may differ.
        const QString rtime = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        // For example, 50 from A to B writes entry x on A with -50, TreeNodeID B and TypeId y,
        // then entry y on B with +50, TreeNodeID A and TypeId x.
        leg(x, y, r.fromBankId, r.toBankId, -r.amount, r, text, rdate, rtime);
        leg(y, x, r.toBankId, r.fromBankId, r.amount, r, text, rdate, rtime);
        ids.push_back({x, y});
    }
    tx.commit();
    return ids;
}

} // namespace castrel
