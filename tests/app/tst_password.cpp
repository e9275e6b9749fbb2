// Changing one's own password: the rules (old password, two alike, digits and
// a-z up to 28), the one stored statement, the dialog's keys and messages, and
// the login's hint of the shipped password going away.
#include "apphelpers.h"
#include "fonts.h"
#include "login.h"
#include "passworddialog.h"
#include "qtmessages.h"
#include "stringtable.h"
#include "sysutil.h"
#include "testenv.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace castrel;

namespace {
QString storedPassword(Connection &c, const QString &userId)
{
    Statement q = c.prepare(QStringLiteral("select UserPassword from UserDoc where userid=:u"));
    q.bind(QStringLiteral("u"), userId);
    return q.next() ? UnscramblePassword(q.text(0).trimmed()) : QString();
}
} // namespace

class TstPassword : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void rules_data()
    {
        QTest::addColumn<QString>("oldPw");
        QTest::addColumn<QString>("newPw");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<int>("field");    // PasswordChange::Field
        QTest::addColumn<int>("message");  // string number; 0 = changed
        QTest::newRow("changed") << "c" << "car2024" << "car2024" << int(PasswordChange::None) << 0;
        QTest::newRow("28 characters") << "c" << QString(28, QLatin1Char('z')) << QString(28, QLatin1Char('z'))
                                       << int(PasswordChange::None) << 0;
        QTest::newRow("wrong old") << "x" << "abc" << "abc" << int(PasswordChange::Old) << 1405;
        QTest::newRow("old in capitals") << "C" << "abc" << "abc" << int(PasswordChange::Old) << 1405;
        QTest::newRow("empty new") << "c" << "" << "" << int(PasswordChange::New) << 188;
        QTest::newRow("29 characters") << "c" << QString(29, QLatin1Char('a')) << QString(29, QLatin1Char('a'))
                                       << int(PasswordChange::New) << 1407;
        QTest::newRow("capital letter") << "c" << "Abc" << "Abc" << int(PasswordChange::New) << 1409;
        QTest::newRow("chinese") << "c" << "口令" << "口令" << int(PasswordChange::New) << 1409;
        QTest::newRow("blank inside") << "c" << "a b" << "a b" << int(PasswordChange::New) << 1409;
        QTest::newRow("repeat differs") << "c" << "abc" << "abd" << int(PasswordChange::Repeat) << 1406;
    }
    void rules()
    {
        QFETCH(QString, oldPw);
        QFETCH(QString, newPw);
        QFETCH(QString, repeat);
        QFETCH(int, field);
        QFETCH(int, message);
        test::TestEnv env;
        const PasswordChange r = changeOwnPassword(env.conn(), QStringLiteral("HRH00000001"), oldPw, newPw, repeat);
        QCOMPARE(int(r.field), field);
        QCOMPARE(r.message, message ? S(message) : QString());
        QCOMPARE(storedPassword(env.conn(), QStringLiteral("HRH00000001")), message ? QStringLiteral("c") : newPw);
        QCOMPARE(initialCredentialsInUse(env.conn()), message != 0);
    }

    // Only the person logged in changes, and only their row.
    void changesOnlyTheOwnRow()
    {
        test::TestEnv env;
        const QString other = test::addPerson(env.conn(), QStringLiteral("wife"), QStringLiteral("w1"), true);
        QVERIFY(changeOwnPassword(env.conn(), other, QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w2")).ok());
        QCOMPARE(storedPassword(env.conn(), other), QStringLiteral("w2"));
        QCOMPARE(storedPassword(env.conn(), QStringLiteral("HRH00000001")), QStringLiteral("c"));
        QVERIFY(initialCredentialsInUse(env.conn()));
    }

    void dialogAndLoginHint()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        {
            TFUserLogIn login;
            QCOMPARE(login.findChild<QLabel *>(QStringLiteral("Label1"))->text(), S(611) + QLatin1Char('\n') + S(612));
        }
        TFChangePassword d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        test::renderToPng(&d, QStringLiteral("change_password"));
        // A capital letter never reaches the field: a beep and the rule.
        d.oldEdit()->setFocus();
        QTest::keyClicks(d.oldEdit(), QStringLiteral("cX"));
        QCOMPARE(d.oldEdit()->text(), QStringLiteral("c"));
        QCOMPARE(env.msgs().texts(), QStringList{S(1409)});
        // Enter moves on, and in the last field confirms.
        QTest::keyClick(d.oldEdit(), Qt::Key_Return);
        QVERIFY(d.newEdit()->hasFocus());
        QTest::keyClicks(d.newEdit(), QStringLiteral("abc1"));
        QTest::keyClick(d.newEdit(), Qt::Key_Return);
        QTest::keyClicks(d.repeatEdit(), QStringLiteral("abc2"));
        QTest::keyClick(d.repeatEdit(), Qt::Key_Return);
        QCOMPARE(env.msgs().lastText(), S(1406));
        QVERIFY(d.isVisible());
        QVERIFY(d.repeatEdit()->hasFocus());
        d.repeatEdit()->setText(QStringLiteral("abc1"));
        d.findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
        QCOMPARE(env.msgs().lastText(), S(1408));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(storedPassword(env.conn(), QStringLiteral("HRH00000001")), QStringLiteral("abc1"));
        // The login no longer shows the shipped password, nor puts it back
        // after an error.
        TFUserLogIn login;
        QLabel *hint = login.findChild<QLabel *>(QStringLiteral("Label1"));
        QCOMPARE(hint->text(), QString());
        login.restoreHint();
        QCOMPARE(hint->text(), QString());
    }

    void reachedFromTheMenu()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        registerPasswordWindow();
        QString opened;
        const ExecHook prev = installExecHook([&](QDialog *d) {
            opened = d->objectName();
            return int(QDialog::Rejected);
        });
        QVERIFY(RunFunction(S(1401), QString()));
        installExecHook(prev);
        QCOMPARE(opened, QStringLiteral("FChangePassword"));
    }
};

QTEST_MAIN(TstPassword)
#include "tst_password.moc"
