// The day-bill core with a kind of its own: a minimal writer (one entry per
// row, the account moved by plain "x + :y" statements) gets the core's
// frame: loading and re-saving a day, the money guard, a writer's refusal
// and its veto on deleting a row, each leaving the database as it was.
#include "daybill.h"
#include "daywrite.h"
#include "ledgerfixture.h"
#include "moneyguard.h"
#include "stringtable.h"
#include "testenv.h"

#include <QtTest>
#include <limits>

using namespace castrel;
using namespace castrel::test;

namespace {
const QString kAdmin = QStringLiteral("HRH00000001");
// This is the account whose balance the tests read after each save.
const QString kCash = QStringLiteral("BAK00000001");
const QDate kDay(2024, 3, 15);

// Balance adjustments entered a day at a time: amount, account, person.
class AdjustmentWriter : public DayBillWriter {
public:
    // A single static kind is returned on every call. Its prefix BTZ matches the ids that
    // writeRows creates. newRowsInModify lets a loaded day take new rows, which
    // savesLoadsAndReplacesADay relies on.
    const DayBillKind &kind() const override
    {
        static const DayBillKind k{.windowName = QStringLiteral("FTest"),
                                   .prefix = QStringLiteral("BTZ"),
                                   .title = 702,
                                   .accountQuery = QStringLiteral("select BankId,ShortName from BankType order by ShortName"),
                                   .emptyDayMessage = 390,
                                   .deleteQuestion = 368,
                                   .newRowsInModify = true};
        return k;
    }
    QVector<FieldDef> fields(const DayBill &, int) const override
    {
        QVector<FieldDef> f;
        // The field order follows the column order of dayQuery, and indices 1 and 6 below are
        // Rmoney and Rdate. If one list changes, the other must change with it.
        for (const char *n : {"recordid", "Rmoney", "BankId", "AccountId", "Customer", "PersonId", "Rdate", "remark"}) {
            FieldDef d;
            d.name = QString::fromLatin1(n);
            f.push_back(d);
        }
        f[1].type = FieldType::Money;
        f[6].type = FieldType::Date;
        return f;
    }
    QString dayQuery(const DayScope &s) const override
    {
        // Shows the account's short name under BankId and the person's name under Customer, and
        // keeps their ids in AccountId and PersonId. Because the joins are inner joins, an entry
        // whose account or person row is missing is not loaded.
        return QStringLiteral("select a.recordid,a.Rmoney,b.ShortName as BankId,a.BankId as AccountId,"
                              "c.username as Customer,a.Customer as PersonId,a.Rdate,a.remark from consume_record a"
                              " join BankType b on b.BankId=a.BankId join UserDoc c on c.userid=a.Customer"
                              " where %1 order by a.recordid").arg(s.where(QStringLiteral("a")));
    }
    bool checkRow(const DayBill &, const RecordBuffer &b, PostRefusal &r) const override
    {
        // A row without an amount is refused with message S(389).
        if (b.current(QStringLiteral("Rmoney")).isNull()) {
            r.message = S(389);
            return false;
        }
        return true;
    }
    // A row counts as blank when its amount is null, the same test that checkRow refuses on.
    bool isBlankRow(const RecordBuffer &b, int row) const override { return b.value(row, QStringLiteral("Rmoney")).isNull(); }
    bool mayDeleteRow(DayBill &bill, int row) override
    {
        // Vetoes deleting any row whose remark is "kept". writerMayKeepARow shows this veto comes
        // before any question is asked.
        return bill.buffer().text(row, QStringLiteral("remark")) != QLatin1String("kept");
    }
    bool prepareSave(DayBill &bill) override
    {
        // The snapshot is rebuilt on each save, so rows gathered by an earlier, refused save are
        // not written again. writeRows reads only this snapshot and writes nothing unless
        // prepareSave has run first.
        rows_.clear();
        for (int r = 0; r < bill.buffer().rowCount(); ++r)
            rows_.push_back({bill.accountIdOrThrow(r), bill.personIdOrThrow(r), bill.buffer().money(r, QStringLiteral("Rmoney")),
                             bill.buffer().date(r, QStringLiteral("Rdate")), bill.buffer().text(r, QStringLiteral("remark"))});
        return true;
    }
    void takeBack(DayWrite &w) override
    {
        // Reverses the day's saved entries. First, each account's sum for the day goes into a
        // temporary table; this must happen before the delete, because the rows are gone
        // afterwards. Then the entries are deleted and each account is lowered by its sum.
        w.runOnDay(QStringLiteral("create temp table tmp_bk as select BankId,sum(Rmoney) as je from consume_record where ")
                   + w.scope.where() + QStringLiteral(" group by BankId"));
        w.runOnDay(QStringLiteral("delete from consume_record where ") + w.scope.where());
        w.runOnDay(QStringLiteral("update BankType set Rmoney=Rmoney-b.je from tmp_bk b where BankType.BankId=b.BankId"));
        w.runOnDay(QStringLiteral("drop table temp.tmp_bk"));
    }
    QStringList writeRows(DayWrite &w) override
    {
        QStringList ids;
        for (int r = 0; r < rows_.size(); ++r) {
            const Row &row = rows_[r];
            // Each row gets a fresh BTZ id, and the ids are returned in row order.
            const QString id = w.newId(QStringLiteral("BTZ"));
            // The insert and the account update are fetched under the keys "ins" and "bank" and
            // bound again for each row.
            Statement &ins = w.statement("ins", QStringLiteral(
                "insert into consume_record(recordid,recordtype,rmoney,BankId,remark,userid,Customer,rdate,rtime,"
                "TreeNodeID,TypeId,Stockid,mlv,Linkid,piaohao,usuf) values(:id,'调帐',:m,:b,:remark,:u,:p,:d,"
                "'10:00:00',' ',' ',' ',0,' ',' ',0)"));
            ins.bind(QStringLiteral("id"), id).bind(QStringLiteral("m"), row.amount).bind(QStringLiteral("b"), row.bankId);
            ins.bind(QStringLiteral("remark"), row.remark).bind(QStringLiteral("u"), w.userId);
            ins.bind(QStringLiteral("p"), row.personId).bind(QStringLiteral("d"), row.date.toString(Qt::ISODate));
            ins.exec();
            // The account moves by a plain Rmoney + :m. This is the statement that the range test
            // pushes past the qint64 limit.
            Statement &bank = w.statement("bank", QStringLiteral("update BankType set Rmoney=Rmoney+:m where BankId=:b"));
            bank.bind(QStringLiteral("m"), row.amount).bind(QStringLiteral("b"), row.bankId);
            bank.exec();
            // The refusal comes after this row's insert and account update have run, so the core
            // has to undo writes it has already made. The row index passed here, 1 in the test,
            // becomes the bill's current row.
            if (row.remark == QLatin1String("refuse"))
                throw WriteRefused(QStringLiteral("此行不能保存"), r, QStringLiteral("remark"));
            ids << id;
        }
        return ids;
    }

private:
    // One bill row as prepareSave resolves it: ids instead of the displayed names, with the amount
    // and date typed.
    struct Row {
        QString bankId, personId;
        Money amount;
        QDate date;
        QString remark;
    };
    QVector<Row> rows_;
};

struct AdjustmentBill : DayBill {
    explicit AdjustmentBill(Connection &c) : DayBill(std::make_unique<AdjustmentWriter>(), c, kAdmin, true)
    {
        // The constructor sets up the bill and opens kDay, so every test starts on an empty new
        // day.
        setUp();
        setDay(kDay);
    }
    // The amount is taken raw, in Money's stored units, so tests can pass values near the qint64
    // limit. The first account and first person listed are chosen.
    void enter(qint64 raw, const QString &remark = QString())
    {
        buffer().append();
        buffer().setMoney(QStringLiteral("Rmoney"), Money::fromRaw(raw));
        QVERIFY(typeAccount(accountNames().first()));
        QVERIFY(typePerson(personNames().first()));
        buffer().setValue(QStringLiteral("Rdate"), kDay);
        buffer().setValue(QStringLiteral("remark"), remark);
        // Posting runs checkRow, and a refused post fails the test here.
        QVERIFY(buffer().post());
    }
};
} // namespace

class TstDayBill : public QObject {
    Q_OBJECT
private slots:
    void savesLoadsAndReplacesADay()
    {
        TestEnv env;
        Connection &c = env.conn();
        AdjustmentBill b(c);
        // 100.00 and -30.00 leave the account at 70.00.
        b.enter(Money::fromUnits(100).raw(), QStringLiteral("a"));
        b.enter(Money::fromUnits(-30).raw(), QStringLiteral("b"));
        QCOMPARE(b.save(), DayBill::SaveResult::Saved);
        QCOMPARE(env.msgs().lastText(), S(313));  // no report: the plain confirmation
        QCOMPARE(balance(c, kCash), Money::fromUnits(70));
        b.setDay(kDay);
        // Reloading the day brings back both saved rows.
        QCOMPARE(b.loadDay(), DayBill::LoadResult::Loaded);
        QCOMPARE(b.buffer().rowCount(), 2);
        b.enter(Money::fromUnits(5).raw());  // this kind takes new rows into a loaded day
        QCOMPARE(b.save(), DayBill::SaveResult::Saved);
        // Saving replaces the whole day: takeBack removes the 70.00, and the three rows write 100
        // - 30 + 5 = 75.00. Three entries remain, not five.
        QCOMPARE(balance(c, kCash), Money::fromUnits(75));
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from consume_record")).toInt(), 3);
        VERIFY_LEDGER(c);
    }

    // Whatever a writer does, the core refuses the save whole.
    void refusalsLeaveEverythingAsItWas_data()
    {
        QTest::addColumn<QList<qint64>>("amounts");
        QTest::addColumn<QStringList>("remarks");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("currentRow");
        // Each amount is 2^62. Their sum, 2^63, is one past the qint64 maximum, so the second
        // account update overflows.
        const qint64 half = std::numeric_limits<qint64>::max() / 2 + 1;
        QTest::newRow("plain x + :y beyond the range")
            << QList<qint64>{half, half} << QStringList{QString(), QString()} << moneyRangeMessage(1113) << 0;
        QTest::newRow("writer refuses the second row")
            << QList<qint64>{10000, 20000} << QStringList{QString(), QStringLiteral("refuse")}
            << QStringLiteral("此行不能保存") << 1;
    }
    void refusalsLeaveEverythingAsItWas()
    {
        QFETCH(QList<qint64>, amounts);
        QFETCH(QStringList, remarks);
        QFETCH(QString, message);
        QFETCH(int, currentRow);
        TestEnv env;
        Connection &c = env.conn();
        AdjustmentBill b(c);
        for (int i = 0; i < amounts.size(); ++i)
            b.enter(amounts[i], remarks[i]);
        // The current row is set to 0 so the check below shows where the refusal moves it: it
        // stays at 0 for the range refusal and moves to 1, the row the writer names, for the
        // writer's refusal.
        b.buffer().setCurrentRow(0);
        // Taken after the rows are entered and before the save. An identical snapshot afterwards
        // shows that nothing was written.
        const QString before = snapshot(c);
        QCOMPARE(b.save(), DayBill::SaveResult::Refused);
        QCOMPARE(env.msgs().lastText(), message);
        QCOMPARE(snapshot(c), before);
        QCOMPARE(b.buffer().rowCount(), amounts.size());
        QCOMPARE(b.buffer().currentRow(), currentRow);
        // The refused bill stays in new mode and keeps all its rows.
        QCOMPARE(b.mode(), DayBill::Mode::New);
        VERIFY_LEDGER(c);
    }

    void writerMayKeepARow()
    {
        TestEnv env;
        AdjustmentBill b(env.conn());
        b.enter(10000, QStringLiteral("kept"));
        // mayDeleteRow refuses, and no message is shown.
        QVERIFY(!b.deleteRow());
        QVERIFY(env.msgs().shown.isEmpty());  // not even asked
        b.buffer().setValue(QStringLiteral("remark"), QStringLiteral("free"));
        // A queued Ok answers the delete question this time.
        env.msgs().answer(MsgAnswer::Ok);
        QVERIFY(b.deleteRow());
        QVERIFY(b.buffer().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstDayBill)
#include "tst_daybill.moc"
