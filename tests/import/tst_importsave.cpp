// A month of a car owner's WeChat, Alipay, bank and fuel-card statements
// imported into the ledger: the preview proposes what a careful person
// would type (nothing counted twice, refunds netted, top-ups and
// withdrawals as transfers), the import writes it through the bills in one
// go, importing the same files again adds nothing, and one undo takes the
// batch back; the ledger check is clean throughout and every refusal
// leaves the database as it was.
#include "bill.h"
#include "importplan.h"
#include "importsave.h"
#include "ledgerfixture.h"
#include "statementsamples.h"
#include "stringtable.h"
#include "testenv.h"

#include <QtTest>

using namespace castrel;
using namespace castrel::test;

namespace {

// The admin user id given to every plan, bill and saver; the five BAK ids below are the accounts
// init creates, and month() attaches each statement to one of them.
const QString kAdmin = QStringLiteral("HRH00000001");
const QString kBank = QStringLiteral("BAK00000101");
const QString kWallet = QStringLiteral("BAK00000102");
const QString kAlipay = QStringLiteral("BAK00000103");
const QString kHuabei = QStringLiteral("BAK00000104");
const QString kFuel = QStringLiteral("BAK00000105");

// Creates the account, then overwrites its BankName by id. The planner's results in this file
// depend on these bank names: in the repayment test, a row naming 招商银行信用卡 lands on the account
// whose BankName is 招商银行信用卡5678.
void addAccountNamed(Connection &c, const QString &id, const QString &shortName, const QString &bankName)
{
    addAccount(c, id, shortName);
    Statement s = c.prepare(QStringLiteral("update BankType set BankName=:b where BankId=:id"));
    s.bind(QStringLiteral("b"), bankName).bind(QStringLiteral("id"), id);
    s.exec();
}

// One statement to import: its raw bytes, the file name it is parsed under, and the account id
// addStatement attaches it to.
struct Files {
    QByteArray bytes;
    QString name;
    QString account;
};

// The order is the file index used by states() and lineAt(): 0 WeChat, 1 Alipay, 2 bank, 3 fuel
// card. The encodings differ on purpose: UTF-8 with BOM, GBK twice, then plain UTF-8. A test that
// plans month()[2] alone gets the bank file as index 0.
QVector<Files> month()
{
    return {{withBom(wechatText()), QStringLiteral("微信支付账单.csv"), kWallet},
            {gbk(alipayText()), QStringLiteral("支付宝交易明细.csv"), kAlipay},
            {gbk(bankText()), QStringLiteral("招行流水.csv"), kBank},
            {fuelCardText().toUtf8(), QStringLiteral("加油卡.csv"), kFuel}};
}

// "file:line kind state" for every row, e.g. "0:16 expense new".
QString states(const ImportPlan &p)
{
    QStringList out;
    for (const ImportLine &l : p.lines()) {
        // Maps each LineState to its label; any state not named here, such as Skipped, prints as
        // "skip".
        const char *st = l.state == LineState::New ? "new" : l.state == LineState::DuplicateOfEntry ? "dup-entry"
                       : l.state == LineState::DuplicateInFile ? "dup-file" : l.state == LineState::NeedsCategory ? "needs-cat"
                       : l.state == LineState::NeedsAccount ? "needs-acct" : "skip";
        // The kind comes from bookAsKey. Skipped rows therefore read "skip skip": first the kind,
        // then the state.
        out << QStringLiteral("%1:%2 %3 %4").arg(l.file).arg(l.pay.line).arg(bookAsKey(l.kind), QLatin1String(st));
    }
    return out.join(QLatin1Char('\n'));
}

// Linear search over the plan's rows for a file index and source line; returns -1 when no row
// matches.
int lineAt(const ImportPlan &p, int file, int line)
{
    for (int i = 0; i < p.lines().size(); ++i)
        if (p.lines()[i].file == file && p.lines()[i].pay.line == line)
            return i;
    return -1;
}

} // namespace

// init() and cleanup() run around every slot, so each test starts from a fresh TestEnv holding
// only the five accounts.
class TestImportSave : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void monthImportsLikeACarefulPerson();
    void sameFilesTwiceAddNothing();
    void undoTakesTheBatchBack();
    void undoRefusedAfterAChange();
    void typedEntryIsADuplicate();
    void refusedBillWritesNothing();
    void rulesAreLearnedAndApplied();
    void everyFailingStatementLeavesNothing();
    void similarNames_data();
    void similarNames();
    void creditCardRepaymentIsAMoveOntoTheCard();
    void expenseRowsAreForAVehicle();

private:
    // Builds and proposes a plan over the given statements; see its definition.
    std::unique_ptr<ImportPlan> plan(const QVector<Files> &files);
    // Owned per test; reset in cleanup so no database state leaks into the next slot.
    std::unique_ptr<TestEnv> env_;
};

// Creates the environment and the five named accounts every test books against.
void TestImportSave::init()
{
    env_ = std::make_unique<TestEnv>();
    Connection &c = env_->conn();
    addAccountNamed(c, kBank, QStringLiteral("招行卡"), QStringLiteral("招商银行储蓄卡1234"));
    addAccountNamed(c, kWallet, QStringLiteral("微信零钱"), QStringLiteral("微信零钱"));
    addAccountNamed(c, kAlipay, QStringLiteral("支付宝"), QStringLiteral("支付宝余额"));
    addAccountNamed(c, kHuabei, QStringLiteral("花呗"), QStringLiteral("花呗"));
    addAccountNamed(c, kFuel, QStringLiteral("加油卡"), QStringLiteral("中石化加油卡"));
}

void TestImportSave::cleanup() { env_.reset(); }

std::unique_ptr<ImportPlan> TestImportSave::plan(const QVector<Files> &files)
{
    auto p = std::make_unique<ImportPlan>(env_->conn(), kAdmin);
    for (const Files &f : files)
        p->addStatement(parseStatement(readStatementBytes(f.bytes, f.name), f.name, builtInProfiles()), f.account);
    p->propose();
    return p;
}

// The full month: the proposed states, the accounts and remarks chosen, the refusal while a
// category is missing, and the written totals.
void TestImportSave::monthImportsLikeACarefulPerson()
{
    auto p = plan(month());
    // Worked count: ten rows are new (four in WeChat, three in Alipay, one in the bank file, two
    // on the fuel card), one needs a category, four are dup-file and six are skipped, which makes
    // 21 rows. The 11 rows saved later are the ten new ones plus the red packet.
    QCOMPARE(states(*p), QStringLiteral(
        "0:16 expense new\n0:17 expense new\n0:18 expense new\n0:19 skip skip\n0:20 transfer new\n"
        "0:21 income needs-cat\n0:22 skip skip\n0:23 skip skip\n"
        "1:16 expense new\n1:17 expense new\n1:18 skip skip\n1:19 transfer new\n1:20 skip skip\n1:21 skip skip\n"
        "2:4 expense dup-file\n2:5 income dup-file\n2:6 transfer dup-file\n2:7 expense new\n"
        "3:4 expense new\n3:5 transfer dup-file\n3:6 expense new"));
    // What the rows are booked on.
    const ImportLine &fuel = p->lines()[lineAt(*p, 0, 16)];
    QCOMPARE(fuel.accountId, kBank);  // paid by WeChat from the bank card
    QCOMPARE(p->categoryName(fuel.categoryId), QStringLiteral("加油"));
    QCOMPARE(fuel.remark, QStringLiteral("中国石化加油站(西湖店) 92号汽油"));
    const ImportLine &topUp = p->lines()[lineAt(*p, 1, 19)];
    QCOMPARE(topUp.accountId, kBank);
    QCOMPARE(topUp.otherAccountId, kFuel);
    const ImportLine &withdrawal = p->lines()[lineAt(*p, 0, 20)];
    QCOMPARE(withdrawal.accountId, kWallet);
    QCOMPARE(withdrawal.otherAccountId, kBank);
    QCOMPARE(p->lines()[lineAt(*p, 0, 18)].pay.amount, Money::fromUnits(80));  // 120 less the 40 refunded
    QCOMPARE(p->lines()[lineAt(*p, 1, 17)].accountId, kHuabei);
    QCOMPARE(p->lines()[lineAt(*p, 2, 4)].duplicateOf, S(3847).arg(QStringLiteral("微信支付账单.csv")).arg(16));
    // Not ready only because row 0:21 still needs a category.
    QVERIFY(!p->isReady());

    // The red packet needs a category: refused until the user gives one.
    ImportSaver saver(env_->conn(), kAdmin, true);
    // The snapshot is taken before the refused save, so the comparison proves the refusal wrote
    // nothing at all.
    const QString before = snapshot(env_->conn());
    QVERIFY_THROWS_EXCEPTION(ImportRefused, saver.save(*p));
    QCOMPARE(snapshot(env_->conn()), before);
    // The red packet is income, so its category comes from the earning_type tree. refresh()
    // recomputes the states, which is what turns isReady() true.
    p->setCategory(lineAt(*p, 0, 21), category(env_->conn(), QStringLiteral("其他"), QStringLiteral("earning_type")).id);
    p->refresh();
    QVERIFY(p->isReady());

    // 11 rows become 13 entries: one more entry for each of the two new transfers, 0:20 and 1:19.
    const ImportOutcome o = saver.save(*p);
    QCOMPARE(o.rows, 11);
    QCOMPARE(o.entries, 13);
    VERIFY_LEDGER(env_->conn());
    QCOMPARE(balance(env_->conn(), kBank), Money::fromUnits(-888));
    QCOMPARE(balance(env_->conn(), kWallet), Money::fromUnits(-575));
    QCOMPARE(balance(env_->conn(), kAlipay), Money::fromCents(-4550));
    QCOMPARE(balance(env_->conn(), kHuabei), Money::fromUnits(-300));
    QCOMPARE(balance(env_->conn(), kFuel), Money::fromCents(38950));
    QCOMPARE(moneyOf(env_->conn(), QStringLiteral("select count(*) from consume_record where RecordId like 'BCK%'")).raw(), 4);
    // Each entry written is recorded in ImportEntry under the batch number, so the count matches
    // o.entries.
    QCOMPARE(textOf(env_->conn(), QStringLiteral("select count(*) from ImportEntry where BatchNo=:p"), QString::number(o.batchNo)),
             QStringLiteral("13"));
    // One bill per day and kind.
    QCOMPARE(o.bills, 11);
}

// Importing the same month a second time must find everything already present and write nothing.
void TestImportSave::sameFilesTwiceAddNothing()
{
    auto p = plan(month());
    // The red packet is skipped, so only the ten new rows are written the first time.
    p->setKind(lineAt(*p, 0, 21), BookAs::Skip);
    p->refresh();
    ImportSaver(env_->conn(), kAdmin, true).save(*p);
    const QString after = snapshot(env_->conn());

    auto again = plan(month());
    // Worked count on the second plan: 10 dup-entry, 4 dup-file and 1 needs-category, plus the 6
    // skipped rows, make the same 21 rows.
    QCOMPARE(again->count(LineState::New), 0);
    QCOMPARE(again->count(LineState::DuplicateOfEntry), 10);  // every row written the first time
    QCOMPARE(again->count(LineState::DuplicateInFile), 4);    // the other statements' records of them
    // The red packet left out the first time is asked about again.
    QCOMPARE(again->count(LineState::NeedsCategory), 1);
    QVERIFY(!again->isReady());
    // The second save is refused because of the one row that needs a category; the snapshot shows
    // it changed nothing.
    QVERIFY_THROWS_EXCEPTION(ImportRefused, ImportSaver(env_->conn(), kAdmin, true).save(*again));
    QCOMPARE(snapshot(env_->conn()), after);
}

void TestImportSave::undoTakesTheBatchBack()
{
    // An entry typed on a day of the statement stays as it is; parking is
    // linked to a stock item, so its day has stock movements.
    addStock(env_->conn(), QStringLiteral("KC1"), 20, QStringLiteral("停车费"));
    {
        // Two hand-typed 7-unit parking entries on two statement days, 2024-05-03 and 2024-05-06.
        // afterWrite is replaced with a no-op in each bill used here.
        Bill typed(BillKind::Expense, env_->conn(), kAdmin, true);
        QVERIFY(typed.setUp());
        typed.afterWrite = [](DayBill &) {};
        for (const QDate &day : {QDate(2024, 5, 3), QDate(2024, 5, 6)}) {
            typed.setDay(day);
            enterRow(typed, category(env_->conn(), QStringLiteral("停车费")), QStringLiteral("7"), QStringLiteral("手记"));
            QCOMPARE(typed.save(), DayBill::SaveResult::Saved);
        }
    }
    // Stock movements and account balances are captured before the import so they can be compared
    // after the undo.
    const QString typedStock = textOf(env_->conn(), QStringLiteral("select group_concat(RecordId||kcje) from (select * from Stock_record order by RecordId)"));
    const QString balances = textOf(env_->conn(), QStringLiteral("select group_concat(BankId||RMoney) from BankType"));
    auto p = plan(month());
    p->setKind(lineAt(*p, 0, 21), BookAs::Skip);
    p->refresh();
    ImportSaver saver(env_->conn(), kAdmin, true);
    const ImportOutcome o = saver.save(*p);
    // Re-saving a day in its bill, unchanged, is no change.
    {
        Bill b(BillKind::Expense, env_->conn(), kAdmin, true);
        QVERIFY(b.setUp());
        b.setDay(QDate(2024, 5, 3));
        b.afterWrite = [](DayBill &) {};
        QCOMPARE(b.loadDay(), DayBill::LoadResult::Loaded);
        QCOMPARE(b.save(), DayBill::SaveResult::Saved);
    }
    // Loading a day and saving it unchanged must not mark any imported entry as changed, or the
    // undo below would be refused.
    QVERIFY(saver.changedEntries(o.batchNo).isEmpty());
    // Selects only the typed rows, those not listed in ImportEntry, ordered by sn, so the undo can
    // be checked to leave them alone.
    const QString typedSql = QStringLiteral(
        "select group_concat(RecordId||remark||userid||Rtime||Rmoney) from (select * from consume_record"
        " where RecordId not in (select RecordId from ImportEntry) order by sn)");
    const QString typedRows = textOf(env_->conn(), typedSql);
    // undo returns the number of entries it removed, which must equal what the save wrote.
    QCOMPARE(saver.undo(o.batchNo), o.entries);
    VERIFY_LEDGER(env_->conn());
    // The balances return exactly to their values before the import, with the typed entries still
    // counted.
    QCOMPARE(textOf(env_->conn(), QStringLiteral("select group_concat(BankId||RMoney) from BankType")), balances);
    QCOMPARE(textOf(env_->conn(), typedSql), typedRows);
    // Only the two typed parking entries remain.
    QCOMPARE(textOf(env_->conn(), QStringLiteral("select count(*) from consume_record")), QStringLiteral("2"));
    QCOMPARE(textOf(env_->conn(), QStringLiteral("select group_concat(RecordId||kcje) from (select * from Stock_record order by RecordId)")), typedStock);
    const QVector<ImportBatchInfo> b = ImportSaver::batches(env_->conn());
    QCOMPARE(b.size(), 1);
    // The undone batch stays listed, with its undoneAt filled in.
    QVERIFY(!b[0].undoneAt.isEmpty());
    // Undone once; the rows are new again.
    QVERIFY_THROWS_EXCEPTION(ImportRefused, saver.undo(o.batchNo));
    // With the batch gone, the same ten rows are proposed as new again.
    QCOMPARE(plan(month())->count(LineState::New), 10);
}

// An imported entry edited afterwards blocks the undo of its batch.
void TestImportSave::undoRefusedAfterAChange()
{
    auto p = plan(month());
    p->setKind(lineAt(*p, 0, 21), BookAs::Skip);
    p->refresh();
    ImportSaver saver(env_->conn(), kAdmin, true);
    const ImportOutcome o = saver.save(*p);
    // The user corrects one amount in its bill.
    const QString id = textOf(env_->conn(), QStringLiteral(
        "select e.RecordId from ImportEntry e join consume_record c on c.RecordId=e.RecordId where c.Rdate='2024-05-06'"));
    {
        Bill b(BillKind::Expense, env_->conn(), kAdmin, true);
        QVERIFY(b.setUp());
        b.afterWrite = [](DayBill &) {};
        QCOMPARE(b.openForEntry(QStringLiteral("2024-05-06"), QString(), id), DayBill::LoadResult::Loaded);
        // Changes its amount to 16 in the bill and saves, which makes the entry differ from what
        // was imported.
        QVERIFY(b.typeAmount(QStringLiteral("16")));
        QCOMPARE(b.save(), DayBill::SaveResult::Saved);
    }
    const QString before = snapshot(env_->conn());
    // changedEntries reports that one entry, starting with its id, its date and its new amount.
    const QStringList changed = saver.changedEntries(o.batchNo);
    QCOMPARE(changed.size(), 1);
    QVERIFY(changed[0].startsWith(id + QStringLiteral(" 2024-05-06 16.00")));
    // The undo must throw ImportRefused; QFAIL catches the case where it returns instead.
    try {
        saver.undo(o.batchNo);
        QFAIL("undone");
    } catch (const ImportRefused &e) {
        // The message is S(3856) formatted with the batch number, and it names the changed entry.
        QVERIFY(e.message().startsWith(S(3856).arg(o.batchNo)));
        QVERIFY(e.message().contains(id));
    }
    // The refused undo leaves the database byte for byte as it was before.
    QCOMPARE(snapshot(env_->conn()), before);
    VERIFY_LEDGER(env_->conn());
}

// A hand-typed entry with matching account and amount, a day from the bank's booking, is seen as
// the bank row's duplicate.
void TestImportSave::typedEntryIsADuplicate()
{
    // The repair typed by hand the day before the bank booked it.
    Bill b(BillKind::Expense, env_->conn(), kAdmin, true);
    QVERIFY(b.setUp());
    b.afterWrite = [](DayBill &) {};
    b.setDay(QDate(2024, 5, 24));
    enterRow(b, category(env_->conn(), QStringLiteral("维修")), QStringLiteral("88"));
    QVERIFY(b.chooseAccount(DayBill::indexOfName(b.accounts(), QStringLiteral("招行卡"))));
    QCOMPARE(b.save(), DayBill::SaveResult::Saved);
    // The bank file alone, so its rows carry file index 0.
    auto p = plan({month()[2]});
    const ImportLine &repair = p->lines()[lineAt(*p, 0, 7)];
    QCOMPARE(repair.state, LineState::DuplicateOfEntry);
    // Here duplicateOf starts with XFH, unlike the file-and-line text a duplicate inside the
    // statements gets.
    QVERIFY(repair.duplicateOf.startsWith(QStringLiteral("XFH")));
    // Three days apart it is another payment.
    b.setDay(QDate(2024, 5, 24));
    QCOMPARE(b.loadDay(), DayBill::LoadResult::Loaded);
    // Moves the typed entry from the 24th to the 22nd and saves it again.
    b.buffer().setValue(QStringLiteral("Rdate"), QDate(2024, 5, 22));
    QCOMPARE(b.save(), DayBill::SaveResult::Saved);
    // The row index found in the old plan p is used on a fresh plan. This works because both plans
    // come from the same file and list their rows in the same order.
    QCOMPARE(plan({month()[2]})->lines()[lineAt(*p, 0, 7)].state, LineState::New);
}

// A blocking budget on fuel makes the bill refuse its day, and the whole import is refused with
// it.
void TestImportSave::refusedBillWritesNothing()
{
    // A budget that blocks fuel in May stops the whole import.
    addBudget(env_->conn(), QStringLiteral("2024年5月"), category(env_->conn(), QStringLiteral("加油")).id, kAdmin,
              Money::fromUnits(100), QStringLiteral("拦截"));
    auto p = plan(month());
    p->setKind(lineAt(*p, 0, 21), BookAs::Skip);
    p->refresh();
    // Snapshot taken before the save; the refusal must leave it unchanged.
    const QString before = snapshot(env_->conn());
    try {
        ImportSaver(env_->conn(), kAdmin, true).save(*p);
        QFAIL("saved");
    } catch (const ImportRefused &e) {
        QVERIFY2(e.message().contains(QStringLiteral("已被拦截")), qPrintable(e.message()));
    }
    QCOMPARE(snapshot(env_->conn()), before);
}

// A typed skip rule and a typed counterparty rule are applied; a correction by the user is then
// learned and outranks the typed rule.
void TestImportSave::rulesAreLearnedAndApplied()
{
    ImportRuleBook book(env_->conn());
    // No field is set here, unlike the parking rule below, which matches on Counterparty.
    ImportRule typed;
    typed.keyword = QStringLiteral("红包");
    typed.kind = BookAs::Skip;
    book.save(typed);
    ImportRule parking;
    parking.keyword = QStringLiteral("城市停车");
    parking.field = ImportRule::Field::Counterparty;
    parking.categoryId = category(env_->conn(), QStringLiteral("过路费")).id;
    book.save(parking);

    auto p = plan({month()[0]});
    // The 红包 rule turns the red packet row into Skipped.
    QCOMPARE(p->lines()[lineAt(*p, 0, 21)].state, LineState::Skipped);
    const int park = lineAt(*p, 0, 17);
    QCOMPARE(p->categoryName(p->lines()[park].categoryId), QStringLiteral("过路费"));
    // The user corrects it; the choice is learned for the counterparty and
    // wins over the typed rule next time.
    p->setCategory(park, category(env_->conn(), QStringLiteral("停车费")).id);
    p->refresh();
    ImportSaver(env_->conn(), kAdmin, true).save(*p);
    auto next = plan({month()[0]});
    QCOMPARE(next->categoryName(next->lines()[park].categoryId), QStringLiteral("停车费"));
    book.load();
    QVERIFY(std::any_of(book.rules().begin(), book.rules().end(),
                        [](const ImportRule &r) { return r.learned && r.keyword == QStringLiteral("城市停车"); }));
}

// Every database statement of the save, then of the undo, is made to fail in turn, and each
// failure must leave no trace.
void TestImportSave::everyFailingStatementLeavesNothing()
{
    // The bank file alone: two expenses on two days, an income, a top-up.
    auto p = plan({month()[2]});
    p->setCategory(lineAt(*p, 0, 5), category(env_->conn(), QStringLiteral("其他"), QStringLiteral("earning_type")).id);
    p->refresh();
    ImportSaver saver(env_->conn(), kAdmin, true);
    // Hundreds of rolled-back transactions: durability is not what is tested.
    env_->conn().exec(QStringLiteral("PRAGMA synchronous=OFF"));
    const QString before = snapshot(env_->conn());
    int batch = 0;
    // k grows by one each pass until save returns a nonzero batch number; every DbError on the way
    // must leave the snapshot as it was before.
    for (int k = 1; !batch; ++k) {
        QVERIFY2(k < 5000, "the import never succeeded");
        env_->conn().failStatementAfter(k);
        try {
            batch = saver.save(*p).batchNo;
        } catch (const DbError &) {
            // Failing is switched off before snapshot(), so the check's own queries run normally.
            env_->conn().failStatementAfter(0);
            QCOMPARE(snapshot(env_->conn()), before);
        }
        // Also switched off after a successful save, so later statements in the test do not fail.
        env_->conn().failStatementAfter(0);
    }
    VERIFY_LEDGER(env_->conn());
    const QString imported = snapshot(env_->conn());
    // The same walk over the undo: every failure must leave the imported state, and the first
    // success ends the loop.
    for (int k = 1;; ++k) {
        QVERIFY2(k < 20000, "the undo never succeeded");
        env_->conn().failStatementAfter(k);
        try {
            saver.undo(batch);
            env_->conn().failStatementAfter(0);
            break;
        } catch (const DbError &) {
            env_->conn().failStatementAfter(0);
            QCOMPARE(snapshot(env_->conn()), imported);
        }
    }
    VERIFY_LEDGER(env_->conn());
    // After the undo no consume_record row is left, since nothing was typed by hand in this test.
    QCOMPARE(textOf(env_->conn(), QStringLiteral("select count(*) from consume_record")), QStringLiteral("0"));
}

// Pairs of counterparty names and whether similarCounterparty should call them the same payee.
void TestImportSave::similarNames_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("similar");
    QTest::newRow("bank names the payee") << "财付通-中国石化加油站" << "中国石化加油站(西湖店)" << true;
    QTest::newRow("shared run") << "途虎养车工场店" << "途虎养车" << true;
    // An empty name counts as similar to any name.
    QTest::newRow("empty") << "" << "宏达汽修" << true;
    QTest::newRow("different payees") << "城市停车" << "宏达汽修厂" << false;
    QTest::newRow("company words do not count") << "中国移动有限公司" << "中国石化有限公司" << false;
    // Expected to be similar even though the case differs.
    QTest::newRow("latin") << "Shell Station 12" << "SHELL" << true;
}

void TestImportSave::similarNames()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, similar);
    QCOMPARE(similarCounterparty(a, b), similar);
}

// Paying off a credit card (WeChat's 信用卡还款, a neutral row) is a move
// from the payment method (or the WeChat balance) onto the card the row
// names, booked without a hand fix.
void TestImportSave::creditCardRepaymentIsAMoveOntoTheCard()
{
    // Two credit cards are added, whose bank names the repayment rows must be matched to.
    Connection &c = env_->conn();
    const QString cmb = QStringLiteral("BAK00000106"), ccb = QStringLiteral("BAK00000107");
    addAccountNamed(c, cmb, QStringLiteral("招行信用卡"), QStringLiteral("招商银行信用卡5678"));
    addAccountNamed(c, ccb, QStringLiteral("建行信用卡"), QStringLiteral("建设银行信用卡"));
    const QString text = wechatText().section(QStringLiteral("\r\n"), 0, 14) + QStringLiteral("\r\n")
        + QStringLiteral("2024-05-25 10:00:00,信用卡还款,招商银行信用卡,/,/,¥800.00,招商银行(1234),支付成功,4200002024052500011\t,/,/\r\n"
                         "2024-05-26 10:00:00,信用卡还款,建设银行,信用卡还款,/,¥100.00,零钱,支付成功,4200002024052600012\t,/,/\r\n");
    auto p = plan({{withBom(text), QStringLiteral("微信支付账单.csv"), kWallet}});
    QCOMPARE(states(*p), QStringLiteral("0:16 transfer new\n0:17 transfer new"));
    const ImportLine &fromBank = p->lines()[lineAt(*p, 0, 16)];
    QCOMPARE(fromBank.accountId, kBank);
    QCOMPARE(fromBank.otherAccountId, cmb);
    const ImportLine &fromWallet = p->lines()[lineAt(*p, 0, 17)];
    QCOMPARE(fromWallet.accountId, kWallet);
    QCOMPARE(fromWallet.otherAccountId, ccb);
    QVERIFY(p->isReady());
    ImportSaver(c, kAdmin, true).save(*p);
    VERIFY_LEDGER(c);
    // Each transfer moves the full amount: 800 from the bank card onto cmb, 100 from the wallet
    // onto ccb.
    QCOMPARE(balance(c, kBank), Money::fromUnits(-800));
    QCOMPARE(balance(c, cmb), Money::fromUnits(800));
    QCOMPARE(balance(c, kWallet), Money::fromUnits(-100));
    QCOMPARE(balance(c, ccb), Money::fromUnits(100));
}

// Expense rows name a vehicle: the one a rule gives, else the driver's (as
// a new bill row would); the preview may change it, the import writes it,
// and the choice is learned for the counterparty.
void TestImportSave::expenseRowsAreForAVehicle()
{
    // Vehicle choice for expense rows: from a rule, left empty when it is ambiguous, set in the
    // preview, written to the record and learned.
    Connection &c = env_->conn();
    // Two vehicles in use (the new ledger's own one retired).
    const QString sedan = QStringLiteral("CAR00000091"), suv = QStringLiteral("CAR00000092");
    // Retires every existing vehicle, then adds two active ones, so the plan cannot pick a single
    // driver's vehicle.
    c.exec(QStringLiteral("update Vehicle set Retired=-1"));
    c.exec(QStringLiteral("insert into Vehicle(VehicleId,VehicleName,FuelKind,Retired) values"
                          "('CAR00000091','轿车',0,0),('CAR00000092','越野车',0,0)"));
    ImportRuleBook book(c);
    ImportRule parking;
    parking.keyword = QStringLiteral("城市停车");
    parking.field = ImportRule::Field::Counterparty;
    // The counterparty rule gives the parking row the sedan.
    parking.vehicleId = sedan;
    book.save(parking);

    auto p = plan(month());
    const int fuel = lineAt(*p, 0, 16), park = lineAt(*p, 0, 17);
    QCOMPARE(p->lines()[park].vehicleId, sedan);
    QCOMPARE(p->lines()[fuel].vehicleId, QString());  // two vehicles, none driven yet
    QCOMPARE(p->lines()[lineAt(*p, 0, 20)].vehicleId, QString());  // a transfer names none
    // The user picks the SUV for the fuel row in the preview.
    p->setVehicle(fuel, suv);
    p->setCategory(lineAt(*p, 0, 21), category(c, QStringLiteral("其他"), QStringLiteral("earning_type")).id);
    p->refresh();
    QVERIFY(p->isReady());
    ImportSaver(c, kAdmin, true).save(*p);
    VERIFY_LEDGER(c);
    // The written record is found by its remark prefix and carries the chosen vehicle.
    QCOMPARE(textOf(c, QStringLiteral("select VehicleId from consume_record where Remark like :p"), QStringLiteral("中国石化加油站(西湖店)%")), suv);
    QCOMPARE(textOf(c, QStringLiteral("select VehicleId from consume_record where Remark like :p"), QStringLiteral("城市停车%")), sedan);
    book.load();
    // Saving learned a rule keyed on the station's full counterparty name, holding the SUV.
    const auto learned = std::find_if(book.rules().begin(), book.rules().end(), [](const ImportRule &r) {
        return r.learned && r.keyword == QStringLiteral("中国石化加油站(西湖店)");
    });
    QVERIFY(learned != book.rules().end());
    QCOMPARE(learned->vehicleId, suv);
    // The next statement's row of that station is for that vehicle.
    QCOMPARE(plan(month())->lines()[fuel].vehicleId, suv);
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestImportSave)
#include "tst_importsave.moc"
