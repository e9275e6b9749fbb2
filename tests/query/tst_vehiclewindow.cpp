// The cost per kilometre window: the table and chart for a small ledger,
// the choosers, the readings left out shown, the same table from
// castrel-tool; pictures at both screen sizes.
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
#include <QProcess>
#include <QtTest>

using namespace castrel;

namespace {
// Inserts one consume_record row whose TreeNodeID comes from the TreeStruMx node with TreeCode
// 'consume_type' and the given caption. If no node has that caption the select yields no row, exec
// returns 0 and the compare below fails.
void enter(Connection &c, const char *date, const char *vehicle, const char *caption, int amount, const char *reading)
{
    // The counter is shared by every call in the process and never reset, so record ids stay
    // distinct across all ledgers built in this run.
    static int n = 0;
    Statement s = c.prepare(QStringLiteral(
        "insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,TreeNodeID,piaohao,VehicleId)"
        " select :id,:cap,:m,'BAK00000001',:d,'HRH00000001','HRH00000001',TreeNodeID,:r,:p from TreeStruMx"
        " where TreeCode='consume_type' and TreeNodeCaption=:cap"));
    // The id is the counter padded to eight digits, so the third call makes "XFH00000003". The
    // reading is bound as text, so the parking entry below goes in with an empty reading.
    s.bind(QStringLiteral("id"), QStringLiteral("XFH%1").arg(++n, 8, 10, QLatin1Char('0')))
        .bind(QStringLiteral("cap"), QString::fromUtf8(caption))
        .bind(QStringLiteral("m"), Money::fromUnits(amount))
        .bind(QStringLiteral("d"), QString::fromLatin1(date))
        .bind(QStringLiteral("p"), QString::fromLatin1(vehicle))
        .bind(QStringLiteral("r"), QString::fromLatin1(reading));
    QCOMPARE(s.exec(), 1);
}

// Writes the widget's current rendering as name.png into a screens folder beside the test binary's
// parent folder, creating it first, and returns the file path.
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
    // Runs once before any test slot, so the window and both pictures are drawn with the same
    // substituted fonts.
    void initTestCase() { installFontSubstitutions(); }

    void tableChartAndReadingsBack()
    {
        test::TestEnv env;
        Connection &c = env.conn();
        // A new ledger's own vehicle, 我的车 (CAR00000001), and a second one.
        c.exec(QStringLiteral("insert into Vehicle(VehicleId,VehicleName,FuelKind,Retired) values('CAR00000002','小白',0,0)"));
        // The November 2023 reading lies outside the year shown, but it anchors the estimate for
        // the start of January.
        enter(c, "2023-11-02", "CAR00000001", "加油", 280, "9200");
        enter(c, "2024-01-05", "CAR00000001", "加油", 300, "10000");
        enter(c, "2024-01-20", "CAR00000001", "停车费", 20, "");
        enter(c, "2024-02-03", "CAR00000001", "加油", 350, "10500");
        enter(c, "2024-02-15", "CAR00000001", "常规保养", 500, "10800");
        // This reading is lower than the earlier 10800 one. It is the one left out, and the label
        // checked below names both values.
        enter(c, "2024-02-20", "CAR00000001", "洗车", 30, "10700");  // going back
        enter(c, "2024-03-10", "CAR00000001", "加油", 250, "11200");
        // 小白 has no reading before this one, so its January fuel sits at the first reading.
        enter(c, "2024-01-08", "CAR00000002", "加油", 200, "50000");
        enter(c, "2024-02-08", "CAR00000002", "加油", 220, "50600");
        enter(c, "2024-03-08", "CAR00000002", "交强险", 950, "51100");
        // CurrentUser is reset and then filled, so nothing from an earlier assignment lingers, and
        // it is in place before the window below is created.
        CurrentUser = TuserLog();
        CurrentUser.UserId = QStringLiteral("HRH00000001");
        CurrentUser.UserName = QStringLiteral("管理员");
        CurrentUser.Admin = true;

        TFVehicleCost w;
        w.resize(1326, 610);
        w.show();
        // The window is waited on until it is exposed, so its layout and the later grab() work on
        // a real on-screen size.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The latest year, every vehicle.
        QCOMPARE(w.yearBox()->currentText(), QStringLiteral("2024"));
        QCOMPARE(w.vehicleBox()->currentText(), S(460));
        QStringList rows;
        // Each row is reduced to one line: the raw text of Car, MonthKey and Km, plus the
        // formatted PerKm. Only PerKm goes through displayText, which is why it shows two
        // decimals.
        for (int r = 0; r < w.buffer().rowCount(); ++r)
            rows << w.buffer().text(r, QStringLiteral("Car")) + QLatin1Char(' ') + w.buffer().text(r, QStringLiteral("MonthKey"))
                        + QLatin1Char(' ') + w.buffer().text(r, QStringLiteral("Km")) + QLatin1Char(' ')
                        + w.buffer().displayText(r, w.buffer().fieldIndex(QStringLiteral("PerKm")));
        // 我的车: 31 Dec reads 9200 + 800*59/64 = 9938 (from November's
        // reading), 31 Jan 10448, 29 Feb 11033, March ends at 11200.
        // 小白: 31 Jan 50445, 29 Feb 50962; its January fuel is at its
        // first reading.
        QCOMPARE(rows, (QStringList{
            QStringLiteral("我的车 2024年1月 510 0.63"),    // 320 / 510
            QStringLiteral("我的车 2024年2月 585 1.50"),    // 880 / 585
            QStringLiteral("我的车 2024年3月 167 1.50"),    // 250 / 167
            QStringLiteral("我的车 2024年合计 1262 1.15"),  // 1450 / 1262
            QStringLiteral("我的车 月平均 421 1.15"),
            QStringLiteral("小白 2024年1月 445 0.00"),
            QStringLiteral("小白 2024年2月 517 0.43"),      // 220 / 517
            QStringLiteral("小白 2024年3月 138 6.88"),      // 950 / 138
            QStringLiteral("小白 2024年合计 1100 1.06"),    // 1170 / 1100
            QStringLiteral("小白 月平均 367 1.06"),
        }));
        // The chart has one series per vehicle with points indexed from month 0. Only the month
        // rows appear, not the year total or the average, and values are written without trailing
        // zeros (1.5, 0).
        QCOMPARE(w.chartLines(), (QStringList{QStringLiteral("我的车 0:0.63 1:1.5 2:1.5"),
                                              QStringLiteral("小白 0:0 1:0.43 2:6.88")}));
        // castrel-tool gives the same table, then the readings left out.
        QProcess tool;
        // The tool is run from the test binary's folder against the same ledger file the window
        // read, for the year 2024.
        tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/castrel-tool"),
                   {QStringLiteral("vehicle"), env.file(QStringLiteral("Tesmira.mdb")), QStringLiteral("--year"),
                    QStringLiteral("2024")});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        // Empty lines are dropped, so a trailing newline does not add an extra entry to compare.
        const QStringList printed = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The expected lines come from the window's own buffer with tab separators, so the tool
        // must print exactly what the window computed.
        const QStringList table = vehicleCostTableLines(w.buffer(), QLatin1Char('\t'));
        QCOMPARE(printed.mid(0, table.size()), table);
        // After the table exactly one more line may follow. It is built from the report's first
        // skipped reading, so exactly one reading was left out.
        QCOMPARE(printed.mid(table.size()), QStringList{S(3677) + skippedReadingText(w.report().skipped.first())});
        // Litres per 100 km always; no vehicle has a price, so no cost of ownership.
        QVERIFY(table.first().contains(S(3671)) && !table.first().contains(S(3672)));
        auto *back = w.findChild<QLabel *>(QStringLiteral("LbReadingsBack"));
        // The label is expected to show only because a reading went backwards in the data above.
        QVERIFY(back->isVisible());
        QVERIFY2(back->text().contains(QStringLiteral("10700")) && back->text().contains(QStringLiteral("10800")),
                 qPrintable(back->text()));
        shot(&w, QStringLiteral("vehicle_cost_1366"));
        w.resize(984, 610);
        // The short wait lets the resize reach the layout before the second picture is grabbed.
        QTest::qWait(20);
        shot(&w, QStringLiteral("vehicle_cost_1024"));

        // One vehicle: only its rows.
        w.vehicleBox()->setCurrentIndex(w.vehicleBox()->findText(QStringLiteral("小白")));
        // With one vehicle the buffer holds its three months, the year total and the monthly
        // average.
        QCOMPARE(w.buffer().rowCount(), 5);
        QCOMPARE(w.buffer().text(3, QStringLiteral("Car")), QStringLiteral("小白"));
        // Total counts all three 小白 entries (200 + 220 + 950 = 1370). The per-km figure on the
        // same row used 1170, leaving out the January fuel at the first reading.
        QCOMPARE(w.buffer().money(3, QStringLiteral("Total")), Money::fromUnits(1370));
    }
};

// QTEST_MAIN gives the test a full application object, which the window and the grab need.
QTEST_MAIN(TstVehicleWindow)
#include "tst_vehiclewindow.moc"
