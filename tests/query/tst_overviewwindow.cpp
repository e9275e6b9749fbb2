// 概览: the vehicles' year (km, L/100 km, cost per km, next reminders), the
// cost split chart, the year's income and expenses from the kept day
// totals and the balances; pictures at both screen sizes.
#include "fonts.h"
#include "grid.h"
#include "overviewwindow.h"
#include "session.h"
#include "stringtable.h"
#include "testenv.h"
#include "windows.h"

#include <QDir>
#include <QLabel>
#include <QtTest>

using namespace castrel;

namespace {
// Inserts one entry whose category id comes from the TreeStruMx node with the given tree code and
// caption. Because it is an insert…select, a caption missing from the tree inserts nothing, and
// the row count check then fails. The bank, user and customer ids are fixed. The caption is also
// stored as RecordType, and the reading goes into piaohao.
void enter(Connection &c, const char *id, const char *date, const char *vehicle, const char *caption, int amount,
           const char *reading, const char *tree = "consume_type")
{
    Statement s = c.prepare(QStringLiteral(
        "insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,TreeNodeID,piaohao,VehicleId)"
        " select :id,:cap,:m,'BAK00000001',:d,'HRH00000001','HRH00000001',TreeNodeID,:r,:v from TreeStruMx"
        " where TreeCode=:tree and TreeNodeCaption=:cap"));
    // The caption is bound once under :cap and serves both as the stored RecordType and as the key
    // for the node lookup.
    s.bind(QStringLiteral("id"), QString::fromLatin1(id))
        .bind(QStringLiteral("cap"), QString::fromUtf8(caption))
        .bind(QStringLiteral("m"), Money::fromUnits(amount))
        .bind(QStringLiteral("d"), QString::fromLatin1(date))
        .bind(QStringLiteral("v"), *vehicle ? QVariant(QString::fromLatin1(vehicle)) : QVariant())
        .bind(QStringLiteral("r"), QString::fromLatin1(reading))
        .bind(QStringLiteral("tree"), QString::fromLatin1(tree));
    // exec gives the number of rows written. Exactly 1 means the caption matched one node of the
    // tree.
    QCOMPARE(s.exec(), 1);
}

// Saves a grab of the widget as a PNG named after the case, in a screens directory one level above
// the executable's directory, and returns the path. mkpath creates the directory if it is missing.
QString shot(QWidget *w, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}
} // namespace

class TstOverviewWindow : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls initTestCase once, before the first case, so every picture is drawn with the
    // same font substitutions.
    void initTestCase() { installFontSubstitutions(); }

    void yearAtAGlance()
    {
        test::TestEnv env;
        Connection &c = env.conn();
        // A second, unretired vehicle, so the table has two rows and the chart shows two values
        // per category.
        c.exec(QStringLiteral("insert into Vehicle(VehicleId,VehicleName,FuelKind,Retired) values('CAR00000002','小白',0,0)"));
        enter(c, "XFH00000001", "2024-01-05", "CAR00000001", "加油", 300, "10000");
        enter(c, "XFH00000002", "2024-01-20", "CAR00000001", "停车费", 20, "");
        enter(c, "XFH00000003", "2024-02-04", "CAR00000001", "加油", 350, "10500");
        enter(c, "XFH00000004", "2024-02-15", "CAR00000001", "常规保养", 500, "10800");
        enter(c, "XFH00000005", "2024-01-08", "CAR00000002", "加油", 200, "50000");
        enter(c, "XFH00000006", "2024-03-08", "CAR00000002", "交强险", 950, "51000");
        // An income entry with no vehicle from the earning_type tree. It reaches only the totals
        // label, as the 400.00 of income.
        enter(c, "SRH00000001", "2024-02-01", "", "油费报销", 400, "", "earning_type");
        // The entries carry userid HRH00000001, and the current user is set to that id, as admin,
        // before the window is built.
        CurrentUser = TuserLog();
        CurrentUser.UserId = QStringLiteral("HRH00000001");
        CurrentUser.Admin = true;

        TFOverview w;
        // 20 March is the "today" the odometer estimate runs to: 75 days after 5 January at about
        // 19.5 km a day gives the 11,463 km in the reminder.
        w.showYear(2024, QDate(2024, 3, 20));
        w.resize(1326, 600);
        w.QWidget::show();
        // The window must be exposed before its table and chart are read, so that layout has run.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList rows;
        // Each vehicle row becomes car, km, cost per km as displayed, total as displayed, and next
        // reminder, joined with '|'.
        for (int r = 0; r < w.vehicles().rowCount(); ++r)
            rows << QStringList{w.vehicles().text(r, QStringLiteral("Car")), w.vehicles().text(r, QStringLiteral("Km")),
                                w.vehicles().displayText(r, w.vehicles().fieldIndex(QStringLiteral("PerKm"))),
                                w.vehicles().displayText(r, w.vehicles().fieldIndex(QStringLiteral("Total"))),
                                w.vehicles().text(r, QStringLiteral("Next"))}
                        .join(QLatin1Char('|'));
        // 我的车: 800 km for 870 (1,170 less the 300 at the first
        // reading); its service done on 15 February at 10,800 is next due
        // on 15 August or at 15,800 km, 4,337 km on from the 11,463 estimated
        // today (19.5 km a day since 5 January). 小白: 1,000 km for 950.
        QCOMPARE(rows, (QStringList{
            QStringLiteral("我的车|800|1.09|1170.00|常规保养：2024-08-15到期，还剩4337公里"),
            QStringLiteral("小白|1000|0.95|1150.00|"),
        }));
        // Each line holds a category and then one amount per vehicle, in the vehicles table's
        // order. 燃油能源 is 300 + 350 for 我的车 and 200 for 小白. A category with no spending, here 其他,
        // is still listed with zeros.
        QCOMPARE(w.chartLines(), (QStringList{
            QStringLiteral("燃油能源: 650.00 200.00"), QStringLiteral("保养维修: 500.00 0.00"),
            QStringLiteral("保险税费: 0.00 950.00"), QStringLiteral("路桥停车: 20.00 0.00"),
            QStringLiteral("其他: 0.00 0.00")}));
        // Expenses are 300 + 20 + 350 + 500 + 200 + 950 = 2320.00. Income is the one 400.00 entry,
        // which has no vehicle.
        QCOMPARE(w.totalsLabel()->text(), S(3743).arg(QStringLiteral("400.00"), QStringLiteral("2320.00")));
        // Only the presence of a balance row is checked, not its figures.
        QVERIFY(w.balances().rowCount() >= 1);
        for (const QSize &size : {QSize(1366, 768), QSize(1024, 768)}) {
            // 1366×768 gives a 1326×608 window and 1024×768 gives 984×608. The short wait lets the
            // new size lay out before the grab.
            w.resize(size.width() - 40, size.height() - 160);
            QTest::qWait(20);
            shot(&w, QStringLiteral("overview_%1").arg(size.width()));
        }
    }

    void openedFromTheMenu()
    {
        test::TestEnv env;
        // Registering should make the function named S(3740) known to the menu lookup.
        registerOverviewWindow();
        QVERIFY(isFunctionRegistered(S(3740)));
    }
};

QTEST_MAIN(TstOverviewWindow)
#include "tst_overviewwindow.moc"
