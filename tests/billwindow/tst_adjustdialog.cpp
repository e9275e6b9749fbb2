// The adjustment dialog on the real widgets, offscreen: what it shows of the
// stored entry, a non-number refused with the dialog kept, confirming and
// cancelling, an id that is no adjustment; and a picture of it.
#include "adjustdialog.h"

#include "entryopeners.h"
#include "ledgercheck.h"
#include "qtmessages.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "testenv.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <functional>

using namespace castrel;
using castrel::test::TestEnv;

namespace {
// The account that addAdjustment writes to and cash reads back.
const QString kCash = QStringLiteral("BAK00000001");

// A stored adjustment of the cash account and the balance it set.
void addAdjustment(Connection &c, const QString &amount)
{
    // Money::parse is dereferenced without a check, so the amount passed in must parse. The record
    // and the account balance get the same raw amount, so the ledger starts out consistent.
    c.exec(QStringLiteral("insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,"
                          "TreeNodeID,Remark) values('BTZ00000001','调帐',%1,'%2','2024-03-15','HRH00000001',"
                          "'HRH00000001',' ',' ')").arg(Money::parse(amount)->raw()).arg(kCash));
    c.exec(QStringLiteral("update BankType set RMoney=%1 where BankId='%2'").arg(Money::parse(amount)->raw()).arg(kCash));
}

Money cash(Connection &c)
{
    // Reads the raw stored integer and turns it back into Money, so it compares exactly with
    // parsed amounts.
    return Money::fromRaw(c.scalar(QStringLiteral("select RMoney from BankType where BankId='BAK00000001'")).toLongLong());
}

// Drives the dialog when it is shown modally.
class Driver {
public:
    // Only the adjustment dialog counts as shown and runs the step; any other dialog is rejected
    // uncounted. It is shown first so visibility checks and clicks work on it. The step's return
    // value becomes the dialog's result.
    explicit Driver(std::function<int(TFadjustDate *)> step)
    {
        previous_ = installExecHook([this, step](QDialog *d) {
            auto *a = qobject_cast<TFadjustDate *>(d);
            if (!a)
                return int(QDialog::Rejected);
            ++shown;
            a->show();
            return step(a);
        });
    }
    // Putting the previous hook back on destruction limits the driving to the test's scope.
    ~Driver() { installExecHook(previous_); }
    int shown = 0;

private:
    ExecHook previous_;
};

// A missing child gives a warning that names it, and null is returned.
template <class T> T *part(QWidget *w, const char *name)
{
    T *p = w->findChild<T *>(QString::fromLatin1(name));
    if (!p)
        qWarning("missing %s", name);
    return p;
}
} // namespace

class TstAdjustDialog : public QObject {
    Q_OBJECT
private slots:
    // The entry's amount has four decimal places, and the dialog has to show all of them.
    void confirmRewritesTheEntry()
    {
        TestEnv env;
        addAdjustment(env.conn(), QStringLiteral("100.1234"));
        Driver drive([&](TFadjustDate *d) {
            // Shows the stored entry exactly.
            [&] {
                QCOMPARE(part<QLabel>(d, "LblBank")->text(), S(703) + S(212));
                QCOMPARE(part<QLineEdit>(d, "EditOld")->text(), QStringLiteral("100.1234"));
                QVERIFY(part<QLineEdit>(d, "EditOld")->isReadOnly());
                QVERIFY(!part<QDateEdit>(d, "DateOld")->isEnabled());
                QCOMPARE(part<QDateEdit>(d, "DateNew")->date(), QDate(2024, 3, 15));
                QCOMPARE(d->windowTitle(), S(702));
            }();
            // A non-number is refused and the dialog stays.
            part<QLineEdit>(d, "EditNew")->setText(QStringLiteral("12a"));
            QTest::mouseClick(part<QPushButton>(d, "BtnOk"), Qt::LeftButton);
            [&] {
                // The refusal quotes the typed text and is followed by S(333).
                QCOMPARE(env.msgs().lastText(), QStringLiteral("\"12a\"") + S(333));
                QVERIFY(d->isVisible());
                QCOMPARE(cash(env.conn()), *Money::parse(QStringLiteral("100.1234")));
            }();
            const QString dir = QCoreApplication::applicationDirPath();
            // The picture is taken after the refusal, while the dialog is still open.
            d->grab().save(dir + QStringLiteral("/adjustdialog.png"));
            part<QDateEdit>(d, "DateNew")->setDate(QDate(2024, 3, 20));
            part<QLineEdit>(d, "EditNew")->setText(QStringLiteral("150"));
            QTest::mouseClick(part<QPushButton>(d, "BtnOk"), Qt::LeftButton);
            return d->result();
        });
        // Confirming makes the opener return true and updates both the balance and the date.
        QVERIFY(openAdjustmentForEntry(QStringLiteral("BTZ00000001")));
        QCOMPARE(drive.shown, 1);
        QCOMPARE(cash(env.conn()), Money::fromUnits(150));
        QCOMPARE(env.conn().scalar(QStringLiteral("select Rdate from consume_record")).toString().left(10),
                 QStringLiteral("2024-03-20"));
        QVERIFY(checkLedger(env.conn()).isEmpty());
    }

    void cancelAndOtherIdsWriteNothing()
    {
        TestEnv env;
        addAdjustment(env.conn(), QStringLiteral("-20"));
        Driver drive([](TFadjustDate *d) {
            part<QLineEdit>(d, "EditNew")->setText(QStringLiteral("30"));
            QTest::mouseClick(part<QPushButton>(d, "BtnCancel"), Qt::LeftButton);
            return d->result();
        });
        // Cancel returns false. An id of another kind returns false without opening anything,
        // since shown stays at 1.
        QVERIFY(!openAdjustmentForEntry(QStringLiteral("BTZ00000001")));
        QVERIFY(!openAdjustmentForEntry(QStringLiteral("XFH00000001")));
        QCOMPARE(drive.shown, 1);
        // A vanished adjustment is told, and nothing opens.
        QVERIFY(!openAdjustmentForEntry(QStringLiteral("BTZ00000002")));
        QCOMPARE(env.msgs().lastText(), S(2308));
        QCOMPARE(drive.shown, 1);
        // After all three calls the balance is still the stored -20.
        QCOMPARE(cash(env.conn()), -Money::fromUnits(20));
    }
};

QTEST_MAIN(TstAdjustDialog)
#include "tst_adjustdialog.moc"
