// Cost per kilometre on small ledgers whose figures are worked out by hand:
// one driver (with a month without readings), two drivers, one shared car,
// a reading going back, a year after an earlier reading; the readings' own
// rules.
#include "ledgerfixture.h"
#include "stringtable.h"
#include "testenv.h"
#include "vehiclecost.h"

#include <QtTest>

using namespace castrel;
using namespace castrel::test;

namespace {
const QString kMe = QStringLiteral("HRH00000001");  // 管理员
// A new ledger's own vehicle, and a second one (addSecondCar).
const QString kCar = QStringLiteral("CAR00000001");     // 我的车
const QString kOther = QStringLiteral("CAR00000002");   // 小白

void addSecondCar(Connection &c)
{
    c.exec(QStringLiteral("insert into Vehicle(VehicleId,VehicleName,FuelKind,Retired) values('CAR00000002','小白',0,0)"));
}

struct Expense {
    const char *date;
    QString vehicle;
    const char *category;
    const char *amount;
    const char *reading;
};

void enter(Connection &c, const QVector<Expense> &rows)
{
    static int n = 0;
    Statement s = c.prepare(QStringLiteral(
        "insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,TreeNodeID,piaohao,VehicleId)"
        " values(:id,:type,:m,'BAK00000001',:d,'HRH00000001','HRH00000001',:node,:r,:v)"));
    for (const Expense &e : rows) {
        s.reset();
        s.bind(QStringLiteral("id"), QStringLiteral("XFH%1").arg(++n, 8, 10, QLatin1Char('0')))
            .bind(QStringLiteral("type"), QString::fromUtf8(e.category))
            .bind(QStringLiteral("m"), *Money::parse(QString::fromLatin1(e.amount)))
            .bind(QStringLiteral("d"), QString::fromLatin1(e.date))
            .bind(QStringLiteral("v"), e.vehicle)
            .bind(QStringLiteral("node"), category(c, QString::fromUtf8(e.category)).id)
            .bind(QStringLiteral("r"), QString::fromLatin1(e.reading));
        s.exec();
    }
}

// "car month km total perKm fuelPer100" per row, amounts to four decimals,
// "-" where there are no kilometres.
QStringList lines(const VehicleCostReport &r)
{
    QStringList out;
    for (const VehicleCostRow &row : r.rows) {
        const auto per = row.perKm();
        const auto fuel = row.fuelPer100Km();
        out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(row.car, row.monthKey(), QString::number(row.km), row.total.toString(),
                        per ? per->format(4) : QStringLiteral("-"), fuel ? fuel->format(4) : QStringLiteral("-"));
    }
    return out;
}

const QVector<Expense> kOneDriver = {
    {"2024-01-05", kCar, "加油", "300", "10000"},
    {"2024-01-20", kCar, "停车费", "20", ""},
    {"2024-02-03", kCar, "加油", "350", "10500"},
    {"2024-02-15", kCar, "常规保养", "500", " 10800 "},
    {"2024-03-10", kCar, "加油", "250", "11200"},
    {"2024-04-18", kCar, "洗车", "40", ""},   // a month without readings
    {"2024-05-02", kCar, "加油", "300", "11800"},
};
// A bill's readings for the cases below: "driver date reading", the driver
// "me" or "wife".
QVector<BillReading> billReadings(const QStringList &rows)
{
    QVector<BillReading> out;
    for (const QString &r : rows) {
        const QStringList f = r.split(QLatin1Char(' '));
        out.push_back({int(out.size()), f[0] == QLatin1String("me") ? kCar : kOther,
                       QDate::fromString(f[1], Qt::ISODate), f.value(2)});
    }
    return out;
}

// "row reading<previous where", rows counted from 1; where is the previous
// reading's date, or "row N" of the bill.
QStringList backLines(const QVector<ReadingGoingBack> &back)
{
    QStringList out;
    for (const ReadingGoingBack &b : back)
        out << QStringLiteral("%1 %2<%3 %4")
                   .arg(b.row + 1)
                   .arg(b.reading)
                   .arg(b.previous)
                   .arg(b.previousRow >= 0 ? QStringLiteral("row %1").arg(b.previousRow + 1)
                                           : b.previousDate.toString(Qt::ISODate));
    return out;
}

// Stored readings of the cases: mine, and my wife's car.
const QVector<Expense> kStoredReadings = {
    {"2024-01-05", kCar, "加油", "300", "10000"},
    {"2024-02-03", kCar, "加油", "350", "10500"},
    {"2024-02-15", kCar, "常规保养", "500", "10800 "},
    {"2024-03-10", kCar, "加油", "250", "11200"},
    {"2024-02-01", kOther, "加油", "200", "5000"},
};

} // namespace

class TstVehicleCost : public QObject {
    Q_OBJECT
private slots:
    void oneDriver()
    {
        TestEnv env;
        Connection &c = env.conn();
        enter(c, kOneDriver);
        const VehicleCostReport r = vehicleCost(c, {});
        QCOMPARE(r.categories.first(), QStringLiteral("燃油能源"));
        QCOMPARE(r.fuelCategory, 0);
        // Jan: the first reading is the start; Feb: 10000 -> 10800 = 800 km
        // for 850; Mar: 400 km for 250; Apr: no reading, no kilometres;
        // May: 11200 -> 11800. The year: 1800 km for 1760, fuel 1200.
        QCOMPARE(lines(r), (QStringList{
            QStringLiteral("我的车 2024年1月 0 320.00 - -"),
            QStringLiteral("我的车 2024年2月 800 850.00 1.0625 43.7500"),
            QStringLiteral("我的车 2024年3月 400 250.00 0.6250 62.5000"),
            QStringLiteral("我的车 2024年4月 0 40.00 - -"),
            QStringLiteral("我的车 2024年5月 600 300.00 0.5000 50.0000"),
            QStringLiteral("我的车 2024年合计 1800 1760.00 0.9778 66.6667"),
        }));
        // Costs by top-level category: February's fuel and upkeep.
        QCOMPARE(r.rows[1].costs[0], Money::fromUnits(350));
        QCOMPARE(r.rows[1].costs[1], Money::fromUnits(500));
        QCOMPARE(r.rows[0].costs[3], Money::fromUnits(20));  // 路桥停车
        QVERIFY(r.readingsBack.isEmpty());
    }

    void twoVehicles()
    {
        TestEnv env;
        Connection &c = env.conn();
        addSecondCar(c);
        enter(c, kOneDriver.mid(0, 4));
        enter(c, {{"2024-01-08", kOther, "加油", "200", "50000"},
                  {"2024-02-08", kOther, "加油", "220", "50600"},
                  {"2024-02-20", kOther, "过路费", "30", ""}});
        QCOMPARE(lines(vehicleCost(c, {})), (QStringList{
            QStringLiteral("我的车 2024年1月 0 320.00 - -"),
            QStringLiteral("我的车 2024年2月 800 850.00 1.0625 43.7500"),
            QStringLiteral("我的车 2024年合计 800 1170.00 1.4625 81.2500"),
            QStringLiteral("小白 2024年1月 0 200.00 - -"),
            QStringLiteral("小白 2024年2月 600 250.00 0.4167 36.6667"),
            QStringLiteral("小白 2024年合计 600 450.00 0.7500 70.0000"),
        }));
        // One vehicle chosen.
        VehicleCostOptions other;
        other.vehicleId = kOther;
        QCOMPARE(lines(vehicleCost(c, other)).last(), QStringLiteral("小白 2024年合计 600 450.00 0.7500 70.0000"));
    }

    // Expenses that name no vehicle are one more car of their own.
    void expensesWithoutAVehicle()
    {
        TestEnv env;
        Connection &c = env.conn();
        enter(c, {{"2024-01-05", QString(), "加油", "300", "10000"},
                  {"2024-01-25", QString(), "加油", "200", "10400"},
                  {"2024-02-10", QString(), "加油", "250", "10900"},
                  {"2024-02-12", QString(), "停车费", "10", ""}});
        const QString car = S(3616);
        QCOMPARE(lines(vehicleCost(c, {})), (QStringList{
            car + QStringLiteral(" 2024年1月 400 500.00 1.2500 125.0000"),
            car + QStringLiteral(" 2024年2月 500 260.00 0.5200 50.0000"),
            car + QStringLiteral(" 2024年合计 900 760.00 0.8444 83.3333"),
        }));
    }

    // A reading below the highest one so far is listed and left out: the
    // kilometres are the highest reading less the first.
    void readingGoingBack()
    {
        TestEnv env;
        Connection &c = env.conn();
        enter(c, {{"2023-12-20", kCar, "加油", "100", "9000"},
                  {"2024-01-05", kCar, "加油", "100", "10000"},
                  {"2024-01-20", kCar, "加油", "100", "9500"},
                  {"2024-02-05", kCar, "加油", "100", "10800"}});
        VehicleCostOptions y2024;
        y2024.year = 2024;
        const VehicleCostReport r = vehicleCost(c, y2024);
        // January counts from December's reading, which is not shown.
        QCOMPARE(lines(r), (QStringList{
            QStringLiteral("我的车 2024年1月 1000 200.00 0.2000 20.0000"),
            QStringLiteral("我的车 2024年2月 800 100.00 0.1250 12.5000"),
            QStringLiteral("我的车 2024年合计 1800 300.00 0.1667 16.6667"),
        }));
        QCOMPARE(r.readingsBack.size(), 1);
        QCOMPARE(r.readingsBack[0].reading, 9500);
        QCOMPARE(r.readingsBack[0].highest, 10000);
        QCOMPARE(r.readingsBack[0].date, QDate(2024, 1, 20));
    }

    // A reading below the driver's previous one by date, from the stored
    // entries and the bill's own rows.
    void readingsGoingBackInABill_data()
    {
        QTest::addColumn<QStringList>("bill");
        QTest::addColumn<QString>("replaced");  // the stored reading whose entry the save replaces
        QTest::addColumn<QStringList>("back");
        QTest::newRow("above the previous") << QStringList{"me 2024-02-20 10900"} << "" << QStringList{};
        QTest::newRow("below the previous")
            << QStringList{"me 2024-02-20 10700"} << "" << QStringList{"1 10700<10800 2024-02-15"};
        QTest::newRow("the previous by date, not the highest")
            << QStringList{"me 2024-02-10 10600"} << "" << QStringList{};
        QTest::newRow("the same day's stored entry comes first")
            << QStringList{"me 2024-03-10 11100"} << "" << QStringList{"1 11100<11200 2024-03-10"};
        QTest::newRow("before the first reading") << QStringList{"me 2024-01-01 100"} << "" << QStringList{};
        QTest::newRow("each vehicle its own readings")
            << QStringList{"wife 2024-02-20 6000", "wife 2024-02-21 4000"} << ""
            << QStringList{"2 4000<6000 row 1"};
        QTest::newRow("another vehicle's readings do not count")
            << QStringList{"wife 2024-03-20 5100", "me 2024-03-20 11300"} << "" << QStringList{};
        QTest::newRow("an earlier row of the same day")
            << QStringList{"me 2024-03-15 11300", "me 2024-03-15 11250"} << ""
            << QStringList{"2 11250<11300 row 1"};
        QTest::newRow("a row dated earlier but listed later")
            << QStringList{"me 2024-03-20 11300", "me 2024-03-15 11400"} << ""
            << QStringList{"1 11300<11400 row 2"};
        QTest::newRow("blank and bad texts are no readings")
            << QStringList{"me 2024-03-15 11400", "me 2024-03-16", "me 2024-03-17 11.5", "me 2024-03-18 11350"} << ""
            << QStringList{"4 11350<11400 row 1"};
        QTest::newRow("a replaced entry does not count")
            << QStringList{"me 2024-02-20 10700"} << "10800 " << QStringList{};
    }
    void readingsGoingBackInABill()
    {
        QFETCH(QStringList, bill);
        QFETCH(QString, replaced);
        QFETCH(QStringList, back);
        TestEnv env;
        Connection &c = env.conn();
        addSecondCar(c);
        enter(c, kStoredReadings);
        QStringList replacedIds;
        if (!replaced.isEmpty()) {
            Statement id = c.prepare(QStringLiteral("select RecordId from consume_record where piaohao=:r"));
            id.bind(QStringLiteral("r"), replaced);
            QVERIFY(id.next());
            replacedIds << id.text(0);
        }
        QCOMPARE(backLines(readingsGoingBack(c, billReadings(bill), replacedIds)), back);
    }

    // Saving an expense bill whose reading goes back asks, naming the row;
    // Yes saves, No writes nothing and goes to the row. A loaded day's own
    // readings are the ones being changed.
    void savingAsksAboutAReadingGoingBack()
    {
        TestEnv env;
        Connection &c = env.conn();
        addSecondCar(c);
        enter(c, kStoredReadings);
        const int stored = int(c.scalar(QStringLiteral("select count(*) from consume_record")).toLongLong());
        for (const MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
            Bill b(BillKind::Expense, c, kMe, true);
            QVERIFY(b.setUp());
            b.setDay(QDate(2024, 3, 20));
            enterRow(b, category(c, QStringLiteral("洗车")), QStringLiteral("30"), QString(), QStringLiteral("11300"));
            enterRow(b, category(c, QStringLiteral("加油")), QStringLiteral("280"), QString(), QStringLiteral("11250"));
            env.msgs().clear();
            env.msgs().answer(answer);
            const Bill::SaveResult result = b.save();
            QCOMPARE(env.msgs().texts().first(),
                     S(1530).arg(2) + S(1451).arg(QStringLiteral("11250"), S(1531).arg(1), QStringLiteral("11300"))
                         + QLatin1Char('\n') + S(1532));
            QCOMPARE(env.msgs().shown.first().defaultButton, MsgAnswer::Yes);
            const int now = int(c.scalar(QStringLiteral("select count(*) from consume_record")).toLongLong());
            if (answer == MsgAnswer::No) {
                QCOMPARE(result, Bill::SaveResult::Refused);
                QCOMPARE(now, stored);
                QCOMPARE(b.buffer().currentRow(), 1);
            } else {
                QCOMPARE(result, Bill::SaveResult::Saved);
                QCOMPARE(now, stored + 2);
            }
        }
        // The day loaded again and its second reading put right: asked no more.
        Bill b(BillKind::Expense, c, kMe, true);
        QVERIFY(b.setUp());
        b.setDay(QDate(2024, 3, 20));
        QCOMPARE(b.loadDay(), Bill::LoadResult::Loaded);
        b.buffer().setCurrentRow(1);
        b.buffer().setValue(QStringLiteral("piaohao"), QStringLiteral("11350"));
        env.msgs().clear();
        QCOMPARE(b.save(), Bill::SaveResult::Saved);
        QCOMPARE(env.msgs().texts(), QStringList{S(313)});
        // The income bill keeps no readings.
        Bill income(BillKind::Income, c, kMe, true);
        QVERIFY(income.writer().typedTextChecks().isEmpty());
        const QVector<TypedTextCheck> checks = b.writer().typedTextChecks();
        QCOMPARE(checks.first().field, QStringLiteral("piaohao"));
        QCOMPARE(checks.first().problem(QStringLiteral("1.5")), S(1450));
    }

    void readings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("whole km") << "12345" << true;
        QTest::newRow("blanks around") << " 12345 " << true;
        QTest::newRow("none") << "" << true;
        QTest::newRow("decimal") << "12345.5" << false;
        QTest::newRow("negative") << "-5" << false;
        QTest::newRow("letters") << "12a" << false;
        QTest::newRow("full-width digits") << "１２３" << false;
        QTest::newRow("nine digits") << "123456789" << false;
    }
    void readings()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(odometerTextProblem(text), accepted ? QString() : S(1450));
    }

    void previousReadingByDate()
    {
        TestEnv env;
        Connection &c = env.conn();
        enter(c, kOneDriver);
        auto prev = previousReading(c, kCar, QDate(2024, 2, 10));
        QVERIFY(prev);
        QCOMPARE(prev->reading, 10500);
        QCOMPARE(prev->date, QDate(2024, 2, 3));
        // The rows being saved again do not count.
        Statement id = c.prepare(QStringLiteral("select RecordId from consume_record where piaohao='10500'"));
        QVERIFY(id.next());
        prev = previousReading(c, kCar, QDate(2024, 2, 10), {id.text(0)});
        QCOMPARE(prev->reading, 10000);
        QVERIFY(!previousReading(c, kCar, QDate(2024, 1, 1)));
    }
};

QTEST_MAIN(TstVehicleCost)
#include "tst_vehiclecost.moc"
