// Cost per kilometre on small ledgers whose figures are worked out by hand:
// kilometres spread by date over months without readings, the first
// reading's fuel left out, readings going back and typed ten times too high,
// a year measured from readings long before it, litres per 100 km from the
// fill-ups, charging, the cost of ownership; the readings checked in a bill.
#include "ledgerfixture.h"
#include "stringtable.h"
#include "testenv.h"
#include "vehiclecost.h"
#include "vehiclesettings.h"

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
    const char *fill = "";  // "40F": 40 litres (kWh), tank filled; "10": partial; "36FM": full, one missed before
};

void enter(Connection &c, const QVector<Expense> &rows)
{
    static int n = 0;
    Statement s = c.prepare(QStringLiteral(
        "insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,TreeNodeID,piaohao,VehicleId,"
        "FuelQty,FullFill,MissedFill) values(:id,:type,:m,'BAK00000001',:d,'HRH00000001','HRH00000001',:node,:r,:v,"
        ":qty,:full,:missed)"));
    for (const Expense &e : rows) {
        s.reset();
        QString fill = QString::fromLatin1(e.fill);
        const bool missed = fill.endsWith(QLatin1Char('M'));
        if (missed)
            fill.chop(1);
        const bool full = fill.endsWith(QLatin1Char('F'));
        if (full)
            fill.chop(1);
        s.bind(QStringLiteral("qty"), fill.isEmpty() ? QVariant() : QVariant(qRound64(fill.toDouble() * 1000)))
            .bind(QStringLiteral("full"), full ? 1 : 0)
            .bind(QStringLiteral("missed"), missed ? 1 : 0);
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

// "car month km[*] total perKm fuelPer100" per row, amounts to four
// decimals, "-" where there are no kilometres; * marks estimated km.
QStringList lines(const VehicleCostReport &r)
{
    QStringList out;
    for (const VehicleCostRow &ratios : r.rows) {
        const VehicleCostRow row = ratios.perMonth();
        const auto per = ratios.perKm();
        const auto fuel = ratios.fuelPer100Km();
        out << QStringLiteral("%1 %2 %3%4 %5 %6 %7")
                   .arg(row.car, row.monthKey(), QString::number(row.km), row.kmEstimated ? QStringLiteral("*") : QString(),
                        row.total.toString(), per ? per->format(4) : QStringLiteral("-"),
                        fuel ? fuel->format(4) : QStringLiteral("-"));
    }
    return out;
}

// "month litres L/100km ownership perKmWithOwnership" per row.
QStringList fuelLines(const VehicleCostReport &r)
{
    QStringList out;
    for (const VehicleCostRow &ratios : r.rows) {
        const VehicleCostRow row = ratios.perMonth();
        const auto economy = ratios.economy();
        const auto owned = ratios.perKmWithOwnership();
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(row.monthKey(), QString::number(double(row.quantity) / 1000.0),
                        economy ? QString::number(*economy, 'f', 2) : QStringLiteral("-"), row.ownership.toString(),
                        owned ? owned->format(4) : QStringLiteral("-"));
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
QStringList backLines(const QVector<DoubtfulReading> &back)
{
    QStringList out;
    for (const DoubtfulReading &b : back)
        out << QStringLiteral("%1 %2%3%4 %5")
                   .arg(b.row + 1)
                   .arg(b.reading)
                   .arg(b.why == DoubtfulReading::Why::GoingBack ? QStringLiteral("<") : QStringLiteral(">>"))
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
    // Kilometres spread evenly by date between readings: a month without
    // readings gets its share, marked estimated; the fuel bought at the
    // first reading is left out (it was burnt before it); nothing counts
    // after the last reading.
    void oneDriver()
    {
        TestEnv env;
        Connection &c = env.conn();
        enter(c, kOneDriver);
        const VehicleCostReport r = vehicleCost(c, {});
        QCOMPARE(r.categories.first(), QStringLiteral("燃油能源"));
        QCOMPARE(r.fuelCategory, 0);
        // Odometer at each month's end: 31 Jan 10000 + 500*26/29 = 10448;
        // 29 Feb 10800 + 400*14/24 = 11033; 31 Mar 11200 + 600*21/53 =
        // 11438; 30 Apr 11200 + 600*51/53 = 11777; May ends at 11800.
        // January's 300 of fuel (at the first reading) is left out: the
        // year's 1460 over 1800 km, fuel 900 over 1800 km.
        QCOMPARE(lines(r), (QStringList{
            QStringLiteral("我的车 2024年1月 448 320.00 0.0446 0.0000"),
            QStringLiteral("我的车 2024年2月 585 850.00 1.4530 59.8291"),
            QStringLiteral("我的车 2024年3月 405 250.00 0.6173 61.7284"),
            QStringLiteral("我的车 2024年4月 339* 40.00 0.1180 0.0000"),
            QStringLiteral("我的车 2024年5月 23 300.00 13.0435 1304.3478"),
            QStringLiteral("我的车 2024年合计 1800* 1760.00 0.8111 50.0000"),
            QStringLiteral("我的车 月平均 360* 352.00 0.8111 50.0000"),
        }));
        // Costs by top-level category: February's fuel and upkeep.
        QCOMPARE(r.rows[1].costs[0], Money::fromUnits(350));
        QCOMPARE(r.rows[1].costs[1], Money::fromUnits(500));
        QCOMPARE(r.rows[0].costs[3], Money::fromUnits(20));  // 路桥停车
        QVERIFY(r.skipped.isEmpty());
    }

    // The cases users met: a first week of 700 km with 930 of fuel, 350 of
    // it at the first reading, is 82.86 per 100 km, not 132.86; readings in
    // January and April give February and March their share, and April
    // does not take them all.
    void firstWeekAndMonthsWithoutReadings()
    {
        TestEnv env;
        Connection &c = env.conn();
        enter(c, {{"2024-03-01", kCar, "加油", "350", "10000"},
                  {"2024-03-04", kCar, "加油", "300", ""},
                  {"2024-03-08", kCar, "加油", "280", "10700"}});
        QCOMPARE(vehicleCost(c, {}).rows.first().fuelPer100Km(2)->toString(), QStringLiteral("82.86"));

        TestEnv env2;
        Connection &c2 = env2.conn();
        // 31 Jan to 30 Apr: 90 days, 3000 km.
        enter(c2, {{"2024-01-31", kCar, "加油", "300", "20000"},
                   {"2024-02-20", kCar, "洗车", "30", ""},
                   {"2024-04-30", kCar, "加油", "300", "23000"}});
        QCOMPARE(lines(vehicleCost(c2, {})), (QStringList{
            QStringLiteral("我的车 2024年1月 0 300.00 - -"),
            QStringLiteral("我的车 2024年2月 967* 30.00 0.0310 0.0000"),   // 29 days
            QStringLiteral("我的车 2024年3月 1033* 0.00 0.0000 0.0000"),   // 31 days
            QStringLiteral("我的车 2024年4月 1000 300.00 0.3000 30.0000"),  // 30 days
            QStringLiteral("我的车 2024年合计 3000* 630.00 0.1100 10.0000"),
            QStringLiteral("我的车 月平均 750* 157.50 0.1100 10.0000"),
        }));
    }

    void twoVehicles()
    {
        TestEnv env;
        Connection &c = env.conn();
        addSecondCar(c);
        enter(c, kOneDriver.mid(0, 4));
        // Both cars read and filled on one day: each its own.
        enter(c, {{"2024-01-05", kOther, "加油", "200", "50000"},
                  {"2024-02-05", kOther, "加油", "220", "50600"},
                  {"2024-02-20", kOther, "过路费", "30", ""}});
        QCOMPARE(lines(vehicleCost(c, {})), (QStringList{
            QStringLiteral("我的车 2024年1月 448 320.00 0.0446 0.0000"),
            QStringLiteral("我的车 2024年2月 352 850.00 2.4148 99.4318"),
            QStringLiteral("我的车 2024年合计 800 1170.00 1.0875 43.7500"),
            QStringLiteral("我的车 月平均 400 585.00 1.0875 43.7500"),
            // 31 Jan: 50000 + 600*26/31 = 50503.
            QStringLiteral("小白 2024年1月 503 200.00 0.0000 0.0000"),
            QStringLiteral("小白 2024年2月 97 250.00 2.5773 226.8041"),
            QStringLiteral("小白 2024年合计 600 450.00 0.4167 36.6667"),
            QStringLiteral("小白 月平均 300 225.00 0.4167 36.6667"),
        }));
        // One vehicle chosen.
        VehicleCostOptions other;
        other.vehicleId = kOther;
        QCOMPARE(lines(vehicleCost(c, other)), lines(vehicleCost(c, {})).mid(4));
    }

    // Expenses that name no vehicle are one more car of their own, whose
    // readings (of whichever car) measure nothing.
    void expensesWithoutAVehicle()
    {
        TestEnv env;
        Connection &c = env.conn();
        enter(c, {{"2024-01-05", QString(), "加油", "300", "10000"},
                  {"2024-02-10", QString(), "加油", "250", "10900"},
                  {"2024-02-12", QString(), "停车费", "10", ""}});
        const QString car = S(3616);
        QCOMPARE(lines(vehicleCost(c, {})), (QStringList{
            car + QStringLiteral(" 2024年1月 0 300.00 - -"),
            car + QStringLiteral(" 2024年2月 0 260.00 - -"),
            car + QStringLiteral(" 2024年合计 0 560.00 - -"),
            car + QStringLiteral(" 月平均 0 280.00 - -"),
        }));
    }

    // A reading below the last one kept, and one typed ten times too high,
    // are listed and left out: the next reading counts from the last good
    // one. A year is measured from the last reading before it, however
    // long ago.
    void readingsLeftOut()
    {
        TestEnv env;
        Connection &c = env.conn();
        enter(c, {{"2023-03-01", kCar, "加油", "100", "5000"},
                  {"2023-06-30", kCar, "加油", "100", "9000"},   // the last reading before the year
                  {"2024-01-05", kCar, "加油", "100", "9500"},
                  {"2024-01-20", kCar, "加油", "100", "9400"},   // going back
                  {"2024-01-25", kCar, "洗车", "30", "95000"},   // ten times too high
                  {"2024-01-31", kCar, "加油", "100", "10000"},
                  {"2024-02-29", kCar, "加油", "100", "11000"}});
        VehicleCostOptions y2024;
        y2024.year = 2024;
        const VehicleCostReport r = vehicleCost(c, y2024);
        QCOMPARE(lines(r), (QStringList{
            // 500 km from 30 Jun to 5 Jan (189 days), 184 of them in 2023:
            // 31 Dec reads 9487.
            QStringLiteral("我的车 2024年1月 513 330.00 0.6433 58.4795"),
            QStringLiteral("我的车 2024年2月 1000 100.00 0.1000 10.0000"),
            QStringLiteral("我的车 2024年合计 1513 430.00 0.2842 26.4375"),
            QStringLiteral("我的车 月平均 757 215.00 0.2842 26.4375"),
        }));
        QCOMPARE(r.skipped.size(), 2);
        QCOMPARE(skippedReadingText(r.skipped[0]),
                 QStringLiteral("我的车 2024-01-20 读数9400，低于之前 2024-01-05 的9500"));
        QCOMPARE(skippedReadingText(r.skipped[1], 1500),
                 QStringLiteral("我的车 2024-01-25 读数95000，比之前 2024-01-05 的9500 每天多出超过1500公里"));
        // The same figures for the year when every year is shown.
        const QStringList all = lines(vehicleCost(c, {}));
        QVERIFY2(all.contains(QStringLiteral("我的车 2024年合计 1513 430.00 0.2842 26.4375")), qPrintable(all.join('\n')));
    }

    // Litres per 100 km from full tank to full tank; charging a petrol car
    // is no fuel of it; an electric car's kWh. Ownership: the price less
    // nothing while owned, over the months from purchase to this month.
    void fuelEconomyAndOwnership()
    {
        TestEnv env;
        Connection &c = env.conn();
        addSecondCar(c);
        c.exec(QStringLiteral("update Vehicle set BuyDate='2023-07-15',BuyPrice=1200000000 where VehicleId='CAR00000001'"));
        c.exec(QStringLiteral("insert into Vehicle(VehicleId,VehicleName,FuelKind,Retired) values('CAR00000003','电电',2,0)"));
        enter(c, {{"2024-03-01", kCar, "加油", "300", "10000", "40F"},
                  {"2024-03-09", kCar, "加油", "140", "", "20"},
                  {"2024-03-15", kCar, "加油", "175", "10600", "25F"},
                  {"2024-03-20", kCar, "充电", "50", "", "30"},
                  {"2024-04-20", kCar, "加油", "210", "11300", "30FM"},
                  {"2024-04-28", kCar, "加油", "252", "11750", "36F"},
                  {"2024-03-02", QStringLiteral("CAR00000003"), "充电", "40", "3000", "50F"},
                  {"2024-03-12", QStringLiteral("CAR00000003"), "充电", "30", "3250", "40F"}});
        VehicleCostOptions y2024;
        y2024.year = 2024;
        y2024.vehicleId = kCar;
        y2024.today = QDate(2024, 6, 10);
        // 120000 over July 2023 to June 2024: 10000 a month, January to
        // June shown. March: 45 L over 600 km; April 36 L over 450 km.
        // Kilometres: 31 Mar reads 10600 + 700*16/36 = 10911, so March 911
        // and April 839; March costs 665 less the 300 at the first reading.
        QCOMPARE(fuelLines(vehicleCost(c, y2024)), (QStringList{
            QStringLiteral("2024年1月 0 - 10000.00 -"),
            QStringLiteral("2024年2月 0 - 10000.00 -"),
            QStringLiteral("2024年3月 85 7.50 10000.00 11.3776"),
            QStringLiteral("2024年4月 66 8.00 10000.00 12.4696"),
            QStringLiteral("2024年5月 0 - 10000.00 -"),
            QStringLiteral("2024年6月 0 - 10000.00 -"),
            QStringLiteral("2024年合计 151 7.71 60000.00 34.7583"),
            QStringLiteral("月平均 25.167 7.71 10000.00 34.7583"),
        }));
        // The petrol car's charging stays in its category, out of its fuel.
        const VehicleCostReport r = vehicleCost(c, y2024);
        QCOMPARE(r.rows[2].costs[0], Money::fromUnits(665));
        QCOMPARE(r.rows[2].fuel, Money::fromUnits(615));
        y2024.vehicleId = QStringLiteral("CAR00000003");
        QCOMPARE(fuelLines(vehicleCost(c, y2024)).first(), QStringLiteral("2024年3月 90 16.00 0.00 0.1200"));
    }

    // A two-car, three-driver household's year entered through the
    // expense bill, first months included, recounted by hand.
    void householdYearThroughTheBills()
    {
        TestEnv env;
        Connection &c = env.conn();
        const QString wife = QStringLiteral("HRH00000002"), son = QStringLiteral("HRH00000003");
        addPerson(c, wife, QStringLiteral("wife"), QStringLiteral("老婆"));
        addPerson(c, son, QStringLiteral("son"), QStringLiteral("儿子"));
        // 我的车 bought this January for 120,000 and kept: 10,000 a month.
        // 小白 bought in January 2023 for 60,000 and sold this December
        // for 36,000: 24,000 over 24 months, 1,000 a month.
        c.exec(QStringLiteral("update Vehicle set BuyDate='2024-01-01',BuyPrice=1200000000 where VehicleId='CAR00000001'"));
        c.exec(QStringLiteral("insert into Vehicle(VehicleId,VehicleName,FuelKind,BuyDate,BuyPrice,SoldDate,SoldPrice,"
                              "Retired) values('CAR00000002','小白',0,'2023-01-01',600000000,'2024-12-31',360000000,0)"));
        struct Row {
            const char *date, *driver, *car, *category, *amount, *reading;
            double litres;
            bool full;
        };
        const Row rows[] = {
            {"2024-01-05", "管理员", "我的车", "加油", "300", "1000", 40, true},   // the first reading
            {"2024-01-10", "老婆", "小白", "加油", "200", "50000", 25, true},      // the first reading
            {"2024-01-20", "老婆", "我的车", "加油", "150", "", 20, false},
            {"2024-02-04", "管理员", "我的车", "加油", "225", "1600", 30, true},   // 600 km on 50 L
            {"2024-02-10", "儿子", "小白", "加油", "240", "50500", 30, true},      // 500 km on 30 L
            {"2024-03-05", "儿子", "我的车", "常规保养", "500", "2200", 0, false},
            {"2024-03-15", "老婆", "我的车", "加油", "300", "2400", 40, true},     // 800 km on 40 L
            {"2024-05-10", "老婆", "小白", "过路费", "50", "", 0, false},
            {"2024-06-10", "老婆", "小白", "加油", "280", "51300", 35, true},      // 800 km on 35 L
            {"2024-11-30", "儿子", "小白", "交强险", "950", "52000", 0, false},
            {"2024-12-31", "管理员", "我的车", "停车费", "20", "9700", 0, false},
        };
        for (const Row &r : rows) {
            Bill b(BillKind::Expense, c, kMe, true);
            QVERIFY(b.setUp());
            b.setDay(QDate::fromString(QString::fromLatin1(r.date), Qt::ISODate));
            enterRow(b, category(c, QString::fromUtf8(r.category)), QString::fromLatin1(r.amount), QString(),
                     QString::fromLatin1(r.reading));
            QVERIFY(b.choosePerson(b.personNames().indexOf(QString::fromUtf8(r.driver))));
            b.buffer().setValue(QStringLiteral("VehicleName"), QString::fromUtf8(r.car));
            if (r.litres > 0)
                b.buffer().setValue(QStringLiteral("FuelQty"), r.litres);
            b.buffer().setValue(QStringLiteral("FullFill"), r.full);
            QCOMPARE(b.save(), Bill::SaveResult::Saved);
        }
        VehicleCostOptions y2024;
        y2024.year = 2024;
        y2024.today = QDate(2024, 12, 31);
        const VehicleCostReport r = vehicleCost(c, y2024);
        auto year = [&](const QString &car) {
            for (const VehicleCostRow &row : r.rows)
                if (row.car == car && row.kind == VehicleCostRow::Kind::Year)
                    return QStringLiteral("%1 km, %2 L, %3 L/100km, %4/km, ownership %5, %6/km owned")
                        .arg(row.km)
                        .arg(double(row.quantity) / 1000.0)
                        .arg(row.economy().value_or(-1), 0, 'f', 2)
                        .arg(row.perKm()->format(4), row.ownership.toString(), row.perKmWithOwnership()->format(4));
            return QString();
        };
        // 我的车: 1,000 to 9,700 km; 1,495 spent less the 300 of fuel at
        // the first reading, 1,195 over 8,700 km; 90 L over the 1,400 km
        // between full tanks; 1,195 + 120,000 over 8,700 km.
        QCOMPARE(year(QStringLiteral("我的车")),
                 QStringLiteral("8700 km, 130 L, 6.43 L/100km, 0.1374/km, ownership 120000.00, 13.9305/km owned"));
        // 小白: 50,000 to 52,000 km; 1,720 less the first 200, 1,520 over
        // 2,000 km; 65 L over 1,300 km; 1,520 + 12,000 over 2,000 km.
        QCOMPARE(year(QStringLiteral("小白")),
                 QStringLiteral("2000 km, 90 L, 5.00 L/100km, 0.7600/km, ownership 12000.00, 6.7600/km owned"));
        // No month takes another month's kilometres: 我的车 goes 7,300 km
        // from 15 March to 31 December (291 days), about 25 a day, so no
        // month past March has more than 31 days' worth; those months are
        // estimated.
        for (const VehicleCostRow &row : r.rows)
            if (row.car == QStringLiteral("我的车") && row.kind == VehicleCostRow::Kind::Month && row.month > 3
                && row.month < 12) {
                QVERIFY2(row.km <= 7300 * 31 / 291 + 1, qPrintable(row.monthKey() + QString::number(row.km)));
                QVERIFY(row.kmEstimated);
            }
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
        // Further than 1,500 km a day from the previous reading.
        QTest::newRow("typed ten times too high")
            << QStringList{"me 2024-03-20 112000"} << "" << QStringList{"1 112000>>11200 2024-03-10"};
        QTest::newRow("far, but not for the days between")
            << QStringList{"me 2024-03-20 20000"} << "" << QStringList{};
        QTest::newRow("the same day counts as one day")
            << QStringList{"me 2024-03-10 12700"} << "" << QStringList{};
        QTest::newRow("too far from the bill's own row, and the next row measured from it")
            << QStringList{"me 2024-03-21 11300", "me 2024-03-22 15000", "me 2024-03-23 15100"} << ""
            << QStringList{"2 15000>>11300 row 1"};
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
        QCOMPARE(backLines(doubtfulReadings(c, billReadings(bill), replacedIds, 1500)), back);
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
        QTest::newRow("eight digits") << "12345678" << true;
        QTest::newRow("an ideographic space around") << "\u300012345" << true;
        QTest::newRow("blank") << "   " << true;
    }
    void readings()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(odometerTextProblem(text), accepted ? QString() : S(1450));
        // The bulk reader's bytes read the same.
        QCOMPARE(odometerReading(QByteArrayView(text.toUtf8())), odometerReading(text));
    }

    // The distance per day set in 用车设置 is the one readings are checked
    // against, and the message names the row, the reading and the limit.
    void configuredDistancePerDay()
    {
        TestEnv env;
        Connection &c = env.conn();
        enter(c, kStoredReadings);
        QCOMPARE(plausibleKmPerDay(), 1500);
        const QVector<BillReading> bill = billReadings({"me 2024-03-12 12400"});  // 600 km a day
        QVERIFY(doubtfulReadings(c, bill).isEmpty());
        VehicleSettings set;
        set.maxKmPerDay = 500;
        QVERIFY(writeVehicleSettings(env.sys().config(), set));
        QCOMPARE(plausibleKmPerDay(), 500);
        const QVector<DoubtfulReading> doubted = doubtfulReadings(c, bill);
        QCOMPARE(backLines(doubted), QStringList{"1 12400>>11200 2024-03-10"});
        QCOMPARE(doubtfulReadingText(doubted.first()),
                 QStringLiteral("第1行：里程表读数12400比2024-03-10记录的11200多出1200公里（2天），超过每天500公里，"
                                "可能输错了，请核对（仍可保存）。"));
        // Out of range: the default.
        env.sys().config().writeString(S(3660), S(3661), QStringLiteral("5"));
        QCOMPARE(plausibleKmPerDay(), 1500);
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
