// A loaded day saved over meanwhile: for every kind of bill, the same day
// is held by two bills and one of its entries by a bill opened for that
// entry alone (as the flow window's 修改 opens it). Whatever the order of
// their saves, the first one writes and every later one is refused with
// "当前日期的记录已在别处被修改…", writing nothing, so that no save puts back
// what another has changed or deleted.
#include "bill.h"
#include "ledgerfixture.h"
#include "loanbill.h"
#include "stringtable.h"
#include "testenv.h"
#include "transferbill.h"

#include <QtTest>
#include <algorithm>
#include <memory>

using namespace castrel;
using namespace castrel::test;

namespace {
const QString kAdmin = QStringLiteral("HRH00000001");
// The account the transfer rows move money into: addAccount registers it under the name 卡, which
// writeDay types as the to-account, so it has to exist before writeDay runs.
const QString kCard = QStringLiteral("BAK00000091");
const QDate kDay(2024, 3, 15);

// Each kind maps to one bill class in newBill and to one RecordId prefix in prefixOf. The
// borrowing and lending pairs pass 1 and 2 to LoanBill and RepaymentBill.
enum class Kind { Expense, Income, Transfer, Borrowing, Lending, RepayBorrowed, RepayLent };

// Gives the prefix that the like queries use to find one kind's entries on kDay. Because the
// repayment prefixes differ from the loan prefixes, the loans written for a repayment test are
// never taken for the day's repayments.
const char *prefixOf(Kind k)
{
    switch (k) {
    case Kind::Expense: return "XFH";
    case Kind::Income: return "SRH";
    case Kind::Transfer: return "BCK";
    case Kind::Borrowing: return "JRH";
    case Kind::Lending: return "JCH";
    case Kind::RepayBorrowed: return "HJR";
    case Kind::RepayLent: return "HJC";
    }
    return "";
}

// Returns nullptr when setUp fails. Otherwise the bill is already set to kDay, so every bill of a
// test row points at the same day.
std::unique_ptr<DayBill> newBill(Kind k, Connection &c)
{
    std::unique_ptr<DayBill> b;
    switch (k) {
    case Kind::Expense: b = std::make_unique<Bill>(BillKind::Expense, c, kAdmin, true); break;
    case Kind::Income: b = std::make_unique<Bill>(BillKind::Income, c, kAdmin, true); break;
    case Kind::Transfer: b = std::make_unique<TransferBill>(c, kAdmin, true); break;
    case Kind::Borrowing: b = std::make_unique<LoanBill>(1, c, kAdmin, true); break;
    case Kind::Lending: b = std::make_unique<LoanBill>(2, c, kAdmin, true); break;
    case Kind::RepayBorrowed: b = std::make_unique<RepaymentBill>(1, c, kAdmin, true); break;
    case Kind::RepayLent: b = std::make_unique<RepaymentBill>(2, c, kAdmin, true); break;
    }
    if (!b->setUp())
        return nullptr;
    b->setDay(kDay);
    return b;
}

// A new row is added only when the buffer already holds one, so two calls give two entries. Each
// loan falls due six months after its date. It uses the same S(840) person that the test later
// passes to openForEntry.
void enterLoan(DayBill &b, const QString &amount, const QDate &date)
{
    if (!b.buffer().isEmpty())
        b.newRow();
    b.typeAmount(amount);
    b.typeAccount(S(212));
    b.buffer().setValue(QStringLiteral("Rdate"), date);
    b.buffer().setValue(QStringLiteral("Paydate"), date.addMonths(6));
    b.typePerson(S(840));
}

// Two entries of the kind on kDay, written by a new bill.
bool writeDay(Kind k, Connection &c)
{
    // A repayment needs loans to repay. They are dated a month before kDay, so they are not among
    // the entries of the day under test. chooseLoans below names them by the ids 00000001 and
    // 00000002, so they must be the first loans of their kind in the fresh ledger.
    if (k == Kind::RepayBorrowed || k == Kind::RepayLent) {
        // Two loans of the repaid kind, a month before.
        std::unique_ptr<DayBill> loans = newBill(k == Kind::RepayBorrowed ? Kind::Borrowing : Kind::Lending, c);
        enterLoan(*loans, QStringLiteral("1000"), kDay.addMonths(-1));
        enterLoan(*loans, QStringLiteral("1000"), kDay.addMonths(-1));
        if (loans->save() != DayBill::SaveResult::Saved)
            return false;
    }
    std::unique_ptr<DayBill> b = newBill(k, c);
    RecordBuffer &r = b->buffer();
    switch (k) {
    case Kind::Expense:
    case Kind::Income: {
        // newBill made a Bill for these two kinds, so the cast matches the object.
        auto &bill = static_cast<Bill &>(*b);
        const QString tree = k == Kind::Expense ? QStringLiteral("consume_type") : QStringLiteral("earning_type");
        const QString caption = k == Kind::Expense ? QStringLiteral("加油") : QStringLiteral("其他");
        // The second entry, of 50, is the day's last by RecordId. The final check of the test
        // reads it back.
        enterRow(bill, category(c, caption, tree), QStringLiteral("100"));
        enterRow(bill, category(c, caption, tree), QStringLiteral("50"));
        break;
    }
    case Kind::Transfer:
        for (const char *amount : {"100", "50"}) {
            if (!r.isEmpty())
                b->newRow();
            b->typeAccount(S(212), QStringLiteral("frombank"));
            b->typeAccount(QStringLiteral("卡"), QStringLiteral("tobank"));
            b->typeAmount(QLatin1String(amount));
        }
        break;
    case Kind::Borrowing:
    case Kind::Lending:
        enterLoan(*b, QStringLiteral("100"), kDay);
        enterLoan(*b, QStringLiteral("50"), kDay);
        break;
    case Kind::RepayBorrowed:
    case Kind::RepayLent: {
        const QString loan = QLatin1String(k == Kind::RepayBorrowed ? "JRH" : "JCH");
        static_cast<RepaymentBill &>(*b).chooseLoans({loan + QStringLiteral("00000001"), loan + QStringLiteral("00000002")});
        // The current row is moved before each typeAmount, so 100 goes to the first chosen loan
        // and 50 to the second.
        r.setCurrentRow(0);
        b->typeAmount(QStringLiteral("100"));
        r.setCurrentRow(1);
        b->typeAmount(QStringLiteral("50"));
        break;
    }
    }
    return b->save() == DayBill::SaveResult::Saved;
}

// Takes the highest RecordId of the kind on kDay, by the text order of the ids, i.e. the later of
// the day's two entries. This is the one E opens.
QString lastEntryOfDay(Connection &c, Kind k)
{
    return textOf(c, QStringLiteral("select max(RecordId) from consume_record where RecordId like '%1%' and Rdate=:p")
                         .arg(QLatin1String(prefixOf(k))),
                  kDay.toString(QStringLiteral("yyyy-MM-dd")));
}
} // namespace

class TstStaleDays : public QObject {
    Q_OBJECT
private slots:
    // There are 7 kinds, 6 orders of A, B and E, and change versus delete, which gives 84 rows.
    void everyLaterSaveOfTheSameDayIsRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("order");  // A, B: the whole day; E: one entry alone
        QTest::addColumn<bool>("entryDeleted");  // E deletes its entry instead of changing it
        const std::pair<Kind, const char *> kinds[] = {
            {Kind::Expense, "expense"},     {Kind::Income, "income"},   {Kind::Transfer, "transfer"},
            {Kind::Borrowing, "borrowing"}, {Kind::Lending, "lending"}, {Kind::RepayBorrowed, "repay borrowed"},
            {Kind::RepayLent, "repay lent"}};
        for (const auto &[kind, name] : kinds) {
            // The string starts sorted, so next_permutation visits all six orders before it
            // returns false.
            QString order = QStringLiteral("ABE");
            do {
                for (const bool del : {false, true})
                    QTest::addRow("%s %s%s", name, qPrintable(order), del ? " (E deletes)" : "")
                        << int(kind) << order << del;
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }

    void everyLaterSaveOfTheSameDayIsRefused()
    {
        QFETCH(int, kind);
        QFETCH(QString, order);
        QFETCH(bool, entryDeleted);
        const Kind k = Kind(kind);
        // Each row gets its own fresh TestEnv ledger, so the ids written by writeDay start over
        // and the tests do not see each other's entries.
        TestEnv env;
        Connection &c = env.conn();
        addAccount(c, kCard, QStringLiteral("卡"));
        QVERIFY(writeDay(k, c));
        VERIFY_LEDGER(c);

        // A and B hold the whole day, E its second entry alone.
        std::unique_ptr<DayBill> a = newBill(k, c), b = newBill(k, c), e = newBill(k, c);
        // All three bills load before any edit or save, so they hold the same state of the day.
        // Whichever saves first makes the other two stale.
        QCOMPARE(a->loadDay(), DayBill::LoadResult::Loaded);
        QCOMPARE(b->loadDay(), DayBill::LoadResult::Loaded);
        const QString entry = lastEntryOfDay(c, k);
        QCOMPARE(e->openForEntry(kDay.toString(QStringLiteral("yyyy-MM-dd")), S(840), entry),
                 DayBill::LoadResult::Loaded);
        QCOMPARE(a->buffer().rowCount(), 2);
        QCOMPARE(e->buffer().rowCount(), 1);
        // Each bill makes a different change (61, 62, 60, or E's deletion), so the value that
        // stays shows whose save wrote.
        QVERIFY(a->typeAmount(QStringLiteral("61")));
        QVERIFY(b->typeAmount(QStringLiteral("62")));
        if (entryDeleted)
            QVERIFY(e->deleteRow());
        else
            QVERIFY(e->typeAmount(QStringLiteral("60")));

        for (int i = 0; i < order.size(); ++i) {
            DayBill &bill = order[i] == QLatin1Char('A') ? *a : order[i] == QLatin1Char('B') ? *b : *e;
            // The ledger is taken before each save, so a refused save can be compared with it
            // exactly. The messages are cleared so that only this save's texts are checked.
            const QString before = snapshot(c);
            env.msgs().clear();
            const DayBill::SaveResult result = bill.save();
            // The first save writes whichever bill it is. Every later one must be refused with
            // only S(2300), leave the ledger unchanged, and keep its bill in Modify mode.
            if (i == 0) {
                QCOMPARE(result, DayBill::SaveResult::Saved);
            } else {
                QCOMPARE(result, DayBill::SaveResult::Refused);
                QCOMPARE(env.msgs().texts(), QStringList{S(2300)});
                QCOMPARE(snapshot(c), before);
                QCOMPARE(bill.mode(), DayBill::Mode::Modify);
            }
            VERIFY_LEDGER(c);
        }
        // What the first save wrote stays.
        const QChar first = order[0];
        // abs() lets the same check hold whichever sign the kind stores its amounts with.
        const Money kept = moneyOf(c, QStringLiteral("select abs(RMoney) from consume_record where RecordId like '%1%'"
                                                     " and Rdate=:p order by RecordId desc limit 1")
                                          .arg(QLatin1String(prefixOf(k))),
                                   kDay.toString(QStringLiteral("yyyy-MM-dd")));
        // If E deleted first, the day's last entry is no longer the one E held. If E changed
        // first, that entry holds E's 60. If A or B saved first, the last entry still reads 50.
        if (first == QLatin1Char('E') && entryDeleted)
            QVERIFY(lastEntryOfDay(c, k) != entry);
        else if (first == QLatin1Char('E'))
            QCOMPARE(kept, Money::fromUnits(60));
        else
            QCOMPARE(kept, Money::fromUnits(50));
    }
};

QTEST_GUILESS_MAIN(TstStaleDays)
#include "tst_staledays.moc"
