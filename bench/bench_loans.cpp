// Saving a new 20-row transfer bill and a new 20-row repayment bill on
// ledgers of realistic size, through the bills (the windows' code) and, for
// comparison, as the same statements written plainly (id counter, inserts,
// balance and rest updates in one transaction), the two interleaved run by
// run. Prints one line per figure: median and 95th percentile.
//
//   bench_loans [--dir DIR] [--runs N] [--only small|large]
//
// The ledgers are the demonstration ledgers bench_bills generates into DIR
// (default: "bench-data" beside the executable); missing ones are made.
#include "benchledger.h"
#include "loanbill.h"
#include "stringtable.h"
#include "transferbill.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <random>

using namespace castrel;

namespace {

// The user every bill is opened as; the plain statements also write it as UserId, and as Customer
// for transfer rows.
const QString kAdmin = QStringLiteral("HRH00000001");

// Draws ids from the counter as NextRecordId does.
class PlainIds {
public:
    // Both statements are prepared once per PlainIds, so each draw only rebinds and steps them.
    // PlainIds is built inside the run's transaction, so its counter bumps commit or roll back
    // with the rows.
    explicit PlainIds(Connection &c)
        : next_(c.prepare(QStringLiteral("select recnum+1 from MaxSn where biaoshi=:k"))),
          bump_(c.prepare(QStringLiteral("update MaxSn set recnum=recnum+1 where biaoshi=:k")))
    {
    }
    // Reads the prefix's counter plus one, pads it to eight digits and then bumps the counter, so
    // two draws in a row give consecutive ids. For example, recnum 41 with prefix "BCK" gives
    // "BCK00000042", and the next draw gives "BCK00000043".
    QString draw(const QString &prefix)
    {
        next_.reset();
        next_.bind(QStringLiteral("k"), prefix);
        next_.next();
        const QString id = prefix + QStringLiteral("%1").arg(next_.integer(0), 8, 10, QLatin1Char('0'));
        // Ends the read before the update on the same MaxSn row runs, and leaves the select ready
        // for the next draw.
        next_.reset();
        bump_.reset();
        bump_.bind(QStringLiteral("k"), prefix);
        bump_.exec();
        return id;
    }

private:
    Statement next_, bump_;
};

// from and to are indexes into the transfer bill's accounts(), not account ids.
struct Move {
    int from, to;
    Money amount;
};

// Each run times four things in order: a transfer bill's save, the same kind of transfers written
// plainly, a repayment bill's save, and plain repayments. Bill and plain rows differ, but all come
// from one generator seeded with 11, so every invocation sees the same sequence.
void measure(const QString &label, Connection &c, qint64 entries, int runs)
{
    const QString ledger = QStringLiteral("%1 (%2 entries)").arg(label).arg(entries);
    std::mt19937 gen(11);
    const QDate first(2014, 1, 1);
    // For example, gen() % 3650 = 400 gives 2015-02-05, since 2014-01-01 plus 365 days is
    // 2015-01-01.
    auto randomDay = [&] { return first.addDays(qint64(gen() % 3650)); };

    TransferBill t(c, kAdmin, true);
    LoanBill lend(2, c, kAdmin, true);
    RepaymentBill back(2, c, kAdmin, true);
    // afterWrite is replaced by a hook that does nothing, so each save's timed span holds no work
    // from that hook.
    for (DayBill *b : std::initializer_list<DayBill *>{&t, &lend, &back}) {
        b->setUp();
        b->afterWrite = [](DayBill &) {};
    }
    const int accounts = int(t.accounts().size());
    // from and to may be the same account. Amounts run from 100 to 500,099 cents, that is 1.00 to
    // 5,000.99.
    auto twenty = [&] {
        std::vector<Move> moves;
        for (int i = 0; i < 20; ++i)
            moves.push_back({int(gen() % unsigned(accounts)), int(gen() % unsigned(accounts)),
                             Money::fromCents(100 + qint64(gen() % 500000))});
        return moves;
    };
    // Twenty open loans to repay, saved through the loan bill (not timed).
    auto twentyLoans = [&](const QDate &day) {
        lend.setDay(day);
        for (int i = 0; i < 20; ++i) {
            // newRow is skipped while the buffer is empty, which holds only for the first of the
            // twenty rows.
            if (!lend.buffer().isEmpty())
                lend.newRow();
            // Each loan is 100 to 5,099 whole units, falls due three months after the day, and
            // goes to the first person in the bill's list.
            lend.typeAmount(Money::fromUnits(100 + qint64(gen() % 5000)).toPlain());
            lend.chooseAccount(int(gen() % unsigned(accounts)));
            lend.buffer().setValue(QStringLiteral("Rdate"), day);
            lend.buffer().setValue(QStringLiteral("Paydate"), day.addMonths(3));
            lend.choosePerson(0);
        }
        // A refusal is only reported; the run goes on and its figures still count.
        if (lend.save() != DayBill::SaveResult::Saved)
            benchLine(QStringLiteral("loans refused"));
        QStringList ids;
        // Takes the twenty newest JCH entries by sn with a non-zero rest, which are the twenty
        // just saved.
        Statement q = c.prepare(QStringLiteral("select RecordId from consume_record where RecordId like 'JCH%'"
                                               " and Rye<>0 order by sn desc limit 20"));
        while (q.next())
            ids << q.text(0);
        return ids;
    };

    std::vector<double> billT, plainT, billR, plainR;
    for (int i = 0; i < runs; ++i) {
        // Transfers through the bill ...
        {
            const QDate day = randomDay();
            t.setDay(day);
            for (const Move &m : twenty()) {
                if (!t.buffer().isEmpty())
                    t.newRow();
                t.chooseAccount(m.from, QStringLiteral("frombank"));
                t.chooseAccount(m.to, QStringLiteral("tobank"));
                t.typeAmount(m.amount.toPlain());
            }
            // Filling the bill happens before this point, so only save() is timed.
            QElapsedTimer e;
            e.start();
            if (t.save() != DayBill::SaveResult::Saved)
                benchLine(QStringLiteral("transfer bill refused"));
            billT.push_back(e.nsecsElapsed() / 1e6);
        }
        // ... and plainly.
        {
            const QDate day = randomDay();
            const std::vector<Move> moves = twenty();
            QElapsedTimer e;
            // The timer starts before the transaction, so begin, the prepares and the commit are
            // all part of the plain figure.
            e.start();
            Transaction tx(c);
            PlainIds ids(c);
            Statement ins = c.prepare(QStringLiteral(
                "insert into consume_record(recordid,BankId,TreeNodeID,RecordType,Rmoney,Rdate,Rtime,UserId,Customer,"
                "TypeId,remark) values(:recordid,:BankId,:TreeNodeID,:RecordType,:Rmoney,:Rdate,:Rtime,:UserId,"
                ":Customer,:TypeId,' ')"));
            Statement bank = c.prepare(QStringLiteral("update BankType set Rmoney=Rmoney+:je where BankId=:BankId"));
            for (const Move &m : moves) {
                // Each move gets two counter ids: x for the outgoing row and y for the incoming
                // one. Each row's TypeId names the other row, and its TreeNodeID names the other
                // account.
                const QString x = ids.draw(QStringLiteral("BCK")), y = ids.draw(QStringLiteral("BCK"));
                const ListEntry &f = t.accounts()[m.from], &to = t.accounts()[m.to];
                // With 12.34, the from row and its account get -12.34 and the to row and its
                // account get +12.34, so the two balance updates cancel out.
                for (const bool out : {true, false}) {
                    ins.reset();
                    ins.bind(QStringLiteral("recordid"), out ? x : y).bind(QStringLiteral("BankId"), out ? f.id : to.id)
                        .bind(QStringLiteral("TreeNodeID"), out ? to.id : f.id)
                        .bind(QStringLiteral("RecordType"), f.name + S(381) + to.name)
                        .bind(QStringLiteral("Rmoney"), out ? -m.amount : m.amount)
                        .bind(QStringLiteral("Rdate"), day.toString(Qt::ISODate))
                        .bind(QStringLiteral("Rtime"), QStringLiteral("12:00:00")).bind(QStringLiteral("UserId"), kAdmin)
                        .bind(QStringLiteral("Customer"), kAdmin).bind(QStringLiteral("TypeId"), out ? y : x);
                    ins.exec();
                    bank.reset();
                    bank.bind(QStringLiteral("je"), out ? -m.amount : m.amount)
                        .bind(QStringLiteral("BankId"), out ? f.id : to.id);
                    bank.exec();
                }
            }
            // The plain rows are committed, so like the bill they stay in the ledger for the later
            // runs.
            tx.commit();
            plainT.push_back(e.nsecsElapsed() / 1e6);
        }
        // Repayments of twenty loans through the bill ...
        {
            const QDate day = randomDay();
            // The loans are saved before the timer starts, on the same day as the repayments.
            const QStringList loans = twentyLoans(day);
            back.setDay(day);
            back.chooseLoans(loans);
            // Each loan row gets a repayment of 50 units; setCurrentRow picks the row that
            // typeAmount writes into.
            for (int r = 0; r < back.buffer().rowCount(); ++r) {
                back.buffer().setCurrentRow(r);
                back.typeAmount(Money::fromUnits(50).toPlain());
            }
            QElapsedTimer e;
            e.start();
            if (back.save() != DayBill::SaveResult::Saved)
                benchLine(QStringLiteral("repayment bill refused"));
            billR.push_back(e.nsecsElapsed() / 1e6);
        }
        // ... and plainly.
        {
            const QDate day = randomDay();
            // Fresh loans are made here too, so each plain run repays twenty loans of its own.
            const QStringList loans = twentyLoans(day);
            QElapsedTimer e;
            e.start();
            Transaction tx(c);
            PlainIds ids(c);
            Statement find = c.prepare(QStringLiteral(
                "select a.BankId,a.Customer,a.Linkid,a.Rye,b.ShortName from consume_record a"
                " left join BankType b on a.BankId=b.BankId where a.RecordId=:loan"));
            Statement ins = c.prepare(QStringLiteral(
                "insert into consume_record(recordid,recordtype,rmoney,BankId,remark,userid,Customer,rdate,rtime,"
                "TreeNodeID,Linkid) values(:recordid,:recordtype,:rmoney,:BankId,' ',:userid,:Customer,:rdate,:rtime,"
                ":TreeNodeID,:Linkid)"));
            // One repayment raises both the account's Rmoney and its Loan by the same amount.
            Statement bank = c.prepare(QStringLiteral(
                "update BankType set Rmoney=Rmoney+:je,Loan=Loan+:je where BankId=:BankId"));
            // Adds the 50 units to the loan's rest (Rye).
            Statement rest = c.prepare(QStringLiteral("update consume_record set Rye=Rye+:je where RecordId=:loan"));
            for (const QString &loan : loans) {
                find.reset();
                find.bind(QStringLiteral("loan"), loan);
                // Only the first row is read: account, person, link and the account's short name.
                find.next();
                const QString bankId = find.text(0), person = find.text(1), link = find.text(2), name = find.text(4);
                find.reset();
                const Money amount = Money::fromUnits(50);
                ins.reset();
                // The repayment takes an HJC id from the counter. It names the loan in TreeNodeID
                // and copies the loan's Linkid.
                ins.bind(QStringLiteral("recordid"), ids.draw(QStringLiteral("HJC")))
                    .bind(QStringLiteral("recordtype"), S(420) + name).bind(QStringLiteral("rmoney"), amount)
                    .bind(QStringLiteral("BankId"), bankId).bind(QStringLiteral("userid"), kAdmin)
                    .bind(QStringLiteral("Customer"), person).bind(QStringLiteral("rdate"), day.toString(Qt::ISODate))
                    .bind(QStringLiteral("rtime"), QStringLiteral("12:00:00")).bind(QStringLiteral("TreeNodeID"), loan)
                    .bind(QStringLiteral("Linkid"), link);
                ins.exec();
                bank.reset();
                bank.bind(QStringLiteral("je"), amount).bind(QStringLiteral("BankId"), bankId);
                bank.exec();
                rest.reset();
                rest.bind(QStringLiteral("je"), amount).bind(QStringLiteral("loan"), loan);
                rest.exec();
            }
            tx.commit();
            plainR.push_back(e.nsecsElapsed() / 1e6);
        }
    }
    // Each figure is reported under the ledger label, which includes the entry count.
    benchReport(ledger, QStringLiteral("new 20-row transfer bill, TransferBill::save"), billT);
    benchReport(ledger, QStringLiteral("new 20-row transfer bill, plain statements"), plainT);
    benchReport(ledger, QStringLiteral("new 20-row repayment bill, RepaymentBill::save"), billR);
    benchReport(ledger, QStringLiteral("new 20-row repayment bill, plain statements"), plainR);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Unlike bench_import, the run count is passed through as given.
    BenchOptions o = benchOptions(app.arguments());
    // The callback runs once for each chosen ledger; the ledgers are worked on through
    // work-loans.mdb.
    return measureOnLedgers(o, QStringLiteral("work-loans.mdb"), [&](const QString &label, Connection &c, qint64 entries) {
        measure(label, c, entries, o.runs);
    });
}
