// The query windows' questions without widgets: each native question against
// the original statement translated word for word, on a small ledger that
// holds the cases that matter (months without entries or with transfers
// only, a year end, same-day entries, a parent category with entries of its
// own and children, codes differing only in letter case, an owner-less
// account, entries of a deleted person).
#include "breakdownquery.h"
#include "demo.h"
#include "flowquery.h"
#include "monthlyquery.h"
#include "queryfixture.h"
#include "sysutil.h"
#include "testenv.h"
#include "typetree.h"

#include <optional>

using namespace castrel;
using namespace castrel::test;

namespace {

// One ledger for all cases; a case that changes it puts it back.
struct Env {
    // Every case binds to the one ledger built on first use.
    Env() : env(shared()) {}
    static TestEnv &shared()
    {
        // A function-local static initialised by a lambda is built exactly once, even across
        // cases. The pointer is never deleted, so the ledger lasts until the process ends.
        static TestEnv *env = [] {
            auto *e = new TestEnv;
            buildLedger(e->conn());
            return e;
        }();
        return *env;
    }
    // This is a reference, so every Env and every copy of one reaches the same connection.
    TestEnv &env;
    Connection &c() { return env.conn(); }
};

} // namespace

class TstQueries : public QObject {
    Q_OBJECT
private slots:
    // ---------------------------------------------------------------- flow
    void flowAgreesWithTheStatement_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("person");
        QTest::addColumn<bool>("byCustomer");
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("kinds");
        // The modes are stored as ints in the data table and cast back in the case.
        const int A = int(FlowFilter::Mode::Account), P = int(FlowFilter::Mode::Person), M = int(FlowFilter::Mode::Month);
        // "%" stands for every person or every account. A kinds value such as "SRH','XFH" is split
        // on "','" for the native filter and passed whole to the literal statement.
        QTest::newRow("one account") << A << "%" << false << kCash << "" << "" << "" << "";
        QTest::newRow("one account, range over the year end") << A << "%" << false << kCash << "2023-12-31" << "2024-01-20" << "" << "";
        QTest::newRow("person as account owner") << P << kZhang << false << "%" << "" << "" << "" << "";
        QTest::newRow("person as entry's person") << P << kLi << true << "%" << "" << "" << "" << "";
        QTest::newRow("month, income and expense") << M << "%" << true << "%" << "" << "" << "2024年01月" << "SRH','XFH";
        QTest::newRow("month of one person, expense") << M << kZhang << true << "%" << "" << "" << "2024年04月" << "XFH";
        // February holds only transfers, so an expense-only month must show nothing.
        QTest::newRow("month with transfers only, expense") << M << "%" << true << "%" << "" << "" << "2024年02月" << "XFH";
    }
    void flowAgreesWithTheStatement()
    {
        QFETCH(int, mode);
        QFETCH(QString, person);
        QFETCH(bool, byCustomer);
        QFETCH(QString, bank);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, month);
        QFETCH(QString, kinds);
        Env e;
        FlowFilter f;
        f.mode = FlowFilter::Mode(mode);
        f.personId = person;
        // The data column states the opposite of byOwner: false matches the person as the
        // account's owner.
        f.byOwner = !byCustomer;
        f.bankId = bank;
        // An empty start means no range. QDate::fromString then gives invalid dates, which are not
        // used.
        f.dateRange = !start.isEmpty();
        f.start = QDate::fromString(start, Qt::ISODate);
        f.end = QDate::fromString(end, Qt::ISODate);
        f.monthKey = month;
        if (!kinds.isEmpty())
            f.kinds = kinds.split(QStringLiteral("','"));
        RecordBuffer b;
        FlowQuery::run(e.c(), f, b);
        // This is the same question in literal form, with the fields in order: person, bank,
        // byCustomer, the kinds left out (none here), month, kinds, start, end.
        LiteralFlow lf{person, bank, byCustomer, {}, month, kinds, start, end};
        const QStringList expected = literalFlow(e.c(), lf);
        // The rows must match one for one and in the same order, not just as a set.
        QCOMPARE(flowRows(b), expected);
        // The running balance adds the signed amounts in the order shown.
        Money running;
        // At every row the running balance must be the sum of the amounts so far. For example, -20
        // followed by -200 gives -20 and then -220.
        for (int r = 0; r < b.rowCount(); ++r) {
            running += b.money(r, QStringLiteral("Rmoney"));
            QCOMPARE(b.money(r, QStringLiteral("jcje")), running);
        }
    }

    void flowShowsSameDayEntriesInEntryOrderAndSignsByKind()
    {
        Env e;
        FlowFilter f;
        f.bankId = kCash;
        f.dateRange = true;
        // Start and end on the same day give a one-day range, and both entries of that day appear.
        f.start = f.end = QDate(2024, 1, 1);
        RecordBuffer b;
        FlowQuery::run(e.c(), f, b);
        // The expense was entered before the transfer leg: sn order, not id order.
        QCOMPARE(flowRows(b), (QStringList{QStringLiteral("XFH00000004|星期一|2024-01-01|支出|-20.00|现金|张伟"),
                                           QStringLiteral("BCK00000005|星期一|2024-01-01|转帐|-200.00|现金|张伟")}));
        // The second row's balance carries the first: -20.00 + -200.00.
        QCOMPARE(b.money(1, QStringLiteral("jcje")).toString(), QStringLiteral("-220.00"));
    }

    void flowTogglesAndFindHideRowsAndTheBalanceFollows()
    {
        Env e;
        FlowFilter f;
        f.bankId = kCash;
        RecordBuffer b;
        FlowQuery::run(e.c(), f, b);
        // The statement count is taken after the read. It must be unchanged after setView, so
        // hiding kinds and finding text work on the rows already read.
        const qint64 statements = e.c().statementCount();
        FlowQuery::setView(b, {QStringLiteral("XFH"), QStringLiteral("SRH")}, QString());
        QCOMPARE(e.c().statementCount(), statements);  // in memory
        LiteralFlow lf{QStringLiteral("%"), kCash, false, {QStringLiteral("SRH"), QStringLiteral("XFH")}, {}, {}, {}, {}};
        QCOMPARE(flowRows(b), literalFlow(e.c(), lf));
        // After hiding, the last balance is the sum of the rows still shown, so the running
        // balance is recomputed over the visible rows.
        QCOMPARE(b.money(b.rowCount() - 1, QStringLiteral("jcje")).toString(), QStringLiteral("-350.00"));  // -200 +50 -300 +100
        // Find: a substring of any field, hidden ones included (the id).
        FlowQuery::setView(b, {}, QStringLiteral("00000018"));
        QCOMPARE(b.rowCount(), 1);
        QCOMPARE(b.money(0, QStringLiteral("jcje")), b.money(0, QStringLiteral("Rmoney")));
        // The stored amount has four decimals, and the find box matches that plain value, not the
        // rounded display.
        FlowQuery::setView(b, {}, QStringLiteral("12.3456"));  // an amount's plain value
        QCOMPARE(b.rowCount(), 1);
        // Find text made only of spaces filters nothing: every row of the account is shown.
        FlowQuery::setView(b, {}, QStringLiteral("  "));
        QCOMPARE(b.rowCount(), literalFlow(e.c(), LiteralFlow{QStringLiteral("%"), kCash, false, {}, {}, {}, {}, {}}).size());
    }

    // The find box keeps the rows of which some field's plain value (text as
    // stored, money without trailing zeros, dates yyyy-MM-dd, hidden fields
    // included) contains the text: the column scan gives what reading each
    // field's value gave, with a kind hidden as well.
    void flowFindAgreesWithEachFieldsValue_data()
    {
        QTest::addColumn<QString>("needle");
        // The needles fall on text, weekday, kind, person and account names, on amounts with and
        // without trailing zeros, on pieces of dates, on an id's tail and prefix, and on very
        // short strings that match widely.
        for (const char *n : {"充电", "星期一", "支出", "伟", "现金", "12.3456", "12.34", "-200", "-20", "30.5", "30.50", ".5",
                              "80.25", "2024-01", "-01-0", "4-0", "0", "-", "00000018", "XFH", "类", "1800", "zz"})
            QTest::newRow(n) << QString::fromUtf8(n);
    }
    void flowFindAgreesWithEachFieldsValue()
    {
        QFETCH(QString, needle);
        Env e;
        FlowFilter f;  // every account: the whole fixture
        RecordBuffer b;
        FlowQuery::run(e.c(), f, b);
        // This builds the expected plain text of a source field: null gives an empty string, money
        // uses toPlain, dates use yyyy-MM-dd, and anything else uses toString. Reading source rows
        // means rows hidden by a previous view still count.
        auto plain = [&](int src, int field) {
            const QVariant v = b.sourceValue(src, field);
            if (v.isNull())
                return QString();
            switch (b.field(field).type) {
            case FieldType::Money: return v.value<Money>().toPlain();
            case FieldType::Date: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            default: return v.toString();
            }
        };
        // The second pass runs on the same buffer after the first setView. It checks that setView
        // replaces the previous view instead of narrowing it further.
        for (const QSet<QString> &hidden : {QSet<QString>(), QSet<QString>{QStringLiteral("BCK")}}) {
            QStringList expected;
            for (int src = 0; src < b.sourceRowCount(); ++src) {
                bool kept = false;
                for (int field = 0; field < b.fieldCount(); ++field)
                    kept = kept || plain(src, field).contains(needle);
                // Field 0 is the record id, and its first three letters are the entry's kind,
                // which is what hiding tests against.
                if (kept && !hidden.contains(plain(src, 0).left(3)))
                    expected << plain(src, 0);
            }
            FlowQuery::setView(b, hidden, needle);
            QStringList got;
            for (int r = 0; r < b.rowCount(); ++r)
                got << b.text(r, QStringLiteral("RecordId"));
            // The view keeps the source order.
            QCOMPARE(got, expected);
        }
    }

    // The flow of an account, of a person as the entries' person and of a
    // month reads only the entries it lists, through the ledger's indexes,
    // finds each entry's person and account by index, and needs no sort.
    void flowReadsThroughTheIndexes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("entryIndex");
        const int A = int(FlowFilter::Mode::Account), P = int(FlowFilter::Mode::Person), M = int(FlowFilter::Mode::Month);
        QTest::newRow("account, one year") << A << "ix_consume_bank (BankId=? AND Rdate>? AND Rdate<?)";
        QTest::newRow("entries' person") << P << "ix_consume_customer (Customer=?)";
        QTest::newRow("month") << M << "ix_consume_rdate (Rdate>? AND Rdate<?)";
    }
    void flowReadsThroughTheIndexes()
    {
        QFETCH(int, mode);
        QFETCH(QString, entryIndex);
        Env e;
        FlowFilter f;
        f.mode = FlowFilter::Mode(mode);
        if (f.mode == FlowFilter::Mode::Account)
            f.bankId = kCash, f.dateRange = true;
        if (f.mode == FlowFilter::Mode::Person)
            f.personId = kZhang, f.byOwner = false;
        if (f.mode == FlowFilter::Mode::Month)
            f.monthKey = QStringLiteral("2024年01月"), f.kinds = QStringList{QStringLiteral("XFH")};
        // An empty plan gives plan.value(0) an empty string, so the check fails and prints the
        // whole plan.
        const QStringList plan = queryPlan(e.c(), FlowQuery::statement(f)).split(QLatin1Char('\n'));
        const QString all = plan.join(QLatin1Char('\n'));
        // a is the entries table; b and c are looked up by the indexes named in the next two
        // checks.
        QVERIFY2(plan.value(0) == QStringLiteral("SEARCH a USING INDEX ") + entryIndex, qPrintable(all));
        QVERIFY2(plan.contains(QStringLiteral("SEARCH b USING INDEX ix_userdoc_id (userid=?)")), qPrintable(all));
        QVERIFY2(plan.contains(QStringLiteral("SEARCH c USING INDEX ix_bank_id (BankId=?)")), qPrintable(all));
        // With no SCAN and no TEMP B-TREE there is no full table read and no sorting step: rows
        // come out in index order.
        QVERIFY2(!all.contains(QStringLiteral("SCAN")) && !all.contains(QStringLiteral("TEMP B-TREE")), qPrintable(all));
    }

    // One person or one account is asked for by its id, through its index;
    // every person and account through the kept day totals.
    void analysisAndMonthlyReadThroughTheIndexes_data()
    {
        QTest::addColumn<bool>("monthly");
        QTest::addColumn<QString>("person");
        QTest::addColumn<bool>("byOwner");
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("first");
        // For everyone, the first step searches DayNodeTotal by Kind through an SQLite automatic
        // index, which backs a UNIQUE or PRIMARY KEY constraint. This reads the kept totals
        // instead of the entries.
        QTest::newRow("analysis, everyone") << false << "%" << false << "%" << "SEARCH DayNodeTotal USING INDEX sqlite_autoindex_DayNodeTotal_1 (Kind=?)";
        QTest::newRow("analysis, one person") << false << kZhang << false << "%" << "SEARCH a USING INDEX ix_consume_customer (Customer=? AND Rdate>? AND Rdate<?)";
        QTest::newRow("analysis, one account") << false << "%" << false << kCard << "SEARCH a USING INDEX ix_consume_bank (BankId=? AND Rdate>? AND Rdate<?)";
        QTest::newRow("monthly, entries' person") << true << kZhang << false << "%" << "SEARCH a USING INDEX ix_consume_customer (Customer=? AND Rdate>? AND Rdate<?)";
    }
    void analysisAndMonthlyReadThroughTheIndexes()
    {
        QFETCH(bool, monthly);
        QFETCH(QString, person);
        QFETCH(bool, byOwner);
        QFETCH(QString, bank);
        QFETCH(QString, first);
        Env e;
        QString sql;
        if (monthly) {
            MonthlyFilter f;
            f.yearText = QStringLiteral("2024");
            f.personId = person;
            f.byOwner = byOwner;
            f.bankId = bank;
            sql = MonthlyQuery::statement(f);
        } else {
            // AnalysisFilter fields in order: start, end, person, bank.
            sql = BreakdownQuery::statement(AnalysisFilter{QDate(2024, 1, 1), QDate(2024, 12, 31), person, bank});
        }
        const QString plan = queryPlan(e.c(), sql);
        // The expected step may appear on any line of the plan, not only the first.
        QVERIFY2(plan.split(QLatin1Char('\n')).contains(first), qPrintable(plan));
        QVERIFY2(!plan.contains(QStringLiteral("SCAN a")), qPrintable(plan));
    }

    void flowListsOwnerlessAccountsAndDropsDeletedPersons()
    {
        Env e;
        FlowFilter f;  // account mode, every account
        RecordBuffer b;
        FlowQuery::run(e.c(), f, b);
        const QStringList rows = flowRows(b);
        // BTZ00000019 is on an account with no owner and must still be listed.
        QVERIFY(rows.join(QLatin1Char('\n')).contains(QStringLiteral("BTZ00000019")));  // null owner still listed
        // XFH00000016 belongs to a deleted person and must be left out, although the balance check
        // still counts it.
        QVERIFY(!rows.join(QLatin1Char('\n')).contains(QStringLiteral("XFH00000016")));  // deleted person
    }

    void flowColumnsOfTheEdition()
    {
        // Lists the captions of the visible fields, in order.
        auto shown = [] {
            QStringList out;
            for (const FieldDef &f : FlowQuery::fields())
                if (f.visible)
                    out << f.caption;
            return out;
        };
        QCOMPARE(shown(), (QStringList{S(507), S(508), S(510), S(509), S(511), S(512), S(513), S(109), S(514), QStringLiteral("里程表(公里)")}));
        // For the rest of the function a different edition is in force. The first caption changes,
        // and the odometer column gives way to two other columns.
        EditionScope rich(Edition{QStringLiteral("Orvanel"), QStringLiteral("x"), 2});
        QCOMPARE(shown(), (QStringList{S(560), S(508), S(510), S(509), S(511), S(512), S(513), S(109), S(514), S(283), S(486)}));
    }

    void balanceCheck_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QString>("question");
        QTest::newRow("agrees") << kCard << "" << false << "";
        // The stored offset is signed: "+0.0001" is added to the account's stored balance. A
        // ten-thousandth is enough for the check to ask.
        QTest::newRow("off by a ten-thousandth") << kCash << "+0.0001" << true << "流水金额为 -343.0956    结存金额为 -343.0955";
        QTest::newRow("owner-less account agrees") << kCredit << "" << false << "";
        QTest::newRow("owner-less account off") << kCredit << "+5" << true << "流水金额为 1000    结存金额为 1005";
    }
    void balanceCheck()
    {
        QFETCH(QString, bank);
        QFETCH(QString, stored);
        QFETCH(bool, asks);
        QFETCH(QString, question);
        Env e;
        // This is the stored balance before any change. It agrees with the ledger, so
        // correctBalance must bring it back to this figure.
        const Money right = moneyOf(e.c(), bank);
        // The shared ledger is changed here, and correctBalance below puts it back for later
        // cases. Rows with nothing stored skip this change.
        if (!stored.isEmpty()) {
            Statement u = e.c().prepare(QStringLiteral("update BankType set RMoney=RMoney+:d where BankId=:b"));
            // mid(1) drops the leading '+' before parsing.
            u.bind(QStringLiteral("d"), *Money::parse(stored.mid(1))).bind(QStringLiteral("b"), bank);
            u.exec();
        }
        FlowFilter f;
        f.bankId = bank;
        // One whole account, with nothing hidden and no find text, is the case the check applies
        // to.
        QVERIFY(FlowQuery::balanceCheckApplies(f, {}, QString()));
        // The result holds a value only when the ledger's sum of entries and the stored balance
        // differ.
        const auto m = FlowQuery::checkBalance(e.c(), bank);
        QCOMPARE(bool(m), asks);
        if (!m)
            return;
        // The question starts with S(698) followed by a carriage return, and ends with the ledger
        // figure and then the stored figure.
        QVERIFY(FlowQuery::balanceQuestion(*m).startsWith(S(698) + QLatin1Char('\r')));
        QVERIFY2(FlowQuery::balanceQuestion(*m).endsWith(question), qPrintable(FlowQuery::balanceQuestion(*m)));
        FlowQuery::correctBalance(e.c(), *m);
        QCOMPARE(moneyOf(e.c(), bank), right);
        // After correction a second check finds nothing to ask.
        QVERIFY(!FlowQuery::checkBalance(e.c(), bank));
    }

    // The window's one pass for the footer and the check gives what the two
    // questions give apart: the flow's rows (a deleted person's entry left
    // out) and every entry of the account.
    void totalAndBalanceCheckInOnePass()
    {
        Env e;
        // Adding 1 to every account guarantees that each of the three checks finds a difference to
        // compare.
        Transaction taken(e.c());  // taken back at the end: the ledger is shared
        e.c().exec(QStringLiteral("update BankType set RMoney=RMoney+1"));
        for (const QString &bank : {QString(kCash), QString(kCard), QString(kCredit)}) {
            FlowFilter f;
            f.bankId = bank;
            RecordBuffer whole, paged;
            FlowQuery::run(e.c(), f, whole);
            // With a page of one row only the first row is read, so more remains to fetch.
            FlowQuery::open(e.c(), f, paged, 1);
            QVERIFY(paged.canFetchMore());
            const auto apart = FlowQuery::checkBalance(e.c(), bank);
            // The combined call must give the same ledger and stored figures as the separate
            // check. It must also leave the paged buffer with the total of the whole read,
            // although only one row is loaded.
            const auto together = FlowQuery::readTotalAndCheckBalance(e.c(), paged, f);
            QVERIFY(apart && together);
            QCOMPARE(together->ledger, apart->ledger);
            QCOMPARE(together->stored, apart->stored);
            QCOMPARE(paged.sumText(QStringLiteral("Rmoney")), whole.sumText(QStringLiteral("Rmoney")));
        }
        FlowFilter cash;
        cash.bankId = kCash;
        RecordBuffer b;
        FlowQuery::run(e.c(), cash, b);
        // For cash the flow leaves out the deleted person's entry but the check counts it, so the
        // two sums differ.
        QVERIFY(b.sum(QStringLiteral("Rmoney")) != FlowQuery::checkBalance(e.c(), kCash)->ledger);  // the deleted person's entry
    }

    void balanceCheckAppliesToOneWholeAccountOnly()
    {
        FlowFilter f;
        f.bankId = kCash;
        // A find box holding only a space counts as empty and keeps the check.
        QVERIFY(FlowQuery::balanceCheckApplies(f, {}, QStringLiteral(" ")));
        // Hiding a kind, using find text, covering every account, using a date range or choosing
        // person mode each turns the check off.
        QVERIFY(!FlowQuery::balanceCheckApplies(f, {QStringLiteral("XFH")}, QString()));
        QVERIFY(!FlowQuery::balanceCheckApplies(f, {}, QStringLiteral("油")));
        FlowFilter all;
        QVERIFY(!FlowQuery::balanceCheckApplies(all, {}, QString()));
        FlowFilter ranged = f;
        ranged.dateRange = true;
        QVERIFY(!FlowQuery::balanceCheckApplies(ranged, {}, QString()));
        FlowFilter person = f;
        person.mode = FlowFilter::Mode::Person;
        QVERIFY(!FlowQuery::balanceCheckApplies(person, {}, QString()));
    }

    // ---------------------------------------------------------------- monthly
    void monthlyAgreesWithTheStatement_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("person");
        QTest::addColumn<bool>("byCustomer");
        QTest::newRow("2024") << "2024" << "%" << false;
        QTest::newRow("2023") << "2023" << "%" << false;
        // The year text matches as a prefix of the month key. "20" matches every year from 2000,
        // an empty text matches every month, and "2024年0" matches January to September 2024.
        QTest::newRow("partial year") << "20" << "%" << false;
        QTest::newRow("by owner") << "2024" << kZhang << false;
        QTest::newRow("by entry's person") << "2024" << kLi << true;
        QTest::newRow("a year without entries") << "2019" << "%" << false;
        QTest::newRow("every year") << "" << "%" << false;
        QTest::newRow("a month key's beginning") << "2024年0" << kZhang << false;
    }
    void monthlyAgreesWithTheStatement()
    {
        QFETCH(QString, year);
        QFETCH(QString, person);
        QFETCH(bool, byCustomer);
        Env e;
        // MonthlyFilter fields in order: yearText, personId, byOwner, bankId.
        MonthlyFilter f{year, person, !byCustomer, QStringLiteral("%")};
        RecordBuffer b;
        MonthlyQuery::run(e.c(), f, b);
        QStringList expected = literalMonthly(e.c(), year, person, byCustomer);
        // The statement joins the transfers of a month without income on that
        // missing income month (so it shows none); a month's transfer total
        // is the month's own.
        for (QString &row : expected)
            if (row.section(QLatin1Char('|'), 1, 1) == QLatin1String("0.00"))
                row = row.section(QLatin1Char('|'), 0, 3) + QLatin1Char('|')
                      + transfersOf(e.c(), row.left(4) + QLatin1Char('-') + row.mid(5, 2), person, byCustomer).toString();
        QCOMPARE(monthlyRows(b), expected);
    }

    void monthlyMonthsAndSeries()
    {
        Env e;
        RecordBuffer b;
        MonthlyQuery::run(e.c(), MonthlyFilter{QStringLiteral("2024")}, b);
        // No February (transfers only) and no May (nothing); March income only.
        QCOMPARE(monthlyRows(b), (QStringList{QStringLiteral("2024年01月|80.25|62.85|17.40|0.00"),
                                               QStringLiteral("2024年03月|66.00|0.00|66.00|0.00"),
                                               QStringLiteral("2024年04月|0.00|45.00|-45.00|30.00"),
                                               QStringLiteral("2024年06月|0.00|7.00|-7.00|0.00")}));
        // After the read the last row, June, is current.
        QCOMPARE(b.currentRow(), 3);
        const MonthlySeries s = MonthlyQuery::series(b);
        QCOMPARE(s.months.size(), 4);
        // The series keeps the rows' order, so index 2 is April's -45.
        QCOMPARE(s.balance.at(2), -45.0);
        // Tesmira shows the month and the expense only.
        QCOMPARE(resultLines(b, MonthlyQuery::footer(), true).first(), QStringLiteral("月份,本月支出"));
        // The footer total is the year's expenses: 62.85 + 45.00 + 7.00 = 114.85.
        QCOMPARE(resultLines(b, MonthlyQuery::footer(), false).last(), QStringLiteral("合计:\t114.85"));
        // JIEYU details the balance, which needs both income and expense entries. yue1 has no
        // detail.
        QCOMPARE(MonthlyQuery::detailKinds(QStringLiteral("JIEYU")), (QStringList{QStringLiteral("SRH"), QStringLiteral("XFH")}));
        QVERIFY(MonthlyQuery::detailKinds(QStringLiteral("yue1")).isEmpty());
    }

    // ---------------------------------------------------------------- analysis
    void breakdownAgreesWithTheStatement_data()
    {
        QTest::addColumn<bool>("income");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("cross");
        QTest::addColumn<QString>("person");
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("changes");  // made to the entries after they were written
        // An empty code is the top level; "00" has entries of its own and children; "0001" is a
        // leaf; "03" has nothing in the range. cross lists every category with entries separately
        // instead of grouping by child.
        QTest::newRow("top level") << false << "" << false << "%" << "%" << "";
        QTest::newRow("top level, cross") << false << "" << true << "%" << "%" << "";
        QTest::newRow("parent with own entries") << false << "00" << false << "%" << "%" << "";
        QTest::newRow("parent with own entries, cross") << false << "00" << true << "%" << "%" << "";
        QTest::newRow("leaf") << false << "0001" << false << "%" << "%" << "";
        QTest::newRow("person") << false << "00" << false << kZhang << "%" << "";
        QTest::newRow("account") << false << "" << true << "%" << kCard << "";
        QTest::newRow("income") << true << "" << false << "%" << "%" << "";
        QTest::newRow("nothing in range") << false << "03" << false << "%" << "%" << "";
        // Moved to another category, account or person gone, amount cleared,
        // another day, deleted: the kept totals follow.
        QTest::newRow("entries changed since") << false << "" << true << "%" << "%"
            << QStringLiteral(
                "update consume_record set TreeNodeID=(select TreeNodeID from consume_record where RecordId like 'XFH%' order by sn desc limit 1) where sn=(select sn from consume_record where RecordId like 'XFH%' order by sn limit 1 offset 0);"
                "update consume_record set BankId=null where sn=(select sn from consume_record where RecordId like 'XFH%' order by sn limit 1 offset 1);"
                "update consume_record set Customer=null where sn=(select sn from consume_record where RecordId like 'XFH%' order by sn limit 1 offset 2);"
                "update consume_record set RMoney=null where sn=(select sn from consume_record where RecordId like 'XFH%' order by sn limit 1 offset 3);"
                "update consume_record set Rdate='2024-02-29' where sn=(select sn from consume_record where RecordId like 'XFH%' order by sn limit 1 offset 4);"
                "delete from consume_record where sn=(select sn from consume_record where RecordId like 'XFH%' order by sn limit 1 offset 5);");
    }
    void breakdownAgreesWithTheStatement()
    {
        QFETCH(bool, income);
        QFETCH(QString, code);
        QFETCH(bool, cross);
        QFETCH(QString, person);
        QFETCH(QString, bank);
        QFETCH(QString, changes);
        Env e;
        // The transaction is opened only when changes are made, and is rolled back when the case
        // ends.
        std::optional<Transaction> changed;  // taken back at the end: the ledger is shared
        if (!changes.isEmpty())
            changed.emplace(e.c());
        // SkipEmptyParts drops the empty piece after the final ';'.
        for (const QString &sql : changes.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            e.c().exec(sql);
        BreakdownQuery q(income ? AnalysisKind::Income : AnalysisKind::Expense);
        q.loadTree(e.c());
        // The range starts on 1 December 2023, so it crosses the year end.
        q.run(e.c(), AnalysisFilter{QDate(2023, 12, 1), QDate(2024, 12, 31), person, bank});
        LiteralAnalysis a;
        if (income) {
            a.prefix = QStringLiteral("SRH");
            a.tree = QStringLiteral("earning_type");
        }
        a.code = code;
        a.cross = cross;
        a.start = QStringLiteral("2023-12-01");
        a.end = QStringLiteral("2024-12-31");
        a.person = person;
        a.bank = bank;
        QStringList rows;
        for (const BreakdownRow &r : q.breakdown(code, cross))
            rows << QStringLiteral("%1|%2|%3").arg(r.code, r.amount.toString(), QString::number(r.percent, 'f', 6));
        QCOMPARE(rows, literalBreakdown(e.c(), a));
        QCOMPARE(q.total(code), literalTotal(e.c(), a));
        QStringList months;
        for (const auto &m : q.months())
            months << m.first + QLatin1Char('|') + m.second.toString();
        QCOMPARE(months, literalAnalysisMonths(e.c(), a));
    }

    void breakdownShapes()
    {
        Env e;
        BreakdownQuery q(AnalysisKind::Expense);
        q.loadTree(e.c());
        // One read; the statement count below shows that every later breakdown is served from
        // memory.
        q.run(e.c(), AnalysisFilter{QDate(2023, 1, 1), QDate(2024, 12, 31)});
        const qint64 statements = e.c().statementCount();
        auto show = [&](const QString &code, bool cross) {
            QStringList out;
            for (const BreakdownRow &r : q.breakdown(code, cross))
                out << r.code + QLatin1Char('=') + r.amount.toString() + QLatin1Char('/') + QString::number(r.percent, 'f', 2);
            return out;
        };
        // A parent with its own entry and children: the parent is a row of its own.
        QCOMPARE(show(QStringLiteral("00"), false),
                 (QStringList{QStringLiteral("0000=107.00/57.57"), QStringLiteral("0001=30.50/16.41"), QStringLiteral("00=20.00/10.76"),
                              QStringLiteral("0002=12.35/6.64"), QStringLiteral("000a=9.00/4.84"), QStringLiteral("000A=7.00/3.77")}));
        // Codes past the 36th sibling differ in case only; never counted together.
        QCOMPARE(show(QStringLiteral("000A"), false), QStringList{QStringLiteral("000A=7.00/100.00")});
        QCOMPARE(show(QStringLiteral("000a"), true), QStringList{QStringLiteral("000a=9.00/100.00")});
        // A category whose entries lie on grandchildren: its children without
        // cross, the grandchildren with it.
        QCOMPARE(show(QString(), false), (QStringList{QStringLiteral("00=185.85/80.51"), QStringLiteral("01=45.00/19.49")}));
        // The six categories with entries under 00 and the one under 01 give seven rows.
        QCOMPARE(show(QString(), true).size(), 7);
        // Node clicks and the cross switch asked the ledger nothing.
        QCOMPARE(e.c().statementCount(), statements);
        // 00 has its own 20.00 entry; 01 has entries only through its children.
        QVERIFY(q.hasOwnEntries(nodeId(e.c(), QStringLiteral("consume_type"), QStringLiteral("00"))));
        QVERIFY(!q.hasOwnEntries(nodeId(e.c(), QStringLiteral("consume_type"), QStringLiteral("01"))));

        // Nothing in the range: no rows, total zero, no months.
        q.run(e.c(), AnalysisFilter{QDate(2030, 1, 1), QDate(2030, 12, 31)});
        QVERIFY(q.breakdown(QString(), false).isEmpty());
        QVERIFY(q.months().isEmpty());
        RecordBuffer b;
        // An empty result still gives a footer, with zero totals.
        q.fill(b, QString(), false);
        QCOMPARE(resultLines(b, BreakdownQuery::footer(), false), QStringList{QStringLiteral("合计:\t0.00\t0.00")});
    }

    // A category moved in the tree editor's way (moved in the plain tree,
    // saved: codes rewritten) into a category without entries of its own:
    // the analysis shows the moved category's entries under its new parent
    // and no longer under the old one.
    void breakdownFollowsACategoryMovedInTheTree()
    {
        // saveTypeTree rewrites codes, which the shared ledger's other cases must not see.
        TestEnv env;  // saving rewrites codes: a ledger of its own
        Connection &c = env.conn();
        buildLedger(c);
        BreakdownQuery q(AnalysisKind::Expense);
        const AnalysisFilter years{QDate(2023, 1, 1), QDate(2024, 12, 31)};
        q.loadTree(c);
        q.run(c, years);
        const Money fuelBefore = q.total(QStringLiteral("00")), serviceBefore = q.total(QStringLiteral("01"));
        const QString repairId = nodeId(c, QStringLiteral("consume_type"), QStringLiteral("0101"));  // 维修: no entries
        QVERIFY(!q.hasOwnEntries(repairId));

        // The columns are aliased to the record names TypeTree::fromRecords reads.
        Statement read = c.prepare(QStringLiteral("select TreeNodeId as Id,TreeNodeCode as bh,TreeNodeCaption as Mch,Stockid as xgbh,"
                                                  "HasChildren as qx from TreeStruMx where TreeCode='consume_type' order by TreeNodeCode"));
        TypeTree tree = TypeTree::fromRecords(readTreeRecords(read));
        TreeNode *urea = tree.findByCode(QStringLiteral("0002"));  // 车用尿素, 12.3456 in the range
        // The move changes only the in-memory tree; saveTypeTree writes it, with new codes.
        QVERIFY(moveNodeUnder(tree, urea, tree.findById(repairId)));
        saveTypeTree(c, QStringLiteral("consume_type"), tree);

        // The tree is loaded again because the saved codes changed: 车用尿素 now sits under 0101.
        q.loadTree(c);
        q.run(c, years);
        auto show = [&](const QString &code) {
            QStringList out;
            for (const BreakdownRow &r : q.breakdown(code, false))
                out << r.caption + QLatin1Char('=') + r.amount.toString();
            return out;
        };
        QCOMPARE(show(QStringLiteral("01")), (QStringList{QStringLiteral("常规保养=45.00"), QStringLiteral("维修=12.35")}));
        QCOMPARE(show(QStringLiteral("0101")), QStringList{QStringLiteral("车用尿素=12.35")});
        // The totals move by the exact 12.3456. Only the displayed row shows it rounded to 12.35.
        QCOMPARE(q.total(QStringLiteral("01")), serviceBefore + *Money::parse(QStringLiteral("12.3456")));
        QCOMPARE(q.total(QStringLiteral("00")), fuelBefore - *Money::parse(QStringLiteral("12.3456")));
        QVERIFY(!show(QStringLiteral("00")).join(QLatin1Char(' ')).contains(QStringLiteral("车用尿素")));
    }

    // The detail of every row of every breakdown lists exactly the entries
    // the row sums: a child's row its whole branch, the chosen node's own
    // row and the rows of "跨类统计" the category alone; entries of a person
    // since deleted included.
    void detailListsExactlyTheEntriesOfItsRow()
    {
        Env e;
        const QDate from(2023, 1, 1), to(2024, 12, 31);
        struct Filter { QString person, bank; };
        // Three filters: every person and account, one person, one account.
        const Filter filters[] = {{QStringLiteral("%"), QStringLiteral("%")}, {kZhang, QStringLiteral("%")}, {QStringLiteral("%"), kCash}};
        int rowsSeen = 0;
        for (AnalysisKind kind : {AnalysisKind::Expense, AnalysisKind::Income}) {
            BreakdownQuery q(kind);
            q.loadTree(e.c());
            // An empty code is the top level, followed by every node's code.
            QStringList codes{QString()};
            for (const TtreeRec &n : q.nodes())
                codes << n.bh;
            for (const Filter &f : filters) {
                const AnalysisFilter filter{from, to, f.person, f.bank};
                q.run(e.c(), filter);
                for (const QString &code : codes) {
                    for (bool cross : {false, true}) {
                        for (const BreakdownRow &r : q.breakdown(code, cross)) {
                            const DetailScope scope = q.detailScope(code, cross, r.typeId, r.code, r.caption);
                            RecordBuffer b;
                            const int n = DetailQuery::run(e.c(), kind, scope, filter, b);
                            const QString where = QStringLiteral("%1 %2 %3 %4").arg(code, r.code).arg(cross).arg(f.person + f.bank);
                            // A row with no entries would be an empty detail; every breakdown row
                            // must list at least one.
                            QVERIFY2(n > 0, qPrintable(where));
                            // The detail's sum must equal the row's amount exactly.
                            QCOMPARE(b.sum(QStringLiteral("Rmoney")), r.amount);
                            // A recount: the kind's entries on the row's node,
                            // or on every node of its branch.
                            const bool branch = !cross && r.code != code;
                            // The recount selects by node id, or by code prefix when :branch is 1.
                            // collate binary keeps codes that differ only in case, such as 000a
                            // and 000A, apart.
                            Statement count = e.c().prepare(QStringLiteral(
                                "select count(*) from consume_record a where substr(a.RecordId,1,3)=:p and a.Rdate between :f and :t"
                                " and a.Customer like :u and a.BankId like :b and a.TreeNodeID in (select TreeNodeID from TreeStruMx"
                                " where TreeCode=:tree and (TreeNodeID=:id or (:branch and substr(TreeNodeCode,1,length(:code))=:code collate binary)))"));
                            count.bind(QStringLiteral("p"), q.prefix()).bind(QStringLiteral("f"), QStringLiteral("2023-01-01"))
                                .bind(QStringLiteral("t"), QStringLiteral("2024-12-31")).bind(QStringLiteral("u"), f.person)
                                .bind(QStringLiteral("b"), f.bank).bind(QStringLiteral("tree"), q.treeCode())
                                .bind(QStringLiteral("id"), r.typeId).bind(QStringLiteral("branch"), branch ? 1 : 0)
                                .bind(QStringLiteral("code"), r.code);
                            QVERIFY(count.next());
                            QCOMPARE(n, count.integer(0));
                            ++rowsSeen;
                        }
                    }
                }
            }
        }
        // More than 20 rows checked shows the loops actually ran over a populated ledger.
        QVERIFY(rowsSeen > 20);
    }

    void detailTitleAndFooterSayWhatIsListed()
    {
        Env e;
        const AnalysisFilter all{QDate(2023, 1, 1), QDate(2024, 12, 31)};
        BreakdownQuery expense(AnalysisKind::Expense);
        expense.loadTree(e.c());
        expense.run(e.c(), all);
        // The whole tree's view: 燃油能源 with everything below it, the
        // deleted person's entry included.
        const QVector<BreakdownRow> top = expense.breakdown(QString(), false);
        // At the top level, rows are sorted by amount, so 燃油能源, the largest, comes first.
        QCOMPARE(top.first().caption, QStringLiteral("燃油能源"));
        const DetailScope fuel = expense.detailScope(QString(), false, top.first().typeId, top.first().code, top.first().caption);
        // From the top-level view a child's row covers its branch.
        QVERIFY(fuel.withChildren);
        RecordBuffer b;
        // The seven entries include the deleted person's one.
        QCOMPARE(DetailQuery::run(e.c(), AnalysisKind::Expense, fuel, all, b), 7);
        QCOMPARE(DetailQuery::title(b, fuel, all.start, all.end),
                 QStringLiteral("支出类型：燃油能源（含下级类型），从2023-01-01到2024-12-31的查询明细"));
        // The footer line holds the count with the children note, the total, and empty cells for
        // the remaining columns.
        QCOMPARE(resultLines(b, DetailQuery::footer(true), false).last(),
                 QStringLiteral("合计:\t共7条记录（含下级类型）\t185.85\t\t\t"));
        QVERIFY(resultLines(b, DetailQuery::footer(true), false).join(QLatin1Char('\n')).contains(QStringLiteral("2024-06-01\t加油\t7.00")));
        // Inside 燃油能源, its own row is its own entry alone.
        const DetailScope own = expense.detailScope(QStringLiteral("00"), false, top.first().typeId, QStringLiteral("00"), QStringLiteral("燃油能源"));
        QVERIFY(!own.withChildren);
        // The same buffer is reused; run refills it.
        QCOMPARE(DetailQuery::run(e.c(), AnalysisKind::Expense, own, all, b), 1);
        QCOMPARE(DetailQuery::title(b, own, all.start, all.end), QStringLiteral("支出类型：燃油能源，从2023-01-01到2024-12-31的查询明细"));

        BreakdownQuery income(AnalysisKind::Income);
        income.loadTree(e.c());
        income.run(e.c(), all);
        const QString refund = nodeId(e.c(), QStringLiteral("earning_type"), QStringLiteral("0000"));
        // 0000 in the earning tree.
        const DetailScope r = income.detailScope(QStringLiteral("00"), false, refund, QStringLiteral("0000"), QStringLiteral("油费报销"));
        DetailQuery::run(e.c(), AnalysisKind::Income, r, all, b);
        QCOMPARE(b.field(QStringLiteral("Rmoney")).caption, S(370));  // income captions
        QCOMPARE(DetailQuery::title(b, r, all.start, all.end), QStringLiteral("收入类型：油费报销，从2023-01-01到2024-12-31的查询明细"));
        // Three income entries totalling 196.25.
        QCOMPARE(resultLines(b, DetailQuery::footer(), false).last(), QStringLiteral("合计:\t共3条记录\t196.25\t\t\t"));
    }

    // Read page by page, as the window reads it, the flow is the whole read:
    // every row and every value, the running balance carried exactly across
    // the pages, and the footer's total (known before the last page) the sum
    // of every row.
    void flowPagesAreTheWholeRead_data()
    {
        QTest::addColumn<int>("pageRows");
        QTest::newRow("one row a page") << 1;
        QTest::newRow("seven rows a page") << 7;
        // One page larger than any ledger here, so everything arrives at once.
        QTest::newRow("one page") << 100000;
    }
    void flowPagesAreTheWholeRead()
    {
        QFETCH(int, pageRows);
        TestEnv env;
        Connection &c = env.conn();
        DemoOptions o;
        o.years = 1;
        o.persons = 2;
        o.start = QDate(2023, 1, 1);
        fillDemoLedger(c, o);
        // Entries of one day in an order their ids do not have, and one without a date.
        c.exec(QStringLiteral("update consume_record set Rdate=(select min(Rdate) from consume_record) where sn%5=0"));
        c.exec(QStringLiteral("update consume_record set Rdate=null where sn=(select max(sn) from consume_record)"));
        // Filter 0 is every account; 1 is the busiest account; 2 is a person as owner; 3 is March
        // to June; 4 is the same person as the entries' person.
        QVector<FlowFilter> filters(5);
        filters[1].bankId = c.scalar(QStringLiteral("select BankId from consume_record group by BankId order by count(*) desc limit 1")).toString();
        filters[2].mode = FlowFilter::Mode::Person;
        filters[2].personId = c.scalar(QStringLiteral("select Customer from consume_record limit 1")).toString();
        // The two least-used accounts get the filter-2 person as owner, so owner mode has accounts
        // to list.
        c.exec(QStringLiteral("update BankType set Owner=(select Customer from consume_record limit 1)"
                              " where BankId in (select BankId from consume_record group by BankId order by count(*) limit 2)"));
        filters[3].dateRange = true;
        filters[3].start = QDate(2023, 3, 1);
        filters[3].end = QDate(2023, 6, 30);
        filters[4] = filters[2];
        filters[4].byOwner = false;  // the entries' person
        for (const FlowFilter &f : filters) {
            RecordBuffer whole, paged;
            FlowQuery::run(c, f, whole);
            QVERIFY(whole.rowCount() > 20);
            FlowQuery::open(c, f, paged, pageRows);
            // An owner's accounts are read at once: no index gives them in order.
            const bool atOnce = f.mode == FlowFilter::Mode::Person && f.byOwner && !isAll(f.personId);
            QCOMPARE(paged.rowCount(), atOnce ? whole.rowCount() : std::min(pageRows, whole.rowCount()));
            QCOMPARE(paged.canFetchMore(), !atOnce && pageRows < whole.rowCount());
            const QString sumWhole = whole.sumText(QStringLiteral("Rmoney"));
            if (paged.canFetchMore()) {
                // While pages remain, the footer shows no total. readTotal computes it ahead of
                // the remaining pages.
                QCOMPARE(paged.sumText(QStringLiteral("Rmoney")), QString());  // not known yet: nothing shown
                FlowQuery::readTotal(paged);
            }
            QCOMPARE(paged.sumText(QStringLiteral("Rmoney")), sumWhole);
            for (int pages = 0; paged.canFetchMore(); ++pages) {
                // The bound stops a fetch loop that never ends: no more pages than rows are
                // possible.
                QVERIFY(pages <= whole.rowCount());
                paged.fetchMore(pageRows);
            }
            QCOMPARE(paged.rowCount(), whole.rowCount());
            // Every value must match, including the running balance carried across the pages.
            for (int r = 0; r < whole.rowCount(); ++r)
                for (int fi = 0; fi < whole.fieldCount(); ++fi)
                    QCOMPARE(paged.value(r, fi), whole.value(r, fi));
            QCOMPARE(paged.sumText(QStringLiteral("Rmoney")), sumWhole);
        }
    }

    // ---------------------------------------------------------------- recount
    // Three years of demo bills of every kind, saved through the writers: each
    // question's figures against a recount of the stored entries.
    void demoLedgerFiguresAgreeWithARecount()
    {
        TestEnv env;
        Connection &c = env.conn();
        DemoOptions o;
        o.years = 3;
        o.persons = 2;
        o.start = QDate(2022, 1, 1);
        fillDemoLedger(c, o);
        // Binds name–value pairs and reads one money value. With no row it gives zero.
        auto sum = [&](const QString &sql, const QVector<QPair<QString, QString>> &binds = {}) {
            Statement st = c.prepare(sql);
            for (const auto &b : binds)
                st.bind(b.first, b.second);
            return st.next() ? st.money(0) : Money();
        };
        // Every account's flow over the whole ledger: one row per entry on it,
        // ending at the balance the writers kept.
        Statement accounts = c.prepare(QStringLiteral("select BankId,RMoney from BankType order by BankId"));
        int accountsSeen = 0;
        while (accounts.next()) {
            const QString bank = accounts.text(0);
            FlowFilter f;
            f.bankId = bank;
            f.dateRange = false;
            RecordBuffer b;
            FlowQuery::run(c, f, b);
            Statement n = c.prepare(QStringLiteral("select count(*) from consume_record where BankId=:b"));
            n.bind(QStringLiteral("b"), bank);
            QVERIFY(n.next());
            // The count is read as text and converted, so that it compares as a 64-bit integer.
            QCOMPARE(qint64(b.rowCount()), n.text(0).toLongLong());
            QCOMPARE(b.rowCount() ? b.money(b.rowCount() - 1, QStringLiteral("jcje")) : Money(), accounts.money(1));
            ++accountsSeen;
        }
        QVERIFY(accountsSeen > 1);
        for (const QString &year : {QStringLiteral("2022"), QStringLiteral("2023"), QStringLiteral("2024")}) {
            // Each year is taken half-open: from 1 January up to, but not including, the next 1
            // January.
            const QVector<QPair<QString, QString>> range{{QStringLiteral("lo"), year + QStringLiteral("-01-01")},
                                                         {QStringLiteral("hi"), QString::number(year.toInt() + 1) + QStringLiteral("-01-01")}};
            const Money spent = sum(QStringLiteral("select abs(sum(RMoney)) from consume_record where RecordId like 'XFH%'"
                                                   " and Rdate>=:lo and Rdate<:hi"), range);
            const Money earned = sum(QStringLiteral("select abs(sum(RMoney)) from consume_record where RecordId like 'SRH%'"
                                                    " and Rdate>=:lo and Rdate<:hi"), range);
            // Each year must have expenses, so the comparisons below are not between zeros.
            QVERIFY(spent > Money());
            // The monthly table: its months add up to the year's expenses and income.
            RecordBuffer m;
            MonthlyQuery::run(c, MonthlyFilter{year}, m);
            Money monthsSpent, monthsEarned;
            for (int r = 0; r < m.rowCount(); ++r) {
                monthsSpent += m.money(r, QStringLiteral("zhichu"));
                monthsEarned += m.money(r, QStringLiteral("shouru"));
            }
            QCOMPARE(monthsSpent, spent);
            QCOMPARE(monthsEarned, earned);
            // The expense analysis: the top level's total and its rows add up to
            // the same, and so does each category's breakdown of its children.
            BreakdownQuery q(AnalysisKind::Expense);
            q.loadTree(c);
            // allId() for both person and bank asks for everyone and every account.
            q.run(c, AnalysisFilter{QDate(year.toInt(), 1, 1), QDate(year.toInt(), 12, 31), allId(), allId()});
            QCOMPARE(q.total(QString()), spent);
            Money rows;
            for (const BreakdownRow &r : q.breakdown(QString(), false)) {
                rows += r.amount;
                const QVector<BreakdownRow> below = q.breakdown(r.code, false);
                Money children;
                for (const BreakdownRow &child : below)
                    children += child.amount;
                // A category with children must equal their sum; a leaf has no breakdown to
                // compare.
                if (!below.isEmpty())
                    QCOMPARE(children, r.amount);
                // The total of a category's own view must equal its row in the parent's view.
                QCOMPARE(q.total(r.code), r.amount);
            }
            QCOMPARE(rows, spent);
        }
    }

private:
    // Sums a month's transfers (BCK) for a person, taken as the entries' person or as the account
    // owner. The column name is spliced in with arg, and the person is bound. The month is given
    // as yyyy-MM.
    static Money transfersOf(Connection &c, const QString &month, const QString &person, bool byCustomer)
    {
        Statement s = c.prepare(QStringLiteral("select sum(a.RMoney) from consume_record a join BankType b on a.BankId=b.BankId"
                                               " where a.RecordId like 'BCK%' and substr(a.Rdate,1,7)=:m and %1 like :p")
                                    .arg(byCustomer ? QStringLiteral("a.Customer") : QStringLiteral("b.Owner")));
        s.bind(QStringLiteral("m"), month).bind(QStringLiteral("p"), person);
        return s.next() ? s.money(0) : Money();
    }
    // Reads an account's kept balance, or zero if the account is not found.
    static Money moneyOf(Connection &c, const QString &bank)
    {
        Statement s = c.prepare(QStringLiteral("select RMoney from BankType where BankId=:b"));
        s.bind(QStringLiteral("b"), bank);
        return s.next() ? s.money(0) : Money();
    }
};

QTEST_GUILESS_MAIN(TstQueries)
#include "tst_queries.moc"
