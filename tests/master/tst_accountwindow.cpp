// The accounts window on real widgets: adding through the card, the faults
// shown on the card, changing, deleting refused, retired accounts in grey;
// pictures at the two screen sizes.
#include "accountwindow.h"
#include "fonts.h"
#include "grid.h"
#include "qtmessages.h"
#include "session.h"
#include "stringtable.h"
#include "testenv.h"
#include "windows.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace castrel;

namespace {
// Sets the global current user to the administrator account, id HRH00000001.
void logInAdmin()
{
    CurrentUser = TuserLog();
    CurrentUser.UserId = QStringLiteral("HRH00000001");
    CurrentUser.UserName = QStringLiteral("管理员");
    CurrentUser.Admin = true;
}

// Saves a picture of the widget as a PNG in a screens folder beside the application folder,
// creating the folder if needed, and returns the file's path.
QString shot(QWidget *w, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

// One line per listed row: the short name, then the balance as the grid displays it.
QStringList listed(TFBankDoc &w)
{
    QStringList out;
    for (int row = 0; row < w.buffer().rowCount(); ++row)
        out << w.buffer().text(row, QStringLiteral("ShortName")) + QLatin1Char(' ')
                   + w.buffer().displayText(row, w.buffer().fieldIndex(QStringLiteral("RMoney")));
    return out;
}
} // namespace

class TstAccountWindow : public QObject {
    Q_OBJECT
private slots:
    // Font substitutions go in before any window is drawn, so the pictures use them.
    void initTestCase() { installFontSubstitutions(); }

    void addChangeDelete()
    {
        test::TestEnv env;
        logInAdmin();
        TFBankDoc w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(listed(w), QStringList{QStringLiteral("现金 0.00")});

        // The card: a taken short name is shown and keeps the card open; a
        // good one adds the account with its opening balance.
        QStringList cardShots;
        // Counts the cards the hook has handled: the first comes from adding, the second from
        // changing.
        int round = 0;
        // The previous hook is kept so it can be restored at the end. Any dialog that is not an
        // account card is rejected at once.
        const ExecHook prev = installExecHook([&](QDialog *d) {
            auto *c = qobject_cast<TFBankCard *>(d);
            if (!c)
                return int(QDialog::Rejected);
            c->show();
            if (round == 0) {
                // "现金" is already taken by the starting account, so the first confirm must be
                // refused, which shows message S(1419).
                c->shortNameEdit()->setText(QStringLiteral("现金"));
                c->bankNameEdit()->setText(QStringLiteral("中国工商银行借记卡"));
                c->amountEdit()->setText(QStringLiteral("2000"));
                c->confirm();
                // The picture is taken only while the refused card is still open. The two-picture
                // count below relies on this.
                if (c->isVisible())  // refused: the card stays open
                    cardShots << shot(c, QStringLiteral("account_card_new"));
                c->shortNameEdit()->setText(QStringLiteral("工行卡"));
                c->confirm();
            } else {
                // The change card clears the active box, which retires the account, and corrects
                // the balance.
                c->activeBox()->setChecked(false);
                c->amountEdit()->setText(QStringLiteral("1950.5"));
                cardShots << shot(c, QStringLiteral("account_card_change"));
                c->confirm();
            }
            ++round;
            // Returns the card's own result, as exec would have done.
            return c->result();
        });
        w.addAccount();
        QCOMPARE(env.msgs().texts(), QStringList{S(1419)});
        QCOMPARE(listed(w), (QStringList{QStringLiteral("工行卡 2000.00"), QStringLiteral("现金 0.00")}));
        QCOMPARE(w.buffer().currentText(QStringLiteral("ShortName")), QStringLiteral("工行卡"));

        // Changed: retired, balance corrected; still listed, in grey.
        w.changeAccount();
        installExecHook(prev);
        // Two pictures prove that the refused card stayed open and that the change card was shown.
        QCOMPARE(cardShots.size(), 2);
        QCOMPARE(listed(w), (QStringList{QStringLiteral("工行卡 1950.50"), QStringLiteral("现金 0.00")}));
        QVERIFY(!w.buffer().boolean(0, QStringLiteral("Beactive")));
        // A retired account is drawn in grey in grid column 1.
        QCOMPARE(w.grid()->model()->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));

        // Deleting one with entries is refused.
        env.msgs().clear();
        // Confirms the delete prompt, so the refusal comes from the entries and not from the
        // prompt.
        env.msgs().answer(MsgAnswer::Ok);
        w.deleteAccount();
        QCOMPARE(env.msgs().texts(), (QStringList{S(1429), S(1421)}));
        QCOMPARE(w.buffer().rowCount(), 2);

        for (const QSize &size : {QSize(1366, 768), QSize(1024, 768)}) {
            // The size is shrunk to leave room for the main window's frame and menu.
            w.resize(size.width() - 40, size.height() - 160);  // inside the main window's frame and menu
            QTest::qWait(20);
            shot(&w, QStringLiteral("account_window_%1").arg(size.width()));
        }
    }

    void openedFromTheMenuOnce()
    {
        test::TestEnv env;
        logInAdmin();
        registerAccountWindows();
        QVERIFY(RunFunction(S(44), QStringLiteral("BankDoc")));
        QWidget *w = FindFormByName(QStringLiteral("FBankDoc"));
        QVERIFY(w);
        // Running the function again must bring back the same window rather than open a second
        // one.
        QVERIFY(RunFunction(S(44), QStringLiteral("BankDoc")));
        QCOMPARE(FindFormByName(QStringLiteral("FBankDoc")), w);
        // The window found here is deleted by the test itself once it has been checked.
        delete w;
    }
};

QTEST_MAIN(TstAccountWindow)
#include "tst_accountwindow.moc"
