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
const QString kWife = QStringLiteral("HRH00000002");

struct Expense {
    const char *date;
    QString person;
    const char *category;
    const char *amount;
    const char *reading;
};

void enter(Connection &c, const QVector<Expense> &rows)
{
    static int n = 0;
    Statement s = c.prepare(QStringLiteral(
        "insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,TreeNodeID,piaohao)"
        " values(:id,:type,:m,'BAK00000001',:d,'HRH00000001',:p,:node,:r)"));
    for (const Expense &e : rows) {
        s.reset();
        s.bind(QStringLiteral("id"), QStringLiteral("XFH%1").arg(++n, 8, 10, QLatin1Char('0')))
            .bind(QStringLiteral("type"), QString::fromUtf8(e.category))
            .bind(QStringLiteral("m"), *Money::parse(QString::fromLatin1(e.amount)))
            .bind(QStringLiteral("d"), QString::fromLatin1(e.date))
            .bind(QStringLiteral("p"), e.person)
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
    {"2024-01-05", kMe, "加油", "300", "10000"},
    {"2024-01-20", kMe, "停车费", "20", ""},
    {"2024-02-03", kMe, "加油", "350", "10500"},
    {"2024-02-15", kMe, "常规保养", "500", " 10800 "},
    {"2024-03-10", kMe, "加油", "250", "11200"},
    {"2024-04-18", kMe, "洗车", "40", ""},   // a month without readings
    {"2024-05-02", kMe, "加油", "300", "11800"},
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
            QStringLiteral("管理员 2024年1月 0 320.00 - -"),
            QStringLiteral("管理员 2024年2月 800 850.00 1.0625 43.7500"),
            QStringLiteral("管理员 2024年3月 400 250.00 0.6250 62.5000"),
            QStringLiteral("管理员 2024年4月 0 40.00 - -"),
            QStringLiteral("管理员 2024年5月 600 300.00 0.5000 50.0000"),
            QStringLiteral("管理员 2024年合计 1800 1760.00 0.9778 66.6667"),
        }));
        // Costs by top-level category: February's fuel and upkeep.
        QCOMPARE(r.rows[1].costs[0], Money::fromUnits(350));
        QCOMPARE(r.rows[1].costs[1], Money::fromUnits(500));
        QCOMPARE(r.rows[0].costs[3], Money::fromUnits(20));  // 路桥停车
        QVERIFY(r.readingsBack.isEmpty());
    }

    void twoDrivers()
    {
        TestEnv env;
        Connection &c = env.conn();
        addPerson(c, kWife, QStringLiteral("wife"), QStringLiteral("老婆"));
        enter(c, kOneDriver.mid(0, 4));
        enter(c, {{"2024-01-08", kWife, "加油", "200", "50000"},
                  {"2024-02-08", kWife, "加油", "220", "50600"},
                  {"2024-02-20", kWife, "过路费", "30", ""}});
        QCOMPARE(lines(vehicleCost(c, {})), (QStringList{
            QStringLiteral("管理员 2024年1月 0 320.00 - -"),
            QStringLiteral("管理员 2024年2月 800 850.00 1.0625 43.7500"),
            QStringLiteral("管理员 2024年合计 800 1170.00 1.4625 81.2500"),
            QStringLiteral("老婆 2024年1月 0 200.00 - -"),
            QStringLiteral("老婆 2024年2月 600 250.00 0.4167 36.6667"),
            QStringLiteral("老婆 2024年合计 600 450.00 0.7500 70.0000"),
        }));
        // One driver chosen.
        VehicleCostOptions wife;
        wife.personId = kWife;
        QCOMPARE(lines(vehicleCost(c, wife)).last(), QStringLiteral("老婆 2024年合计 600 450.00 0.7500 70.0000"));
    }

    void sharedCar()
    {
        TestEnv env;
        Connection &c = env.conn();
        addPerson(c, kWife, QStringLiteral("wife"), QStringLiteral("老婆"));
        enter(c, {{"2024-01-05", kMe, "加油", "300", "10000"},
                  {"2024-01-25", kWife, "加油", "200", "10400"},
                  {"2024-02-10", kMe, "加油", "250", "10900"},
                  {"2024-02-12", kWife, "停车费", "10", ""}});
        VehicleCostOptions shared;
        shared.oneCar = true;
        const QString car = S(1447);
        QCOMPARE(lines(vehicleCost(c, shared)), (QStringList{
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
        enter(c, {{"2023-12-20", kMe, "加油", "100", "9000"},
                  {"2024-01-05", kMe, "加油", "100", "10000"},
                  {"2024-01-20", kMe, "加油", "100", "9500"},
                  {"2024-02-05", kMe, "加油", "100", "10800"}});
        VehicleCostOptions y2024;
        y2024.year = 2024;
        const VehicleCostReport r = vehicleCost(c, y2024);
        // January counts from December's reading, which is not shown.
        QCOMPARE(lines(r), (QStringList{
            QStringLiteral("管理员 2024年1月 1000 200.00 0.2000 20.0000"),
            QStringLiteral("管理员 2024年2月 800 100.00 0.1250 12.5000"),
            QStringLiteral("管理员 2024年合计 1800 300.00 0.1667 16.6667"),
        }));
        QCOMPARE(r.readingsBack.size(), 1);
        QCOMPARE(r.readingsBack[0].reading, 9500);
        QCOMPARE(r.readingsBack[0].highest, 10000);
        QCOMPARE(r.readingsBack[0].date, QDate(2024, 1, 20));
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
        auto prev = previousReading(c, kMe, QDate(2024, 2, 10));
        QVERIFY(prev);
        QCOMPARE(prev->reading, 10500);
        QCOMPARE(prev->date, QDate(2024, 2, 3));
        // The rows being saved again do not count.
        Statement id = c.prepare(QStringLiteral("select RecordId from consume_record where piaohao='10500'"));
        QVERIFY(id.next());
        prev = previousReading(c, kMe, QDate(2024, 2, 10), {id.text(0)});
        QCOMPARE(prev->reading, 10000);
        QVERIFY(!previousReading(c, kMe, QDate(2024, 1, 1)));
    }
};

QTEST_MAIN(TstVehicleCost)
#include "tst_vehiclecost.moc"
