// The vehicles' reminders: the usual ones every vehicle starts with, due by
// kilometres (from the odometer estimated today) and by date, closed by an
// expense of their category or by a mark, one-off dates, the card's checks.
#include "ledgerfixture.h"
#include "stringtable.h"
#include "testenv.h"
#include "vehiclereminders.h"
#include "vehicles.h"

#include <QtTest>

using namespace castrel;
using namespace castrel::test;

namespace {
const QString kCar = QStringLiteral("CAR00000001");  // a new ledger's own vehicle, 我的车

void enter(Connection &c, const char *date, const char *caption, const char *reading)
{
    static int n = 0;
    Statement s = c.prepare(QStringLiteral(
        "insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,TreeNodeID,piaohao,VehicleId)"
        " values(:id,:type,1000000,'BAK00000001',:d,'HRH00000001','HRH00000001',:node,:r,:v)"));
    s.bind(QStringLiteral("id"), QStringLiteral("XFH%1").arg(++n, 8, 10, QLatin1Char('0')))
        .bind(QStringLiteral("type"), QString::fromUtf8(caption))
        .bind(QStringLiteral("d"), QString::fromLatin1(date))
        .bind(QStringLiteral("v"), kCar)
        .bind(QStringLiteral("node"), category(c, QString::fromUtf8(caption)).id)
        .bind(QStringLiteral("r"), QString::fromLatin1(reading));
    s.exec();
}

// "state subject next-date next-km km-to-go" for every reminder, soonest first.
QStringList lines(Connection &c, const QDate &today)
{
    QStringList out;
    for (const ReminderStatus &s : reminderStatuses(c, today, VehicleSettings()))
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(s.stateText().isEmpty() ? QStringLiteral("closed") : s.stateText(), s.rec.subject,
                        s.nextDate.isValid() ? s.nextDate.toString(Qt::ISODate) : QStringLiteral("-"),
                        s.nextKm ? QString::number(*s.nextKm) : QStringLiteral("-"),
                        s.kmToGo ? QString::number(*s.kmToGo) : QStringLiteral("-"));
    return out;
}
} // namespace

class TstVehicleReminders : public QObject {
    Q_OBJECT
private slots:
    // A new ledger's vehicle, and every vehicle added, start with the
    // usual reminders, each linked to the category that closes it.
    void usualReminders()
    {
        TestEnv env;
        Connection &c = env.conn();
        const QString sql = QStringLiteral(
            "select r.Subject||' '||r.EveryMonths||' '||r.EveryKm||' '||coalesce(t.TreeNodeCaption,'-') from Reminder r "
            "left join TreeStruMx t on t.TreeNodeID=r.TreeNodeID where r.VehicleId=:v order by r.ReminderId");
        const QStringList usual{QStringLiteral("常规保养 6 5000 常规保养"), QStringLiteral("年检 12 0 年检"),
                                QStringLiteral("交强险 12 0 交强险")};
        auto of = [&](const QString &vehicle) {
            QStringList out;
            Statement q = c.prepare(sql);
            q.bind(QStringLiteral("v"), vehicle);
            while (q.next())
                out << q.text(0);
            return out;
        };
        QCOMPARE(of(kCar), usual);
        VehicleBook book(c);
        VehicleRecord added;
        VehicleInput in;
        in.name = QStringLiteral("小白");
        QVERIFY(book.save(QString(), in, &added).ok());
        QCOMPARE(of(added.id), usual);
        QVERIFY(book.remove(added.id).ok());
        QVERIFY(of(added.id).isEmpty());
    }

    // The service is done at 10,000 km on 10 January (a 常规保养 expense):
    // due again at 15,000 km or on 10 July. The odometer runs 56.79 km a
    // day (10,000 to 14,600 over the 81 days to 31 March).
    void dueByKilometresAndDate_data()
    {
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("service");
        QTest::newRow("before the next readings: 5,000 km to go")
            << "2024-02-01" << QStringLiteral("未到期 常规保养 2024-07-10 15000 5000");
        QTest::newRow("400 km to go: soon")
            << "2024-03-31" << QStringLiteral("快到期 常规保养 2024-07-10 15000 400");
        QTest::newRow("ten days on, estimated past it: overdue")
            << "2024-04-10" << QStringLiteral("已过期 常规保养 2024-07-10 15000 -168");
    }
    void dueByKilometresAndDate()
    {
        QFETCH(QString, today);
        QFETCH(QString, service);
        TestEnv env;
        Connection &c = env.conn();
        enter(c, "2024-01-10", "常规保养", "10000");
        enter(c, "2024-03-01", "加油", "14000");
        enter(c, "2024-03-31", "加油", "14600");
        const QStringList all = lines(c, QDate::fromString(today, Qt::ISODate));
        QVERIFY2(all.contains(service), qPrintable(all.join(QLatin1Char('\n'))));
        // 年检 and 交强险: never done, no purchase date: not known, listed last.
        QCOMPARE(all.mid(1), (QStringList{QStringLiteral("不详 年检 - - -"), QStringLiteral("不详 交强险 - - -")}));
    }

    // Never done: counted from the purchase; a mark moves the last time;
    // a later expense of the category moves it again.
    void fromPurchaseMarkAndExpense()
    {
        TestEnv env;
        Connection &c = env.conn();
        c.exec(QStringLiteral("update Vehicle set BuyDate='2023-06-01',StartKm=20 where VehicleId='CAR00000001'"));
        const QDate today(2024, 5, 15);
        QCOMPARE(lines(c, today), (QStringList{
            QStringLiteral("已过期 常规保养 2023-12-01 5020 -"),   // no reading: km to go not known
            QStringLiteral("快到期 年检 2024-06-01 - -"),
            QStringLiteral("快到期 交强险 2024-06-01 - -"),
        }));
        ReminderBook book(c);
        const QString inspection = reminderStatuses(c, today, VehicleSettings())[1].rec.id;
        QVERIFY(book.markDone(inspection, QDate(2024, 5, 20), 8000).ok());
        QCOMPARE(book.load(inspection).lastDate, QDate(2024, 5, 20));
        QCOMPARE(book.load(inspection).lastKm, 8000);
        enter(c, "2024-05-30", "年检", "");
        const QStringList after = lines(c, QDate(2024, 6, 1));
        QVERIFY2(after.contains(QStringLiteral("未到期 年检 2025-05-30 - -")), qPrintable(after.join('\n')));
    }

    // A one-off date: due, then closed by an expense of its category made
    // not long before it.
    void oneOffDate()
    {
        TestEnv env;
        Connection &c = env.conn();
        ReminderBook book(c);
        ReminderInput in;
        in.vehicleId = kCar;
        in.subject = QStringLiteral("保险到期");
        in.dueDate = QDate(2024, 5, 1);
        in.nodeId = category(c, QStringLiteral("商业险")).id;
        ReminderRecord stored;
        QVERIFY(book.save(QString(), in, &stored).ok());
        auto state = [&](const QDate &today) {
            for (const ReminderStatus &s : reminderStatuses(c, today, VehicleSettings()))
                if (s.rec.id == stored.id)
                    return s.stateText().isEmpty() ? QStringLiteral("closed") : s.stateText() + QLatin1Char(' ') + s.line();
            return QString();
        };
        QCOMPARE(state(QDate(2024, 3, 1)), QStringLiteral("未到期 我的车 保险到期：2024-05-01到期"));
        QCOMPARE(state(QDate(2024, 4, 15)), QStringLiteral("快到期 我的车 保险到期：2024-05-01到期"));
        QCOMPARE(state(QDate(2024, 5, 2)), QStringLiteral("已过期 我的车 保险到期：2024-05-01到期"));
        enter(c, "2023-12-01", "商业险", "");  // too long before: last year's
        QCOMPARE(state(QDate(2024, 5, 2)), QStringLiteral("已过期 我的车 保险到期：2024-05-01到期"));
        enter(c, "2024-04-20", "商业险", "");
        QCOMPARE(state(QDate(2024, 5, 2)), QStringLiteral("closed"));
    }

    void cardChecks_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("months");
        QTest::addColumn<QString>("km");
        QTest::addColumn<QString>("lastKm");
        QTest::addColumn<QString>("message");
        QTest::newRow("fine") << "换轮胎" << "" << "40000" << "" << "";
        QTest::newRow("no item") << " " << "6" << "" << "" << S(3723);
        QTest::newRow("no interval, no date") << "换轮胎" << "" << "0" << "" << S(3724);
        QTest::newRow("months out of range") << "换轮胎" << "121" << "" << "" << S(3725);
        QTest::newRow("months not a number") << "换轮胎" << "六" << "" << "" << S(3725);
        QTest::newRow("km negative") << "换轮胎" << "" << "-5" << "" << S(3726);
        QTest::newRow("last km not whole") << "换轮胎" << "6" << "" << "10.5" << S(3727);
    }
    void cardChecks()
    {
        QFETCH(QString, subject);
        QFETCH(QString, months);
        QFETCH(QString, km);
        QFETCH(QString, lastKm);
        QFETCH(QString, message);
        TestEnv env;
        Connection &c = env.conn();
        const qint64 before = c.scalar(QStringLiteral("select count(*) from Reminder")).toLongLong();
        ReminderBook book(c);
        ReminderInput in{kCar, subject, months, km, lastKm, QString(), QString(), QDate(), QDate()};
        QCOMPARE(book.save(QString(), in).message, message);
        // A refused save changes nothing.
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from Reminder")).toLongLong(), before + (message.isEmpty() ? 1 : 0));
        in.vehicleId = QStringLiteral("CAR99999999");
        QCOMPARE(book.save(QString(), in).field, ReminderFault::Vehicle);
    }
};

QTEST_MAIN(TstVehicleReminders)
#include "tst_vehiclereminders.moc"
