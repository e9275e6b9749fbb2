// One binding, two engines: the same statements, written once in the
// program's dialect, give the same rows on a file ledger and on a server,
// and transactions, savepoints, faults and failures behave alike.
#include "db.h"
#include "engineerrors.h"
#include "nativesql.h"
#include "schema.h"
#include "servertest.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QTemporaryDir>
#include <QtTest>
#include <thread>

using namespace castrel;

namespace {

// A row as "kind:text" per column, so that 1 and '1' differ.
QStringList rows(Connection &c, const QString &sql, const QVariantMap &params = {})
{
    // Each entry of params is bound by name before the first step; with no params the statement
    // runs as written.
    Statement s = c.prepare(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        s.bind(it.key(), it.value());
    QStringList out;
    while (s.next()) {
        QStringList row;
        for (int i = 0; i < s.columnCount(); ++i) {
            // The value rawType gives indexes this table directly, and each cell becomes kind and
            // text, so the integer 3 and the text '3' give int:3 and text:3 and never compare
            // equal.
            static const char *kinds[] = {"?", "int", "real", "text", "blob", "null"};
            row << QString::fromLatin1(kinds[int(s.rawType(i))]) + QLatin1Char(':') + s.text(i);
        }
        // Cells are joined with '|', so a row of 2 and 'ABC' reads int:2|text:ABC; a statement
        // with no rows gives an empty list.
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

// Builds table t and its five rows on one connection; initTestCase calls it on both, so every
// later comparison starts from the same data.
void fill(Connection &c)
{
    // The original engine's DDL, as the schema writes it.
    c.exec(toSqliteDdl(QStringLiteral(
        "create table t (sn COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, RecordId text(50), Name text(50), "
        "RMoney Currency, Rdate datetime, Flag yesno, Rate int, Remark memo)")));
    // One prepared insert serves all rows; sn is left out, so the counter key numbers the rows in
    // the order they go in.
    Statement ins = c.prepare(QStringLiteral(
        "insert into t(RecordId,Name,RMoney,Rdate,Flag,Rate,Remark) values(:id,:name,:m,:d,:f,:r,:remark)"));
    struct Row { const char *id, *name; qint64 m; const char *d; bool f; int r; const char *remark; };
    // The rows mix positive, negative, zero and large amounts, a date with a time, a leap day
    // written with slashes, a null date, a null remark beside an empty one, and Chinese and
    // mixed-case text, so each function below meets these cases.
    const Row data[] = {
        {"XFH0001", "张三", 125000, "2024-03-05", true, 3, "abc"},
        {"XFH0002", "李四", -5000, "2024-03-06 10:30:00", false, 0, "ABC def"},
        {"SRH0001", "王五", 990000, "2023-12-31", true, 7, nullptr},
        {"ZZH0001", "abc", 0, "2024/2/29", false, 1, "中文备注b"},
        {"SRH0002", "Zed", 333, nullptr, false, 2, ""},
    };
    for (const Row &r : data) {
        // reset ends the previous run so the same statement can take new bindings and run again.
        ins.reset();
        ins.bind(QStringLiteral("id"), r.id).bind(QStringLiteral("name"), r.name).bind(QStringLiteral("m"), Money::fromRaw(r.m));
        // A null pointer in the table means SQL null and goes through bindNull: SRH0002 has no
        // date and SRH0001 no remark, while SRH0002's empty remark stays an empty text.
        r.d ? ins.bind(QStringLiteral("d"), r.d) : ins.bindNull(QStringLiteral("d"));
        ins.bind(QStringLiteral("f"), r.f).bind(QStringLiteral("r"), r.r);
        r.remark ? ins.bind(QStringLiteral("remark"), r.remark) : ins.bindNull(QStringLiteral("remark"));
        ins.exec();
    }
}

} // namespace

class TstServerDialect : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Both connections live for the whole run: Qt runs the slots in the order declared, later
    // slots read the rows fill leaves, and each slot removes what it adds to t.
    Connection file, server;

private slots:
    void initTestCase()
    {
        // Without a cluster the macro fails the test and returns, so nothing below opens.
        CASTREL_REQUIRE_SERVER();
        // The ledger file is created in the temporary folder, which goes away with the test
        // object.
        file.open(dir.filePath(QStringLiteral("l.mdb")), Connection::Mode::ReadWriteCreate);
        // A new database for each run, so the create table in fill never meets a t left by another
        // run.
        server.open(test::freshServerDatabase());
        QVERIFY(server.isServer());
        QVERIFY(!file.isServer());
        fill(file);
        fill(server);
    }

    void sameRowsOnBothEngines_data()
    {
        // Each row is one statement in the program's dialect; the file engine's answer is the
        // expected one, and the server must give the same rows with the same kinds.
        QTest::addColumn<QString>("sql");
        const auto row = [](const char *tag, const QString &sql) { QTest::newRow(tag) << sql; };
        row("emulated functions",
            QStringLiteral("select [ISNULL](Remark), CStr(RMoney), Format(Rdate,'yyyy-mm-dd'), Year(Rdate), Month(Rdate),"
                           " Weekday(Rdate), CDate(Rdate) from t where Rdate is not null order by sn"));
        row("text functions",
            QStringLiteral("select [left](RecordId,3), [right](RecordId,2), len(Remark), instrB(Remark,'b'),"
                           " StrComp(Remark,'ABC',1), StrComp(Remark,'ABC',0), substr(RecordId,4), substr(Name,1,1),"
                           " length(Name), instr(RecordId,'H'), substr(RecordId,-4), substr(RecordId,0,3), substr(Name,-2,1),"
                           " substr(RecordId,5,-2) from t order by sn"));
        row("texts compare without regard to case",
            QStringLiteral("select sn from t where Remark='ABC' or Name like 'ZE%' or RecordId like 'xfh0002' order by sn"));
        // sn breaks ties in the PINYIN order, so rows with equal names cannot come back in
        // different orders on the two engines.
        row("Chinese order", QStringLiteral("select Name from t order by Name collate PINYIN, sn"));
        // Amounts are summed, totalled and compared per three-letter prefix; the kind written in
        // each cell shows whether a sum stays an integer on both engines.
        row("sums stay whole",
            QStringLiteral("select substr(RecordId,1,3) as Kind, sum(RMoney), count(*), total(RMoney), max(RMoney), min(Rate)"
                           " from t group by substr(RecordId,1,3) order by 1"));
        row("scalar max and min", QStringLiteral("select max(RMoney,Rate), min(RMoney,0), ifnull(Remark,'-') from t order by sn"));
        row("iif and case",
            QStringLiteral("select iif(RMoney>0,'收','支'), iif(Flag,1,0), Flag, abs(RMoney) from t order by sn"));
        row("dates", QStringLiteral("select strftime('%Y',Rdate), strftime('%m',Rdate), date(Rdate) from t order by sn"));
        // Here the dialect helpers write the SQL text, which then runs on both connections like
        // every other row.
        row("the native date forms",
            QStringLiteral("select %1, %2, %3, %4, %5, %6 from t where Rdate is not null order by sn")
                .arg(yearSql(QStringLiteral("Rdate")), monthSql(QStringLiteral("Rdate")), weekdaySql(QStringLiteral("Rdate")),
                     weekdayNameSql(QStringLiteral("Rdate")), isoDateSql(QStringLiteral("Rdate")),
                     budgetMonthSql(QStringLiteral("Rdate"))));
        row("casts and arithmetic",
            QStringLiteral("select cast(RMoney/10000 as integer), RMoney*1.5, RMoney/7, round(RMoney/3.0), Rate||'x', -RMoney"
                           " from t order by sn"));
        row("typeof", QStringLiteral("select typeof(RMoney), typeof(Remark), typeof(RMoney*1.5), typeof(null) from t order by sn"));
        row("glob", QStringLiteral("select sn from t where RecordId glob 'SRH*' or RecordId glob '?FH0001' order by sn"));
        // The subquery orders by sn so that the concatenation has one order on both engines.
        row("group_concat", QStringLiteral("select group_concat(RecordId) from (select RecordId from t order by sn)"));
        row("brackets and quotes", QStringLiteral("select [Name], \"RMoney\" from t where sn = 2"));
        // The only row meant to return nothing; the check in the test lets just this tag be empty.
        row("no rows", QStringLiteral("select sn from t where 1=0"));
    }
    void sameRowsOnBothEngines()
    {
        QFETCH(QString, sql);
        const QStringList expected = rows(file, sql);
        // An empty answer from the file engine would let the comparison pass without testing
        // anything, so only the no-rows case may be empty.
        QVERIFY2(!expected.isEmpty() || QByteArray(QTest::currentDataTag()) == "no rows", "the question must ask something");
        // Whole lists are compared, so a difference in row order or in a cell's kind fails just as
        // a different text does.
        QCOMPARE(rows(server, sql), expected);
    }

    // Parameters are bound by name, a name used twice is one value, and
    // every kind of value comes back as it went in.
    void parametersByName()
    {
        // :who appears twice and is bound once; bound to '%', the first test is true and every
        // name passes, leaving amount and date to decide the count.
        const QString sql = QStringLiteral(
            "select count(*) from t where (:who='%' or Name like :who) and RMoney>=:least and Rdate between :a and :b");
        const QVariantMap p{{QStringLiteral("who"), QStringLiteral("%")}, {QStringLiteral("least"), 0},
                            {QStringLiteral("a"), QStringLiteral("2024-01-01")}, {QStringLiteral("b"), QStringLiteral("2024-12-31")}};
        QCOMPARE(rows(server, sql, p), rows(file, sql, p));
        // The same checks run on each engine in turn.
        for (Connection *c : {&file, &server}) {
            Statement s = c->prepare(QStringLiteral("select :i as I, :r as R, :t as T, :n as N, :m as Money"));
            // 1 << 40 does not fit in 32 bits, so a value cut down to int on the way would fail
            // the comparison below.
            s.bind(QStringLiteral("i"), qint64(1) << 40).bind(QStringLiteral("r"), 2.5).bind(QStringLiteral("t"), QStringLiteral("文字"));
            s.bindNull(QStringLiteral("n")).bind(QStringLiteral("m"), Money::fromRaw(-12345));
            QVERIFY(s.next());
            // The lookups use i, r, t, n and money while the statement spells I, R, T, N and
            // Money, so these calls expect names to match regardless of case.
            QCOMPARE(s.integer(QStringLiteral("i")), qint64(1) << 40);
            QCOMPARE(s.real(QStringLiteral("r")), 2.5);
            QCOMPARE(s.text(QStringLiteral("t")), QStringLiteral("文字"));
            QVERIFY(s.isNull(QStringLiteral("n")));
            QCOMPARE(s.money(QStringLiteral("money")), Money::fromRaw(-12345));
            // Result columns keep the spelling the statement gave them.
            QCOMPARE(s.columnName(4), QStringLiteral("Money"));
            // Binding a name the statement does not have throws DbError instead of being ignored.
            QVERIFY_THROWS_EXCEPTION(DbError, s.bind(QStringLiteral("nosuch"), 1));
        }
    }

    // An upsert, a conflict ignored, a temporary table and an update from
    // grouped rows, as the rules write them.
    void writingFormsAlike()
    {
        for (Connection *c : {&file, &server}) {
            // Kind is the key and compares without regard to case, which the insert or ignore
            // below relies on.
            c->exec(QStringLiteral("create table k (Kind TEXT NOT NULL COLLATE NOCASE, n INTEGER, primary key (Kind))"));
            // Rows 1 to 5 give the prefixes XFH, XFH, SRH, ZZH and SRH; a row whose prefix is
            // already in k adds its amount to n through the conflict clause instead of failing.
            Statement up = c->prepare(QStringLiteral(
                "insert into k(Kind,n) select substr(RecordId,1,3), RMoney from t where sn=:sn"
                " on conflict(Kind) do update set n=k.n+excluded.n"));
            // reset before each run lets the prepared upsert be bound again.
            for (int sn = 1; sn <= 5; ++sn) {
                up.reset();
                up.bind(QStringLiteral("sn"), sn).exec();
            }
            // 'xfh' equals XFH under NOCASE, so this row is ignored and k keeps three rows.
            c->exec(QStringLiteral("insert or ignore into k(Kind,n) values('xfh',1)"));
            // The drop lets the create below run whether or not tmp_k is already there on this
            // connection.
            c->exec(QStringLiteral("drop table if exists temp.tmp_k"));
            c->exec(QStringLiteral("create temp table tmp_k as select Kind, n*2 as n2 from k"));
            // Every Kind is in tmp_k, so each n becomes twice its summed amount and none turns
            // null.
            c->exec(QStringLiteral("update k set n=(select n2 from tmp_k where tmp_k.Kind=k.Kind)"));
            c->exec(QStringLiteral("drop table temp.tmp_k"));
        }
        QCOMPARE(rows(server, QStringLiteral("select Kind, n from k order by Kind")),
                 rows(file, QStringLiteral("select Kind, n from k order by Kind")));
        // XFH, SRH and ZZH: one row per prefix.
        QCOMPARE(rows(server, QStringLiteral("select Kind, n from k order by Kind")).size(), 3);
    }

    // Savepoints inside a transaction: an inner failure rolls back only the
    // inner work; the outer transaction goes on and commits or rolls back whole.
    void transactionsAndSavepoints()
    {
        for (Connection *c : {&file, &server}) {
            // The count before, to check that only the committed outer work stays.
            const qint64 before = c->scalar(QStringLiteral("select count(*) from t")).toLongLong();
            {
                // This Transaction begins the transaction; a Transaction opened while it is
                // active, as below, works as a savepoint.
                Transaction outer(*c);
                QVERIFY(c->inTransaction());
                c->exec(QStringLiteral("insert into t(RecordId) values('A1')"));
                try {
                    Transaction inner(*c);
                    c->exec(QStringLiteral("insert into t(RecordId) values('A2')"));
                    // Throws DbError; while unwinding, inner's destructor rolls back to its
                    // savepoint, taking A2 with it, while A1 and the outer transaction remain.
                    c->exec(QStringLiteral("insert into nosuchtable values(1)"));
                    inner.commit();
                    QFAIL("the statement must fail");
                } catch (const DbError &) {
                }
                // The connection must still take statements in the outer transaction after the
                // inner failure.
                c->exec(QStringLiteral("insert into t(RecordId) values('A3')"));
                outer.commit();
            }
            QVERIFY(!c->inTransaction());
            QCOMPARE(rows(*c, QStringLiteral("select RecordId from t where RecordId like 'A%' order by RecordId")),
                     (QStringList{QStringLiteral("text:A1"), QStringLiteral("text:A3")}));
            {
                // Leaving the block without commit rolls back, so the delete of every row is
                // undone.
                Transaction tx(*c);
                c->exec(QStringLiteral("delete from t"));
            }  // not committed
            // before + 2 counts A1 and A3.
            QCOMPARE(c->scalar(QStringLiteral("select count(*) from t")).toLongLong(), before + 2);
            c->exec(QStringLiteral("delete from t where RecordId like 'A%'"));
            // changes reports the rows the last statement touched, A1 and A3, so the next slot
            // starts from the count this one found.
            QCOMPARE(c->changes(), 2);
        }
    }

    // The injected fault of the fault tests stops the k-th statement on a
    // server as on a file, and the transaction around it leaves nothing.
    void injectedFaultRollsBack()
    {
        for (Connection *c : {&file, &server}) {
            const qint64 before = c->scalar(QStringLiteral("select count(*) from t")).toLongLong();
            // Arms the fault on this connection; the Transaction's begin counts as statement 1, so
            // the third statement is the second insert and commit is never reached.
            c->failStatementAfter(3);
            try {
                Transaction tx(*c);  // statement 1
                for (int i = 0; i < 5; ++i)
                    c->exec(QStringLiteral("insert into t(RecordId) values('F')"));
                tx.commit();
                QFAIL("the third statement must fail");
            } catch (const DbError &) {
            }
            // 0 disarms the fault before the count query, so that query and the later slots run
            // normally.
            c->failStatementAfter(0);
            // The error unwound tx without commit, so the insert that did run is rolled back and
            // the count is unchanged.
            QCOMPARE(c->scalar(QStringLiteral("select count(*) from t")).toLongLong(), before);
        }
    }

    // The schema listing answers alike; the counter key hands out the next number.
    void schemaListing()
    {
        // Table and column names are found whatever their case: T and rmoney name t and RMoney.
        QVERIFY(server.hasTable(QStringLiteral("T")));
        QVERIFY(server.hasColumn(QStringLiteral("t"), QStringLiteral("rmoney")));
        QVERIFY(!server.hasColumn(QStringLiteral("t"), QStringLiteral("nosuch")));
        // Only the number of columns is compared between the engines.
        QCOMPARE(server.columns(QStringLiteral("t")).size(), file.columns(QStringLiteral("t")).size());
        QVERIFY(server.tables().contains(QStringLiteral("t"), Qt::CaseInsensitive));
        for (Connection *c : {&file, &server}) {
            c->exec(QStringLiteral("insert into t(RecordId) values('N')"));
            // The id of the row just inserted must be the highest sn, the number the counter key
            // handed out.
            QCOMPARE(c->lastInsertRowId(), c->scalar(QStringLiteral("select max(sn) from t")).toLongLong());
            c->exec(QStringLiteral("delete from t where RecordId='N'"));
        }
    }

    // Identifiers are handed out by one statement: two writers taking them
    // at once, each in its own transactions, never get the same one.
    void identifiersAtomicAcrossConnections()
    {
        // MaxSn holds one counter row per prefix; XFH starts at 0.
        server.exec(toSqliteDdl(QStringLiteral("create table MaxSn (biaoshi text(10), recnum Integer, remark text(50))")));
        server.exec(QStringLiteral("insert into MaxSn(biaoshi,recnum,remark) values('XFH',0,'')"));
        // Each thread appends only to its own list, so the lists need no lock.
        QStringList taken[2];
        auto writer = [&](int w) {
            // Each thread opens its own connection to the same server database instead of sharing
            // server across threads.
            Connection c;
            c.open(server.path());
            // 150 transactions per writer, 300 in all, each taking one identifier.
            for (int i = 0; i < 150; ++i) {
                Transaction tx(c);
                taken[w] << NextRecordIdOrThrow(c, QStringLiteral("XFH"));
                tx.commit();
            }
        };
        std::thread a(writer, 0), b(writer, 1);
        // Both threads are joined before taken is read.
        a.join();
        b.join();
        QStringList all = taken[0] + taken[1];
        QCOMPARE(all.size(), 300);
        // The size is still 300 after removing duplicates only if no identifier was handed out
        // twice.
        all.removeDuplicates();
        QCOMPARE(all.size(), 300);
        // The last identifier is the prefix followed by 300 padded to eight digits.
        QVERIFY(all.contains(QStringLiteral("XFH00000300")));
        // The stored counter ends at the number of identifiers taken.
        QCOMPARE(server.scalar(QStringLiteral("select recnum from MaxSn where biaoshi='XFH'")).toLongLong(), 300);
    }

    // A server that cannot be reached is named in a Chinese message, and a
    // statement that breaks a rule is refused with the server's words.
    void failuresNameTheServer()
    {
        Connection c;
        try {
            // The URI names a database that does not exist on the test socket, so open throws.
            c.open(QStringLiteral("postgresql://castrel@/nosuchdb?host=") + test::testServerSocket());
            QFAIL("a missing database must be refused");
        } catch (const DbError &e) {
            // The message must begin with the part of S(4000) before its first %1, and must also
            // name the database.
            QVERIFY2(e.message().startsWith(S(4000).section(QStringLiteral("%1"), 0, 0)), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("nosuchdb")), qPrintable(e.message()));
        }
        // A failed open leaves the connection closed.
        QVERIFY(!c.isOpen());
        try {
            server.exec(QStringLiteral("select nosuchcolumn from t"));
            QFAIL("a wrong statement must fail");
        } catch (const DbError &e) {
            // The server's own message names the column and reaches the caller in the DbError.
            QVERIFY(e.message().contains(QStringLiteral("nosuchcolumn")));
        }
        // The connection is usable after a failed statement outside a transaction.
        QCOMPARE(server.scalar(QStringLiteral("select count(*) from t")).toLongLong(),
                 file.scalar(QStringLiteral("select count(*) from t")).toLongLong());
    }
};

QTEST_GUILESS_MAIN(TstServerDialect)
#include "tst_serverdialect.moc"
