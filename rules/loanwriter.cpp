// Writing the loan and repayment bills (see loanwriter.h).
#include "loanwriter.h"

#include "stringtable.h"
#include "sysvalue.h"

#include <QHash>
#include <QSet>
#include <QTime>

namespace castrel {

namespace {

// Whitespace-only counts as blank, both for the Linkid tests and for the stored placeholders.
bool blank(const QString &s) { return s.trimmed().isEmpty(); }

// Column names passed with a row index to WriteRefused.
const QString F_AMOUNT = QStringLiteral("Rmoney");
const QString F_ACCOUNT = QStringLiteral("BankId");
const QString F_LOAN = QStringLiteral("recordtype");

QString totalColumn(const EntryKind &k)
{
    return k.loanTotal == LoanTotal::Borrow ? QStringLiteral("Borrow") : QStringLiteral("Loan");
}

// The kinds of a loan and its repayments, whichever of the two is written.
const EntryKind &loanKindOf(const EntryKind &k)
{
    // A repayment kind names its loan kind through repays; the assert requires that prefix to
    // resolve.
    const EntryKind *loan = k.isLoan ? &k : entryKindByPrefix(k.repays);
    Q_ASSERT(loan);
    return *loan;
}

QString prefixIs(const QString &column, const QString &prefix)
{
    // Exact, and off the id index (the scope's other conditions choose it).
    return QStringLiteral(" substr(%1,1,3)='%2' ").arg(column, prefix);
}

// Runs the statements of a take-back; the loaded day is bound only when the SQL uses :rq, so the
// updates and drops without parameters run as written.
class Runner {
public:
    Runner(Connection &c, const LoadedDay &d) : c_(c), d_(d) {}
    void operator()(const QString &sql)
    {
        Statement s = c_.prepare(sql);
        if (s.hasParameter(QStringLiteral("rq")))
            bindLoadedDay(s, d_);
        s.exec();
    }

private:
    Connection &c_;
    const LoadedDay &d_;
};

QString rdateText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
// rtime is the wall-clock time of the write, not of the entry.
QString nowText() { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")); }

} // namespace

QString loanEntryText(const EntryKind &kind, const QString &accountName)
{
    // A zero string id means no text, so the caption may be just the account name.
    return (kind.entryTextBefore ? S(kind.entryTextBefore) : QString()) + accountName
           + (kind.entryTextAfter ? S(kind.entryTextAfter) : QString());
}

QString loanScope(const EntryKind &kind, bool filtered)
{
    // The unary + keeps SQLite from using the RecordId index for the prefix test. Loans whose rest
    // Rye is 0 lie outside the scope, so a rewrite of the day neither fingerprints, deletes nor
    // takes back those loans.
    return QStringLiteral(" +a.RecordId like '%1%' and a.Rdate=:rq and a.userid like :userid and a.Rye<>0 ").arg(kind.prefix)
           + (filtered ? QStringLiteral(" and a.RecordId = :filter ") : QString());
}

QString repaymentScope(const EntryKind &kind, bool filtered)
{
    // Repayments have no rest, so every repayment of the day and user is in scope.
    return QStringLiteral(" +a.RecordId like '%1%' and a.Rdate=:rq and a.userid like :userid ").arg(kind.prefix)
           + (filtered ? QStringLiteral(" and a.RecordId = :filter ") : QString());
}

QString loanFingerprintSql(const EntryKind &kind, bool filtered)
{
    // The rows and columns returned, ordered by sn, are what requireUnchangedDay checks against
    // w.loaded before a rewrite.
    return QStringLiteral("select a.sn,a.RecordId,a.RMoney,a.BankId,a.Rdate,a.Paydate,a.userid,a.Customer,a.Linkid"
                          " from consume_record a where") + loanScope(kind, filtered) + QStringLiteral(" order by a.sn");
}

QString repaymentFingerprintSql(const EntryKind &kind, bool filtered)
{
    return QStringLiteral("select a.sn,a.RecordId,a.RMoney,a.BankId,a.Rdate,a.userid,a.Customer,a.Linkid,a.TreeNodeID"
                          " from consume_record a where") + repaymentScope(kind, filtered) + QStringLiteral(" order by a.sn");
}

QStringList writeLoans(Connection &conn, const LoanWrite &w, const QVector<LoanRow> &rows)
{
    const EntryKind &k = *w.kind;
    // Loan writes need the matching repayment kind for the repaid-sum checks and for the rest of
    // each inserted loan.
    const EntryKind *repay = repaymentKindOf(k.prefix);
    Q_ASSERT(k.isLoan && repay);
    // All amounts are checked before the transaction opens, so a bad row writes nothing.
    for (int r = 0; r < rows.size(); ++r)
        requirePositiveAmount(rows[r].amount, r, F_AMOUNT);

    Transaction tx(conn);
    // What the stored repayments of a loan add up to (signed against it).
    Statement repaid = conn.prepare(QStringLiteral(
        "select count(*),coalesce(sum(RMoney),0) from consume_record where TreeNodeID=:id and") + prefixIs(QStringLiteral("RecordId"), repay->prefix));
    // Returns how many repayments name the loan and puts their signed sum in sum; a count above
    // zero marks the loan as repaid even when the sum is 0.
    auto repaymentsOf = [&](const QString &id, Money &sum) {
        repaid.reset();
        repaid.bind(QStringLiteral("id"), id);
        repaid.next();
        sum = repaid.money(1);
        const qint64 n = repaid.integer(0);
        repaid.reset();  // no read may stay open while the take-back drops its tables
        return n;
    };

    if (w.modify) {
        const bool filtered = !w.loaded.recordFilter.isEmpty();
        // The day must still look as it did when loaded before anything is deleted.
        requireUnchangedDay(conn, loanFingerprintSql(k, filtered), w.loaded);

        // The loaded loans and their accounts, as stored.
        QHash<QString, QString> stored;
        {
            Statement q = conn.prepare(QStringLiteral("select a.RecordId,a.BankId from consume_record a where")
                                       + loanScope(k, filtered));
            bindLoadedDay(q, w.loaded);
            while (q.next())
                stored.insert(q.text(0), q.text(1));
        }
        QSet<QString> kept;
        for (int r = 0; r < rows.size(); ++r) {
            const LoanRow &row = rows[r];
            if (row.recordId.isEmpty())
                continue;
            // A row carries the id of a loan its day loaded, once.
            if (!stored.contains(row.recordId) || kept.contains(row.recordId))
                throw WriteRefused(S(2300), r);
            kept.insert(row.recordId);
            Money sum;
            // A loan without repayments may change account and amount freely.
            if (repaymentsOf(row.recordId, sum) == 0)
                continue;
            if (row.bankId != stored.value(row.recordId))
                throw WriteRefused(S(2305), r, F_ACCOUNT);
            // Repayments are signed against the loan, so this turns their sum positive: with
            // storedSign above 0 and repayments of -300 and -200, alreadyRepaid is 500 and a new
            // amount of 400 is refused.
            const Money alreadyRepaid = k.storedSign < 0 ? sum : -sum;
            if (row.amount < alreadyRepaid)
                throw WriteRefused(S(2303), r, F_AMOUNT);
        }
        // A loaded loan left out of the rows would be deleted; that is refused once it has any
        // repayment, since those repayments would name a loan that no longer exists.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            Money sum;
            if (!kept.contains(it.key()) && repaymentsOf(it.key(), sum) > 0)
                throw WriteRefused(S(2304));
        }

        Runner run(conn, w.loaded);
        const QString scope = loanScope(k, filtered);
        // Totals per account and per contact are taken first, because the delete removes the rows
        // they are summed from.
        run(QStringLiteral("create temp table tmp_bk as select a.BankId as bankid,sum(a.RMoney) as je"
                           " from consume_record a where") + scope + QStringLiteral(" group by a.BankId"));
        run(QStringLiteral("create temp table tmp_ks as select a.Linkid as Linkid,sum(a.RMoney) as je"
                           " from consume_record a where") + scope
            + QStringLiteral(" and trim(coalesce(a.Linkid,''))<>'' group by a.Linkid"));
        run(QStringLiteral("delete from consume_record as a where") + scope);
        // Each account loses the stored amounts of the deleted loans from RMoney and from Borrow
        // or Loan.
        run(QStringLiteral("update BankType set RMoney=coalesce(RMoney,0)-b.je,%1=coalesce(%1,0)-b.je from tmp_bk b"
                           " where BankType.BankId=b.bankid").arg(totalColumn(k)));
        // Writing gave the contact contactSign times the amount while RMoney holds storedSign
        // times it. With signs of +1 or -1, multiplying the stored sum by both gives back the
        // contact's share: storedSign -1, contactSign 1 and a stored -500 subtract 500.
        run(QStringLiteral("update AddressList set %1=coalesce(%1,0)-(%2)*b.je from tmp_ks b"
                           " where AddressList.Linkid=b.Linkid").arg(k.contactBalance).arg(k.contactSign * k.storedSign));
        // The temp tables are dropped inside the transaction, so a later take-back can create them
        // again.
        run(QStringLiteral("drop table temp.tmp_bk"));
        run(QStringLiteral("drop table temp.tmp_ks"));
    }

    // The rest is the amount plus whatever repayments already name the loan.
    Statement ins = conn.prepare(QStringLiteral(
        "insert into consume_record(recordid,recordtype,rmoney,BankId,remark,userid,Customer,rdate,rtime,Paydate,"
        "TreeNodeID,rye,Linkid) values(:recordid,:recordtype,:rmoney,:BankId,:remark,:userid,:Customer,:rdate,"
        ":rtime,:Paydate,' ',:rmoney+coalesce((select sum(r.RMoney) from consume_record r where r.TreeNodeID=:recordid"
        " and") + prefixIs(QStringLiteral("r.RecordId"), repay->prefix) + QStringLiteral("),0),:Linkid) "));
    // Each loan adds its stored amount to the account's RMoney and to Borrow or Loan, which is
    // what the take-back above subtracts.
    Statement bank = conn.prepare(QStringLiteral(
        "update BankType set Rmoney=coalesce(Rmoney,0)+:je,%1=coalesce(%1,0)+:je where BankId=:BankId ").arg(totalColumn(k)));
    Statement contact = conn.prepare(QStringLiteral(
        "update AddressList set %1 = coalesce(%1,0) + :je where Linkid=:Linkid ").arg(k.contactBalance));

    QStringList ids;
    for (const LoanRow &row : rows) {
        // Rewritten rows keep their loaded id, so their repayments still name them and count in
        // the new rest; every other row draws a fresh id.
        const QString id = w.modify && !row.recordId.isEmpty() ? row.recordId : NextRecordIdOrThrow(conn, k.prefix);
        // Amounts arrive positive and storedSign sets the stored sign: 500 with storedSign -1 is
        // stored as -500.
        const Money stored = k.storedSign < 0 ? -row.amount : row.amount;
        ins.reset();
        // The remark gets a trailing blank, and a blank Linkid is stored as a single space, as is
        // TreeNodeID for loans.
        ins.bind(QStringLiteral("recordid"), id)
            .bind(QStringLiteral("recordtype"), loanEntryText(k, row.bankName))
            .bind(QStringLiteral("rmoney"), stored)
            .bind(QStringLiteral("BankId"), row.bankId)
            .bind(QStringLiteral("remark"), row.remark + QLatin1Char(' '))
            .bind(QStringLiteral("userid"), w.userId)
            .bind(QStringLiteral("Customer"), row.personId)
            .bind(QStringLiteral("rdate"), rdateText(row.date))
            .bind(QStringLiteral("rtime"), nowText())
            .bind(QStringLiteral("Paydate"), rdateText(row.payDate))
            .bind(QStringLiteral("Linkid"), blank(row.linkId) ? QStringLiteral(" ") : row.linkId);
        ins.exec();
        bank.reset();
        bank.bind(QStringLiteral("je"), stored).bind(QStringLiteral("BankId"), row.bankId);
        bank.exec();
        // Contacts change only for rows with a nonblank Linkid, matching the take-back's Linkid
        // filter.
        if (!blank(row.linkId)) {
            contact.reset();
            contact.bind(QStringLiteral("je"), k.contactSign < 0 ? -row.amount : row.amount)
                .bind(QStringLiteral("Linkid"), row.linkId);
            contact.exec();
        }
        ids << id;
    }
    // Nothing is committed unless every row is written; any throw leaves tx uncommitted.
    tx.commit();
    // Ids are returned in row order.
    return ids;
}

QStringList writeRepayments(Connection &conn, const LoanWrite &w, const QVector<RepaymentRow> &rows)
{
    const EntryKind &k = *w.kind;
    // The loan kind gives the prefix used to find and update the loans being repaid.
    const EntryKind &loan = loanKindOf(k);
    for (int r = 0; r < rows.size(); ++r)
        requirePositiveAmount(rows[r].amount, r, F_AMOUNT);

    Transaction tx(conn);
    if (w.modify) {
        const bool filtered = !w.loaded.recordFilter.isEmpty();
        requireUnchangedDay(conn, repaymentFingerprintSql(k, filtered), w.loaded);
        // A row carries the id of a repayment its day loaded, once.
        QSet<QString> stored, kept;
        {
            Statement q = conn.prepare(QStringLiteral("select a.RecordId from consume_record a where")
                                       + repaymentScope(k, filtered));
            bindLoadedDay(q, w.loaded);
            while (q.next())
                stored.insert(q.text(0));
        }
        for (int r = 0; r < rows.size(); ++r) {
            const QString &id = rows[r].recordId;
            if (id.isEmpty())
                continue;
            // Unlike writeLoans, loaded repayments left out of the rows are deleted without a
            // further check.
            if (!stored.contains(id) || kept.contains(id))
                throw WriteRefused(S(2300), r);
            kept.insert(id);
        }
        Runner run(conn, w.loaded);
        const QString scope = repaymentScope(k, filtered);
        run(QStringLiteral("create temp table tmp_bk as select a.BankId as bankid,sum(a.RMoney) as je"
                           " from consume_record a where") + scope + QStringLiteral(" group by a.BankId"));
        run(QStringLiteral("create temp table tmp_ks as select a.Linkid as Linkid,sum(a.RMoney) as je"
                           " from consume_record a where") + scope
            + QStringLiteral(" and trim(coalesce(a.Linkid,''))<>'' group by a.Linkid"));
        // Sums are taken per account, per contact and per loan before the delete removes their
        // rows.
        run(QStringLiteral("create temp table tmp_tb as select a.TreeNodeID as TreeNodeID,sum(a.RMoney) as je"
                           " from consume_record a where") + scope + QStringLiteral(" group by a.TreeNodeID"));
        // Each loan gets back what these repayments had taken off its rest.
        run(QStringLiteral("update consume_record set Rye=coalesce(Rye,0)-b.je from tmp_tb b"
                           " where consume_record.RecordId=b.TreeNodeID and")
            + prefixIs(QStringLiteral("consume_record.RecordId"), loan.prefix));
        // The rests were restored just above: a rest of 700 left by a stored repayment of -300
        // goes back to 1000, and only now are the repayments deleted.
        run(QStringLiteral("delete from consume_record as a where") + scope);
        run(QStringLiteral("update BankType set RMoney=coalesce(RMoney,0)-b.je,%1=coalesce(%1,0)-b.je from tmp_bk b"
                           " where BankType.BankId=b.bankid").arg(totalColumn(k)));
        // The same sign product as in writeLoans takes back the contact amounts of the repayments.
        run(QStringLiteral("update AddressList set %1=coalesce(%1,0)-(%2)*b.je from tmp_ks b"
                           " where AddressList.Linkid=b.Linkid").arg(k.contactBalance).arg(k.contactSign * k.storedSign));
        run(QStringLiteral("drop table temp.tmp_bk"));
        run(QStringLiteral("drop table temp.tmp_tb"));
        run(QStringLiteral("drop table temp.tmp_ks"));
    }

    // The loan as stored now: its account, person, contact and rest.
    Statement find = conn.prepare(QStringLiteral(
        "select a.BankId,a.Customer,a.Linkid,coalesce(a.Rye,0),coalesce(b.ShortName,'') from consume_record a"
        " left join BankType b on a.BankId=b.BankId where a.RecordId=:loan and")
        + prefixIs(QStringLiteral("a.RecordId"), loan.prefix) + QStringLiteral(" order by a.sn limit 1"));
    Statement ins = conn.prepare(QStringLiteral(
        "insert into consume_record(recordid,recordtype,rmoney,BankId,remark,userid,Customer,rdate,rtime,TreeNodeID,"
        "Linkid) values(:recordid,:recordtype,:rmoney,:BankId,:remark,:userid,:Customer,:rdate,:rtime,:TreeNodeID,"
        ":Linkid) "));
    Statement bank = conn.prepare(QStringLiteral(
        "update BankType set Rmoney=coalesce(Rmoney,0)+:je,%1=coalesce(%1,0)+:je where BankId=:BankId ").arg(totalColumn(k)));
    // Each repayment adds its stored amount to the loan's Rye, as the loan-rest invariant
    // requires.
    Statement rest = conn.prepare(QStringLiteral(
        "update consume_record set Rye=coalesce(Rye,0)+:je where RecordId=:loan and")
        + prefixIs(QStringLiteral("RecordId"), loan.prefix));
    Statement contact = conn.prepare(QStringLiteral(
        "update AddressList set %1 = coalesce(%1,0) + :je where Linkid=:Linkid ").arg(k.contactBalance));

    QStringList ids;
    for (int r = 0; r < rows.size(); ++r) {
        const RepaymentRow &row = rows[r];
        find.reset();
        // The loan is looked up by trimmed id and loan prefix; the first row by sn is used, and a
        // missing account gives an empty short name.
        find.bind(QStringLiteral("loan"), row.loanId.trimmed());
        if (!find.next())
            throw WriteRefused(S(2307), r, F_LOAN);
        // The repayment takes account, person and contact from its loan, not from the row.
        const QString bankId = find.text(0), personId = find.text(1), linkId = find.text(2);
        const Money loanRest = find.money(3);
        const QString bankName = find.text(4);
        find.reset();
        // open is the rest as a positive amount; a fully repaid loan has open 0 and takes no
        // further repayment.
        const Money open = loan.storedSign < 0 ? -loanRest : loanRest;
        if (open <= Money())
            throw WriteRefused(S(2307), r, F_LOAN);
        // Example: a loan with storedSign -1 and rest -700 has open 700, so a repayment of 800 is
        // refused. In a rewrite the old repayments were taken back first, so open includes them
        // again.
        if (row.amount > open)
            throw WriteRefused(S(2306), r, F_AMOUNT);

        const QString id = w.modify && !row.recordId.isEmpty() ? row.recordId : NextRecordIdOrThrow(conn, k.prefix);
        const Money stored = k.storedSign < 0 ? -row.amount : row.amount;
        ins.reset();
        ins.bind(QStringLiteral("recordid"), id)
            .bind(QStringLiteral("recordtype"), loanEntryText(k, bankName))
            .bind(QStringLiteral("rmoney"), stored)
            .bind(QStringLiteral("BankId"), bankId)
            .bind(QStringLiteral("remark"), row.remark + QLatin1Char(' '))
            .bind(QStringLiteral("userid"), w.userId)
            .bind(QStringLiteral("Customer"), personId)
            .bind(QStringLiteral("rdate"), rdateText(row.date))
            .bind(QStringLiteral("rtime"), nowText())
            .bind(QStringLiteral("TreeNodeID"), row.loanId.trimmed())
            .bind(QStringLiteral("Linkid"), blank(linkId) ? QStringLiteral(" ") : linkId);
        ins.exec();
        bank.reset();
        bank.bind(QStringLiteral("je"), stored).bind(QStringLiteral("BankId"), bankId);
        bank.exec();
        // The rest changes before the next row's lookup, so two rows on the same loan are checked
        // against the rest the first one leaves.
        rest.reset();
        rest.bind(QStringLiteral("je"), stored).bind(QStringLiteral("loan"), row.loanId.trimmed());
        rest.exec();
        if (!blank(linkId)) {
            contact.reset();
            contact.bind(QStringLiteral("je"), k.contactSign < 0 ? -row.amount : row.amount)
                .bind(QStringLiteral("Linkid"), linkId);
            contact.exec();
        }
        ids << id;
    }
    tx.commit();
    return ids;
}

} // namespace castrel
