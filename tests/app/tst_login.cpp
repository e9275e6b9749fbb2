// The login dialog driven through its real widgets: outcomes, the hint line,
// the recovery area, keys and RunLogin's result.
#include "apphelpers.h"
#include "fonts.h"
#include "login.h"
#include "qtmessages.h"
#include "session.h"
#include "stringtable.h"
#include "testenv.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace castrel;

namespace {
// Finds a child by object name and ends the whole run with qFatal when it is missing, so a renamed
// widget is reported by name instead of through a null pointer.
template <typename T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no widget %s", name);
    return c;
}

// Sets the texts directly, without key events; enterKeys covers real typing.
void type(TFUserLogIn &d, const QString &code, const QString &pass)
{
    child<QLineEdit>(&d, "EUserCode")->setText(code);
    child<QLineEdit>(&d, "EUserPass")->setText(pass);
}

// click() runs the handler at once, so the dialog's result and hint can be read right after.
void clickLogIn(TFUserLogIn &d) { child<QPushButton>(&d, "SBtnLogIn")->click(); }

// Gives the administrator row, id HRH00000001, a recovery question and answer; both go in as bound
// values.
void setAdminQuestion(Connection &c, const QString &q, const QString &a)
{
    Statement s = c.prepare(QStringLiteral("update UserDoc set pasask=:q, pasans=:a where userid='HRH00000001'"));
    s.bind(QStringLiteral("q"), q).bind(QStringLiteral("a"), a);
    s.exec();
}
} // namespace

class TstLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }
    // Each test function starts with an empty CurrentUser so an earlier login cannot satisfy its
    // checks.
    void init() { CurrentUser = TuserLog(); }

    void texts()
    {
        test::TestEnv env;
        TFUserLogIn d;
        QCOMPARE(d.windowTitle(), S(608));
        // 153 is the height with the recovery area closed; it grows to 203 when the area opens.
        QCOMPARE(d.height(), 153);
        QCOMPARE(child<QLabel>(&d, "LbCode")->text(), S(178));
        QCOMPARE(child<QLabel>(&d, "LbPass")->text(), S(607));
        QCOMPARE(child<QPushButton>(&d, "SBtnLogIn")->text(), S(609));
        QCOMPARE(child<QPushButton>(&d, "SBtnExit")->text(), S(610));
        // The idle hint is two strings on two lines; a refusal replaces it and restoreHint brings
        // it back.
        QCOMPARE(child<QLabel>(&d, "Label1")->text(), S(611) + QLatin1Char('\n') + S(612));
        QCOMPARE(child<QLineEdit>(&d, "EUserPass")->echoMode(), QLineEdit::Password);
        QVERIFY(child<QToolButton>(&d, "SpeedButton1")->isHidden());
        QCOMPARE(child<QToolButton>(&d, "SpeedButton1")->text(), S(837));
        QCOMPARE(child<QToolButton>(&d, "SpeedButton2")->text(), S(841));
        QCOMPARE(d.font().family(), S(774));
        QCOMPARE(d.font().pointSize(), S(775).toInt());
    }

    // The code is trimmed and matched in any case, the password exactly: "  admin " and "ADMIN"
    // are accepted, while " c" and "C" are refused with the password hint, 614. Quotes and
    // 200-character inputs must be refused with the same hints as any other wrong input.
    void outcomes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("hint");  // string shown in Label1 when refused
        QTest::newRow("administrator") << "admin" << "c" << true << 0;
        QTest::newRow("code trimmed") << "  admin " << "c" << true << 0;
        QTest::newRow("code any case") << "ADMIN" << "c" << true << 0;
        QTest::newRow("unknown code") << "nobody" << "c" << false << 613;
        QTest::newRow("empty code") << "" << "" << false << 613;
        QTest::newRow("wrong password") << "admin" << "x" << false << 614;
        QTest::newRow("password case") << "admin" << "C" << false << 614;
        QTest::newRow("password blank around") << "admin" << " c" << false << 614;
        QTest::newRow("quote in code") << "ad'min" << "c" << false << 613;
        QTest::newRow("quote and blank in code") << "' or ''='" << "c" << false << 613;
        QTest::newRow("200 characters code") << QString(200, QLatin1Char('a')) << "c" << false << 613;
        QTest::newRow("quote in password") << "admin" << "c'" << false << 614;
        QTest::newRow("200 characters password") << "admin" << QString(200, QLatin1Char('c')) << false << 614;
    }
    void outcomes()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QFETCH(int, hint);
        test::TestEnv env;
        TFUserLogIn d;
        type(d, code, password);
        clickLogIn(d);
        QVERIFY(env.msgs().shown.isEmpty());  // never an engine error
        QCOMPARE(d.result() == QDialog::Accepted, accepted);
        if (accepted) {
            // Acceptance fills CurrentUser from the administrator row.
            QCOMPARE(CurrentUser.UserId, QStringLiteral("HRH00000001"));
            QCOMPARE(CurrentUser.UserCode, QStringLiteral("admin"));
            QVERIFY(CurrentUser.Admin);
        } else {
            // A refusal leaves CurrentUser as empty as init left it.
            QVERIFY(CurrentUser.UserId.isEmpty());
            QCOMPARE(child<QLabel>(&d, "Label1")->text(), S(hint));
            // The refusal hint runs on a one-second timer; restoreHint is called directly instead
            // of waiting, and must stop the timer and put the idle text back.
            auto *timer = child<QTimer>(&d, "Timer1");
            QVERIFY(timer->isActive());
            QCOMPARE(timer->interval(), 1000);
            d.restoreHint();
            QVERIFY(!timer->isActive());
            QCOMPARE(child<QLabel>(&d, "Label1")->text(), S(611) + QLatin1Char('\n') + S(612));
        }
    }

    void personsPasswordIsExact()
    {
        test::TestEnv env;
        // A person who is not an administrator, with a lower-case password, so the case check
        // below holds for people and not only for the shipped administrator.
        const QString id = test::addPerson(env.conn(), QStringLiteral("zhang"), QStringLiteral("abc"), false);
        TFUserLogIn d;
        type(d, QStringLiteral("zhang"), QStringLiteral("ABC"));
        clickLogIn(d);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // The same dialog is tried again after a refusal and must then accept.
        type(d, QStringLiteral("zhang"), QStringLiteral("abc"));
        clickLogIn(d);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(CurrentUser.UserId, id);
        QVERIFY(!CurrentUser.Admin);
        QCOMPARE(CurrentUser.sexid, QStringLiteral("男"));
    }

    // Two people share the code "twin"; only the first added is checked, so the second person's
    // own password gets the wrong-password hint.
    void firstOfTwoSameCodesWins()
    {
        test::TestEnv env;
        const QString first = test::addPerson(env.conn(), QStringLiteral("twin"), QStringLiteral("one"), false);
        test::addPerson(env.conn(), QStringLiteral("twin"), QStringLiteral("two"), false);
        TFUserLogIn d;
        type(d, QStringLiteral("twin"), QStringLiteral("two"));
        clickLogIn(d);
        QCOMPARE(child<QLabel>(&d, "Label1")->text(), S(614));
        type(d, QStringLiteral("twin"), QStringLiteral("one"));
        clickLogIn(d);
        QCOMPARE(CurrentUser.UserId, first);
    }

    void thirdAttemptOffersRecovery()
    {
        test::TestEnv env;
        // Question and answer are stored with blanks around them; the test expects the label to
        // show the question trimmed and the typed answer to be matched exactly against the answer
        // without its blanks.
        setAdminQuestion(env.conn(), QStringLiteral(" 我的车牌？ "), QStringLiteral(" 京A123 "));
        TFUserLogIn d;
        auto *forgot = child<QToolButton>(&d, "SpeedButton1");
        // The forgot button must still be hidden before each of the three wrong attempts, and show
        // only after the third.
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(forgot->isHidden());
            type(d, QStringLiteral("admin"), QStringLiteral("wrong"));
            clickLogIn(d);
        }
        QCOMPARE(d.attempts(), 3);
        QVERIFY(!forgot->isHidden());
        forgot->click();
        // Opening recovery grows the dialog by 50 pixels, from 153 to 203, for the question row.
        QCOMPARE(d.height(), 203);
        QCOMPARE(child<QLabel>(&d, "Label2")->text(), S(835) + QStringLiteral("我的车牌？"));
        QCOMPARE(child<QLabel>(&d, "Label3")->text(), S(836));

        // Empty answer: nothing happens.
        auto *confirm = child<QToolButton>(&d, "SpeedButton2");
        confirm->click();
        QVERIFY(env.msgs().shown.isEmpty());

        // Wrong answer (also: not trimmed, exact).
        child<QLineEdit>(&d, "Edit1")->setText(QStringLiteral(" 京A123"));
        confirm->click();
        // A wrong answer shows strings 836 and 842 joined, keeps the area open and leaves both
        // login fields as typed.
        QCOMPARE(env.msgs().lastText(), S(836) + S(842));
        QCOMPARE(d.height(), 203);
        QVERIFY(child<QLineEdit>(&d, "EUserCode")->text() == QStringLiteral("admin"));
        QCOMPARE(child<QLineEdit>(&d, "EUserPass")->text(), QStringLiteral("wrong"));

        // Right answer: the administrator's code and password are filled in.
        child<QLineEdit>(&d, "Edit1")->setText(QStringLiteral("京A123"));
        confirm->click();
        // The right answer puts the administrator's password, "c", into the field, closes the area
        // and hides the button again, so the next click logs in.
        QCOMPARE(env.msgs().lastText(), S(843));
        QCOMPARE(d.height(), 153);
        QVERIFY(forgot->isHidden());
        QCOMPARE(child<QLineEdit>(&d, "EUserCode")->text(), QStringLiteral("admin"));
        QCOMPARE(child<QLineEdit>(&d, "EUserPass")->text(), QStringLiteral("c"));
        clickLogIn(d);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    void recoveryWithoutQuestion()
    {
        test::TestEnv env;  // the shipped administrator has no question
        TFUserLogIn d;
        // toggleRecovery opens and closes the area without the three refused attempts.
        d.toggleRecovery();
        QCOMPARE(d.height(), 203);
        // With no question stored, the label holds only its prefix.
        QVERIFY(child<QLabel>(&d, "Label2")->text().startsWith(S(835)));
        child<QLineEdit>(&d, "Edit1")->setText(QStringLiteral("anything"));
        child<QToolButton>(&d, "SpeedButton2")->click();
        QCOMPARE(env.msgs().lastText(), S(836) + S(842));
        // A refused answer must not fill in the password.
        QVERIFY(child<QLineEdit>(&d, "EUserPass")->text().isEmpty());
        d.toggleRecovery();
        QCOMPARE(d.height(), 153);
    }

    void enterKeys()
    {
        test::TestEnv env;
        TFUserLogIn d;
        d.show();
        // Keys reach the focused widget only once the dialog is the active window.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        auto *code = child<QLineEdit>(&d, "EUserCode");
        auto *pass = child<QLineEdit>(&d, "EUserPass");
        code->setFocus();
        QTest::keyClicks(code, QStringLiteral("admin"));
        // Return in the code field moves focus to the password field and leaves the dialog open;
        // Return there logs in.
        QTest::keyClick(code, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), pass);
        QVERIFY(d.isVisible());
        QTest::keyClicks(pass, QStringLiteral("c"));
        QTest::keyClick(pass, Qt::Key_Return);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(CurrentUser.UserCode, QStringLiteral("admin"));
    }

    void runLoginResult_data()
    {
        QTest::addColumn<bool>("exitButton");
        QTest::newRow("exit button") << true;
        QTest::newRow("close box") << false;
    }
    void runLoginResult()
    {
        // The hook stands in for the dialog's exec: it fails once, then leaves by the exit button
        // or by reject and returns the result; installExecHook hands back the previous hook, which
        // is put back afterwards.
        QFETCH(bool, exitButton);
        test::TestEnv env;
        TuserLog before;
        before.UserId = QStringLiteral("HRH00000042");
        before.UserName = QStringLiteral("之前的人");
        // A user other than the empty one init sets, so the check below can tell a kept user from
        // a cleared one.
        CurrentUser = before;
        ExecHook prev = installExecHook([&](QDialog *d) {
            auto *login = qobject_cast<TFUserLogIn *>(d);
            // Any other dialog is refused without being touched.
            if (!login)
                return int(QDialog::Rejected);
            type(*login, QStringLiteral("admin"), QStringLiteral("wrong"));
            clickLogIn(*login);
            if (exitButton)
                child<QPushButton>(d, "SBtnExit")->click();
            else
                d->reject();
            return d->result();
        });
        // Leaving either way must make RunLogin false and keep the earlier user.
        QVERIFY(!RunLogin());
        installExecHook(prev);
        QCOMPARE(CurrentUser.UserId, before.UserId);
        QCOMPARE(CurrentUser.UserName, before.UserName);
    }

    void runLoginSucceeds()
    {
        test::TestEnv env;
        // The cast is unchecked: only the login dialog is expected to pass through this hook.
        ExecHook prev = installExecHook([&](QDialog *d) {
            type(*qobject_cast<TFUserLogIn *>(d), QStringLiteral("admin"), QStringLiteral("c"));
            clickLogIn(*qobject_cast<TFUserLogIn *>(d));
            return d->result();
        });
        QVERIFY(RunLogin());
        installExecHook(prev);
        QCOMPARE(CurrentUser.UserId, QStringLiteral("HRH00000001"));
    }

    void skinStylesTheDialog()
    {
        test::TestEnv env;
        // The skin file sits under the environment's folder, and the setting names it by a
        // relative path with backslashes.
        QDir(env.dir()).mkpath(QStringLiteral("skin"));
        QFile f(env.file(QStringLiteral("skin/Blue.SKN")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("QDialog { background: rgb(200, 220, 255); }");
        f.close();
        env.sys().config().writeString(QStringLiteral("Skin"), QStringLiteral("LoadFrom"),
                                       QStringLiteral(".\\skin\\Blue.SKN"));
        QString sheet;
        // The hook only records the dialog's style sheet and refuses, so no login takes place.
        ExecHook prev = installExecHook([&](QDialog *d) {
            sheet = d->styleSheet();
            return int(QDialog::Rejected);
        });
        RunLogin();
        QVERIFY(sheet.contains(QStringLiteral("rgb(200, 220, 255)")));
        env.sys().config().writeString(QStringLiteral("Skin"), QStringLiteral("LoadFrom"),
                                       QStringLiteral(".\\skin\\Gone.SKN"));
        // A setting naming a missing file must leave the dialog with an empty style sheet.
        RunLogin();
        QVERIFY(sheet.isEmpty());
        installExecHook(prev);
    }

    void render()
    {
        test::TestEnv env;
        TFUserLogIn d;
        d.show();
        // A short wait lets the shown dialog lay out before its picture is taken.
        QTest::qWait(10);
        test::renderToPng(&d, QStringLiteral("login"));
        setAdminQuestion(env.conn(), QStringLiteral("我的第一辆车是什么牌子？"), QStringLiteral("捷达"));
        // Three refusals bring up the forgot button, so the second picture shows the recovery area
        // with the question.
        for (int i = 0; i < 3; ++i) {
            type(d, QStringLiteral("admin"), QStringLiteral("x"));
            clickLogIn(d);
        }
        child<QToolButton>(&d, "SpeedButton1")->click();
        test::renderToPng(&d, QStringLiteral("login_recovery"));
        QVERIFY(!songFaceFamily().isEmpty());
    }
};

QTEST_MAIN(TstLogin)
#include "tst_login.moc"
