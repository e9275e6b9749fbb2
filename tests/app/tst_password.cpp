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
// Reads the admin's or any person's stored password straight from UserDoc, trimming the raw column
// before unscrambling it; it gives an empty string when no row matches the id.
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
    // Font substitutions are installed once before any window is built, so the dialog rendered to
    // PNG later lays out with the substituted fonts.
    void initTestCase() { installFontSubstitutions(); }

    void rules_data()
    {
        QTest::addColumn<QString>("oldPw");
        QTest::addColumn<QString>("newPw");
        QTest::addColumn<QString>("repeat");
        // Holds the PasswordChange::Field that the result must blame, cast to int so it can sit in
        // a data column.
        QTest::addColumn<int>("field");    // PasswordChange::Field
        QTest::addColumn<int>("message");  // string number; 0 = changed
        QTest::newRow("changed") << "c" << "car2024" << "car2024" << int(PasswordChange::None) << 0;
        // Twenty-eight characters is the longest accepted password; the "29 characters" row below
        // is the first length rejected.
        QTest::newRow("28 characters") << "c" << QString(28, QLatin1Char('z')) << QString(28, QLatin1Char('z'))
                                       << int(PasswordChange::None) << 0;
        QTest::newRow("wrong old") << "x" << "abc" << "abc" << int(PasswordChange::Old) << 1405;
        // The old password is compared case-sensitively: "C" fails against the stored "c".
        QTest::newRow("old in capitals") << "C" << "abc" << "abc" << int(PasswordChange::Old) << 1405;
        QTest::newRow("empty new") << "c" << "" << "" << int(PasswordChange::New) << 188;
        QTest::newRow("29 characters") << "c" << QString(29, QLatin1Char('a')) << QString(29, QLatin1Char('a'))
                                       << int(PasswordChange::New) << 1407;
        QTest::newRow("capital letter") << "c" << "Abc" << "Abc" << int(PasswordChange::New) << 1409;
        QTest::newRow("chinese") << "c" << "口令" << "口令" << int(PasswordChange::New) << 1409;
        QTest::newRow("blank inside") << "c" << "a b" << "a b" << int(PasswordChange::New) << 1409;
        // Only this row gives a repeat that differs from the new password, and it is blamed on the
        // Repeat field.
        QTest::newRow("repeat differs") << "c" << "abc" << "abd" << int(PasswordChange::Repeat) << 1406;
    }
    void rules()
    {
        QFETCH(QString, oldPw);
        QFETCH(QString, newPw);
        QFETCH(QString, repeat);
        QFETCH(int, field);
        QFETCH(int, message);
        // Each data row gets a fresh environment, so the admin HRH00000001 always starts with the
        // password "c".
        test::TestEnv env;
        const PasswordChange r = changeOwnPassword(env.conn(), QStringLiteral("HRH00000001"), oldPw, newPw, repeat);
        QCOMPARE(int(r.field), field);
        QCOMPARE(r.message, message ? S(message) : QString());
        // A failed change leaves "c" in place; a successful one stores exactly the new text, e.g.
        // "car2024".
        QCOMPARE(storedPassword(env.conn(), QStringLiteral("HRH00000001")), message ? QStringLiteral("c") : newPw);
        // The initial credentials count as in use only while the admin still has the starting
        // password, so any successful row turns this false.
        QCOMPARE(initialCredentialsInUse(env.conn()), message != 0);
    }

    // Only the person logged in changes, and only their row.
    void changesOnlyTheOwnRow()
    {
        test::TestEnv env;
        const QString other = test::addPerson(env.conn(), QStringLiteral("wife"), QStringLiteral("w1"), true);
        // The other person changes their own password from "w1" to "w2"; ok() is true for a result
        // with no message.
        QVERIFY(changeOwnPassword(env.conn(), other, QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w2")).ok());
        QCOMPARE(storedPassword(env.conn(), other), QStringLiteral("w2"));
        QCOMPARE(storedPassword(env.conn(), QStringLiteral("HRH00000001")), QStringLiteral("c"));
        // The admin's row is untouched, so the initial credentials are still reported in use.
        QVERIFY(initialCredentialsInUse(env.conn()));
    }

    void dialogAndLoginHint()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        {
            // Scoped so this login window is destroyed before the dialog is built; before any
            // change its hint is S(611) and S(612) on two lines.
            TFUserLogIn login;
            QCOMPARE(login.findChild<QLabel *>(QStringLiteral("Label1"))->text(), S(611) + QLatin1Char('\n') + S(612));
        }
        TFChangePassword d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        test::renderToPng(&d, QStringLiteral("change_password"));
        // A capital letter never reaches the field: a beep and the rule.
        d.oldEdit()->setFocus();
        // Typed "cX": the X is refused by the field's key filter, leaving "c", and exactly one
        // message, S(1409), is shown.
        QTest::keyClicks(d.oldEdit(), QStringLiteral("cX"));
        QCOMPARE(d.oldEdit()->text(), QStringLiteral("c"));
        QCOMPARE(env.msgs().texts(), QStringList{S(1409)});
        // Enter moves on, and in the last field confirms.
        QTest::keyClick(d.oldEdit(), Qt::Key_Return);
        QVERIFY(d.newEdit()->hasFocus());
        QTest::keyClicks(d.newEdit(), QStringLiteral("abc1"));
        // Enter in the new field moves focus to the repeat field, so the next keys go there.
        QTest::keyClick(d.newEdit(), Qt::Key_Return);
        QTest::keyClicks(d.repeatEdit(), QStringLiteral("abc2"));
        // Enter in the last field confirms; "abc2" differs from "abc1", so S(1406) is shown and
        // the dialog stays open with focus back on the repeat field.
        QTest::keyClick(d.repeatEdit(), Qt::Key_Return);
        QCOMPARE(env.msgs().lastText(), S(1406));
        QVERIFY(d.isVisible());
        QVERIFY(d.repeatEdit()->hasFocus());
        // setText bypasses the key filter, putting the matching repeat straight into the field.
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
        // Even after restoreHint, the hint stays empty once the shipped password has been changed.
        login.restoreHint();
        QCOMPARE(hint->text(), QString());
    }

    // The password question set in "修改口令": both or neither, within 50
    // characters, under the old password; the password stays when the new
    // fields are left empty.
    void questionRules_data()
    {
        QTest::addColumn<QString>("oldPw");
        QTest::addColumn<QString>("newPw");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("password");  // stored afterwards
        const QString q = QStringLiteral("第一辆车的车牌？"), a = QStringLiteral("京A12345");
        QTest::newRow("question only") << "c" << "" << q << a << int(PasswordChange::None) << 0 << "c";
        QTest::newRow("question and password") << "c" << "k9" << q << a << int(PasswordChange::None) << 0 << "k9";
        // Leading and trailing blanks are trimmed from question and answer before they are checked
        // and stored.
        QTest::newRow("blanks dropped") << "c" << "" << (" " + q + " ") << (" " + a) << int(PasswordChange::None) << 0 << "c";
        QTest::newRow("cleared") << "c" << "" << "" << "" << int(PasswordChange::None) << 0 << "c";
        // An answer of a single blank is empty after trimming, so the Answer field is blamed.
        QTest::newRow("no answer") << "c" << "" << q << " " << int(PasswordChange::Answer) << 3403 << "c";
        QTest::newRow("no question") << "c" << "" << "" << a << int(PasswordChange::Question) << 3402 << "c";
        // Fifty copies of one character pass; the next row's fifty-one fail with S(3404) on the
        // Question field.
        QTest::newRow("50 characters") << "c" << "" << QString(50, QChar(0x8F66)) << a << int(PasswordChange::None) << 0 << "c";
        QTest::newRow("51 characters") << "c" << "" << QString(51, QChar(0x8F66)) << a << int(PasswordChange::Question) << 3404 << "c";
        QTest::newRow("wrong old") << "x" << "" << q << a << int(PasswordChange::Old) << 1405 << "c";
        // A bad new password fails the whole change, so the question is not stored either.
        QTest::newRow("bad new password") << "c" << "ABC" << q << a << int(PasswordChange::New) << 1409 << "c";
    }
    void questionRules()
    {
        QFETCH(QString, oldPw);
        QFETCH(QString, newPw);
        QFETCH(QString, question);
        QFETCH(QString, answer);
        QFETCH(int, field);
        QFETCH(int, message);
        QFETCH(QString, password);
        test::TestEnv env;
        const QString admin = QStringLiteral("HRH00000001");
        // New and repeat both get newPw, so a repeat mismatch is never tested here.
        const PasswordChange r = changeOwnLogin(env.conn(), admin, {oldPw, newPw, newPw, question, answer});
        QCOMPARE(int(r.field), field);
        // The expected message is S(message) with kMaxQuestionLength filled into its placeholder,
        // matching how the length message is built.
        QCOMPARE(r.message, message ? S(message).arg(kMaxQuestionLength) : QString());
        QCOMPARE(storedPassword(env.conn(), admin), password);
        const auto stored = passwordQuestion(env.conn(), admin);
        // After any failure neither question nor answer is stored; after success both are kept in
        // their trimmed form.
        QCOMPARE(stored.first, message ? QString() : question.trimmed());
        QCOMPARE(stored.second, message ? QString() : answer.trimmed());
        if (!message)  // stored as every free text of the persons table
            QCOMPARE(env.conn().scalar(QStringLiteral("select pasask from UserDoc where userid='HRH00000001'")).toString(),
                     question.trimmed() + QLatin1Char(' '));
    }

    // Set in the dialog, the question recovers the login of the person who
    // set it: the administrator, and any other person by the code typed.
    void questionRecoversTheLogin()
    {
        test::TestEnv env;
        const QString wife = test::addPerson(env.conn(), QStringLiteral("wife"), QStringLiteral("w1"), false);
        // Two rounds: the admin by code "admin" with "c", and the added person by code "wife" with
        // "w1".
        for (const auto &[code, userId, password] : {std::tuple{QStringLiteral("admin"), QStringLiteral("HRH00000001"), QStringLiteral("c")},
                                                   std::tuple{QStringLiteral("wife"), wife, QStringLiteral("w1")}}) {
            // The dialog is given no user id, so the person is chosen by resetting CurrentUser to
            // hold only that id.
            CurrentUser = TuserLog{};
            CurrentUser.UserId = userId;
            {
                TFChangePassword d;
                // No question has been set yet, so the dialog opens with the field empty.
                QCOMPARE(d.questionEdit()->text(), QString());
                d.oldEdit()->setText(password);
                d.questionEdit()->setText(QStringLiteral("%1的小学？").arg(code));
                d.answerEdit()->setText(QStringLiteral("实验小学"));
                QTest::keyClick(d.answerEdit(), Qt::Key_Return);  // Enter in the answer confirms
                QCOMPARE(env.msgs().lastText(), S(3408));
                QCOMPARE(d.result(), int(QDialog::Accepted));
            }
            // Shown again, the dialog holds what was set.
            TFChangePassword again;
            // A new dialog built after the first one is destroyed loads the saved question from
            // the database.
            QCOMPARE(again.questionEdit()->text(), QStringLiteral("%1的小学？").arg(code));

            TFUserLogIn login;
            login.findChild<QLineEdit *>(QStringLiteral("EUserCode"))->setText(code);
            // Switching the login to recovery shows S(835) followed by the question set for the
            // typed code.
            login.toggleRecovery();
            QCOMPARE(login.findChild<QLabel *>(QStringLiteral("Label2"))->text(), S(835) + QStringLiteral("%1的小学？").arg(code));
            login.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("实验小学"));
            // A correct answer shows S(843) and fills in both the code and the stored password.
            login.confirmAnswer();
            QCOMPARE(env.msgs().lastText(), S(843));
            QCOMPARE(login.findChild<QLineEdit *>(QStringLiteral("EUserCode"))->text(), code);
            QCOMPARE(login.findChild<QLineEdit *>(QStringLiteral("EUserPass"))->text(), password);
            login.logIn();
            QCOMPARE(login.result(), int(QDialog::Accepted));
            // Logging in with the recovered password makes the person current again.
            QCOMPARE(CurrentUser.UserId, userId);
        }
    }

    // The first login of a person without a question offers to set one, once.
    void firstLoginSuggestsAQuestion()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        QStringList opened;
        // The hook records each dialog's object name instead of running it, and returns Rejected
        // so nothing is changed through it.
        const ExecHook prev = installExecHook([&](QDialog *d) {
            opened << d->objectName();
            return int(QDialog::Rejected);
        });
        // Answering Yes to the suggestion makes it open the password dialog, which the hook
        // records.
        env.msgs().answer(MsgAnswer::Yes);
        suggestPasswordQuestion(nullptr);
        QCOMPARE(env.msgs().texts(), QStringList{S(3406)});
        QCOMPARE(opened, QStringList{QStringLiteral("FChangePassword")});
        suggestPasswordQuestion(nullptr);  // asked once only
        QCOMPARE(env.msgs().texts().size(), 1);
        // Another person is asked for themselves; one with a question is not.
        CurrentUser.UserId = test::addPerson(env.conn(), QStringLiteral("son"), QStringLiteral("s1"), false);
        // This person answers No, so their suggestion opens no dialog and the count of opened
        // dialogs stays at one.
        env.msgs().answer(MsgAnswer::No);
        suggestPasswordQuestion(nullptr);
        QCOMPARE(env.msgs().texts().size(), 2);
        CurrentUser.UserId = test::addPerson(env.conn(), QStringLiteral("dad"), QStringLiteral("d1"), false);
        // This person sets a question first, so the next suggestion shows no message at all.
        QVERIFY(changeOwnLogin(env.conn(), CurrentUser.UserId, {QStringLiteral("d1"), {}, {}, QStringLiteral("问"), QStringLiteral("答")}).ok());
        suggestPasswordQuestion(nullptr);
        QCOMPARE(env.msgs().texts().size(), 2);
        // The previous hook is put back before the checks, so a failed check does not leave this
        // hook installed.
        installExecHook(prev);
        QCOMPARE(opened.size(), 1);
    }

    void reachedFromTheMenu()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        // The password window is registered first, so RunFunction can resolve the menu text
        // S(1401) to the dialog.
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

// QTEST_MAIN builds the application object the widget tests need and runs every private slot in
// order.
QTEST_MAIN(TstPassword)
#include "tst_password.moc"
