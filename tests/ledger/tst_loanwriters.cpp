// Writing transfers, loans and repayments, and changing an adjustment: the
// rows stored, every balance moved, the take-back of a loaded day, the
// refusals that keep loans and repayments consistent, and failures at every
// statement that leave every table as it was. The ledger's invariants are
// checked after every save.
#include "adjustment.h"
#include "ledgerfixture.h"
#include "moneyguard.h"
#include "loanbill.h"
#include "stringtable.h"
#include "transferbill.h"
#include "testenv.h"

#include <QtTest>
#include <functional>

using namespace castrel;
using namespace castrel::test;

namespace {
// Administrator user id, written as both the entering user (userid) and the customer on rows whose
// writer is not given another person.
const QString kAdmin = QStringLiteral("HRH00000001");
// Existing account: Ledger only reads its short name and does not insert it, so the test
// environment must already hold it.
const QString kCash = QStringLiteral("BAK00000001");
const QString kCard = QStringLiteral("BAK00000091");
const QString kFuel = QStringLiteral("BAK00000092");
// Every row these tests write is dated this day, so one day's bill covers all of them; the loan
// due date is three months on, 2024-06-15.
const QDate kDay(2024, 3, 15);
// The looked-up kind is dereferenced at once, so only prefixes with a registered entry kind may be
// passed here.
const EntryKind &kind(const char *prefix) { return *entryKindByPrefix(QString::fromLatin1(prefix)); }
// Whole units: one unit is 10000 raw counts, so units(100) is raw 1000000 and Money::fromRaw(1) is
// one ten-thousandth.
Money units(qint64 u) { return Money::fromUnits(u); }

// A fresh test environment per test with two extra accounts and one contact at zero balances; the
// helpers read balances back and wrap the three writers with the fixed user and day.
struct Ledger {
    TestEnv env;
    // Bound from env, so env has to be declared, and thus constructed, before this reference.
    Connection &c = env.conn();
    QString cashName;
    Ledger()
    {
        addAccount(c, kCard, QStringLiteral("工行卡"));
        addAccount(c, kFuel, QStringLiteral("加油卡"));
        cashName = textOf(c, QStringLiteral("select ShortName from BankType where BankId=:p"), kCash);
        // The single contact every linked loan uses; its four balances start at zero so contact()
        // reads exactly what the loans and repayments moved.
        c.exec(QStringLiteral("insert into AddressList(Linkid,LinkCode,Linkman,ysye,yfye,usye,ufye,beactive)"
                              " values('TXH00000001','001','老王',0,0,0,0,-1)"));
    }
    // The column name is spliced into the SQL text and only the bank id is bound, so callers pass
    // a real BankType column such as RMoney, Borrow or Loan.
    Money col(const QString &column, const QString &bankId)
    {
        return moneyOf(c, QStringLiteral("select %1 from BankType where BankId=:p").arg(column), bankId);
    }
    Money contact(const QString &column)
    {
        return moneyOf(c, QStringLiteral("select %1 from AddressList where Linkid='TXH00000001'").arg(column));
    }
    // Rest of a loan, stored with the loan's sign: positive for JRH loans and negative for JCH
    // loans in these tests.
    Money rest(const QString &loanId)
    {
        return moneyOf(c, QStringLiteral("select Rye from consume_record where RecordId=:p"), loanId);
    }
    // The day as a bill of the kind loads it.
    LoadedDay loaded(const DayBillKind &kind, const QString &filter = QString(),
                     const QString &pattern = QStringLiteral("%%"), const QDate &day = kDay)
    {
        // The third argument is handed on as the scope's pattern (adminResavesAnotherPersonsLoans
        // passes a user id there); a filter naming one record id narrows the day to that entry.
        return loadedDayOf(c, dayScopeOf(kind, day, pattern, filter));
    }

    // ---- saves
    QVector<QPair<QString, QString>> transfer(const QVector<TransferRow> &rows, bool modify = false,
                                              const LoadedDay &day = {})
    {
        // Without modify the rows are a new bill and a null day is passed; with modify the given
        // loaded day is taken back before the rows are written. Each returned pair holds the
        // out-leg and in-leg ids.
        return writeTransfers(c, kAdmin, modify ? &day : nullptr, rows);
    }
    TransferRow move(const QString &from, const QString &to, Money a, const QString &remark = QString())
    {
        auto name = [&](const QString &id) {
            return textOf(c, QStringLiteral("select ShortName from BankType where BankId=:p"), id);
        };
        // Aggregate initialisation: the order must match TransferRow's fields: source id and name,
        // target id and name, amount, date, user, remark.
        return {from, name(from), to, name(to), a, kDay, kAdmin, remark};
    }
    QStringList lend(const char *prefix, const QVector<LoanRow> &rows, bool modify = false, const LoadedDay &day = {},
                     const QString &user = kAdmin)
    {
        // A null day writes new loans; the user argument lets one test write as a person other
        // than the administrator.
        return writeLoans(c, kind(prefix), user, modify ? &day : nullptr, rows);
    }
    // An empty id makes a new loan; a given id re-saves that loan inside a loaded day. The remark
    // "r" comes back stored as "r ".
    LoanRow loan(Money a, const QString &bank = kCash, const QString &id = QString(), const QString &link = QString())
    {
        return {id, a, bank, textOf(c, QStringLiteral("select ShortName from BankType where BankId=:p"), bank), kDay,
                kDay.addMonths(3), kAdmin, link, QStringLiteral("r")};
    }
    QStringList repay(const char *prefix, const QVector<RepaymentRow> &rows, bool modify = false,
                      const LoadedDay &day = {})
    {
        return writeRepayments(c, kind(prefix), kAdmin, modify ? &day : nullptr, rows);
    }
};

// A repayment of loanId dated kDay with an empty last field; an empty id makes a new repayment, a
// given one re-saves it within a loaded repayment day.
RepaymentRow back(const QString &loanId, Money a, const QString &id = QString())
{
    return {id, loanId, a, kDay, QString()};
}

// Runs a save with a failure injected at its first, second, ... statement
// until it succeeds; every failure must leave every table as it was.
void failAtEveryStatement(Connection &c, const std::function<void()> &save)
{
    // Taken once: every failed attempt has to return to exactly this state, which also makes each
    // retry start from the same tables.
    const QString before = snapshot(c);
    int k = 1;
    for (;; ++k) {
        QVERIFY2(k < 300, "the save never succeeded");
        // Arms the failure at statement k; a save that runs fewer than k statements completes
        // normally and ends the loop.
        c.failStatementAfter(k);
        bool failed = false;
        try {
            save();
        } catch (const DbError &) {
            failed = true;
        }
        // Disarmed before the snapshot and ledger checks so that their own queries are not the
        // ones that fail.
        c.failStatementAfter(0);
        if (!failed)
            break;
        QCOMPARE(snapshot(c), before);
        VERIFY_LEDGER(c);
    }
    // Success at k means k-1 injected failures were caught, so this demands at least five
    // statements were each exercised as the failing one.
    QVERIFY(k > 5);
    VERIFY_LEDGER(c);
}

// The message of a refused save, or "" when it was not refused.
QString refusal(const std::function<void()> &save, int *row = nullptr, QString *field = nullptr)
{
    // Only WriteRefused is caught here; a DbError, such as the money guard's, passes through to
    // the caller.
    try {
        save();
    } catch (const WriteRefused &r) {
        // Tests preset row to -2 so the comparison shows the refusal itself set it; -1 is reported
        // for a loan that has no row in the bill.
        if (row)
            *row = r.row();
        if (field)
            *field = r.field();
        return r.message();
    }
    return QString();
}
} // namespace

class TstLoanWriters : public QObject {
    Q_OBJECT
private slots:
    // ------------------------------------------------------------ transfers
    void transferWritesAPairOfLegs()
    {
        Ledger l;
        // Quotes, percent, underscore and a 1000-character run check that the remark is stored as
        // given; it comes back with one trailing space.
        const QString remark = QStringLiteral("含'引号\"和%百分号_") + QString(1000, QChar(0x6c34));
        const auto ids = l.transfer({l.move(kCard, kFuel, units(100), remark), l.move(kCash, kCard, Money::fromRaw(1))});
        QCOMPARE(ids.size(), 2);
        // Each transfer takes two consecutive BCK numbers, out leg first, so the first pair is
        // 00000001 and 00000002.
        QCOMPARE(ids[0], qMakePair(QStringLiteral("BCK00000001"), QStringLiteral("BCK00000002")));
        Statement s = l.c.prepare(QStringLiteral(
            "select recordid,BankId,TreeNodeID,TypeId,RecordType,Rmoney,Rdate,userid,Customer,remark"
            " from consume_record where recordid in ('BCK00000001','BCK00000002') order by recordid"));
        const QString text = QStringLiteral("工行卡") + S(381) + QStringLiteral("加油卡");
        QVERIFY(s.next());
        // On each leg TreeNodeID holds the other account and TypeId the partner leg's id;
        // RecordType is the source name, S(381) and the target name on both legs.
        QCOMPARE((QStringList{s.text(1), s.text(2), s.text(3), s.text(4), s.text(6), s.text(7), s.text(8)}),
                 (QStringList{kCard, kFuel, QStringLiteral("BCK00000002"), text, QStringLiteral("2024-03-15"), kAdmin, kAdmin}));
        QCOMPARE(s.money(5), -units(100));
        QCOMPARE(s.text(9), remark + QLatin1Char(' '));
        QVERIFY(s.next());
        QCOMPARE((QStringList{s.text(1), s.text(2), s.text(3), s.text(4)}),
                 (QStringList{kFuel, kCard, QStringLiteral("BCK00000001"), text}));
        QCOMPARE(s.money(5), units(100));
        // Card paid out 100 and received raw 1 from cash, so it sits at -100 plus one
        // ten-thousandth; cash is -1 raw.
        QCOMPARE(l.col("RMoney", kCard), -units(100) + Money::fromRaw(1));
        QCOMPARE(l.col("RMoney", kFuel), units(100));
        QCOMPARE(l.col("RMoney", kCash), -Money::fromRaw(1));
        VERIFY_LEDGER(l.c);
    }

    void transferToTheSameAccountLeavesItsBalance()
    {
        Ledger l;
        // The -40 and +40 legs land on the same account and cancel, yet both rows are still
        // written.
        l.transfer({l.move(kCard, kCard, units(40))});
        QCOMPARE(l.col("RMoney", kCard), Money());
        QCOMPARE(rowCount(l.c, "BCK"), 2);
        VERIFY_LEDGER(l.c);
    }

    // Re-saving a loaded day: the old pairs are taken back whole and the rows
    // written anew with new ids; a filtered day touches only its one pair.
    void resaveTakesBackTheLoadedPairs_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("pairsAfter");
        // Whole day: both pairs are taken back, leaving only the new pair. Filtered by either leg
        // of the first pair: only that pair goes, so the cash-to-card pair stays and the new pair
        // joins it.
        QTest::newRow("whole day") << QString() << 1;
        QTest::newRow("one pair by its out leg") << "BCK00000001" << 2;
        QTest::newRow("one pair by its in leg") << "BCK00000002" << 2;
    }
    void resaveTakesBackTheLoadedPairs()
    {
        QFETCH(QString, filter);
        QFETCH(int, pairsAfter);
        Ledger l;
        l.transfer({l.move(kCard, kFuel, units(100)), l.move(kCash, kCard, units(30))});
        const LoadedDay day = l.loaded(transferKind(), filter);
        // The loaded transfer now goes from cash to the fuel card, 120.
        const auto ids = l.transfer({l.move(kCash, kFuel, units(120))}, true, day);
        // Ids 1-4 were used by the first save and are not reused, so the new out leg is
        // BCK00000005.
        QCOMPARE(ids[0].first, QStringLiteral("BCK00000005"));
        QCOMPARE(rowCount(l.c, "BCK"), 2 * pairsAfter);
        if (filter.isEmpty()) {
            // Whole day: before the re-save card -70, fuel 100, cash -30; all taken back to zero,
            // then cash pays fuel 120.
            QCOMPARE(l.col("RMoney", kCard), Money());
            QCOMPARE(l.col("RMoney", kCash), -units(120));
        } else {
            // Only card-to-fuel 100 taken back: card -70+100 = 30, fuel 0; then cash -30-120 =
            // -150 and fuel 120.
            QCOMPARE(l.col("RMoney", kCard), units(30));
            QCOMPARE(l.col("RMoney", kCash), -units(150));
        }
        QCOMPARE(l.col("RMoney", kFuel), units(120));
        VERIFY_LEDGER(l.c);
        // An empty loaded day saved empty deletes its transfers.
        l.transfer({}, true, l.loaded(transferKind()));
        QCOMPARE(rowCount(l.c, "BCK"), 0);
        QCOMPARE(l.col("RMoney", kCash), Money());
        VERIFY_LEDGER(l.c);
    }

    // Two windows on one day: the second save finds the day changed.
    void transferDayChangedMeanwhileIsRefused()
    {
        Ledger l;
        l.transfer({l.move(kCard, kFuel, units(100))});
        // Two loads of an unchanged day; the save through first changes the day, so second's
        // fingerprint no longer matches it.
        const LoadedDay first = l.loaded(transferKind());
        const LoadedDay second = l.loaded(transferKind());
        l.transfer({l.move(kCard, kFuel, units(90))}, true, first);
        const QString before = snapshot(l.c);
        // Refused with S(2300) and nothing written, checked by the unchanged snapshot.
        QCOMPARE(refusal([&] { l.transfer({l.move(kCard, kFuel, units(80))}, true, second); }), S(2300));
        QCOMPARE(snapshot(l.c), before);
    }

    // ------------------------------------------------------------ amounts
    void amountsOutsideTheRangeAreRefused_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<int>("message");
        QTest::newRow("zero") << qint64(0) << 2301;
        QTest::newRow("negative") << qint64(-10000) << 2301;
        // Zero, negative and the smallest raw count are each refused with the same message.
        QTest::newRow("the smallest count") << Money::min().raw() << 2301;
    }
    void amountsOutsideTheRangeAreRefused()
    {
        QFETCH(qint64, raw);
        QFETCH(int, message);
        Ledger l;
        const Money a = Money::fromRaw(raw);
        // A real loan is lent first, so the repayment below is refused for its amount, not for a
        // missing loan.
        const QString loanId = l.lend("JRH", {l.loan(units(10))})[0];
        const QString before = snapshot(l.c);
        int row = -2;
        QString field;
        QCOMPARE(refusal([&] { l.transfer({l.move(kCard, kFuel, units(1)), l.move(kCard, kFuel, a)}); }, &row, &field), S(message));
        // The good row 0 passes; the bad row 1 is reported with field Rmoney.
        QCOMPARE(row, 1);
        QCOMPARE(field, QStringLiteral("Rmoney"));
        QCOMPARE(refusal([&] { l.lend("JCH", {l.loan(a)}); }), S(message));
        QCOMPARE(refusal([&] { l.repay("HJR", {back(loanId, a)}); }), S(message));
        QCOMPARE(snapshot(l.c), before);
        // The largest amount itself is taken.
        l.transfer({l.move(kCard, kFuel, kMaxRowAmount)});
        VERIFY_LEDGER(l.c);
        // One ten-thousandth more would carry the source account past the
        // range: refused whole by the money guard, whoever writes.
        const QString atLimit = snapshot(l.c);
        // This refusal comes from the money guard as a DbError with caption 1101, not as a
        // WriteRefused, and leaves the snapshot unchanged.
        try {
            l.transfer({l.move(kCard, kFuel, Money::fromRaw(1))});
            QFAIL("the transfer was written");
        } catch (const DbError &e) {
            QCOMPARE(moneyRangeCaption(e), 1101);
        }
        QCOMPARE(snapshot(l.c), atLimit);
    }

    // ------------------------------------------------------------ loans
    void loanStoresSignedAmountAndRest_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("sign");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("text");
        // Borrowed loans are stored positive and add to Borrow and the contact's yfye; lent loans
        // are stored negative and add to Loan and ysye.
        QTest::newRow("borrowed") << "JRH" << 1 << "Borrow" << "yfye" << S(397) + QStringLiteral("工行卡");
        QTest::newRow("lent") << "JCH" << -1 << "Loan" << "ysye" << S(398) + QStringLiteral("工行卡") + S(399);
    }
    void loanStoresSignedAmountAndRest()
    {
        QFETCH(QString, prefix);
        QFETCH(int, sign);
        QFETCH(QString, total);
        QFETCH(QString, contact);
        QFETCH(QString, text);
        Ledger l;
        // Only the first loan links the contact; the raw-1 second loan checks that a single
        // ten-thousandth keeps its sign in rest, RMoney and the total.
        const QStringList ids = l.lend(qPrintable(prefix), {l.loan(units(500), kCard, {}, QStringLiteral("TXH00000001")),
                                                            l.loan(Money::fromRaw(1), kCard)});
        QCOMPARE(ids, (QStringList{prefix + QStringLiteral("00000001"), prefix + QStringLiteral("00000002")}));
        Statement s = l.c.prepare(QStringLiteral(
            "select recordtype,rmoney,rye,BankId,Paydate,TreeNodeID,Linkid,remark,userid,Customer,Rdate"
            " from consume_record where recordid=:id"));
        s.bind(QStringLiteral("id"), ids[0]);
        QVERIFY(s.next());
        QCOMPARE(s.text(0), text);
        QCOMPARE(s.money(1), units(500 * sign));
        QCOMPARE(s.money(2), units(500 * sign));
        // Paydate is kDay plus three months; TreeNodeID is a single space for a loan; remark "r"
        // is stored as "r ".
        QCOMPARE((QStringList{s.text(3), s.text(4).left(10), s.text(5), s.text(6), s.text(7), s.text(8), s.text(9)}),
                 (QStringList{kCard, QStringLiteral("2024-06-15"), QStringLiteral(" "), QStringLiteral("TXH00000001"),
                              QStringLiteral("r "), kAdmin, kAdmin}));
        QCOMPARE(l.rest(ids[1]), Money::fromRaw(sign));
        QCOMPARE(l.col("RMoney", kCard), units(500 * sign) + Money::fromRaw(sign));
        QCOMPARE(l.col(total, kCard), units(500 * sign) + Money::fromRaw(sign));
        // The contact's balance is unsigned: 500 for either kind, because only the first loan is
        // linked.
        QCOMPARE(l.contact(contact), units(500));
        VERIFY_LEDGER(l.c);
    }

    // A loan of 1000 repaid by 400 and then changed: the rest follows the
    // stored repayments; what would break them is refused.
    void changingARepaidLoan_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QString>("field");
        for (const char *p : {"JRH", "JCH"}) {
            // Each kind is run with: raising, lowering exactly to the 400 repaid (rest 0), going
            // one raw count below it (2303 on Rmoney), deleting (2304, no field) and moving
            // account (2305 on BankId).
            QTest::addRow("%s raised to 1200", p) << p << "1200" << 0 << "";
            QTest::addRow("%s lowered to what was repaid", p) << p << "400" << 0 << "";
            QTest::addRow("%s lowered below what was repaid", p) << p << "399.9999" << 2303 << "Rmoney";
            QTest::addRow("%s deleted", p) << p << "delete" << 2304 << "";
            QTest::addRow("%s moved to another account", p) << p << "move" << 2305 << "BankId";
        }
    }
    void changingARepaidLoan()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, change);
        QFETCH(int, refused);
        QFETCH(QString, field);
        Ledger l;
        const EntryKind &k = kind(qPrintable(prefix));
        // Repayments of JRH loans are HJR and of JCH loans HJC; kind 1 is the JRH loan bill and
        // kind 2 the JCH one.
        const char *repayPrefix = prefix == QLatin1String("JRH") ? "HJR" : "HJC";
        const QString id = l.lend(qPrintable(prefix), {l.loan(units(1000), kCard, {}, QStringLiteral("TXH00000001")),
                                                       l.loan(units(50), kCash)})[0];
        l.repay(repayPrefix, {back(id, units(400))});
        QCOMPARE(l.rest(id), units(600 * k.storedSign));
        VERIFY_LEDGER(l.c);

        const LoadedDay day = l.loaded(loanKindInfo(k.prefix == QLatin1String("JRH") ? 1 : 2).loanBill);
        QVector<LoanRow> rows{l.loan(units(1000), kCard, id, QStringLiteral("TXH00000001")),
                              l.loan(units(50), kCash, prefix + QStringLiteral("00000002"))};
        if (change == QLatin1String("delete"))
            rows.removeFirst();
        else if (change == QLatin1String("move"))
            rows[0].bankId = kFuel;
        else
            rows[0].amount = *Money::parse(change);
        const QString before = snapshot(l.c);
        int row = -2;
        QString f;
        const QString message = refusal([&] { l.lend(qPrintable(prefix), rows, true, day); }, &row, &f);
        if (refused) {
            QCOMPARE(message, S(refused));
            QCOMPARE(f, field);
            // A deleted loan has no row in the bill, so the refusal reports row -1; the other
            // refusals point at row 0.
            QCOMPARE(row, change == QLatin1String("delete") ? -1 : 0);
            QCOMPARE(snapshot(l.c), before);
            return;
        }
        QVERIFY2(message.isEmpty(), qPrintable(message));
        const Money amount = rows[0].amount;
        // The rest is the new amount less the stored 400, signed: 1200 gives 800 times storedSign,
        // 400 gives zero.
        QCOMPARE(l.rest(id), Money::fromRaw((amount - units(400)).raw() * k.storedSign));
        QCOMPARE(moneyOf(l.c, QStringLiteral("select RMoney from consume_record where RecordId=:p"), id),
                 Money::fromRaw(amount.raw() * k.storedSign));
        // The contact balance is unsigned: 1200 leaves 800 owed on the contact.
        QCOMPARE(l.contact(k.contactBalance), amount - units(400));
        VERIFY_LEDGER(l.c);
    }

    // Without repayments a loan may move to another account or go.
    void unrepaidLoanMovesAndGoes()
    {
        Ledger l;
        const QStringList ids = l.lend("JCH", {l.loan(units(300), kCard), l.loan(units(20), kCash)});
        // The re-saved day holds only the first loan, now on the fuel card; the 20 cash loan is
        // absent from the rows and is deleted.
        l.lend("JCH", {l.loan(units(300), kFuel, ids[0])}, true, l.loaded(loanKindInfo(2).loanBill));
        QCOMPARE(rowCount(l.c, "JCH"), 1);
        // Card's Loan total drops by the 300 that moved to fuel, where it is stored negative.
        QCOMPARE(l.col("Loan", kCard), Money());
        QCOMPARE(l.col("Loan", kFuel), -units(300));
        QCOMPARE(l.col("RMoney", kCash), Money());
        VERIFY_LEDGER(l.c);
    }

    // A new row in a loaded loan day draws a fresh id; a fully repaid loan
    // is outside the day and stays as it is.
    void modifiedLoanDayKeepsIdsAndLeavesRepaidLoans()
    {
        Ledger l;
        const QStringList ids = l.lend("JRH", {l.loan(units(300)), l.loan(units(70))});
        // The first loan is fully repaid, so the loaded day holds only the 70 loan.
        l.repay("HJR", {back(ids[0], units(300))});
        const LoadedDay day = l.loaded(loanKindInfo(1).loanBill);
        const QStringList written = l.lend("JRH", {l.loan(units(80), kCash, ids[1]), l.loan(units(5))}, true, day);
        // The new row takes JRH00000003, the next number after the two existing loans.
        QCOMPARE(written, (QStringList{ids[1], QStringLiteral("JRH00000003")}));
        QCOMPARE(l.rest(ids[0]), Money());
        QCOMPARE(rowCount(l.c, "JRH"), 3);
        // Only loans re-saved in the day add to cash's Borrow: 80 + 5 = 85.
        QCOMPARE(l.col("Borrow", kCash), units(85));
        VERIFY_LEDGER(l.c);
    }

    // An administrator re-saves another person's loans: the day is every
    // user's, and the administrator is written as their entering user.
    void adminResavesAnotherPersonsLoans()
    {
        Ledger l;
        const QString other = addPerson(l.c, QStringLiteral("HRH00000009"), QStringLiteral("li"), QStringLiteral("李四"));
        LoanRow r = l.loan(units(60));
        r.personId = other;
        // Written by the other person as entering user, so that person is the row's Customer.
        const QString id = l.lend("JCH", {r}, false, {}, other)[0];
        // The other user's own day holds it; an administrator's too.
        QVERIFY(!l.loaded(loanKindInfo(2).loanBill, {}, other).fingerprint.isEmpty());
        r.recordId = id;
        r.amount = units(65);
        l.lend("JCH", {r}, true, l.loaded(loanKindInfo(2).loanBill));
        // After the administrator's re-save userid is the administrator while Customer stays the
        // other person.
        QCOMPARE(textOf(l.c, QStringLiteral("select userid||'/'||Customer from consume_record where RecordId=:p"), id),
                 kAdmin + QLatin1Char('/') + other);
        QCOMPARE(l.col("Loan", kCash), -units(65));
        VERIFY_LEDGER(l.c);
    }

    // ------------------------------------------------------------ repayments
    void repaymentMovesLoanAccountAndContact_data()
    {
        QTest::addColumn<QString>("loanPrefix");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("repaying money borrowed") << "JRH" << "HJR";
        QTest::newRow("money lent coming back") << "JCH" << "HJC";
    }
    void repaymentMovesLoanAccountAndContact()
    {
        QFETCH(QString, loanPrefix);
        QFETCH(QString, prefix);
        Ledger l;
        const EntryKind &k = kind(qPrintable(prefix));
        const int s = kind(qPrintable(loanPrefix)).storedSign;
        const QString id = l.lend(qPrintable(loanPrefix), {l.loan(units(1000), kCard, {}, QStringLiteral("TXH00000001"))})[0];
        // Two repayments in one save number from 00000001 in this prefix.
        const QStringList paid = l.repay(qPrintable(prefix), {back(id, units(400)), back(id, Money::fromRaw(1))});
        QCOMPARE(paid[0], prefix + QStringLiteral("00000001"));
        Statement q = l.c.prepare(QStringLiteral(
            "select recordtype,rmoney,BankId,Customer,TreeNodeID,Linkid from consume_record where recordid=:id"));
        q.bind(QStringLiteral("id"), paid[0]);
        QVERIFY(q.next());
        QCOMPARE(q.text(0), loanEntryText(k, QStringLiteral("工行卡")));
        // A repayment is stored with the opposite sign to its loan; TreeNodeID holds the loan id
        // and Linkid the loan's contact.
        QCOMPARE(q.money(1), units(-400 * s));
        QCOMPARE((QStringList{q.text(2), q.text(3), q.text(4), q.text(5)}),
                 (QStringList{kCard, kAdmin, id, QStringLiteral("TXH00000001")}));
        // Rest = 1000 - 400 - one raw count = 599.9999, signed like the loan; card's RMoney moves
        // by the same.
        QCOMPARE(l.rest(id), Money::fromRaw((units(600) - Money::fromRaw(1)).raw() * s));
        QCOMPARE(l.col("RMoney", kCard), Money::fromRaw((units(600) - Money::fromRaw(1)).raw() * s));
        QCOMPARE(l.contact(k.contactBalance), units(600) - Money::fromRaw(1));
        VERIFY_LEDGER(l.c);

        // Above the rest is refused; the whole rest settles the loan.
        const QString before = snapshot(l.c);
        int row = -2;
        QString field;
        // 600 exceeds the 599.9999 rest and is refused on Rmoney without writing.
        QCOMPARE(refusal([&] { l.repay(qPrintable(prefix), {back(id, units(600))}); }, &row, &field), S(2306));
        QCOMPARE(field, QStringLiteral("Rmoney"));
        QCOMPARE(snapshot(l.c), before);
        l.repay(qPrintable(prefix), {back(id, units(600) - Money::fromRaw(1))});
        QCOMPARE(l.rest(id), Money());
        // The settled loan no longer counts in its account's Borrow or Loan total.
        QCOMPARE(l.col(k.loanTotal == LoanTotal::Borrow ? QStringLiteral("Borrow") : QStringLiteral("Loan"), kCard), Money());
        // A settled loan takes no further repayment: S(2307).
        QCOMPARE(refusal([&] { l.repay(qPrintable(prefix), {back(id, Money::fromRaw(1))}); }), S(2307));
        // A loan of the other kind is no loan for these repayments.
        const QString other = l.lend(loanPrefix == QLatin1String("JRH") ? "JCH" : "JRH", {l.loan(units(5))})[0];
        // A loan of the other kind is refused with the same message as a settled one.
        QCOMPARE(refusal([&] { l.repay(qPrintable(prefix), {back(other, units(1))}); }), S(2307));
        VERIFY_LEDGER(l.c);
    }

    // A loaded repayment day saved again: the take-back gives each loan its
    // rest back, so the day may be changed up to what the loans allow.
    void repaymentDayResaved()
    {
        Ledger l;
        const QString id = l.lend("JCH", {l.loan(units(1000), kCard, {}, QStringLiteral("TXH00000001"))})[0];
        const QStringList paid = l.repay("HJC", {back(id, units(400))});
        const DayBillKind &fp = loanKindInfo(2).repayBill;
        // Unchanged: everything as before.
        const QString before = snapshot(l.c).remove(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d")));
        // The day is reloaded before each re-save so its fingerprint matches the current day.
        l.repay("HJC", {back(id, units(400), paid[0])}, true, l.loaded(fp));
        QCOMPARE(l.rest(id), -units(600));
        QCOMPARE(l.col("Loan", kCard), -units(600));
        VERIFY_LEDGER(l.c);
        // Raised to the whole loan: allowed; past it: refused.
        QCOMPARE(refusal([&] { l.repay("HJC", {back(id, units(1000) + Money::fromRaw(1), paid[0])}, true, l.loaded(fp)); }),
                 S(2306));
        l.repay("HJC", {back(id, units(1000), paid[0])}, true, l.loaded(fp));
        QCOMPARE(l.rest(id), Money());
        QCOMPARE(l.contact(QStringLiteral("ysye")), Money());
        // Deleted: the loan is open again in full.
        l.repay("HJC", {}, true, l.loaded(fp));
        QCOMPARE(l.rest(id), -units(1000));
        QCOMPARE(l.col("RMoney", kCard), -units(1000));
        QCOMPARE(l.contact(QStringLiteral("ysye")), units(1000));
        VERIFY_LEDGER(l.c);
        Q_UNUSED(before);
    }

    // A loan bill and a repayment bill open on the same loans.
    void twoWindowsOnTheSameLoans()
    {
        Ledger l;
        const QStringList ids = l.lend("JRH", {l.loan(units(1000)), l.loan(units(200))});
        // Loaded before any repayment; the repayment below does not stop this day being saved.
        const LoadedDay loanDay = l.loaded(loanKindInfo(1).loanBill);
        // The repayment window repays 300 of the first loan.
        l.repay("HJR", {back(ids[0], units(300))});
        // The loan window, loaded before, raises the first loan to 1100: the
        // rest is recomputed from the stored repayment.
        l.lend("JRH", {l.loan(units(1100), kCash, ids[0]), l.loan(units(200), kCash, ids[1])}, true, loanDay);
        // The new 1100 less the stored 300 repayment.
        QCOMPARE(l.rest(ids[0]), units(800));
        VERIFY_LEDGER(l.c);
        // The repayment window settles the second loan; the loan window,
        // loaded before that, no longer has the day it loaded.
        const LoadedDay again = l.loaded(loanKindInfo(1).loanBill);
        l.repay("HJR", {back(ids[1], units(200))});
        const QString before = snapshot(l.c);
        QCOMPARE(refusal([&] { l.lend("JRH", {l.loan(units(1100), kCash, ids[0]), l.loan(units(200), kCash, ids[1])}, true, again); }),
                 S(2300));
        QCOMPARE(snapshot(l.c), before);
        // Two repayment windows on one day: the later save is refused.
        const LoadedDay payDay = l.loaded(loanKindInfo(1).repayBill);
        const QString firstPay = textOf(l.c, QStringLiteral("select min(RecordId) from consume_record where RecordId like 'HJR%'"));
        // Adds a repayment to the day after payDay was loaded, so payDay's save is refused.
        l.repay("HJR", {back(ids[0], units(100))});  // a new repayment on the same day
        QCOMPARE(refusal([&] { l.repay("HJR", {back(ids[0], units(50), firstPay)}, true, payDay); }), S(2300));
        VERIFY_LEDGER(l.c);
    }

    // ------------------------------------------------------------ adjustment
    void adjustmentMovesTheAccountByTheDifference_data()
    {
        QTest::addColumn<qint64>("oldRaw");
        QTest::addColumn<qint64>("newRaw");
        QTest::addColumn<int>("days");
        // Raw counts: 1000000 to 1500000 is 100 to 150; the days column shifts the date, and "four
        // decimals" moves 1.2345 to 1.2344 while setting the date one day back.
        QTest::newRow("100 to 150") << qint64(1000000) << qint64(1500000) << 0;
        QTest::newRow("-20 to 30") << qint64(-200000) << qint64(300000) << 0;
        QTest::newRow("date only") << qint64(123456) << qint64(123456) << 3;
        QTest::newRow("four decimals") << qint64(12345) << qint64(12344) << -1;
        // Any amount a row may carry, whatever the kind: a date-only change
        // of a large opening balance writes back what is stored.
        QTest::newRow("900 trillion, date only") << qint64(9000000000000000000) << qint64(9000000000000000000) << 3;
        QTest::newRow("200 billion") << qint64(1000000) << qint64(2000000000000000) << 0;
    }
    void adjustmentMovesTheAccountByTheDifference()
    {
        QFETCH(qint64, oldRaw);
        QFETCH(qint64, newRaw);
        QFETCH(int, days);
        Ledger l;
        Statement s = l.c.prepare(QStringLiteral(
            "insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,TreeNodeID,Remark)"
            " values('BTZ00000001','调帐',:m,:b,'2024-03-15',:u,:u,' ',' ')"));
        s.bind(QStringLiteral("m"), Money::fromRaw(oldRaw)).bind(QStringLiteral("b"), kCard).bind(QStringLiteral("u"), kAdmin);
        s.exec();
        // Balances are stored as raw counts, so oldRaw is written straight into RMoney.
        l.c.exec(QStringLiteral("update BankType set RMoney=%1 where BankId='%2'").arg(oldRaw).arg(kCard));
        const auto entry = readAdjustment(l.c, QStringLiteral("BTZ00000001"));
        QVERIFY(entry);
        QCOMPARE(entry->amount, Money::fromRaw(oldRaw));
        QCOMPARE(entry->bankName, QStringLiteral("工行卡"));
        // Every injected failure must leave the tables untouched; the final run must move the
        // account by new minus old.
        failAtEveryStatement(l.c, [&] {
            QVERIFY(adjustEntry(l.c, QStringLiteral("BTZ00000001"), kDay.addDays(days), Money::fromRaw(newRaw)));
        });
        QCOMPARE(l.col("RMoney", kCard), Money::fromRaw(newRaw));
        QCOMPARE(textOf(l.c, QStringLiteral("select Rdate from consume_record where RecordId='BTZ00000001'")).left(10),
                 kDay.addDays(days).toString(QStringLiteral("yyyy-MM-dd")));
        VERIFY_LEDGER(l.c);
    }

    // An adjustment that would carry its account past the money range is
    // refused whole with the range message; nothing is written.
    void adjustmentPastTheRangeIsRefusedWhole()
    {
        Ledger l;
        Statement s = l.c.prepare(QStringLiteral(
            "insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,TreeNodeID,Remark)"
            " values(:id,'调帐',:m,:b,'2024-03-15',:u,:u,' ',' ')"));
        // The two entries sum to 9223372036854775000, set as card's balance below.
        for (const auto &[id, raw] : {std::pair{"BTZ00000001", qint64(9223372036854770000)}, std::pair{"BTZ00000002", qint64(5000)}}) {
            s.reset();
            s.bind(QStringLiteral("id"), QString::fromLatin1(id)).bind(QStringLiteral("m"), Money::fromRaw(raw));
            s.bind(QStringLiteral("b"), kCard).bind(QStringLiteral("u"), kAdmin);
            s.exec();
        }
        l.c.exec(QStringLiteral("update BankType set RMoney=9223372036854775000 where BankId='%1'").arg(kCard));
        VERIFY_LEDGER(l.c);
        const QString before = snapshot(l.c);
        try {
            // Raising the second entry from 5000 to units(1) = 10000 raw would add 5000 and take
            // card past the int64 range, so the guard refuses it whole.
            adjustEntry(l.c, QStringLiteral("BTZ00000002"), kDay, units(1));
            QFAIL("the adjustment was written");
        } catch (const DbError &e) {
            QVERIFY2(moneyRangeCaption(e), qPrintable(e.message()));
        }
        QCOMPARE(snapshot(l.c), before);
        // 5000 to 5807 adds 807, reaching 9223372036854775807, which the check below shows is
        // Money::max().
        QVERIFY(adjustEntry(l.c, QStringLiteral("BTZ00000002"), kDay, Money::fromRaw(5807)));  // the very limit
        QCOMPARE(l.col("RMoney", kCard), Money::max());
        VERIFY_LEDGER(l.c);
    }

    void adjustmentOfOtherEntriesWritesNothing()
    {
        Ledger l;
        const QString id = l.lend("JRH", {l.loan(units(10))})[0];
        const QString before = snapshot(l.c);
        // A loan entry is no adjustment: adjustEntry returns false and writes nothing.
        QVERIFY(!adjustEntry(l.c, id, kDay, units(20)));
        QVERIFY(!readAdjustment(l.c, id));
        // An adjustment id with no stored row is refused with S(2308).
        QCOMPARE(refusal([&] { adjustEntry(l.c, QStringLiteral("BTZ00000077"), kDay, units(1)); }), S(2308));
        QCOMPARE(snapshot(l.c), before);
    }

    // ------------------------------------------------------------ faults
    void failureAtEveryStatementLeavesEveryTable_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("modify");
        // Each writer is run once as a new bill and once modifying its loaded day.
        for (const char *w : {"transfer", "loan", "repayment"}) {
            QTest::addRow("%s, new bill", w) << w << false;
            QTest::addRow("%s, modify", w) << w << true;
        }
    }
    void failureAtEveryStatementLeavesEveryTable()
    {
        QFETCH(QString, what);
        QFETCH(bool, modify);
        Ledger l;
        const QString link = QStringLiteral("TXH00000001");
        // Loans, repayments and transfers are written first so every modify case has a non-empty
        // day to take back.
        const QStringList loans = l.lend("JCH", {l.loan(units(900), kCard, {}, link), l.loan(units(40), kCash, {}, link)});
        const QStringList paid = l.repay("HJC", {back(loans[0], units(100)), back(loans[1], units(10))});
        l.transfer({l.move(kCard, kFuel, units(100)), l.move(kCash, kCard, units(30))});
        std::function<void()> save;
        if (what == QLatin1String("transfer")) {
            const LoadedDay d = modify ? l.loaded(transferKind()) : LoadedDay{};
            // d is captured by value because it is local to this branch and gone before save runs;
            // l is captured by reference.
            save = [&l, d, modify] { l.transfer({l.move(kFuel, kCash, units(20)), l.move(kCard, kCard, units(1))}, modify, d); };
        } else if (what == QLatin1String("loan")) {
            const LoadedDay d = modify ? l.loaded(loanKindInfo(2).loanBill) : LoadedDay{};
            // Modify raises the first loan to 950, keeps the second and adds a new fuel loan; a
            // new bill writes two fresh loans.
            const QVector<LoanRow> rows = modify
                ? QVector<LoanRow>{l.loan(units(950), kCard, loans[0], link), l.loan(units(40), kCash, loans[1], link), l.loan(units(7), kFuel, {}, link)}
                : QVector<LoanRow>{l.loan(units(7), kFuel, {}, link), l.loan(units(8), kCash)};
            save = [&l, d, modify, rows] { l.lend("JCH", rows, modify, d); };
        } else {
            const LoadedDay d = modify ? l.loaded(loanKindInfo(2).repayBill) : LoadedDay{};
            // Modify raises the first repayment from 100 to 150 and leaves the second out, so it
            // is deleted; the new 30 fits because taking back its 10 frees the whole 40 loan.
            const QVector<RepaymentRow> rows = modify
                ? QVector<RepaymentRow>{back(loans[0], units(150), paid[0]), back(loans[1], units(30))}
                : QVector<RepaymentRow>{back(loans[0], units(150)), back(loans[1], units(30))};
            save = [&l, d, modify, rows] { l.repay("HJC", rows, modify, d); };
        }
        failAtEveryStatement(l.c, save);
    }

private:
    static int rowCount(Connection &c, const char *prefix)
    {
        // The prefix is spliced into the LIKE pattern, so callers pass a literal id prefix such as
        // "BCK" or "JRH".
        return int(c.scalar(QStringLiteral("select count(*) from consume_record where RecordId like '%1%'")
                                .arg(QLatin1String(prefix))).toLongLong());
    }
};

// Runs every private slot without a GUI; the moc include is needed because this Q_OBJECT class is
// declared in the .cpp file.
QTEST_GUILESS_MAIN(TstLoanWriters)
#include "tst_loanwriters.moc"
