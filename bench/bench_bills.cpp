// Saving bills on ledgers of realistic size: a new 20-row expense bill, and
// loading and re-saving the busiest day, each through Bill (the windows'
// code) and, for comparison, as the same inserts and updates written as
// plain prepared statements in one transaction (the re-save's take-back done
// row by row). Prints one line per figure: median and 95th percentile.
//
//   bench_bills [--dir DIR] [--runs N] [--only small|large] [--sync LEVEL]
//
// --sync sets the engine's synchronous level (OFF, NORMAL, FULL, EXTRA) of
// the measured connection, for both the bills and the baseline; without it
// the program's own level applies.
//
// The ledgers (about 100,000 and 1,000,000 entries over ten years) are
// generated once into DIR (default: "bench-data" beside the executable) by
// the demonstration ledger and copied before every measurement series.
#include "bill.h"
#include "incomeexpensewriter.h"
#include "benchledger.h"
#include "demo.h"
#include "ledgercheck.h"
#include "schema.h"
#include "stringtable.h"
#include "sysutil.h"
#include "sysvalue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace castrel;

namespace {

// One planned bill row: a category choice, an amount in cents, an index into the bill's accounts()
// and an index into its persons().
struct Row {
    CategoryChoice cat;
    qint64 cents;
    int account;
    int person;
};

// The twenty rows of a new bill: fuel, parking and tolls of several drivers.
std::vector<Row> twentyRows(Bill &b, std::mt19937 &gen, const std::vector<CategoryChoice> &cats)
{
    std::vector<Row> rows;
    for (int i = 0; i < 20; ++i) {
        Row r;
        // The category list must not be empty; the draws come from the one generator in a fixed
        // order, so a given seed always yields the same rows.
        r.cat = cats[size_t(gen() % cats.size())];
        // Amounts run from 500 to 50,499 cents, that is 5.00 to 504.99.
        r.cents = 500 + qint64(gen() % 50000);
        // This is an index from 0 to accounts().size()-1, so at least one account is needed.
        r.account = int(gen() % unsigned(b.accounts().size()));
        // This is an index from 1 to persons().size()-1, so person 0 is never drawn and at least
        // two persons are needed. With five persons, gen()%4 gives 0 to 3, and the index becomes 1
        // to 4.
        r.person = 1 + int(gen() % unsigned(b.persons().size() - 1));
        rows.push_back(r);
    }
    return rows;
}

void fill(Bill &b, const std::vector<Row> &rows)
{
    for (const Row &r : rows) {
        // A new row is started only once the buffer holds something, so the first of the twenty
        // rows goes into the bill's starting row and each later row gets its own.
        if (!b.buffer().isEmpty())
            b.newRow();
        b.chooseCategory(r.cat);
        // The amount is set directly on the buffer's "Rmoney" field, while the category, account
        // and person go through the bill's choose methods.
        b.buffer().setMoney(QStringLiteral("Rmoney"), Money::fromCents(r.cents));
        b.chooseAccount(r.account);
        b.choosePerson(r.person);
    }
}

// The same writes as plain prepared statements in one transaction.
class PlainWriter {
public:
    // Five statements are prepared once per writer and reset and rebound on every use. next_ and
    // bump_ read and advance the 'XFH' counter row of MaxSn.
    explicit PlainWriter(Connection &c)
        : next_(c.prepare(QStringLiteral("select recnum+1 from MaxSn where biaoshi='XFH'"))),
          bump_(c.prepare(QStringLiteral("update MaxSn set recnum=recnum+1 where biaoshi='XFH'"))),
          insert_(c.prepare(QStringLiteral(
              "insert into consume_record(recordid,recordtype,rmoney,BankId,remark,userid,Customer,rdate,rtime,"
              "TreeNodeID,TypeId,Stockid,mlv,Linkid,piaohao,usuf) values(:recordid,:recordtype,:rmoney,:BankId,"
              ":remark,:userid,:Customer,:rdate,:rtime,:TreeNodeID,' ',' ',0,' ',' ',0)"))),
          bank_(c.prepare(QStringLiteral("update BankType set Rmoney=Rmoney+:je where BankId=:BankId"))),
          budget_(c.prepare(QStringLiteral(
              "update ZCbudget set UseJe=UseJe+:je where BdgType=:t and BdgMan=:p and BdgMonth=:m")))
    {
    }
    void write(const QString &id, const QString &type, Money amount, const QString &bank, const QString &person,
               const QDate &day, const QString &node, const QString &remark)
    {
        // An empty id draws a fresh number. If recnum is 41, next_ yields 42, and the id becomes
        // "XFH00000042", padded to eight digits. The read is reset before the bump, so the counter
        // ends at the number just used.
        QString rid = id;
        if (rid.isEmpty()) {
            next_.reset();
            next_.next();
            rid = QStringLiteral("XFH%1").arg(next_.integer(0), 8, 10, QLatin1Char('0'));
            next_.reset();
            bump_.reset();
            bump_.exec();
        }
        // The remaining columns are literals in the insert text. The remark gets one trailing
        // space, and the user and the time of day are fixed.
        insert_.reset();
        insert_.bind(QStringLiteral("recordid"), rid).bind(QStringLiteral("recordtype"), type)
            .bind(QStringLiteral("rmoney"), amount).bind(QStringLiteral("BankId"), bank)
            .bind(QStringLiteral("remark"), remark + QLatin1Char(' ')).bind(QStringLiteral("userid"), QStringLiteral("HRH00000001"))
            .bind(QStringLiteral("Customer"), person).bind(QStringLiteral("rdate"), day.toString(Qt::ISODate))
            .bind(QStringLiteral("rtime"), QStringLiteral("12:00:00")).bind(QStringLiteral("TreeNodeID"), node);
        insert_.exec();
        // Each inserted row is then charged: the account goes down and the budget goes up (sign
        // 1).
        move(amount, bank, person, day, node, 1);
    }
    // Moves the account by -sign*amount and the budget by sign*amount.
    void move(Money amount, const QString &bank, const QString &person, const QDate &day, const QString &node, int sign)
    {
        bank_.reset();
        // With amount 12.34 and sign 1, BankType.Rmoney gets -12.34 and UseJe gets +12.34. With
        // sign -1, as in the re-save's take-back, both moves are reversed.
        bank_.bind(QStringLiteral("je"), sign > 0 ? -amount : amount).bind(QStringLiteral("BankId"), bank);
        bank_.exec();
        budget_.reset();
        budget_.bind(QStringLiteral("je"), sign > 0 ? amount : -amount).bind(QStringLiteral("t"), node)
            .bind(QStringLiteral("p"), person).bind(QStringLiteral("m"), budgetMonth(day));
        budget_.exec();
    }

private:
    // The statements live as long as the writer, which each timed run builds inside its own
    // transaction.
    Statement next_, bump_, insert_, bank_, budget_;
};

// Set only by main, and then only to OFF, NORMAL, FULL or EXTRA.
QString g_sync;  // "" = the program's own level

void measure(const QString &label, Connection &c, qint64 entries, int runs)
{
    // The level is applied before anything is timed, so both the bills and the baseline run under
    // it. The label then reads back the numeric level the engine reports.
    if (!g_sync.isEmpty())
        c.exec(QStringLiteral("PRAGMA synchronous=") + g_sync);
    const QString ledger = QStringLiteral("%1 (%2 entries, synchronous %3)")
                               .arg(label)
                               .arg(entries)
                               .arg(c.scalar(QStringLiteral("PRAGMA synchronous")).toInt());
    // A fixed seed gives every ledger the same sequence of days and rows from one invocation to
    // the next.
    std::mt19937 gen(7);

    Bill b(BillKind::Expense, c, QStringLiteral("HRH00000001"), true);
    b.setUp();
    // The after-write hook is replaced by one that does nothing, so the timed save covers the
    // bill's writing only.
    b.afterWrite = [](DayBill &) {};
    std::vector<CategoryChoice> cats;
    {
        // Only leaf categories of the consume_type tree become choices, each with " " and 0 in its
        // last two fields.
        Statement s = c.prepare(QStringLiteral(
            "select TreeNodeID,TreeNodeCaption from TreeStruMx where TreeCode='consume_type' and HasChildren<>'是'"));
        while (s.next())
            cats.push_back({s.text(0), s.text(1), QStringLiteral(" "), 0});
    }
    const QDate first(2014, 1, 1);
    // Days fall within 3650 days of the first day, about the ten years the ledgers span.
    auto randomDay = [&] { return first.addDays(qint64(gen() % 3650)); };

    // 1. A new 20-row expense bill.
    std::vector<double> bill, plain;
    // The bill is filled before the timer starts, so only save() is timed. A refused save prints a
    // line, but its time is still recorded.
    for (int i = 0; i < runs; ++i) {
        const QDate day = randomDay();
        b.setDay(day);
        fill(b, twentyRows(b, gen, cats));
        QElapsedTimer t;
        t.start();
        if (b.save() != Bill::SaveResult::Saved)
            benchLine(QStringLiteral("bill refused"));
        bill.push_back(t.nsecsElapsed() / 1e6);
    }
    // Rows are drawn outside the timer. The timer covers opening the transaction, preparing the
    // statements, the twenty writes and the commit. The rows differ from the bill's but come from
    // the same distribution and the same account and person lists.
    for (int i = 0; i < runs; ++i) {
        const QDate day = randomDay();
        const std::vector<Row> rows = twentyRows(b, gen, cats);
        QElapsedTimer t;
        t.start();
        Transaction tx(c);
        PlainWriter w(c);
        for (const Row &r : rows)
            w.write(QString(), r.cat.caption, Money::fromCents(r.cents), b.accounts()[r.account].id,
                    b.persons()[r.person].id, day, r.cat.id, QString());
        tx.commit();
        plain.push_back(t.nsecsElapsed() / 1e6);
    }
    benchReport(ledger, QStringLiteral("new 20-row expense bill, Bill::save"), bill);
    benchReport(ledger, QStringLiteral("new 20-row expense bill, plain statements"), plain);

    // 2. The busiest day, loaded and saved again.
    const QDate busy = QDate::fromString(
        c.scalar(QStringLiteral("select Rdate from consume_record where RecordId like 'XFH%' group by Rdate"
                                " order by count(*) desc limit 1")).toString(), Qt::ISODate);
    // The row count is taken once. The re-saves put back the same rows, so it stays valid for
    // every label.
    const qint64 busyRows = c.scalar(QStringLiteral("select count(*) from consume_record where RecordId like 'XFH%' and Rdate='%1'")
                                         .arg(busy.toString(Qt::ISODate))).toLongLong();
    bill.clear();
    plain.clear();
    std::vector<double> loads;
    // One timer serves both figures: loads is read right after loadDay, and bill after the save,
    // so the second figure includes the first.
    for (int i = 0; i < runs; ++i) {
        b.setDay(busy);
        QElapsedTimer t;
        t.start();
        const bool loaded = b.loadDay() == Bill::LoadResult::Loaded;
        loads.push_back(t.nsecsElapsed() / 1e6);
        // A failed load skips the save by short-circuit. Either failure prints a line, and the
        // time is recorded anyway.
        if (!loaded || b.save() != Bill::SaveResult::Saved)
            benchLine(QStringLiteral("busy day not re-saved"));
        bill.push_back(t.nsecsElapsed() / 1e6);
    }
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        struct Old { QString id, type, bank, person, node, remark; Money amount; QDate day; };
        std::vector<Old> old;
        // Reading the old rows is timed too, as the bill's load is, but it happens before the
        // transaction opens.
        Statement q = c.prepare(QStringLiteral(
            "select RecordId,RecordType,BankId,Customer,TreeNodeID,Remark,RMoney,Rdate from consume_record"
            " where RecordId like 'XFH%' and Rdate=:rq order by RecordId"));
        q.bind(QStringLiteral("rq"), busy.toString(Qt::ISODate));
        while (q.next())
            old.push_back({q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5), q.money(6),
                           QDate::fromString(q.text(7), Qt::ISODate)});
        Transaction tx(c);
        PlainWriter w(c);
        // Every old row is taken back (sign -1) before the delete: its account is credited and its
        // budget reduced.
        for (const Old &o : old)
            w.move(o.amount, o.bank, o.person, o.day, o.node, -1);
        Statement del = c.prepare(QStringLiteral("delete from consume_record where RecordId like 'XFH%' and Rdate=:rq"));
        del.bind(QStringLiteral("rq"), busy.toString(Qt::ISODate));
        del.exec();
        // The rows go back with their own ids, so the MaxSn counter is neither read nor advanced.
        for (const Old &o : old)
            w.write(o.id, o.type, o.amount, o.bank, o.person, o.day, o.node, o.remark);
        tx.commit();
        plain.push_back(t.nsecsElapsed() / 1e6);
    }
    benchReport(ledger, QStringLiteral("busy day (%1 rows) load alone, Bill").arg(busyRows), loads);
    benchReport(ledger, QStringLiteral("busy day (%1 rows) load + re-save, Bill").arg(busyRows), bill);
    benchReport(ledger, QStringLiteral("busy day (%1 rows) re-save, plain statements").arg(busyRows), plain);

    // After all runs, the ledger check tells whether both ways of writing left the ledger
    // consistent. Only the count and the first difference are printed.
    const QVector<LedgerDifference> diff = checkLedger(c);
    if (!diff.isEmpty())
        benchLine(QStringLiteral("%1: ledger check found %2 difference(s), first: %3").arg(ledger).arg(diff.size()).arg(diff.first().text()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchOptions o = benchOptions(app.arguments());
    // --sync LEVEL measures both series at another synchronous level.
    const QStringList args = app.arguments().mid(1);
    // Arguments are read as flag and value pairs starting from the first one. The level is matched
    // without regard to case, an unknown level is ignored, and the last valid one wins.
    for (int i = 0; i + 1 < args.size(); i += 2)
        if (args[i] == QLatin1String("--sync") && QStringList{"OFF", "NORMAL", "FULL", "EXTRA"}.contains(args[i + 1].toUpper()))
            g_sync = args[i + 1].toUpper();
    // The lambda runs once per ledger that measureOnLedgers prepares, and that function's result
    // becomes the exit code.
    return measureOnLedgers(o, QStringLiteral("work.mdb"), [&](const QString &label, Connection &c, qint64 entries) {
        measure(label, c, entries, o.runs);
    });
}
