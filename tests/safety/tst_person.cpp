// The person card's rules: the checks before it closes, passwords the cipher
// can hold, unique login codes, the stored form, and a save that either
// happens whole or not at all.
#include "person.h"
#include "safetyfixture.h"
#include "session.h"
#include "stringtable.h"
#include "testenv.h"

#include <QtTest>

using namespace castrel;
using namespace castrel::test;

namespace {

// The administrator's row with values that pass every card check. Tests change only the fields
// they probe.
PersonCard validCard()
{
    PersonCard c;
    c.userid = administratorId();
    c.userCode = QStringLiteral("laowang");
    c.userName = QStringLiteral("王师傅");
    c.password = QStringLiteral("car2024");
    return c;
}

// Reads the stored columns as raw text, each wrapped in brackets so leading and trailing blanks
// are visible. Returns "(none)" when no row matches.
QString row(Connection &c, const QString &userid)
{
    Statement s = c.prepare(QStringLiteral(
        "select UserCode,UserName,Relation,Birthday,Sexid,admin,pasask,pasans,query from UserDoc where userid=:u"));
    s.bind(QStringLiteral("u"), userid);
    if (!s.next())
        return QStringLiteral("(none)");
    QStringList out;
    for (int i = 0; i < s.columnCount(); ++i)
        out << QLatin1Char('[') + s.text(i) + QLatin1Char(']');
    return out.join(QString());
}

} // namespace

class TstPerson : public QObject {
    Q_OBJECT
private slots:
    // An empty message and field mean the card is accepted. Otherwise field names the line edit
    // the refusal points at.
    void cardChecks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        QTest::newRow("fine") << "laowang" << "王师傅" << "car2024" << "" << "";
        QTest::newRow("blank code") << "  " << "王师傅" << "x" << S(186) << "EUserCode";
        // Name and password are both blank, but only the name's message comes back, so the checks
        // stop at the first fault.
        QTest::newRow("blank name first of two") << "w" << "" << "" << S(187) << "EUserName";
        QTest::newRow("blank password") << "w" << "王" << " " << S(188) << "EPassword";
        // Upper case, Chinese, an inner blank and punctuation all give the same message, string
        // 1202.
        QTest::newRow("upper case") << "w" << "王" << "Car2024" << S(1202) << "EPassword";
        QTest::newRow("chinese") << "w" << "王" << "密码1" << S(1202) << "EPassword";
        QTest::newRow("inner blank") << "w" << "王" << "ab cd" << S(1202) << "EPassword";
        QTest::newRow("punctuation") << "w" << "王" << "abc!" << S(1202) << "EPassword";
        // 28 characters is the longest accepted password. One more gives string 1203 filled with
        // 28.
        QTest::newRow("28 characters") << "w" << "王" << QString(28, QLatin1Char('z')) << "" << "";
        QTest::newRow("29 characters") << "w" << "王" << QString(29, QLatin1Char('z')) << S(1203).arg(28) << "EPassword";
    }
    void cardChecks()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, field);
        // Starts from validCard so only the three fetched fields vary between rows.
        PersonCard c = validCard();
        c.userCode = code;
        c.userName = name;
        c.password = password;
        const CardRefusal r = checkCard(c);
        QCOMPARE(r.message, message);
        QCOMPARE(r.field, field);
    }

    // What is stored logs in with what was typed, and reads back as typed.
    void storedFormAndLogin()
    {
        TestEnv env;
        PersonCard c = validCard();
        // The stored row shows the code trimmed and the question stripped of its leading blanks.
        // Sexid and the question carry one trailing blank, the empty Relation, Birthday and pasans
        // hold a single blank, admin is -1 and query is 0.
        c.userCode = QStringLiteral(" laowang ");
        c.pasask = QStringLiteral("  爱车的颜色  ");
        c.sexid = QStringLiteral("男");
        const PersonSave s = savePerson(env.conn(), c);
        QVERIFY2(s.ok, qPrintable(s.error));
        QCOMPARE(row(env.conn(), administratorId()),
                 QStringLiteral("[laowang][王师傅][ ][ ][男 ][-1][爱车的颜色 ][ ][0]"));
        QCOMPARE(checkLogin(env.conn(), QStringLiteral("laowang"), QStringLiteral("car2024")).kind, LoginOutcome::LoggedIn);
        PersonCard back;
        // Loading strips those stored blanks again: Relation comes back empty and the question has
        // no blanks.
        QVERIFY(loadPerson(env.conn(), administratorId(), back));
        QCOMPARE(back.password, QStringLiteral("car2024"));
        QCOMPARE(back.relation, QString());
        QCOMPARE(back.pasask, QStringLiteral("爱车的颜色"));
        // Stored again unchanged, it stays the same.
        QVERIFY(savePerson(env.conn(), back).ok);
        QCOMPARE(row(env.conn(), administratorId()),
                 QStringLiteral("[laowang][王师傅][ ][ ][男 ][-1][爱车的颜色 ][ ][0]"));
    }

    // Editions without rights give everyone full rights; with rights the
    // administrator keeps them whatever the card says.
    void rights()
    {
        PersonCard c = validCard();
        c.userid = QStringLiteral("HRH00000002");
        c.admin = false;
        c.query = true;
        // The card asks for no admin rights and for query on. Under the current edition it comes
        // back with admin on and query off.
        applyRights(c, currentEdition());
        QVERIFY(c.admin && !c.query);
        PersonCard other = validCard();
        other.userid = QStringLiteral("HRH00000002");
        other.admin = false;
        other.query = true;
        // Under the household edition a non-administrator keeps exactly what the card says.
        applyRights(other, {QStringLiteral("Quillon"), QStringLiteral("家庭理财"), 2});
        QVERIFY(!other.admin && other.query);
        PersonCard admin = validCard();
        admin.admin = false;
        // The administrator's id turns admin back on even though the card cleared it.
        applyRights(admin, {QStringLiteral("Quillon"), QStringLiteral("家庭理财"), 2});
        QVERIFY(admin.admin);
    }

    // Another person's code is refused in both modes; a person keeps its own.
    void duplicateCodes()
    {
        TestEnv env;
        env.conn().exec(QStringLiteral("insert into UserDoc(userid,UserCode,UserName,UserPassword) values('HRH00000002','xiaoli','小李','')"));
        const QString before = dump(env.conn());
        PersonCard modify = validCard();
        // Editing the administrator to XIAOLI clashes with HRH00000002's xiaoli and is refused
        // with string 189.
        modify.userCode = QStringLiteral("XIAOLI");  // codes compare without regard to case
        PersonSave s = savePerson(env.conn(), modify);
        QVERIFY(!s.ok && s.duplicate);
        QCOMPARE(s.error, S(189));
        PersonCard add = validCard();
        add.userid = QStringLiteral("HRH00000003");
        add.userCode = QStringLiteral("xiaoli");
        QVERIFY(savePerson(env.conn(), add).duplicate);
        // Neither refused save wrote anything.
        QCOMPARE(dump(env.conn()), before);
        // " admin " with surrounding blanks counts as taken when checked for another person. The
        // administrator's own code is not taken for itself.
        QVERIFY(isCodeTaken(env.conn(), QStringLiteral(" admin "), QStringLiteral("HRH00000002")));
        QVERIFY(!isCodeTaken(env.conn(), QStringLiteral("admin"), administratorId()));
        PersonCard keep = validCard();
        keep.userCode = QStringLiteral("admin");
        QVERIFY(savePerson(env.conn(), keep).ok);
    }

    // The delete and the insert go together: a fault at any statement
    // leaves the old row.
    void faultAtAnyStatementKeepsThePerson()
    {
        TestEnv env;
        const QString before = dump(env.conn());
        // Same fault sweep as in clearing: raise the fault point until a save succeeds, and check
        // that every failing save left the dump unchanged.
        int k = 1;
        for (;; ++k) {
            QVERIFY(k < 50);
            env.conn().failStatementAfter(k);
            const PersonSave s = savePerson(env.conn(), validCard());
            env.conn().failStatementAfter(0);
            if (s.ok)
                break;
            QVERIFY(!s.error.isEmpty());
            QCOMPARE(dump(env.conn()), before);
        }
        // At least three statements failed before success, so the delete and insert were both
        // interrupted at some point.
        QVERIFY(k > 3);
        // After the successful save there is still one UserDoc row, so the save replaced the row
        // instead of adding one.
        QCOMPARE(env.conn().scalar(QStringLiteral("select count(*) from UserDoc")).toLongLong(), 1);
    }
};

QTEST_GUILESS_MAIN(TstPerson)
#include "tst_person.moc"
