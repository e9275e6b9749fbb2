// The cost per kilometre window: the table and chart for a small ledger,
// the choosers, the readings going back shown; pictures at both screen sizes.
#include "fonts.h"
#include "grid.h"
#include "session.h"
#include "stringtable.h"
#include "testenv.h"
#include "vehiclewindow.h"
#include "windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QtTest>

using namespace castrel;

namespace {
void enter(Connection &c, const char *date, const char *vehicle, const char *caption, int amount, const char *reading)
{
    static int n = 0;
    Statement s = c.prepare(QStringLiteral(
        "insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,TreeNodeID,piaohao,VehicleId)"
        " select :id,:cap,:m,'BAK00000001',:d,'HRH00000001','HRH00000001',TreeNodeID,:r,:p from TreeStruMx"
        " where TreeCode='consume_type' and TreeNodeCaption=:cap"));
    s.bind(QStringLiteral("id"), QStringLiteral("XFH%1").arg(++n, 8, 10, QLatin1Char('0')))
        .bind(QStringLiteral("cap"), QString::fromUtf8(caption))
        .bind(QStringLiteral("m"), Money::fromUnits(amount))
        .bind(QStringLiteral("d"), QString::fromLatin1(date))
        .bind(QStringLiteral("p"), QString::fromLatin1(vehicle))
        .bind(QStringLiteral("r"), QString::fromLatin1(reading));
    QCOMPARE(s.exec(), 1);
}

QString shot(QWidget *w, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}
} // namespace

class TstVehicleWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void tableChartAndReadingsBack()
    {
        test::TestEnv env;
        Connection &c = env.conn();
        // A new ledger's own vehicle, 我的车 (CAR00000001), and a second one.
        c.exec(QStringLiteral("insert into Vehicle(VehicleId,VehicleName,FuelKind,Retired) values('CAR00000002','小白',0,0)"));
        enter(c, "2023-11-02", "CAR00000001", "加油", 280, "9200");
        enter(c, "2024-01-05", "CAR00000001", "加油", 300, "10000");
        enter(c, "2024-01-20", "CAR00000001", "停车费", 20, "");
        enter(c, "2024-02-03", "CAR00000001", "加油", 350, "10500");
        enter(c, "2024-02-15", "CAR00000001", "常规保养", 500, "10800");
        enter(c, "2024-02-20", "CAR00000001", "洗车", 30, "10700");  // going back
        enter(c, "2024-03-10", "CAR00000001", "加油", 250, "11200");
        enter(c, "2024-01-08", "CAR00000002", "加油", 200, "50000");
        enter(c, "2024-02-08", "CAR00000002", "加油", 220, "50600");
        enter(c, "2024-03-08", "CAR00000002", "交强险", 950, "51100");
        CurrentUser = TuserLog();
        CurrentUser.UserId = QStringLiteral("HRH00000001");
        CurrentUser.UserName = QStringLiteral("管理员");
        CurrentUser.Admin = true;

        TFVehicleCost w;
        w.resize(1326, 610);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The latest year, every vehicle.
        QCOMPARE(w.yearBox()->currentText(), QStringLiteral("2024"));
        QCOMPARE(w.vehicleBox()->currentText(), S(460));
        QStringList rows;
        for (int r = 0; r < w.buffer().rowCount(); ++r)
            rows << w.buffer().text(r, QStringLiteral("Car")) + QLatin1Char(' ') + w.buffer().text(r, QStringLiteral("MonthKey"))
                        + QLatin1Char(' ') + w.buffer().text(r, QStringLiteral("Km")) + QLatin1Char(' ')
                        + w.buffer().displayText(r, w.buffer().fieldIndex(QStringLiteral("PerKm")));
        QCOMPARE(rows, (QStringList{
            QStringLiteral("我的车 2024年1月 800 0.40"),   // from November's 9200
            QStringLiteral("我的车 2024年2月 800 1.10"),   // 880 / 800
            QStringLiteral("我的车 2024年3月 400 0.63"),   // 250 / 400
            QStringLiteral("我的车 2024年合计 2000 0.73"), // 1450 / 2000
            QStringLiteral("小白 2024年1月 0 "),
            QStringLiteral("小白 2024年2月 600 0.37"),     // 220 / 600
            QStringLiteral("小白 2024年3月 500 1.90"),     // 950 / 500
            QStringLiteral("小白 2024年合计 1100 1.25"),   // 1370 / 1100 = 1.2455
        }));
        QCOMPARE(w.chartLines(), (QStringList{QStringLiteral("我的车 0:0.4 1:1.1 2:0.63"),
                                              QStringLiteral("小白 1:0.37 2:1.9")}));
        auto *back = w.findChild<QLabel *>(QStringLiteral("LbReadingsBack"));
        QVERIFY(back->isVisible());
        QVERIFY2(back->text().contains(QStringLiteral("10700")) && back->text().contains(QStringLiteral("10800")),
                 qPrintable(back->text()));
        shot(&w, QStringLiteral("vehicle_cost_1366"));
        w.resize(984, 610);
        QTest::qWait(20);
        shot(&w, QStringLiteral("vehicle_cost_1024"));

        // One vehicle: only its rows.
        w.vehicleBox()->setCurrentIndex(w.vehicleBox()->findText(QStringLiteral("小白")));
        QCOMPARE(w.buffer().rowCount(), 4);
        QCOMPARE(w.buffer().text(3, QStringLiteral("Car")), QStringLiteral("小白"));
        QCOMPARE(w.buffer().money(3, QStringLiteral("Total")), Money::fromUnits(1370));
    }
};

QTEST_MAIN(TstVehicleWindow)
#include "tst_vehiclewindow.moc"
