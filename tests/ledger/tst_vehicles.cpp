// Vehicles as records: the upgrade of a ledger kept before vehicles existed
// (a vehicle per driver with readings, every figure as before), the
// vehicles' own rules (card checks, deleting, retiring), and the expense
// bill's vehicle and fuel cells (the vehicle following the driver, what is
// written, what a loaded day shows).
#include "ledgerfixture.h"
#include "schema.h"
#include "stringtable.h"
#include "testenv.h"
#include "vehiclecost.h"
#include "vehicles.h"

#include <QtTest>

using namespace castrel;
using namespace castrel::test;

namespace {
// Three drivers' user ids: kMe is the ledger's own user, the one enterOld stores as userid on
// every entry, and kWife and kSon are added as people in the tests that use them.
const QString kMe = QStringLiteral("HRH00000001");  // 管理员
const QString kWife = QStringLiteral("HRH00000002");
const QString kSon = QStringLiteral("HRH00000003");

// The layout before vehicles: no Vehicle or Reminder table, no vehicle
// columns on the ledger, no vehicle or reminder counter.
void makeOlderLayout(Connection &c)
{
    // The two indexes on the vehicle columns go first, so that those columns can be dropped
    // afterwards.
    c.exec(QStringLiteral("drop index ix_consume_vehicle"));
    c.exec(QStringLiteral("drop index ix_consume_vehicle_node"));
    // Reminder is dropped before Vehicle, and the 'TXH' and 'CAR' counters are deleted, so the
    // upgrade has to create both tables and both counters itself. The upgrade test then checks
    // that the 'CAR' counter ends at 2.
    c.exec(QStringLiteral("drop table Reminder"));
    c.exec(QStringLiteral("delete from MaxSn where biaoshi='TXH'"));
    for (const char *col : {"VehicleId", "FuelQty", "FullFill", "MissedFill"})
        c.exec(QStringLiteral("alter table consume_record drop column %1").arg(QLatin1String(col)));
    c.exec(QStringLiteral("drop table Vehicle"));
    c.exec(QStringLiteral("delete from MaxSn where biaoshi='CAR'"));
}

// Writes an entry straight into consume_record in the older layout, with no vehicle column. The
// reading goes into piaohao exactly as given, so a blank, padded or non-numeric reading reaches
// the upgrade unchanged.
void enterOld(Connection &c, const char *date, const QString &person, const char *caption, int amount,
              const char *reading)
{
    // The counter is static, so entry ids keep rising across every call in the process. The third
    // call, for example, gives XFH00000003.
    static int n = 0;
    Statement s = c.prepare(QStringLiteral(
        "insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,TreeNodeID,piaohao)"
        " values(:id,:type,:m,'BAK00000001',:d,'HRH00000001',:p,:node,:r)"));
    // The id is zero-padded to eight digits. The category node is looked up from the caption, so
    // the caption must already exist as a category.
    s.bind(QStringLiteral("id"), QStringLiteral("XFH%1").arg(++n, 8, 10, QLatin1Char('0')))
        .bind(QStringLiteral("type"), QString::fromUtf8(caption))
        .bind(QStringLiteral("m"), Money::fromUnits(amount))
        .bind(QStringLiteral("d"), QString::fromLatin1(date))
        .bind(QStringLiteral("p"), person)
        .bind(QStringLiteral("node"), category(c, QString::fromUtf8(caption)).id)
        .bind(QStringLiteral("r"), QString::fromLatin1(reading));
    s.exec();
}

// Turns a cost report into one line per row: car, month key, km, total and cost per km to four
// places, or "-" when there is none. Km and total come from the per-month form of the row, but the
// cost per km comes from the row as reported. For example, the month-average row shows 400 km and
// 585.00 while still giving 1.0875.
QStringList costLines(const VehicleCostReport &r)
{
    QStringList out;
    for (const VehicleCostRow &ratios : r.rows) {
        const VehicleCostRow row = ratios.perMonth();
        const auto per = ratios.perKm();
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(row.car, row.monthKey(), QString::number(row.km), row.total.toString(),
                        per ? per->format(4) : QStringLiteral("-"));
    }
    return out;
}

// Reads the first column of each result row as text, in the order the query returns them.
QStringList column(Connection &c, const QString &sql)
{
    QStringList out;
    Statement s = c.prepare(sql);
    while (s.next())
        out << s.text(0);
    return out;
}

// A card with only the name set; every other field keeps VehicleInput's defaults.
VehicleInput input(const QString &name)
{
    VehicleInput in;
    in.name = name;
    return in;
}
} // namespace

class TstVehicles : public QObject {
    Q_OBJECT
private slots:
    // Each driver with readings gets a vehicle named after them and all
    // their expenses; a driver without readings keeps their expenses
    // without a vehicle. The cost per kilometre reads as it did per driver,
    // and nothing else in the ledger changes.
    void upgradeMakesAVehiclePerDriverWithReadings()
    {
        TestEnv env;
        Connection &c = env.conn();
        addPerson(c, kWife, QStringLiteral("wife"), QStringLiteral("老婆"));
        addPerson(c, kSon, QStringLiteral("son"), QStringLiteral("儿子"));
        makeOlderLayout(c);
        enterOld(c, "2024-01-05", kMe, "加油", 300, "10000");
        enterOld(c, "2024-01-20", kMe, "停车费", 20, "");
        enterOld(c, "2024-02-03", kMe, "加油", 350, "10500");
        enterOld(c, "2024-02-15", kMe, "常规保养", 500, " 10800 ");
        enterOld(c, "2024-01-08", kWife, "加油", 200, "50000");
        enterOld(c, "2024-02-08", kWife, "加油", 220, "50600");
        enterOld(c, "2024-02-20", kWife, "过路费", 30, "abc");
        enterOld(c, "2024-02-21", kSon, "洗车", 40, "");
        // Taken before the upgrade so it can be compared with the balances at the end of the test.
        const QString balancesBefore = column(c, QStringLiteral("select BankId||' '||RMoney from BankType")).join(',');

        const UpgradeResult r = upgradeFully(c, QStringLiteral("Tesmira"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.changes.join(QLatin1Char('\n')).contains(QStringLiteral("vehicles:")));
        QVERIFY(missingLayoutItems(c).isEmpty());
        // Only the two drivers with readings get a vehicle. kMe's is named with S(840) and kWife's
        // with her display name, in the order of their ids.
        QCOMPARE(column(c, QStringLiteral("select VehicleId||' '||VehicleName from Vehicle order by VehicleId")),
                 (QStringList{QStringLiteral("CAR00000001 ") + S(3600).arg(S(840)),
                              QStringLiteral("CAR00000002 ") + S(3600).arg(QStringLiteral("老婆"))}));
        // Every entry of a driver with readings takes that driver's vehicle, even entries without
        // a reading, such as the parking fee and the toll read "abc". The son's entry keeps no
        // vehicle and shows as "-".
        QCOMPARE(column(c, QStringLiteral("select Customer||' '||coalesce(VehicleId,'-') from consume_record order by sn")),
                 (QStringList{kMe + " CAR00000001", kMe + " CAR00000001", kMe + " CAR00000001", kMe + " CAR00000001",
                              kWife + " CAR00000002", kWife + " CAR00000002", kWife + " CAR00000002",
                              kSon + " -"}));
        // The counter stands at the number of vehicles made, so the next vehicle saved gets
        // CAR00000003.
        QCOMPARE(c.scalar(QStringLiteral("select recnum from MaxSn where biaoshi='CAR'")).toLongLong(), 2);
        // Each with the usual reminders.
        QCOMPARE(column(c, QStringLiteral("select VehicleId||' '||count(*) from Reminder group by VehicleId")),
                 (QStringList{QStringLiteral("CAR00000001 3"), QStringLiteral("CAR00000002 3")}));

        // Traced: kMe reads 10000 on 5 Jan and 10500 on 3 Feb, which is 500 km over 29 days. By 31
        // Jan, 26 days on, that gives 10448, so January is 448 km and February runs to 10800 (the
        // padded " 10800 " still counts), which is 352 km. January's per km is 20/448 = 0.0446,
        // with the 300 of fuel at the first reading left out. February's is 850/352 = 2.4148, and
        // the year's is (1170-300)/800 = 1.0875. Her rows give 250/155 = 1.6129 and (450-200)/600
        // = 0.4167.
        const QString mine = S(3600).arg(S(840)), hers = S(3600).arg(QStringLiteral("老婆"));
        // Each driver's readings are now a vehicle's: the same entries, the
        // same kilometres and money as the drivers had (January's fuel at
        // the first reading left out of the cost per km; 31 Jan reads 10448
        // and 50445).
        QCOMPARE(costLines(vehicleCost(c, {})), (QStringList{
            S(3616) + QStringLiteral(" 2024年2月 0 40.00 -"),
            S(3616) + QStringLiteral(" 2024年合计 0 40.00 -"),
            S(3616) + QStringLiteral(" 月平均 0 40.00 -"),
            mine + QStringLiteral(" 2024年1月 448 320.00 0.0446"),
            mine + QStringLiteral(" 2024年2月 352 850.00 2.4148"),
            mine + QStringLiteral(" 2024年合计 800 1170.00 1.0875"),
            mine + QStringLiteral(" 月平均 400 585.00 1.0875"),
            hers + QStringLiteral(" 2024年1月 445 200.00 0.0000"),
            hers + QStringLiteral(" 2024年2月 155 250.00 1.6129"),
            hers + QStringLiteral(" 2024年合计 600 450.00 0.4167"),
            hers + QStringLiteral(" 月平均 300 225.00 0.4167"),
        }));

        // Once upgraded, nothing more to do; the balances and entries as
        // they were, but for the new columns.
        QVERIFY(upgradeSchema(c, QStringLiteral("Tesmira")).changes.isEmpty());
        // Account balances are untouched by the upgrade.
        QCOMPARE(column(c, QStringLiteral("select BankId||' '||RMoney from BankType")).join(','), balancesBefore);
    }

    // A ledger without readings, and a new one, start with one vehicle.
    void aLedgerWithoutReadingsStartsWithOneVehicle()
    {
        TestEnv env;
        Connection &c = env.conn();
        // A fresh ledger already holds a single vehicle, CAR00000001, named S(3615).
        QCOMPARE(column(c, QStringLiteral("select VehicleId||' '||VehicleName from Vehicle")),
                 QStringList{QStringLiteral("CAR00000001 ") + S(3615)});
        makeOlderLayout(c);
        enterOld(c, "2024-02-21", kMe, "洗车", 40, "");
        QVERIFY(upgradeSchema(c, QStringLiteral("Tesmira")).ok);
        // Even without readings the upgrade leaves exactly one vehicle, and the entry without a
        // reading stays unassigned.
        QCOMPARE(column(c, QStringLiteral("select VehicleName from Vehicle")), QStringList{S(3615)});
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from consume_record where VehicleId is null")).toLongLong(), 1);
    }

    // Each row is a vehicle card and the fault it should draw. The field is a VehicleFault value
    // stored as an int, and the message is a string-table id, with 0 when no fault is expected.
    // Tank and quantities allow at most three decimals, start km must be whole, prices must be
    // non-negative amounts, and a sale price needs a sale date. The "other case" row clashes with
    // the vehicle renamed "my car", so names are compared without regard to case.
    void cardChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tank");
        QTest::addColumn<QString>("startKm");
        QTest::addColumn<QString>("buyPrice");
        QTest::addColumn<QString>("soldPrice");
        QTest::addColumn<QString>("bought");
        QTest::addColumn<QString>("sold");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("message");
        QTest::newRow("all given") << "小白" << "55.5" << "12000" << "150000" << "60000" << "2020-05-01"
                                   << "2024-06-30" << int(VehicleFault::None) << 0;
        QTest::newRow("only a name") << "小白" << "" << "" << "" << "" << "" << "" << int(VehicleFault::None) << 0;
        QTest::newRow("no name") << "  " << "" << "" << "" << "" << "" << "" << int(VehicleFault::Name) << 3605;
        QTest::newRow("the name of another, other case") << "MY car" << "" << "" << "" << "" << "" << ""
                                                         << int(VehicleFault::Name) << 3606;
        QTest::newRow("tank with four decimals") << "小白" << "55.1234" << "" << "" << "" << "" << ""
                                                 << int(VehicleFault::TankSize) << 3607;
        QTest::newRow("tank not a number") << "小白" << "大" << "" << "" << "" << "" << ""
                                           << int(VehicleFault::TankSize) << 3607;
        QTest::newRow("start km with decimals") << "小白" << "" << "120.5" << "" << "" << "" << ""
                                                << int(VehicleFault::StartKm) << 3608;
        QTest::newRow("negative price") << "小白" << "" << "" << "-5" << "" << "" << ""
                                        << int(VehicleFault::BuyPrice) << 3609;
        QTest::newRow("sale price not an amount") << "小白" << "" << "" << "" << "1.23456" << "2020-01-01"
                                                  << "2024-01-01" << int(VehicleFault::SoldPrice) << 3610;
        QTest::newRow("sold before bought") << "小白" << "" << "" << "" << "" << "2020-05-01" << "2020-04-30"
                                            << int(VehicleFault::Sold) << 3611;
        QTest::newRow("sale price without a sale") << "小白" << "" << "" << "" << "5000" << "" << ""
                                                   << int(VehicleFault::Sold) << 3614;
    }
    void cardChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, tank);
        QFETCH(QString, startKm);
        QFETCH(QString, buyPrice);
        QFETCH(QString, soldPrice);
        QFETCH(QString, bought);
        QFETCH(QString, sold);
        QFETCH(int, field);
        QFETCH(int, message);
        TestEnv env;
        Connection &c = env.conn();
        // Gives the starting vehicle a known name for the name-clash row to collide with.
        c.exec(QStringLiteral("update Vehicle set VehicleName='my car'"));
        VehicleInput in = input(name);
        in.tankSize = tank;
        in.startKm = startKm;
        in.buyPrice = buyPrice;
        in.soldPrice = soldPrice;
        // An empty date string gives an invalid QDate, which stands for "not given".
        in.bought = QDate::fromString(bought, Qt::ISODate);
        in.sold = QDate::fromString(sold, Qt::ISODate);
        in.fuel = FuelKind::Hybrid;
        const QString before = snapshot(c);
        VehicleRecord stored;
        // An empty id saves a new card. The result's field says which input was refused.
        const VehicleFault f = VehicleBook(c).save(QString(), in, &stored);
        QCOMPARE(int(f.field), field);
        if (field != int(VehicleFault::None)) {
            // Only the first four characters of the string S(message) are compared with the
            // fault's message.
            QVERIFY(f.message.startsWith(S(message).left(4)));
            // A refused card must leave every table exactly as it was.
            QCOMPARE(snapshot(c), before);  // a refused card changes nothing
            return;
        }
        // The starting vehicle holds CAR00000001, so the first card saved here takes the next
        // number.
        QCOMPARE(stored.id, QStringLiteral("CAR00000002"));
        const VehicleRecord back = VehicleBook(c).load(stored.id);
        QCOMPARE(back.name, name);
        QCOMPARE(back.fuel, FuelKind::Hybrid);
        // The tank is stored in thousandths: "55.5" comes back as 55500, and an empty tank comes
        // back as 0.
        QCOMPARE(back.tankSize, tank.isEmpty() ? 0 : 55500);
        QCOMPARE(back.startKm.has_value(), !startKm.isEmpty());
        // An empty price reads back as zero money.
        QCOMPARE(back.buyPrice, Money::parse(buyPrice.isEmpty() ? QStringLiteral("0") : buyPrice).value());
        QCOMPARE(back.bought, in.bought);
        QCOMPARE(back.sold, in.sold);
    }

    // A vehicle some entry names can only be retired; retired vehicles are
    // not offered for new rows, nor as a driver's default.
    void deletingAndRetiring()
    {
        TestEnv env;
        Connection &c = env.conn();
        VehicleBook book(c);
        VehicleRecord white;
        // Saved as a second vehicle beside CAR00000001, with no entries naming it.
        QVERIFY(book.save(QString(), input(QStringLiteral("小白")), &white).ok());
        // The ledger has no entries yet, so this update touches no row.
        c.exec(QStringLiteral("update consume_record set VehicleId='CAR00000001'"));  // none yet: no effect
        enterOld(c, "2024-02-21", kMe, "洗车", 40, "");
        c.exec(QStringLiteral("update consume_record set VehicleId='CAR00000001'"));
        // One entry now names CAR00000001, so deleting it is refused. The message is S(3612)
        // filled with that count, 1.
        const VehicleFault refused = book.remove(QStringLiteral("CAR00000001"));
        QCOMPARE(int(refused.field), int(VehicleFault::Vehicle));
        QCOMPARE(refused.message, S(3612).arg(1));
        // The unused vehicle deletes, and a second delete of the same id fails because it no
        // longer exists.
        QVERIFY(book.remove(white.id).ok());
        QCOMPARE(int(book.remove(white.id).field), int(VehicleFault::Vehicle));

        // Reuses white for a new unused vehicle, so white.id is now the id of this new vehicle.
        QVERIFY(book.save(QString(), input(QStringLiteral("小红")), &white).ok());
        // With two vehicles in use, the driver's default is the one his last entry named.
        QCOMPARE(defaultVehicleFor(c, kMe), QStringLiteral("CAR00000001"));  // the driver's last
        // Retiring goes through save, which needs a valid name, so the card is saved under
        // S(3615).
        VehicleInput retire = input(S(3615));
        retire.retired = true;
        QVERIFY(book.save(QStringLiteral("CAR00000001"), retire).ok());
        // With CAR00000001 retired, the only vehicle left in use becomes the default even though
        // no entry names it.
        QCOMPARE(defaultVehicleFor(c, kMe), white.id);  // the only one in use
    }

    // Quantities are held as whole thousandths with at most three decimals. For example, " 45.25 "
    // becomes 45250 and "0.125" becomes 125. Empty text is accepted with no value, shown here as
    // -1. Four decimals, a minus sign, six whole digits or letters are refused.
    void quantities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("thousandths");
        QTest::newRow("whole") << "45" << true << qint64(45000);
        QTest::newRow("decimals") << " 45.25 " << true << qint64(45250);
        QTest::newRow("three decimals") << "0.125" << true << qint64(125);
        QTest::newRow("trailing point") << "45." << true << qint64(45000);
        QTest::newRow("none") << "" << true << qint64(-1);
        QTest::newRow("four decimals") << "1.2345" << false << qint64(-1);
        QTest::newRow("negative") << "-3" << false << qint64(-1);
        QTest::newRow("six digits") << "123456" << false << qint64(-1);
        QTest::newRow("letters") << "4x" << false << qint64(-1);
    }
    void quantities()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, thousandths);
        const QuantityText q = parseQuantity(text);
        QCOMPARE(q.ok, ok);
        QCOMPARE(q.thousandths.value_or(-1), thousandths);
        // Any accepted value must parse back to itself from its own text.
        if (q.thousandths)
            QCOMPARE(parseQuantity(quantityText(*q.thousandths)).thousandths, q.thousandths);
    }

    // The vehicle follows the driver: the only vehicle in use, else the
    // driver's last; the price per litre follows amount and litres; what is
    // written comes back when the day is loaded.
    void billRowsNameTheirVehicleAndFuel()
    {
        TestEnv env;
        Connection &c = env.conn();
        addPerson(c, kWife, QStringLiteral("wife"), QStringLiteral("老婆"));
        // Every row in this test is a fuel row under the 加油 category.
        const CategoryChoice fuel = category(c, QStringLiteral("加油"));
        {
            Bill b(BillKind::Expense, c, kMe, true);
            QVERIFY(b.setUp());
            QVERIFY(b.visibleCaptions().contains(S(3640)));
            b.setDay(QDate(2024, 3, 1));
            // Amount 300 with a reading of 10000.
            enterRow(b, fuel, QStringLiteral("300"), QString(), QStringLiteral("10000"));
            // With a single vehicle in the ledger, that vehicle fills the row.
            QCOMPARE(b.buffer().currentText(QStringLiteral("VehicleName")), S(3615));  // the only one
            b.buffer().setValue(QStringLiteral("FuelQty"), 40.0);
            // The unit price is amount over litres: 300 / 40 = 7.5.
            QCOMPARE(b.buffer().current(QStringLiteral("UnitPrice")).toDouble(), 7.5);
            b.buffer().setValue(QStringLiteral("FullFill"), true);
            QCOMPARE(b.save(), Bill::SaveResult::Saved);
        }
        VehicleRecord white;
        // Adds a second vehicle, so the bill can no longer pick "the only one".
        QVERIFY(VehicleBook(c).save(QString(), input(QStringLiteral("小白")), &white).ok());
        {
            Bill b(BillKind::Expense, c, kMe, true);
            QVERIFY(b.setUp());
            b.setDay(QDate(2024, 3, 2));
            enterRow(b, fuel, QStringLiteral("100"));
            // kMe's last entry named the starting vehicle, so the new row takes it.
            QCOMPARE(b.buffer().currentText(QStringLiteral("VehicleName")), S(3615));  // my last one
            QVERIFY(b.choosePerson(b.personNames().indexOf(QStringLiteral("老婆"))));
            // Switching to a driver with no entries of her own leaves the vehicle already on the
            // row.
            QCOMPARE(b.buffer().currentText(QStringLiteral("VehicleName")), S(3615));  // she has none yet: kept
            b.buffer().setValue(QStringLiteral("VehicleName"), QStringLiteral("小白"));
            b.buffer().setValue(QStringLiteral("FuelQty"), 13.333);
            // 100 / 13.333 is about 7.50019, so the unit price must come out rounded to equal 7.5.
            QCOMPARE(b.buffer().current(QStringLiteral("UnitPrice")).toDouble(), 7.5);
            b.buffer().setValue(QStringLiteral("MissedFill"), true);
            // A reading on a row without a vehicle is refused.
            enterRow(b, fuel, QStringLiteral("50"), QString(), QStringLiteral("700"));
            b.buffer().setValue(QStringLiteral("VehicleName"), QString());
            // This row has a reading but no vehicle, so posting is refused with S(3645) and focus
            // is sent to the vehicle field.
            QVERIFY(!b.buffer().post());
            QCOMPARE(b.buffer().lastRefusal().message, S(3645));
            QCOMPARE(b.buffer().lastRefusal().focusField, QStringLiteral("VehicleName"));
            // Dropping the refused row lets the bill save the two good rows.
            b.buffer().cancel();
            QCOMPARE(b.save(), Bill::SaveResult::Saved);
        }
        // FuelQty is stored in thousandths (40 becomes 40000, 13.333 becomes 13333). The flags are
        // stored as -1 for set and 0 for clear.
        QCOMPARE(column(c, QStringLiteral("select Customer||' '||VehicleId||' '||FuelQty||' '||FullFill||' '||MissedFill"
                                          " from consume_record order by sn")),
                 (QStringList{kMe + QStringLiteral(" CAR00000001 40000 -1 0"),
                              kWife + QStringLiteral(" CAR00000002 13333 0 -1")}));
        {
            // Her next row starts with her last vehicle; the loaded day shows
            // the vehicle, the quantity and the price.
            Bill b(BillKind::Expense, c, kMe, true);
            QVERIFY(b.setUp());
            b.setDay(QDate(2024, 3, 2));
            // Loading 2 March brings back her single row as row 0, with the vehicle name and
            // litres as written and the price worked out again.
            QCOMPARE(b.loadDay(), Bill::LoadResult::Loaded);
            QCOMPARE(b.buffer().text(0, QStringLiteral("VehicleName")), QStringLiteral("小白"));
            QCOMPARE(b.buffer().real(0, QStringLiteral("FuelQty")), 13.333);
            QCOMPARE(b.buffer().real(0, QStringLiteral("UnitPrice")), 7.5);
            // A freshly loaded day has nothing waiting to be saved.
            QVERIFY(!b.hasUnsavedRows());
            // Her saved row now makes 小白 her default vehicle.
            QCOMPARE(defaultVehicleFor(c, kWife), white.id);
        }
    }
};

QTEST_MAIN(TstVehicles)
#include "tst_vehicles.moc"
