// The vehicles window on real widgets: adding through the card, a fault
// shown on the card, changing (retired, in grey), deleting refused for a
// vehicle with entries; pictures at the two screen sizes.
#include "fonts.h"
#include "grid.h"
#include "qtmessages.h"
#include "session.h"
#include "stringtable.h"
#include "testenv.h"
#include "vehicledoc.h"
#include "vehiclesettings.h"
#include "vehiclesettingsdialog.h"
#include "windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

using namespace castrel;

namespace {
// Grabs the widget as a PNG in a "screens" folder next to the test binary's parent folder,
// creating the folder if needed, and returns the file's path.
QString shot(QWidget *w, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

// Gives one string per buffer row: its fields joined by single spaces, so an empty field shows as
// a doubled space. The price uses the display text (two decimals), not the stored value.
QStringList listed(TFVehicleDoc &w)
{
    QStringList out;
    RecordBuffer &b = w.buffer();
    for (int row = 0; row < b.rowCount(); ++row)
        out << QStringList{b.text(row, QStringLiteral("VehicleName")), b.text(row, QStringLiteral("Plate")),
                           b.text(row, QStringLiteral("FuelName")),
                           b.text(row, QStringLiteral("TankText")), b.text(row, QStringLiteral("BuyDate")),
                           b.displayText(row, b.fieldIndex(QStringLiteral("BuyPrice")))}
                   .join(QLatin1Char(' '));
    return out;
}
} // namespace

class TstVehicleDoc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void addChangeDelete()
    {
        test::TestEnv env;
        CurrentUser = TuserLog();
        CurrentUser.UserId = QStringLiteral("HRH00000001");
        CurrentUser.Admin = true;
        TFVehicleDoc w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The window opens with a single row where only the name and fuel texts are filled: the
        // empty plate, tank and date leave the runs of spaces before "0.00".
        QCOMPARE(listed(w), QStringList{S(3615) + QStringLiteral("  ") + S(3601) + QStringLiteral("   0.00")});

        int round = 0;
        QStringList cardShots;
        // Stands in for each dialog's exec. Any dialog other than the vehicle card is rejected.
        // Round 0 (add) first types a name that is already taken, then a free one. Round 1
        // (change) ticks retired. Returning the card's own result lets the window act as it would
        // after a real exec. The previous hook is kept so it can be restored.
        const ExecHook prev = installExecHook([&](QDialog *d) {
            auto *c = qobject_cast<TFVehicleCard *>(d);
            if (!c)
                return int(QDialog::Rejected);
            c->show();
            if (round == 0) {
                c->nameEdit()->setText(QStringLiteral("我的车"));  // taken
                c->plateEdit()->setText(QStringLiteral("京A12345"));
                c->fuelBox()->setCurrentIndex(int(FuelKind::Electric));
                c->tankEdit()->setText(QStringLiteral("75.5"));
                c->boughtEdit()->setDate(QDate(2023, 4, 1));
                c->buyPriceEdit()->setText(QStringLiteral("239900"));
                c->confirm();
                // The taken name must keep the card open. Only then is it photographed, which the
                // count of 2 checked after the change relies on.
                if (c->isVisible())
                    cardShots << shot(c, QStringLiteral("vehicle_card_new"));
                c->nameEdit()->setText(QStringLiteral("小电"));
                c->confirm();
            } else {
                c->retiredBox()->setChecked(true);
                cardShots << shot(c, QStringLiteral("vehicle_card_change"));
                c->confirm();
            }
            ++round;
            return c->result();
        });
        w.addVehicle();
        // The refused name gives exactly one message, and it quotes the name that was typed.
        QCOMPARE(env.msgs().texts(), QStringList{S(3606).arg(QStringLiteral("我的车"))});
        QCOMPARE(listed(w), (QStringList{
            S(3615) + QStringLiteral("  ") + S(3601) + QStringLiteral("   0.00"),
            QStringLiteral("小电 京A12345 ") + S(3603) + QStringLiteral(" 75.5 2023-04-01 239900.00")}));
        // After adding, the new vehicle is the current row.
        QCOMPARE(w.buffer().currentText(QStringLiteral("VehicleName")), QStringLiteral("小电"));

        w.changeVehicle();
        installExecHook(prev);
        QCOMPARE(cardShots.size(), 2);
        QVERIFY(w.buffer().boolean(1, QStringLiteral("Retired")));
        // A retired vehicle's row is drawn in grey, checked here on column 1 of row 1.
        QCOMPARE(w.grid()->model()->index(1, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));

        // A vehicle that entries name is not deleted.
        env.conn().exec(QStringLiteral(
            "insert into consume_record(RecordId,RMoney,BankId,Rdate,Customer,VehicleId)"
            " values('XFH00000001',10000,'BAK00000001','2024-01-01','HRH00000001','CAR00000001')"));
        // The inserted entry names vehicle CAR00000001. Row 0's vehicle must be refused, with a
        // message that quotes its name.
        w.buffer().setCurrentRow(0);
        env.msgs().clear();
        // The answer is queued before deleting so the confirmation prompt is answered Ok. After
        // the refusal, the closing message reports a count of 1 and both rows remain.
        env.msgs().answer(MsgAnswer::Ok);
        w.deleteVehicle();
        QCOMPARE(env.msgs().texts(), (QStringList{S(3633).arg(S(3615)), S(3612).arg(1)}));
        QCOMPARE(w.buffer().rowCount(), 2);

        // Each picture leaves room for the screen's frame: 1366x768 gives a 1326x608 window. The
        // short wait lets the layout settle before the grab.
        for (const QSize &size : {QSize(1366, 768), QSize(1024, 768)}) {
            w.resize(size.width() - 40, size.height() - 160);
            QTest::qWait(20);
            shot(&w, QStringLiteral("vehicle_window_%1").arg(size.width()));
        }
    }

    void openedFromTheMenu()
    {
        test::TestEnv env;
        registerVehicleDocWindows();
        // Registration must make each window reachable by its menu text.
        QVERIFY(isFunctionRegistered(S(3620)));
        registerVehicleSettingsDialog();
        QVERIFY(isFunctionRegistered(S(3680)));
    }

    // 用车设置 shows the settings, writes them on OK and leaves them on
    // Cancel.
    void settings()
    {
        test::TestEnv env;
        {
            TFVehicleSettings d;
            // A fresh dialog shows the defaults 1500, 30 and 1000. Cancelling after an edit must
            // leave the stored value at 1500.
            QCOMPARE(d.kmPerDay()->value(), 1500);
            QCOMPARE(d.remindDays()->value(), 30);
            QCOMPARE(d.remindKm()->value(), 1000);
            d.kmPerDay()->setValue(800);
            d.reject();
        }
        QCOMPARE(vehicleSettings().maxKmPerDay, 1500);
        TFVehicleSettings d;
        d.kmPerDay()->setValue(800);
        d.remindDays()->setValue(14);
        d.remindKm()->setValue(500);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        shot(&d, QStringLiteral("vehicle_settings"));
        // Confirming accepts the dialog and writes all three values, which are read back below.
        d.confirm();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const VehicleSettings s = vehicleSettings();
        QCOMPARE(s.maxKmPerDay, 800);
        QCOMPARE(s.remindDays, 14);
        QCOMPARE(s.remindKm, 500);
    }
};

QTEST_MAIN(TstVehicleDoc)
#include "tst_vehicledoc.moc"
