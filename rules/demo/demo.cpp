// The demonstration ledger (see demo.h). Master rows (persons, accounts,
// budgets) are inserted as their own windows would; every ledger entry goes
// through Bill and its saving, so the balances are exactly what the program
// itself keeps.
#include "demo.h"

#include "bill.h"
#include "demomoves.h"
#include "vehicles.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QMap>
#include <algorithm>
#include <optional>
#include <random>

namespace castrel {

namespace {

// Every random choice of the ledger goes through this one mt19937, seeded from the options. The
// same seed and the same order of draws give the same ledger, so adding, removing or reordering a
// draw changes everything drawn after it.
class Dice {
public:
    explicit Dice(quint32 seed) : gen_(seed) {}
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(gen_) < p; }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
    // An amount in cents between two amounts in units, to whole steps of `step` cents.
    qint64 money(int loUnits, int hiUnits, int step = 100)
    {
        // The bounds are turned into counts of steps. money(3, 30, 50) draws 6 to 60 steps of 50
        // cents, which is 3.00 to 30.00; with the default step it draws whole units. Integer
        // division truncates a bound that is not a whole number of steps.
        const qint64 lo = qint64(loUnits) * 100 / step, hi = qint64(hiUnits) * 100 / step;
        return std::uniform_int_distribution<qint64>(lo, hi)(gen_) * step;
    }

private:
    std::mt19937 gen_;
};

// A car of the household; several drivers share it.
struct Car {
    QString name;
    QVector<int> drivers;  // indexes in the bills' person list; the first drives most
    qint64 odometer = 0;   // km
    int range = 0;         // km left in the tank
    // These are odometer readings, in km, at which the next service and the next tyre change fall
    // due.
    qint64 nextService = 0;
    qint64 nextTyres = 0;
    int anniversary = 1;   // day of the year of insurance, tax and the yearly check
    qint64 fuelThisMonth = 0, fuelLastMonth = 0;  // cents
};

// Persons take these names in turn. From the 17th person on, the name gets a number: i = 16 gives
// the first name with 2, and i = 32 gives it with 3.
const char *const kNames[] = {"张伟", "李娜", "王强", "刘洋", "陈静", "杨帆", "赵磊", "黄敏",
                              "周杰", "吴芳", "徐鹏", "孙丽", "马超", "朱琳", "胡军", "郭婷"};

// Inserts one active account (Beactive -1) with zero balance, borrowing and lending; name fills
// both BankName and ShortName, and mayPay fills Iskzf. Returns the new BAK id.
QString insertAccount(Connection &c, const QString &name, bool mayPay)
{
    const QString id = NextRecordIdOrThrow(c, QStringLiteral("BAK"));
    Statement s = c.prepare(QStringLiteral(
        "insert into BankType(BankId,BankName,ShortName,RMoney,Borrow,Loan,Owner,Iskzf,Beactive)"
        " values(:id,:n,:n,0,0,0,'',:k,-1)"));
    s.bind(QStringLiteral("id"), id).bind(QStringLiteral("n"), name).bind(QStringLiteral("k"), mayPay);
    s.exec();
    return id;
}

// Finds a category by caption in one tree, skipping nodes whose HasChildren is '是'. Returns id,
// caption, stock id and Stockpile's mlv, which is 0 when no Stockpile row joins. A missing
// category throws before any entry is written.
CategoryChoice leaf(Connection &c, const QString &tree, const QString &caption)
{
    Statement s = c.prepare(QStringLiteral(
        "select a.TreeNodeID,a.TreeNodeCaption,a.Stockid,coalesce(b.mlv,0) from TreeStruMx a"
        " left join Stockpile b on a.Stockid=b.Stockid where a.TreeCode=:t and a.TreeNodeCaption=:c"
        " and a.HasChildren<>'是'"));
    s.bind(QStringLiteral("t"), tree).bind(QStringLiteral("c"), caption);
    if (!s.next())
        throw DbError(QStringLiteral("category %1 missing from %2").arg(caption, tree));
    return {s.text(0), s.text(1), s.text(2), int(s.integer(3))};
}

// The bills choose persons by list position, so an id must be translated to its index; an id the
// bill does not offer throws.
int indexOf(const QVector<ListEntry> &list, const QString &id)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return i;
    throw DbError(QStringLiteral("%1 is not offered by the bill").arg(id));
}

} // namespace

DemoSummary fillDemoLedger(Connection &c, const DemoOptions &o, const std::function<void(const QString &)> &progress)
{
    Dice dice(o.seed);
    DemoSummary sum;
    const QString admin = QStringLiteral("HRH00000001");
    // Without a start date the ledger covers `years` whole calendar years, ending on 31 December
    // of last year. With years = 3 it starts on 1 January three years before the current year, and
    // the loop stops before end, which is 1 January of this year.
    const QDate start = o.start.isValid() ? o.start : QDate(QDate::currentDate().year() - o.years, 1, 1);
    const QDate end = start.addYears(o.years);

    // Master rows: drivers, accounts, monthly budgets.
    QStringList personIds;
    {
        // Persons and accounts are inserted in one transaction, and their ids are drawn inside it.
        Transaction tx(c);
        Statement person = c.prepare(QStringLiteral(
            "insert into UserDoc(userid,UserCode,UserName,UserPassword,Relation,Birthday,sexid,Admin,pasask,pasans,query)"
            " values(:id,:code,:name,'',' ',' ',:sex,0,' ',' ',-1)"));
        for (int i = 0; i < o.persons; ++i) {
            const QString id = NextRecordIdOrThrow(c, QStringLiteral("HRH"));
            const int n = int(std::size(kNames));
            QString name = QString::fromUtf8(kNames[i % n]);
            if (i >= n)
                name += QString::number(i / n + 1);
            person.reset();
            // UserCode is d plus the 1-based index padded to three digits (d001, d002, …); sex
            // alternates, starting with 男 at i = 0.
            person.bind(QStringLiteral("id"), id)
                .bind(QStringLiteral("code"), QStringLiteral("d%1").arg(i + 1, 3, 10, QLatin1Char('0')))
                .bind(QStringLiteral("name"), name)
                .bind(QStringLiteral("sex"), i % 2 ? QStringLiteral("女") : QStringLiteral("男"));
            person.exec();
            personIds << id;
        }
        // accountOf looks these four short names up again in the bills' account lists, so they
        // must match the lookups below.
        insertAccount(c, QStringLiteral("工行卡"), true);
        insertAccount(c, QStringLiteral("信用卡"), true);
        insertAccount(c, QStringLiteral("加油卡"), true);
        insertAccount(c, QStringLiteral("储蓄卡"), false);
        tx.commit();
    }

    // Two or three cars, each shared by several of the drivers: the new
    // ledger's own vehicle renamed, the others added.
    const int carCount = std::clamp(o.persons - 1, 2, 3);
    // These are parallel arrays indexed by car. carCount is clamped to 2..3, so the index stays
    // within their three entries.
    const char *const carNames[] = {"家用轿车", "SUV", "小货车"};
    const FuelKind carFuels[] = {FuelKind::Petrol, FuelKind::Hybrid, FuelKind::Diesel};
    const char *const tanks[] = {"55", "60", "70"};
    QVector<Car> cars(carCount);
    {
        VehicleBook book(c);
        const QVector<VehicleChoice> existing = vehicleChoices(c);
        for (int i = 0; i < carCount; ++i) {
            VehicleInput in;
            in.name = QString::fromUtf8(carNames[i]);
            in.fuel = carFuels[i];
            in.tankSize = QString::fromLatin1(tanks[i]);
            // Each car was bought 200 to 1500 days before the ledger starts, at 60,000 to 220,000
            // units in steps of 1000.
            in.bought = start.addDays(-dice.between(200, 1500));
            in.buyPrice = QString::number(dice.between(60, 220) * 1000);
            // Car 0 reuses the id of the first vehicle already offered, so saving it overwrites
            // that vehicle. The other cars, and car 0 when none exists, are saved with an empty
            // id.
            const QString id = i == 0 && !existing.isEmpty() ? existing.first().id : QString();
            const VehicleFault f = book.save(id, in);
            if (!f.ok())
                throw DbError(f.message);
            // Only the name is kept, because expense rows name their car through VehicleName.
            cars[i].name = in.name;
        }
    }
    // Both bills are opened as the administrator. setUp fails when a bill offers no account.
    Bill expense(BillKind::Expense, c, admin, true);
    Bill income(BillKind::Income, c, admin, true);
    if (!expense.setUp() || !income.setUp())
        throw DbError(QStringLiteral("no account for the bills"));
    expense.afterWrite = [](DayBill &) {};
    income.afterWrite = [](DayBill &) {};
    DemoMoves moves(c, admin, o.seed, personIds);

    const QString ct = QStringLiteral("consume_type"), et = QStringLiteral("earning_type");
    QMap<QString, CategoryChoice> cat;
    // Every caption used below must exist as a leaf of consume_type or earning_type, and leaf()
    // throws otherwise. cat.value of a caption not listed here would give a default
    // CategoryChoice.
    for (const char *name : {"加油", "常规保养", "维修", "轮胎", "配件", "交强险", "商业险", "车船税", "年检",
                             "过路费", "过桥费", "停车费", "洗车", "美容装饰", "罚款", "车辆用品"})
        cat.insert(QString::fromUtf8(name), leaf(c, ct, QString::fromUtf8(name)));
    for (const char *name : {"油费报销", "差旅报销", "保险理赔", "出售旧件"})
        cat.insert(QString::fromUtf8(name), leaf(c, et, QString::fromUtf8(name)));

    auto accountOf = [&](const Bill &b, const QString &shortName) {
        for (int i = 0; i < b.accounts().size(); ++i)
            if (b.accounts()[i].name == shortName)
                return i;
        throw DbError(QStringLiteral("account %1 is not offered").arg(shortName));
    };
    // Account positions are looked up once, each in the list of the bill it is later used with:
    // cash, bankCard, credit and fuelCard with expense, and savings and incomeCash with income.
    const int cash = accountOf(expense, S(212)), bankCard = accountOf(expense, QStringLiteral("工行卡")),
              credit = accountOf(expense, QStringLiteral("信用卡")), fuelCard = accountOf(expense, QStringLiteral("加油卡"));
    const int savings = accountOf(income, QStringLiteral("储蓄卡")), incomeCash = accountOf(income, S(212));

    // Person p drives car p % carCount first. With 4 persons and 3 cars, car 0 gets persons 0 and
    // 3, car 1 gets person 1 and car 2 gets person 2.
    for (int p = 0; p < o.persons; ++p)
        cars[p % carCount].drivers << indexOf(expense.persons(), personIds[p]);
    for (int i = 0; i < carCount; ++i) {
        Car &car = cars[i];
        // Every car has a second driver: the next person, and the
        // administrator for a car without one.
        const int next = o.persons > 0 ? indexOf(expense.persons(), personIds[(i + 1) % o.persons]) : -1;
        // Continuing the example, car 0 adds person 1, car 1 adds person 2 and car 2 adds person
        // 3. A car whose next person already drives it, and that still has fewer than two drivers,
        // gets the administrator.
        if (next >= 0 && !car.drivers.contains(next))
            car.drivers << next;
        if (car.drivers.size() < 2)
            car.drivers << indexOf(expense.persons(), admin);
        // The car starts at 3000 to 60000 km. Its thresholds are the next multiples of 10000 and
        // 50000 above that: 23456 km gives 30000 for service and 50000 for tyres.
        car.odometer = dice.between(3000, 60000);
        car.range = dice.between(150, 550);
        car.nextService = (car.odometer / 10000 + 1) * 10000;
        car.nextTyres = (car.odometer / 50000 + 1) * 50000;
        car.anniversary = dice.between(1, 365);
    }

    // Monthly budgets for fuel and parking of every driver ("放过": noted, never blocking).
    {
        // There is one budget row per month, person and category from start to end. With 3 years
        // and 4 persons that is 36 × 4 × 2 = 288 rows, all in one transaction.
        Transaction tx(c);
        Statement budget = c.prepare(QStringLiteral(
            "insert into ZCbudget(BdgMonth,BdgType,BdgMan,BdgJe,UseJe,Action,UserId,Remark)"
            " values(:m,:t,:p,:je,0,'放过',:u,' ')"));
        for (QDate m = start; m < end; m = m.addMonths(1))
            for (const QString &p : personIds)
                for (const char *what : {"加油", "停车费"}) {
                    budget.reset();
                    // BdgMonth joins the year, string 309, the unpadded month and string 310. The
                    // 加油 budget is 1500 units and the 停车费 budget is 400.
                    budget.bind(QStringLiteral("m"), QString::number(m.year()) + S(309) + QString::number(m.month()) + S(310))
                        .bind(QStringLiteral("t"), cat.value(QString::fromUtf8(what)).id)
                        .bind(QStringLiteral("p"), p)
                        .bind(QStringLiteral("je"), Money::fromUnits(qstrcmp(what, "加油") == 0 ? 1500 : 400))
                        .bind(QStringLiteral("u"), admin);
                    budget.exec();
                }
        tx.commit();
    }

    // add() tags expense rows with this car's name while it is set. Income rows never get
    // VehicleName.
    const Car *carOfRow = nullptr;  // the car the rows being added are for
    auto add = [&](Bill &b, const QString &category, qint64 cents, int account, int person,
                   const QString &remark = QString(), const QString &voucher = QString()) {
        // The first row of a day is typed into the empty buffer; every later row is typed after
        // newRow.
        if (!b.buffer().isEmpty())
            b.newRow();
        b.chooseCategory(cat.value(category));
        b.typeAmount(Money::fromCents(cents).toString());
        b.chooseAccount(account);
        b.choosePerson(person);
        if (&b == &expense && carOfRow)
            b.buffer().setValue(QStringLiteral("VehicleName"), carOfRow->name);
        if (!remark.isEmpty())
            b.buffer().setValue(QStringLiteral("remark"), remark);
        if (!voucher.isEmpty())
            b.buffer().setValue(QStringLiteral("piaohao"), voucher);
    };
    auto save = [&](Bill &b, const QDate &day) {
        if (b.buffer().isEmpty())
            return;
        // The row count is read before save, and only a Saved result counts the rows and the bill.
        // Any other result throws, which ends the demo inside the year's transaction.
        const qint64 rows = b.buffer().rowCount();
        if (b.save() != Bill::SaveResult::Saved)
            throw DbError(QStringLiteral("the bill of %1 was refused").arg(day.toString(Qt::ISODate)));
        sum.entries += rows;
        ++sum.bills;
    };

    // Litre price in cents, drifting over the years.
    int price = dice.between(680, 760);
    // There is one transaction per calendar year. On 1 January it is committed and emplaced anew,
    // so a throw leaves only the years already committed.
    std::optional<Transaction> yearTx;
    yearTx.emplace(c);
    for (QDate day = start; day < end; day = day.addDays(1)) {
        // The start day is excluded because its transaction was opened just above.
        if (day.dayOfYear() == 1 && day != start) {
            yearTx->commit();
            // Progress gets the year just finished and the running entry count.
            if (progress)
                progress(QStringLiteral("%1: %2 entries").arg(day.year() - 1).arg(sum.entries));
            yearTx.emplace(c);
        }
        if (day.day() == 1) {
            // On the 1st the litre price moves by up to ±25 cents, held within 600..950 cents, and
            // each car's fuel spend shifts to last month.
            price = std::clamp(price + dice.between(-25, 25), 600, 950);
            for (Car &car : cars) {
                car.fuelLastMonth = car.fuelThisMonth;
                car.fuelThisMonth = 0;
            }
        }
        expense.setDay(day);
        income.setDay(day);
        const bool weekend = day.dayOfWeek() >= 6;
        for (Car &car : cars) {
            carOfRow = &car;
            // Mostly the car's first driver; the others now and then.
            const int p = car.drivers.size() > 1 && dice.chance(0.35)
                              ? car.drivers[dice.between(1, int(car.drivers.size()) - 1)]
                              : car.drivers.first();
            // Every car drives on a weekday, for 25–95 km. On a weekend it drives with chance 0.6,
            // for 10–220 km.
            const bool drives = !weekend || dice.chance(0.6);
            const int km = drives ? (weekend ? dice.between(10, 220) : dice.between(25, 95)) : 0;
            car.odometer += km;
            car.range -= km;
            // A car refuels once its range, after today's km, is under 90.
            if (car.range < 90) {
                // Filled up mostly; now and then only partly (a cheap
                // station on the way).
                const bool fillUp = !dice.chance(0.12);
                const int full = dice.between(520, 600);
                // A full fill sets the range to 520–600 km. A partial fill goes halfway there:
                // range 80 with full 560 gives 80 + 480/2 = 320.
                const int to = fillUp ? full : car.range + (full - car.range) / 2;
                // Litres are 0.075 per km of added range, rounded to hundredths, and the cost is
                // litres × price rounded to the cent. 240 km gives 18.00 litres, and at 720 cents
                // that is 12960 cents.
                const double litres = std::round((to - car.range) * 0.075 * 100) / 100;
                const qint64 cents = qint64(litres * price + 0.5);
                // Three fills in four go on the fuel card and the rest on credit. The odometer
                // reading goes into piaohao.
                add(expense, QStringLiteral("加油"), cents, dice.chance(0.75) ? fuelCard : credit, p,
                    QString(), QString::number(car.odometer));
                // The fuel quantity and full-fill flag go onto the row add() just typed, which is
                // still the current row.
                expense.buffer().setValue(QStringLiteral("FuelQty"), litres);
                expense.buffer().setValue(QStringLiteral("FullFill"), fillUp);
                car.fuelThisMonth += cents;
                car.range = to;
            }
            if (drives) {
                // A weekend trip parks at most once and a weekday trip at most twice, each time
                // for 3 to 30 units in steps of 0.50.
                const int parks = weekend ? int(dice.chance(0.5)) : int(dice.chance(0.75)) + int(dice.chance(0.45));
                for (int i = 0; i < parks; ++i)
                    add(expense, QStringLiteral("停车费"), dice.money(3, 30, 50), dice.chance(0.6) ? cash : bankCard, p);
                // Trips over 120 km pay a card toll of 20–160 units with the km in the remark.
                // Shorter trips pay a cash toll with chance 0.22.
                if (km > 120)
                    add(expense, QStringLiteral("过路费"), dice.money(20, 160), bankCard, p,
                        QStringLiteral("高速 %1 公里").arg(km));
                else if (dice.chance(0.22))
                    add(expense, QStringLiteral("过路费"), dice.money(5, 25), cash, p);
                if (dice.chance(0.04))
                    add(expense, QStringLiteral("过桥费"), dice.money(10, 20), cash, p);
            }
            if (dice.chance(0.09))
                add(expense, QStringLiteral("洗车"), dice.money(25, 60), cash, p);
            // At most 220 km are added a day, so one step of 10000 km keeps the threshold ahead of
            // the odometer.
            if (car.odometer >= car.nextService) {
                add(expense, QStringLiteral("常规保养"), dice.money(380, 950), bankCard, p,
                    QStringLiteral("%1公里保养").arg(car.nextService), QString::number(car.odometer));
                car.nextService += 10000;
            }
            // A tyre change also books the sale of the old tyres as income on the same day, for
            // the same person.
            if (car.odometer >= car.nextTyres) {
                add(expense, QStringLiteral("轮胎"), dice.money(1600, 3200), credit, p, QStringLiteral("更换四条轮胎"),
                    QString::number(car.odometer));
                add(income, QStringLiteral("出售旧件"), dice.money(80, 240), incomeCash, p, QStringLiteral("旧轮胎"));
                car.nextTyres += 50000;
            }
            if (dice.chance(0.004)) {
                const qint64 repair = dice.money(200, 4500);
                add(expense, QStringLiteral("维修"), repair, credit, p, QString(), QString::number(car.odometer));
                // A repair over 2500 units (250000 cents) brings, half the time, a payout of
                // 50–90% of it, truncated to the cent.
                if (repair > 250000 && dice.chance(0.5))
                    add(income, QStringLiteral("保险理赔"), repair * dice.between(50, 90) / 100, savings, p);
            }
            if (dice.chance(0.003))
                add(expense, QStringLiteral("配件"), dice.money(40, 600), bankCard, p);
            if (dice.chance(0.004))
                add(expense, QStringLiteral("车辆用品"), dice.money(20, 300), cash, p);
            if (dice.chance(0.002))
                add(expense, QStringLiteral("美容装饰"), dice.money(150, 1500), credit, p);
            if (dice.chance(0.003))
                add(expense, QStringLiteral("罚款"), qint64(dice.between(1, 4)) * 5000, bankCard, p, QStringLiteral("违章"));
            // The yearly costs fall on the car's anniversary day each year. 交强险 is fixed at 95000
            // cents.
            if (day.dayOfYear() == std::min(car.anniversary, day.daysInYear())) {
                add(expense, QStringLiteral("交强险"), 95000, credit, p);
                add(expense, QStringLiteral("商业险"), dice.money(2800, 5200), credit, p);
                add(expense, QStringLiteral("车船税"), dice.money(360, 480, 1000), credit, p);
                add(expense, QStringLiteral("年检"), dice.money(200, 400, 1000), bankCard, p,
                    QString(), QString::number(car.odometer));
            }
            // carOfRow is cleared before the reimbursement rows; the next car sets it again.
            carOfRow = nullptr;
            if (day.day() == 8) {
                // On the 8th, 40% of the car's fuel spend from last month is refunded to savings,
                // truncated: 12345 cents gives 4938.
                if (car.fuelLastMonth > 0)
                    add(income, QStringLiteral("油费报销"), car.fuelLastMonth * 4 / 10, savings, p,
                        QStringLiteral("上月油费四成"));
                if (dice.chance(0.3))
                    add(income, QStringLiteral("差旅报销"), dice.money(200, 800), savings, p);
            }
        }
        // Each day gives at most one expense and one income bill, saved after all the cars. The
        // day's money moves then run inside the same year's transaction.
        save(expense, day);
        save(income, day);
        moves.day(day, sum.entries, sum.bills);
    }
    // The last year is committed after the loop and reported under the year of end's previous day.
    yearTx->commit();
    if (progress)
        progress(QStringLiteral("%1: %2 entries").arg(end.addDays(-1).year()).arg(sum.entries));
    return sum;
}

} // namespace castrel
