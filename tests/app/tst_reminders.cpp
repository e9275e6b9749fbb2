// The calendar reminder table: kinds switched on by the configuration, their
// order, the person condition, notes, festivals and the in-memory index.
#include "reminders.h"
#include "session.h"
#include "stringtable.h"
#include "testenv.h"

#include <QtTest>

using namespace castrel;

namespace {
// Inserts one consume_record row. Amounts are given in whole units and converted with
// Money::fromUnits. Rye defaults to zero. An empty payDate is bound as SQL null rather than as an
// empty text, so the row has no pay date at all.
void entry(Connection &c, const QString &id, const QString &date, qint64 units, const QString &customer,
           qint64 rye = 0, const QString &payDate = QString())
{
    Statement s = c.prepare(QStringLiteral(
        "insert into consume_record(RecordId,RDate,Rmoney,Customer,Rye,Paydate) values(:id,:d,:m,:c,:rye,:pd)"));
    s.bind(QStringLiteral("id"), id).bind(QStringLiteral("d"), date).bind(QStringLiteral("m"), Money::fromUnits(units))
        .bind(QStringLiteral("c"), customer).bind(QStringLiteral("rye"), Money::fromUnits(rye));
    if (payDate.isEmpty())
        s.bindNull(QStringLiteral("pd"));
    else
        s.bind(QStringLiteral("pd"), payDate);
    s.exec();
}

// Inserts one Notepad row for the given user. NMatter always gets a single space, since these
// tests read only the subject and type.
void note(Connection &c, const QString &date, const QString &user, const QString &subject, const QString &type)
{
    Statement s = c.prepare(QStringLiteral(
        "insert into Notepad(NDate,NUserId,NSubject,NMatter,NType) values(:d,:u,:s,' ',:t)"));
    s.bind(QStringLiteral("d"), date).bind(QStringLiteral("u"), user).bind(QStringLiteral("s"), subject)
        .bind(QStringLiteral("t"), type);
    s.exec();
}

// "xlh|MDate|MType|MValue" of the non-festival rows in order.
QStringList rows(Connection &c)
{
    QStringList out;
    // The xlh<>0 filter drops the festival rows, which carry xlh 0. Sorting by MDate, then xlh,
    // then MType gives a fixed order that QCOMPARE can match.
    Statement s = c.prepare(QStringLiteral(
        "select xlh,MDate,MType,MValue from CalMsg where xlh<>0 order by MDate,xlh,MType"));
    while (s.next())
        out << QStringLiteral("%1|%2|%3|%4").arg(s.text(0), s.text(1), s.text(2),
                                                s.isNull(3) ? QString() : Money::fromRaw(s.integer(3)).toPlain());
    return out;
}

// Only UserId and Admin are set; every other TuserLog field keeps its default.
TuserLog user(const QString &id, bool admin)
{
    TuserLog u;
    u.UserId = id;
    u.Admin = admin;
    return u;
}

// These are the two customers; kMe is the logged-in user in every rebuild here.
const QString kMe = QStringLiteral("HRH00000001");
const QString kOther = QStringLiteral("HRH00000002");
} // namespace

class TstReminders : public QObject {
    Q_OBJECT
private slots:
    // A fresh environment turns on no kind, so the consumption entry yields no row. CalMsg then
    // holds only the festivals copied from FeastSun.
    void noSectionOnlyFestivals()
    {
        test::TestEnv env;
        entry(env.conn(), QStringLiteral("SRH00000001"), QStringLiteral("2024-01-02"), 10, kMe);
        // This stale row with xlh 5 must be gone afterwards, which shows that the rebuild empties
        // the table before filling it.
        env.conn().exec(QStringLiteral("insert into CalMsg(xlh,MDate,MType) values(5,'2000-01-01','old')"));
        const ReminderIndex index = rebuildReminderTable(env.conn(), env.sys().config(), user(kMe, true));
        QVERIFY(rows(env.conn()).isEmpty());
        const qint64 festivals = env.conn().scalar(QStringLiteral(
            "select count(*) from FeastSun where FLunar in ('阳历','阴历')")).toLongLong();
        QVERIFY(festivals > 0);
        // Equal counts mean each 阳历/阴历 festival is copied exactly once and nothing else is added.
        QCOMPARE(env.conn().scalar(QStringLiteral("select count(*) from CalMsg")).toLongLong(), festivals);
        // Festivals: "S"/"M" + the stored date, no amount, xlh 0.
        Statement f = env.conn().prepare(QStringLiteral(
            "select FDate,FLunar,FSubject from FeastSun where FLunar='阴历' limit 1"));
        QVERIFY(f.next());
        Statement m = env.conn().prepare(QStringLiteral("select xlh,MValue from CalMsg where MDate=:d and MType=:t"));
        // A 阴历 festival is looked up as "M" followed by its FDate.
        m.bind(QStringLiteral("d"), QStringLiteral("M") + f.text(0)).bind(QStringLiteral("t"), f.text(2));
        QVERIFY(m.next());
        QCOMPARE(m.integer(0), 0);
        QVERIFY(m.isNull(1));
        // The index has exactly one entry per distinct MDate text.
        QCOMPARE(index.size(), qsizetype(env.conn().scalar(QStringLiteral("select count(distinct MDate) from CalMsg")).toLongLong()));
        // The index: one entry per date text, lines "MType=" with nothing
        // after "=" for rows without an amount.
        QStringList dates;
        for (const auto &day : index)
            dates << day.first;
        const qsizetype lunarNewYear = dates.indexOf(QStringLiteral("M01-01"));
        const qsizetype newYear = dates.indexOf(QStringLiteral("S01-01"));
        // "M01-01" comes before "S01-01" because the index is sorted by date text and 'M' < 'S'.
        QVERIFY(lunarNewYear >= 0 && newYear > lunarNewYear);
        QCOMPARE(index[lunarNewYear].second, QStringList{QStringLiteral("春节=")});
        QCOMPARE(index[newYear].second, QStringList{QStringLiteral("元旦=")});
    }

    void kindsOrderAndSums()
    {
        test::TestEnv env;
        IniFile &ini = env.sys().config();
        ini.writeBool(S(132), S(134), true);   // 收入: first key, xlh 1
        ini.writeBool(S(132), S(135), false);  // 支出: off
        ini.writeString(S(132), QStringLiteral("天气"), QStringLiteral("1"));  // no kind: skipped
        ini.writeBool(S(132), S(137), true);   // 借出到期: xlh 4
        ini.writeBool(S(132), S(136), true);   // 转账: xlh 5
        Connection &c = env.conn();
        // The two 收入 entries on 2024-03-01 are summed: 100 + 50 = 150.
        entry(c, QStringLiteral("SRH00000001"), QStringLiteral("2024-03-01"), 100, kMe);
        entry(c, QStringLiteral("SRH00000002"), QStringLiteral("2024-03-01"), 50, kMe);
        // This XFH entry gives no row because its kind is switched off.
        entry(c, QStringLiteral("XFH00000001"), QStringLiteral("2024-03-01"), 30, kMe);
        // Only positive BCK amounts count, so +20 and -20 give 转账 20 rather than 0.
        entry(c, QStringLiteral("BCK00000001"), QStringLiteral("2024-03-01"), 20, kMe);
        entry(c, QStringLiteral("BCK00000002"), QStringLiteral("2024-03-01"), -20, kMe);
        // A JCH row is listed under its Paydate, not its RDate, and its value comes from Rye. The
        // expected -60 is -60 + 0 from the two Rye values, not -80 - 70 from Rmoney.
        entry(c, QStringLiteral("JCH00000001"), QStringLiteral("2024-02-01"), -80, kMe, -60, QStringLiteral("2024-03-01"));
        entry(c, QStringLiteral("JCH00000002"), QStringLiteral("2024-02-01"), -70, kMe, 0, QStringLiteral("2024-03-01"));
        const ReminderIndex index = rebuildReminderTable(c, ini, user(kMe, true));
        QCOMPARE(rows(c), (QStringList{QStringLiteral("1|2024-03-01|收入|150"), QStringLiteral("4|2024-03-01|借出到期|-60"),
                                       QStringLiteral("5|2024-03-01|转账|20")}));
        int at = -1;
        for (int i = 0; i < index.size(); ++i)
            if (index[i].first == QLatin1String("2024-03-01"))
                at = i;
        QVERIFY(at >= 0);
        // The index lines for one date follow xlh order and read "MType=value".
        QCOMPARE(index[at].second, (QStringList{QStringLiteral("收入=150"), QStringLiteral("借出到期=-60"),
                                                QStringLiteral("转账=20")}));
        // The comparison is strict, so dates are unique as well as ascending.
        for (int i = 1; i < index.size(); ++i)
            QVERIFY(index[i - 1].first < index[i].first);
    }

    void personCondition_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("expected");
        // An administrator's totals cover every customer: 10 + 25 = 35. Anyone else sees only
        // kMe's 10.
        QTest::newRow("administrator sees everyone") << true << "1|2024-05-01|支出|35";
        QTest::newRow("others see their own") << false << "1|2024-05-01|支出|10";
    }
    void personCondition()
    {
        QFETCH(bool, admin);
        QFETCH(QString, expected);
        test::TestEnv env;
        // In a fresh section this is the only key, which puts the 支出 row at xlh 1.
        env.sys().config().writeBool(S(132), S(135), true);
        entry(env.conn(), QStringLiteral("XFH00000001"), QStringLiteral("2024-05-01"), 10, kMe);
        entry(env.conn(), QStringLiteral("XFH00000002"), QStringLiteral("2024-05-01"), 25, kOther);
        rebuildReminderTable(env.conn(), env.sys().config(), user(kMe, admin));
        QCOMPARE(rows(env.conn()), QStringList{expected});
    }

    void notesAndReceivables()
    {
        test::TestEnv env;
        IniFile &ini = env.sys().config();
        // S(133) is written first and S(139) second, which gives the note rows xlh 1 and the
        // receivable xlh 2 in the expected rows.
        ini.writeBool(S(132), S(133), true);
        ini.writeBool(S(132), S(139), true);
        Connection &c = env.conn();
        note(c, QStringLiteral("2024-06-01"), kMe, QStringLiteral("保养"), QStringLiteral("私人"));
        note(c, QStringLiteral("2024-06-02"), kOther, QStringLiteral("他的秘密"), QStringLiteral("私人"));
        note(c, QStringLiteral("2024-06-03"), kOther, QStringLiteral("车展"), S(141));
        // The raw Rye 1230000 reads back as 123. The second receivable, with Rye 0, leaves that
        // total at 123.
        c.exec(QStringLiteral("insert into fixedsz(fixedid,NextDate,Rye,Customer) values('YSH00000001','2024-06-05',1230000,'HRH00000001')"));
        c.exec(QStringLiteral("insert into fixedsz(fixedid,NextDate,Rye,Customer) values('YSH00000002','2024-06-05',0,'HRH00000001')"));
        const ReminderIndex index = rebuildReminderTable(c, ini, user(kMe, false));
        QCOMPARE(index.first().first, QStringLiteral("2024-06-01"));
        QCOMPARE(index.first().second, QStringList{QStringLiteral("保养=")});
        QCOMPARE(rows(c), (QStringList{QStringLiteral("1|2024-06-01|保养|"), QStringLiteral("1|2024-06-03|车展|"),
                                       QStringLiteral("2|2024-06-05|应收到期|123")}));
        // A note's row carries the note's user in UserId.
        QCOMPARE(c.scalar(QStringLiteral("select UserId from CalMsg where MType='保养'")).toString(), kMe);
    }

    // The daily totals come from the day totals that triggers keep; they give
    // what the statements that re-total the ledger give, through inserts,
    // changes of amount, day, person and kind, null amounts and deletions.
    void dayTotalsGiveWhatTheLedgerGives_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::newRow("administrator") << true;
        QTest::newRow("one person") << false;
    }
    void dayTotalsGiveWhatTheLedgerGives()
    {
        QFETCH(bool, admin);
        test::TestEnv env;
        IniFile &ini = env.sys().config();
        // These keys are written in this order, so 收入, 支出 and 转账 get xlh 1, 2 and 3.
        for (int key : {134, 135, 136})
            ini.writeBool(S(132), S(key), true);
        Connection &c = env.conn();
        int n = 0;
        // The loops insert 4 days × 3 kinds × 2 people = 24 rows. Every third amount is negative;
        // for example n=3 is "XFH00000003" with -3.
        for (const char *day : {"2024-01-01", "2024-01-02", "2024-01-03", "2024-01-04"})
            for (const char *kind : {"SRH", "XFH", "BCK"})
                for (const QString &who : {kMe, kOther}) {
                    ++n;
                    entry(c, QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(n, 8, 10, QLatin1Char('0')),
                          QLatin1String(day), (n % 3 == 0 ? -1 : 1) * n, who);
                }
        // The final check expects a 收入 row with an empty value, that is, a day whose sum is null.
        c.exec(QStringLiteral("update consume_record set RMoney=null where sn in (1,2)"));       // a day of nulls
        c.exec(QStringLiteral("update consume_record set RMoney=RMoney*7 where sn%5=0"));
        c.exec(QStringLiteral("update consume_record set Rdate='2024-01-09' where sn%7=0"));    // moved to a new day
        c.exec(QStringLiteral("update consume_record set Customer='HRH00000002' where sn%4=0"));
        // Changing the RecordId prefix moves this row from one kind's totals to another's.
        c.exec(QStringLiteral("update consume_record set RecordId='XFH'||substr(RecordId,4) where sn=8"));
        c.exec(QStringLiteral("delete from consume_record where sn in (3,13,23)"));
        // This removes every kMe row of one day, so that day must drop out of the per-person
        // totals.
        c.exec(QStringLiteral("delete from consume_record where Rdate='2024-01-04' and Customer='HRH00000001'"));
        rebuildReminderTable(c, ini, user(kMe, admin));

        // The statements that total the whole ledger.
        QStringList expected;
        // Each kind is re-totalled straight from the ledger with its own filter. BCK again counts
        // only positive amounts.
        const struct { int key; const char *where; } kinds[] = {
            {134, "RecordId like 'SRH%'"}, {135, "RecordId like 'XFH%'"}, {136, "RecordId like 'BCK%' and Rmoney>0"}};
        for (const auto &k : kinds) {
            Statement q = c.prepare(QStringLiteral(
                "select Format(RDate,'yyyy-mm-dd') as MDate,sum(Rmoney) as MValue from consume_record"
                " where Customer like :userid and %1 group by RDate").arg(QLatin1String(k.where)));
            // For an administrator, LIKE '%' matches every Customer; otherwise only kMe's rows
            // match.
            q.bind(QStringLiteral("userid"), admin ? QStringLiteral("%") : kMe);
            while (q.next())
                expected << QStringLiteral("%1|%2|%3|%4").arg(ini.sectionKeys(S(132)).indexOf(S(k.key)) + 1)
                                .arg(q.text(0), S(k.key), q.isNull(1) ? QString() : Money::fromRaw(q.integer(1)).toPlain());
        }
        QStringList got = rows(c);
        // Both lists are sorted because rows() orders by date while the expected list is built
        // kind by kind.
        got.sort();
        expected.sort();
        // This guards against a pass with next to nothing compared.
        QVERIFY(expected.size() > 6);
        QVERIFY(expected.join(QLatin1Char(',')).contains(QStringLiteral("|收入|,")));  // a day of nulls
        QCOMPARE(got, expected);
    }

    void rebuildForCurrentUserReplacesIndex()
    {
        test::TestEnv env;
        // RebuildReminders works from the global CurrentUser and replaces env.sys().reminderIndex,
        // so this 1999 entry must disappear.
        env.sys().reminderIndex = {{QStringLiteral("1999-01-01"), {QStringLiteral("旧=1")}}};
        CurrentUser = user(kMe, true);
        RebuildReminders();
        for (const auto &day : env.sys().reminderIndex)
            QVERIFY(day.first != QLatin1String("1999-01-01"));
        QVERIFY(!env.sys().reminderIndex.isEmpty());
        // CurrentUser is cleared so later tests do not start logged in.
        CurrentUser = TuserLog();
    }

    void failureKeepsTheTable()
    {
        test::TestEnv env;
        env.sys().config().writeBool(S(132), S(134), true);
        rebuildReminderTable(env.conn(), env.sys().config(), user(kMe, true));
        const QVariant before = env.conn().scalar(QStringLiteral("select count(*) from CalMsg"));
        // A later statement of the rebuild is made to fail. The row count afterwards must equal
        // the one from the successful run, so a failed rebuild leaves the earlier table in place.
        env.conn().failStatementAfter(3);
        QVERIFY_THROWS_EXCEPTION(DbError, rebuildReminderTable(env.conn(), env.sys().config(), user(kMe, true)));
        // Passing 0 turns the injected failure off before the final count query runs.
        env.conn().failStatementAfter(0);
        QCOMPARE(env.conn().scalar(QStringLiteral("select count(*) from CalMsg")), before);
    }
};

QTEST_MAIN(TstReminders)
#include "tst_reminders.moc"
