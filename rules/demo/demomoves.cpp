// The demonstration ledger's money moves (see demomoves.h).
#include "demomoves.h"

#include "loanbill.h"
#include "stringtable.h"
#include "transferbill.h"

#include <QVector>
#include <random>

namespace castrel {

namespace {
// These are the transfer bill's field names for the source and target accounts, passed to
// typeAccount.
const QString F_FROM = QStringLiteral("frombank");
const QString F_TO = QStringLiteral("tobank");

// An OpenLoan is a loan the demo wrote and may still pay down; id is its RecordId in
// consume_record.
struct OpenLoan {
    int side;         // 1 borrowed, 2 lent
    QString id;
    bool settles;     // repaid in full in the end, or left open
};
} // namespace

// State holds the five day bills and a generator of its own. Its draws form a stream apart from
// the ledger's Dice, yet stay fixed for a given seed.
struct DemoMoves::State {
    Connection &conn;
    std::mt19937 gen;
    QStringList persons;
    TransferBill transfers;
    LoanBill borrow, lend;
    RepaymentBill payBorrowed, payLent;
    QVector<OpenLoan> open;
    QVector<QDate> transferDays;
    QVector<QPair<int, QDate>> loanDays;  // side, day

    // The generator's seed is derived from the demo's seed. Loan and repayment bills are built
    // with side 1 for borrowing and 2 for lending, matching OpenLoan::side.
    State(Connection &c, const QString &admin, quint32 seed, const QStringList &p)
        : conn(c), gen(seed * 7919u + 17u), persons(p), transfers(c, admin, true), borrow(1, c, admin, true),
          lend(2, c, admin, true), payBorrowed(1, c, admin, true), payLent(2, c, admin, true)
    {
        // Every bill gets a no-op afterWrite and must set up; a bill without accounts stops the
        // demo.
        for (DayBill *b : std::initializer_list<DayBill *>{&transfers, &borrow, &lend, &payBorrowed, &payLent}) {
            b->afterWrite = [](DayBill &) {};
            if (!b->setUp())
                throw DbError(QStringLiteral("the demo's bills have no accounts"));
        }
    }

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(gen) < p; }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
    QString person() { return persons.at(between(0, int(persons.size()) - 1)); }
    QString personName(DayBill &b, const QString &id)
    {
        for (const ListEntry &e : b.persons())
            if (e.id == id)
                return e.name;
        throw DbError(QStringLiteral("person %1 is not offered").arg(id));
    }
    // Returns the RMoney of the account with this short name, or zero when no account matches.
    Money balanceOf(const QString &shortName)
    {
        Statement q = conn.prepare(QStringLiteral("select RMoney from BankType where ShortName=:n"));
        q.bind(QStringLiteral("n"), shortName);
        return q.next() ? q.money(0) : Money();
    }

    // Each typing step returns whether it was taken. A refused step throws with what was being
    // typed.
    static void check(bool ok, const char *what)
    {
        if (!ok)
            throw DbError(QStringLiteral("demo: %1 was not taken").arg(QLatin1String(what)));
    }

    // perRow scales the entry count: transfers count two entries per row, and re-saves of a day
    // already counted count none.
    void save(DayBill &b, const QDate &day, qint64 &entries, qint64 &bills, qint64 perRow = 1)
    {
        if (b.buffer().isEmpty())
            return;
        const qint64 rows = b.buffer().rowCount();
        if (b.save() != DayBill::SaveResult::Saved)
            throw DbError(QStringLiteral("demo: the bill of %1 was refused").arg(day.toString(Qt::ISODate)));
        entries += rows * perRow;
        ++bills;
    }

    void transfer(const QString &from, const QString &to, Money amount, const QString &remark)
    {
        // The transfer is typed field by field through the DayBill interface, with newRow only
        // before the second and later rows of the day.
        DayBill &b = transfers;
        if (!b.buffer().isEmpty())
            State::check(b.newRow(), "a new transfer row");
        check(b.typeAccount(from, F_FROM), "the source account");
        check(b.typeAccount(to, F_TO), "the target account");
        check(b.typeAmount(amount.toPlain()), "the amount");
        // Every transfer is typed in the name of the first person in the list.
        check(b.typePerson(personName(b, persons.first())), "the person");
        b.buffer().setValue(QStringLiteral("remark"), remark);
    }

    void loan(LoanBill &b, Money amount, const QString &account, const QString &personId, const QDate &payDate,
              const QString &remark)
    {
        if (!b.buffer().isEmpty())
            State::check(b.newRow(), "a new loan row");
        check(b.typeAmount(amount.toPlain()), "the loan amount");
        check(b.typeAccount(account), "the loan account");
        check(b.typePerson(personName(b, personId)), "the person");
        // Rdate is the bill's own day, and Paydate is the due date the caller chose.
        b.buffer().setValue(QStringLiteral("Rdate"), b.day().date());
        b.buffer().setValue(QStringLiteral("Paydate"), payDate);
        b.buffer().setValue(QStringLiteral("remark"), remark);
    }
};

DemoMoves::DemoMoves(Connection &conn, const QString &adminId, quint32 seed, const QStringList &persons)
    : s_(std::make_unique<State>(conn, adminId, seed, persons))
{
}

DemoMoves::~DemoMoves() = default;

void DemoMoves::day(const QDate &day, qint64 &entries, qint64 &bills)
{
    State &s = *s_;
    // These are the short names of the accounts the ledger created; cash is string 212.
    const QString cash = S(212), card = QStringLiteral("工行卡"), credit = QStringLiteral("信用卡"),
                  fuel = QStringLiteral("加油卡"), savings = QStringLiteral("储蓄卡");
    // The re-saves below point two bills at older days, so every bill is moved back to today
    // first.
    for (DayBill *b : std::initializer_list<DayBill *>{&s.transfers, &s.borrow, &s.lend, &s.payBorrowed, &s.payLent})
        b->setDay(day);

    // Transfers: the salary account feeds the bank card, the bank card the
    // fuel card and the credit card, and cash is drawn now and then.
    if (day.day() == 2)
        s.transfer(savings, card, Money::fromUnits(s.between(30, 60) * 100), QStringLiteral("月初转入"));
    // The 1st tops up the fuel card: its debt in whole units, rounded up to the next hundred, plus
    // 300–1000. A debt of 1234 gives 1300 plus the reserve, and no debt gives 100 plus the
    // reserve.
    if (day.day() == 1) {
        // Enough for the month's fuel: what the card owes, rounded up, and a reserve.
        const qint64 owed = std::max<qint64>(0, -s.balanceOf(fuel).raw() / Money::kScale);
        s.transfer(card, fuel, Money::fromUnits((owed / 100 + 1) * 100 + s.between(3, 10) * 100),
                   QStringLiteral("加油卡充值"));
    }
    // On the 10th the bank card pays the credit card's whole debt. A zero or positive credit
    // balance is left alone.
    if (day.day() == 10) {
        const Money owed = -s.balanceOf(credit);
        if (owed > Money())
            s.transfer(card, credit, owed, QStringLiteral("信用卡还款"));
    }
    // On Fridays, half the time, 200–800 units of cash are drawn from the bank card.
    if (day.dayOfWeek() == 5 && s.chance(0.5))
        s.transfer(card, cash, Money::fromUnits(s.between(2, 8) * 100), QStringLiteral("取现"));
    // Days with transfers are remembered for the re-saves on the 20th.
    if (!s.transfers.buffer().isEmpty())
        s.transferDays.push_back(day);
    s.save(s.transfers, day, entries, bills, 2);

    // Money lent to friends and borrowed from family.
    if (s.chance(0.012))
        s.loan(s.lend, Money::fromUnits(s.between(5, 50) * 100), s.chance(0.5) ? cash : card, s.person(),
               day.addMonths(s.between(1, 6)), QStringLiteral("借给朋友"));
    if (s.chance(0.006))
        s.loan(s.borrow, Money::fromUnits(s.between(10, 200) * 100), card, s.person(), day.addMonths(s.between(3, 12)),
               QStringLiteral("向家人借款"));
    // Lending is saved before borrowing. loan() runs at most once per bill a day, so a saved bill
    // holds one new loan, taken as the highest RecordId with the kind's prefix. Four loans in five
    // are marked to settle.
    for (LoanBill *b : {&s.lend, &s.borrow}) {
        const bool had = !b->buffer().isEmpty();
        s.save(*b, day, entries, bills);
        if (had) {
            const QString prefix = b->loanKind().loanBill.prefix;
            const QString id = s.conn.scalar(QStringLiteral("select max(RecordId) from consume_record where RecordId like '%1%'")
                                                 .arg(prefix)).toString();
            s.open.push_back({b->loanKind().number, id, s.chance(0.8)});
            s.loanDays.push_back({b->loanKind().number, day});
        }
    }

    // Instalments: every open loan is paid down now and then; a few stay open.
    for (int side : {1, 2}) {
        // Side 1 pays back borrowed loans and side 2 lent ones. On a given day an open loan is
        // picked with chance 0.05 if it settles, or 0.01 if it stays open.
        RepaymentBill &pay = side == 1 ? s.payBorrowed : s.payLent;
        QStringList chosen;
        QVector<int> settle;
        for (int i = 0; i < s.open.size(); ++i)
            if (s.open[i].side == side && s.chance(s.open[i].settles ? 0.05 : 0.01))
                chosen << s.open[i].id;
        if (chosen.isEmpty())
            continue;
        // The code reads each chosen loan's rest from the buffer's Rmoney and its id from
        // TreeNodeID, one row per loan.
        pay.chooseLoans(chosen);
        for (int r = 0; r < pay.buffer().rowCount(); ++r) {
            // The row is made current before its amount is typed.
            pay.buffer().setCurrentRow(r);
            const Money rest = pay.buffer().money(r, QStringLiteral("Rmoney"));
            const QString loan = pay.buffer().text(r, QStringLiteral("TreeNodeID"));
            bool settles = true;
            for (const OpenLoan &l : s.open)
                if (l.id == loan)
                    settles = l.settles;
            // Half, a third or all of what is open, in whole units; a loan
            // that stays open is only ever paid down by a third.
            const int part = settles ? s.between(1, 3) : 3;
            // part 1 pays the whole rest, 2 half and 3 a third, cut to whole units: a rest of 1000
            // units with part 3 gives 333. A rest under `part` units gives zero and is paid in
            // full.
            Money amount = Money::fromUnits(rest.raw() / Money::kScale / part);
            if (amount.isZero() || part == 1)
                amount = rest;
            State::check(pay.typeAmount(amount.toPlain()), "the instalment");
        }
        s.save(pay, day, entries, bills);
    }
    // Loans repaid in full leave the open list.
    for (int i = int(s.open.size()) - 1; i >= 0; --i) {
        // The loop runs backwards so that removeAt does not skip an entry. A loan whose Rye is
        // zero has been repaid and leaves the list; a loan without a row stays.
        Statement q = s.conn.prepare(QStringLiteral("select Rye from consume_record where RecordId=:id"));
        q.bind(QStringLiteral("id"), s.open[i].id);
        if (q.next() && q.money(0).isZero())
            s.open.removeAt(i);
    }

    // Now and then a recent day is loaded and saved again with a change.
    if (day.day() == 20 && s.transferDays.size() > 3 && s.chance(0.5)) {
        // Reloads the second or third latest transfer day, raises its first row by 50 units and
        // saves it again. This counts as a bill with no new entries.
        s.transfers.setDay(s.transferDays.at(s.transferDays.size() - s.between(2, 3)));
        if (s.transfers.loadDay() == DayBill::LoadResult::Loaded) {
            s.transfers.buffer().setCurrentRow(0);
            const Money a = s.transfers.buffer().money(0, QStringLiteral("Rmoney"));
            State::check(s.transfers.typeAmount((a + Money::fromUnits(50)).toPlain()), "a changed transfer");
            s.save(s.transfers, day, entries, bills, 0);
        }
    }
    if (!s.loanDays.isEmpty() && day.day() == 25 && s.chance(0.3)) {
        // Reloads the day of the newest loan and raises its first row by 100 units, but only while
        // a loan of that kind and day still has a nonzero Rye.
        const auto [side, d] = s.loanDays.last();
        LoanBill &b = side == 1 ? s.borrow : s.lend;
        b.setDay(d);
        // A loan repaid in full meanwhile leaves nothing to load.
        bool open = false;
        {
            Statement openLoans = s.conn.prepare(QStringLiteral(
                "select count(*) from consume_record where RecordId like :kind and Rdate=:day and Rye<>0"));
            openLoans.bind(QStringLiteral("kind"), b.loanKind().loanBill.prefix + QLatin1Char('%'))
                .bind(QStringLiteral("day"), d.toString(Qt::ISODate));
            open = openLoans.next() && openLoans.text(0).toLongLong() > 0;
        }
        if (open && b.loadDay() == DayBill::LoadResult::Loaded) {
            b.buffer().setCurrentRow(0);
            const Money a = b.buffer().money(0, QStringLiteral("Rmoney"));
            State::check(b.typeAmount((a + Money::fromUnits(100)).toPlain()), "a raised loan");
            s.save(b, day, entries, bills, 0);
        }
    }
}

} // namespace castrel
