// The engine binding: functions, parameters, rows, transactions, faults.
#include "db.h"
#include "engineerrors.h"
#include "entrykinds.h"
#include "money.h"
#include "nativesql.h"
#include "stringtable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <functional>
#include <limits>
#include <sqlite3.h>
#include <thread>

using namespace castrel;

// Qt Test runs init() before every test slot, so conn is reopened there as a fresh in-memory
// database holding table t. Each test therefore starts from an empty table.
class TstDb : public QObject {
    Q_OBJECT
    Connection conn;

private slots:
    // The engine failures a user can meet reach him as a Chinese sentence
    // saying what happened and what to do, never as the engine's English
    // alone: a full disk, a database another program holds, a read-only
    // file or folder. Each made for real, not faked.
    void engineFailuresInTheUsersWords()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("l.mdb"));
        Connection c;
        c.open(path, Connection::Mode::ReadWriteCreate);
        c.exec(QStringLiteral("create table t(x)"));
        // Runs the work and hands back the DbError it threw. When nothing is thrown, the returned
        // error has an empty message, so the startsWith checks that follow fail visibly.
        auto failure = [](const std::function<void()> &work) {
            try {
                work();
            } catch (const DbError &e) {
                return e;
            }
            return DbError(QString());
        };
        // Full: the file may not grow past its present pages.
        const qint64 pages = c.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
        c.exec(QStringLiteral("PRAGMA max_page_count=%1").arg(pages));
        DbError e = failure([&] { c.exec(QStringLiteral("insert into t select zeroblob(100000)")); });
        QCOMPARE(primaryCode(e), SQLITE_FULL);
        QVERIFY2(e.message().startsWith(S(3200)), qPrintable(e.message()));
        // Lifts the cap again, so the later inserts fail only for the reason each step sets up.
        c.exec(QStringLiteral("PRAGMA max_page_count=1000000"));
        // Busy: another connection writes and holds on past the wait.
        Connection other;
        other.open(path);
        // BEGIN EXCLUSIVE makes the second connection hold the write lock. c waits out its 50 ms
        // busy timeout and then fails as busy.
        other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        setBusyTimeout(c, 50);
        e = failure([&] { c.exec(QStringLiteral("insert into t values(1)")); });
        QVERIFY(isBusy(e));
        QVERIFY2(e.message().startsWith(S(3201)), qPrintable(e.message()));
        // Releases the lock and closes both connections before the file's permissions are changed.
        other.exec(QStringLiteral("ROLLBACK"));
        other.close();
        c.close();
        // A read-only file, and a writable file in a folder that cannot be
        // written (where the journal has nowhere to go).
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        if (!QFileInfo(path).isWritable()) {  // the superuser writes anyway
            c.open(path, Connection::Mode::ReadOnly);
            e = failure([&] { c.exec(QStringLiteral("insert into t values(1)")); });
            QVERIFY2(e.message().startsWith(S(1363)), qPrintable(e.message()));
            c.close();
        }
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // The file stays writable but the folder loses write permission, so the journal that a
        // write needs beside the file cannot be created.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        if (!QFileInfo(dir.path()).isWritable()) {
            c.open(path);
            e = failure([&] { c.exec(QStringLiteral("insert into t values(1)")); });
            QVERIFY2(e.message().startsWith(S(3202)), qPrintable(e.message()));
            c.close();
        }
        // Gives the folder its write permission back so QTemporaryDir can remove it.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Every code a user can meet has its sentence; a statement the
        // program got wrong keeps the engine's words.
        for (int rc : {SQLITE_FULL, SQLITE_BUSY, SQLITE_LOCKED, SQLITE_READONLY, SQLITE_IOERR, SQLITE_IOERR_WRITE,
                       SQLITE_CANTOPEN, SQLITE_NOMEM, SQLITE_CORRUPT, SQLITE_NOTADB, SQLITE_PERM})
            QVERIFY2(engineErrorText(rc, QStringLiteral("x")).contains(QRegularExpression(QStringLiteral("^[\\x{4e00}-\\x{9fff}]"))),
                     qPrintable(QString::number(rc)));
        // The loop above requires each listed code's text to begin with a character in the CJK
        // range U+4E00 to U+9FFF. SQLITE_ERROR, by contrast, passes the engine's message through
        // unchanged.
        QCOMPARE(engineErrorText(SQLITE_ERROR, QStringLiteral("no such table: y")), QStringLiteral("no such table: y"));
    }

    void init()
    {
        conn.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        // id compares without case (NOCASE). The declared types Currency, YESNO and DATETIME are
        // the column types the later tests read through money, boolean and date values.
        conn.exec(QStringLiteral("create table t (id TEXT COLLATE NOCASE, amount Currency, flag YESNO, d DATETIME)"));
    }

    // Emulated functions. True is -1 and false 0. Weekday counts Sunday as 1 through Saturday as
    // 7. A day that does not exist gives NULL. Slashes and a time part are accepted. Format
    // returns non-dates unchanged. [left] with a negative count gives an empty string. len counts
    // characters, not bytes.
    void functions_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("isnull null") << "[ISNULL](null)" << QVariant(-1LL);
        QTest::newRow("isnull value") << "[ISNULL]('a')" << QVariant(0LL);
        QTest::newRow("cstr int") << "CStr(12)" << QVariant(QStringLiteral("12"));
        QTest::newRow("cstr real") << "CStr(12.5)" << QVariant(QStringLiteral("12.5"));
        QTest::newRow("cdbl text") << "CDbl('3.25')" << QVariant(3.25);
        QTest::newRow("cdbl null") << "CDbl(null)" << QVariant(0.0);
        QTest::newRow("cdate") << "CDate('2024-3-5')" << QVariant(QStringLiteral("2024-03-05"));
        QTest::newRow("format date") << "Format('2024-03-05 10:11:12','yyyy-mm-dd')" << QVariant(QStringLiteral("2024-03-05"));
        QTest::newRow("year") << "Year('2024-03-05')" << QVariant(2024LL);
        QTest::newRow("month") << "Month('2024-11-05')" << QVariant(11LL);
        QTest::newRow("weekday sunday") << "Weekday('2024-03-03')" << QVariant(1LL);
        QTest::newRow("weekday saturday") << "Weekday('2024-03-09')" << QVariant(7LL);
        QTest::newRow("no such day") << "Year('2023-02-29')" << QVariant();
        QTest::newRow("leap day") << "Weekday('2024-02-29')" << QVariant(5LL);
        QTest::newRow("month with time") << "Month('2024-12-31T23:59:59')" << QVariant(12LL);
        QTest::newRow("slashes") << "Year('2024/3/5')" << QVariant(2024LL);
        QTest::newRow("format no date") << "Format('abc','yyyy-mm-dd')" << QVariant(QStringLiteral("abc"));
        QTest::newRow("left") << "[left]('abcdef',2)" << QVariant(QStringLiteral("ab"));
        QTest::newRow("left beyond") << "[left]('abc',9)" << QVariant(QStringLiteral("abc"));
        QTest::newRow("right ascii") << "[right]('XFH00000012',8)" << QVariant(QStringLiteral("00000012"));
        QTest::newRow("left negative") << "[left]('abc',-1)" << QVariant(QString());
        QTest::newRow("right chinese") << "[right]('加油费用',2)" << QVariant(QStringLiteral("费用"));
        QTest::newRow("len") << "len('加油')" << QVariant(2LL);
        QTest::newRow("len number") << "len(10)" << QVariant(2LL);
        QTest::newRow("trim") << "Trim('  x ')" << QVariant(QStringLiteral("x"));
        QTest::newRow("instrB found") << "instrB(1,'#0102','#01',1)" << QVariant(1LL);
        QTest::newRow("instrB case") << "instrB(1,'#0a','#0A',1)" << QVariant(1LL);
        QTest::newRow("instrB absent") << "instrB(1,'#0203','#01',1)" << QVariant(0LL);
        // Mode 0 compares exactly, so '0a' sorts after '0A' and gives 1. Mode 1 ignores case and
        // gives 0.
        QTest::newRow("strcomp exact differs") << "StrComp('0a','0A',0)" << QVariant(1LL);
        QTest::newRow("strcomp text mode") << "StrComp('0a','0A',1)" << QVariant(0LL);
        QTest::newRow("iif") << "iif(1=1,'y','n')" << QVariant(QStringLiteral("y"));
        // Traced: 9+1 is 10, and len(10) is 2. [left]('00000000',6) gives six zeros, and
        // rtrim(CStr(10)) gives "10". The result is "HRH00000010".
        QTest::newRow("counter id") << "'HRH'||[left]('00000000',8-len(9+1))||rtrim(CStr(9+1))"
                                    << QVariant(QStringLiteral("HRH00000010"));
        QTest::newRow("nocase compare") << "'Earning_type'='earning_type' collate nocase" << QVariant(1LL);
    }
    void functions()
    {
        QFETCH(QString, expr);
        QFETCH(QVariant, expected);
        QVariant v = conn.scalar(QStringLiteral("select ") + expr);
        // An invalid expected value means the result must be NULL. Otherwise the comparison
        // follows the expected value's type: numeric for doubles, text for strings, and 64-bit
        // integer for everything else.
        if (!expected.isValid())
            QVERIFY(v.isNull());
        else if (expected.typeId() == QMetaType::Double)
            QCOMPARE(v.toDouble(), expected.toDouble());
        else if (expected.typeId() == QMetaType::QString)
            QCOMPARE(v.toString(), expected.toString());
        else
            QCOMPARE(v.toLongLong(), expected.toLongLong());
    }

    // The emulated date functions agree with the engine's own date parts on
    // every day of two centuries.
    void dateFunctionsAgreeWithTheEngine()
    {
        // The recursive CTE yields every day from 1899-12-25 up to 2101-01-05 and counts the days
        // where any emulated function disagrees with strftime. %w counts Sunday as 0, hence the +1
        // to match Weekday's 1 for Sunday.
        const QVariant bad = conn.scalar(QStringLiteral(
            "with recursive d(x) as (select '1899-12-25' union all select date(x,'+1 day') from d where x<'2101-01-05')"
            " select count(*) from d where Year(x)<>cast(strftime('%Y',x) as integer)"
            " or Month(x)<>cast(strftime('%m',x) as integer) or Weekday(x)<>cast(strftime('%w',x) as integer)+1"
            " or Format(x,'yyyy-mm-dd')<>x or CDate(x)<>x"));
        QCOMPARE(bad.toInt(), 0);
    }

    // The native forms that replace the emulated functions on hot paths
    // give what the statements written with those functions give.
    void nativeFormsGiveWhatTheEmulatedOnesGive()
    {
        // Builds iif(Weekday(x)=1,'S(491)',iif(Weekday(x)=2,...,'')) with seven closing
        // parentheses. This is the statement form the native weekday name must reproduce.
        QString nestedWeekday;  // iif(Weekday(x)=1,'星期日',iif(...,'')...)
        for (int d = 1; d <= 7; ++d)
            nestedWeekday += QStringLiteral("iif(Weekday(x)=%1,'%2',").arg(d).arg(S(490 + d));
        nestedWeekday += QStringLiteral("''") + QString(7, QLatin1Char(')'));
        // The dates run from 2023-12-20 to 2025-01-10, crossing two year ends and a leap day.
        // Table t repeats each date with a time appended, so every native form must handle both
        // shapes.
        const QVariant bad = conn.scalar(QStringLiteral(
            "with recursive d(x) as (select '2023-12-20' union all select date(x,'+1 day') from d where x<'2025-01-10'),"
            " t(x) as (select x from d union all select x||' 10:11:12' from d)"
            " select count(*) from t where %1<>Year(x) or %2<>Month(x) or %3<>Weekday(x) or %4<>Format(x,'yyyy-mm-dd')"
            " or %5<>(CStr(Year(x))||'%6'||CStr(Month(x))||'%7') or %8<>%9")
            .arg(yearSql(QStringLiteral("x")), monthSql(QStringLiteral("x")), weekdaySql(QStringLiteral("x")),
                 isoDateSql(QStringLiteral("x")), budgetMonthSql(QStringLiteral("x")), S(309), S(310),
                 weekdayNameSql(QStringLiteral("x")), nestedWeekday));
        QCOMPARE(bad.toInt(), 0);
        // A NULL date gives an empty name rather than an error.
        QCOMPARE(conn.scalar(QStringLiteral("select ") + weekdayNameSql(QStringLiteral("null"))).toString(), QString());

        // The kind name: one CASE against the nested iif over the prefixes.
        QString nestedKind;
        // One iif per entry kind on the first three characters of RecordId. The last argument
        // falls back to S(506), followed by one closing parenthesis per kind.
        for (const EntryKind &k : entryKinds())
            nestedKind += QStringLiteral("iif([left](RecordId,3)='%1','%2',").arg(k.prefix, S(k.kindName));
        nestedKind += QStringLiteral("'%1'").arg(S(506)) + QString(entryKinds().size(), QLatin1Char(')'));
        conn.exec(QStringLiteral("create table e (RecordId TEXT)"));
        // Nine ids with a known prefix and 'x', which matches none and so takes the fallback
        // branch.
        conn.exec(QStringLiteral("insert into e values ('SRH00000001'),('XFH00000002'),('BCK00000003'),('BTZ00000004'),"
                                 "('JCH00000005'),('JRH00000006'),('HJC00000007'),('HJR00000008'),('KTZ00000009'),('x')"));
        QCOMPARE(conn.scalar(QStringLiteral("select count(*) from e where %1<>%2").arg(kindNameSql(), nestedKind)).toInt(), 0);
        // count(distinct) checks how many different names kindNameSql produces over the ten rows,
        // fallback included.
        QCOMPARE(conn.scalar(QStringLiteral("select count(distinct %1) from e").arg(kindNameSql())).toInt(), 9);
    }

    // Names people choose from come in the order of a Chinese dictionary:
    // Chinese names by pinyin, then Latin ones, numbers by value, letter case
    // ignored (ICU's Chinese rules; without them the characters would fall
    // in code order).
    void pinyinOrder()
    {
        // The column's own collation is NOCASE. The select below orders with the PINYIN collation
        // explicitly.
        conn.exec(QStringLiteral("create table names (n TEXT COLLATE NOCASE)"));
        const QStringList expected = {
            QStringLiteral("工行卡"), QStringLiteral("建行卡"), QStringLiteral("老婆"), QStringLiteral("现金"),
            QStringLiteral("信用卡"), QStringLiteral("油卡"), QStringLiteral("张三"), QStringLiteral("中石化加油卡"),
            QStringLiteral("ETC卡"), QStringLiteral("etc卡2"), QStringLiteral("etc卡10")};
        Statement ins = conn.prepare(QStringLiteral("insert into names values(:n)"));
        // Inserts in a shuffled order. Since 7 and 11 share no factor, (i*7)%11 for i = 10 down to
        // 0 visits every index exactly once (10 gives 4, 9 gives 8, ...). Only the collation can
        // restore the expected order.
        for (int i = expected.size() - 1; i >= 0; --i) {
            // The prepared statement is reset before each reuse, so it can run again with a new
            // value bound.
            ins.reset();
            ins.bind(QStringLiteral("n"), expected[(i * 7) % expected.size()]);
            ins.exec();
        }
        QStringList got;
        Statement sel = conn.prepare(QStringLiteral("select n from names order by n collate PINYIN"));
        while (sel.next())
            got << sel.text(0);
        QCOMPARE(got, expected);
        // The in-memory collator must give the same order as the SQL collation, starting from a
        // reversed list.
        QStringList inMemory = expected;
        std::reverse(inMemory.begin(), inMemory.end());
        std::sort(inMemory.begin(), inMemory.end(), pinyinCollator());
        QCOMPARE(inMemory, expected);
    }

    void namedParametersAndRows()
    {
        Statement ins = conn.prepare(QStringLiteral("insert into t values(:id,:amount,:flag,:d)"));
        // Parameter names bind with or without the colon and in any case (":AMOUNT" fills
        // :amount). bind returns the statement, so calls chain. True is stored as -1, which the
        // select's flag=-1 and integer(2) rely on.
        ins.bind(QStringLiteral("id"), QStringLiteral("a'b")).bind(QStringLiteral(":AMOUNT"), Money::fromCents(1250))
            .bind(QStringLiteral("flag"), true).bind(QStringLiteral("d"), QStringLiteral("2024-01-02"));
        ins.exec();
        // The column is aliased ID, yet "id", "Amount" and "FLAG" all find their columns, so name
        // lookup ignores case.
        Statement sel = conn.prepare(QStringLiteral("select id as ID, amount, flag, d from t where id=:id and flag=-1"));
        sel.bind(QStringLiteral("id"), QStringLiteral("A'B"));  // text compares without case
        QVERIFY(sel.next());
        QCOMPARE(sel.text(QStringLiteral("id")), QStringLiteral("a'b"));
        QCOMPARE(sel.money(QStringLiteral("Amount")), Money::fromCents(1250));
        QCOMPARE(sel.integer(2), -1);
        QVERIFY(sel.boolean(QStringLiteral("FLAG")));
        QVERIFY(!sel.next());
        // An unknown column name or parameter name throws DbError rather than returning an empty
        // value.
        QVERIFY_THROWS_EXCEPTION(DbError, sel.text(QStringLiteral("missing")));
        QVERIFY_THROWS_EXCEPTION(DbError, ins.bind(QStringLiteral("nope"), 1));
    }

    // The lean accessors hand over the engine's own values: storage class,
    // number, and the exact UTF-8 bytes (a null view only for NULL).
    void rawValues_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<double>("real");
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<bool>("nullView");
        using T = Statement::RawType;
        // -9007199254740993 is -(2^53+1), which a double cannot hold, so rawDouble gives the
        // nearest double, -9007199254740992. The real 2.5 read as an integer gives 2, and text
        // reads as 0 in both number forms.
        QTest::newRow("integer") << "-9007199254740993" << int(T::Integer) << -9007199254740993LL
                                 << -9007199254740992.0 << QByteArray("-9007199254740993") << false;
        QTest::newRow("real") << "2.5" << int(T::Real) << 2LL << 2.5 << QByteArray("2.5") << false;
        QTest::newRow("chinese text") << "'加油 a'" << int(T::Text) << 0LL << 0.0 << QByteArray("加油 a") << false;
        QTest::newRow("empty text") << "''" << int(T::Text) << 0LL << 0.0 << QByteArray("") << false;
        QTest::newRow("null") << "null" << int(T::Null) << 0LL << 0.0 << QByteArray() << true;
        // The blob holds a zero byte, so the expected bytes are built with an explicit length of
        // 3.
        QTest::newRow("blob") << "x'00ff41'" << int(T::Blob) << 0LL << 0.0 << QByteArray("\x00\xff" "A", 3) << false;
    }
    void rawValues()
    {
        QFETCH(QString, expr);
        QFETCH(int, type);
        QFETCH(qint64, integer);
        QFETCH(double, real);
        QFETCH(QByteArray, utf8);
        QFETCH(bool, nullView);
        Statement s = conn.prepare(QStringLiteral("select 7, %1").arg(expr));
        QVERIFY(s.next());
        // Several columns at once; an index outside the result reads as
        // Null, and so does every column once the rows are done.
        const int columns[] = {1, 0, -1, 2};
        Statement::RawValue out[4];
        // out[i] receives column columns[i]. Column 1 is the expression and column 0 the constant
        // 7, while -1 and 2 lie outside the two-column result.
        s.readRaw(columns, 4, out);
        QCOMPARE(int(out[0].type), type);
        if (out[0].type == Statement::RawType::Integer)
            QCOMPARE(out[0].integer, integer);
        if (out[0].type == Statement::RawType::Real)
            QCOMPARE(out[0].real, real);
        if (out[0].type == Statement::RawType::Text || out[0].type == Statement::RawType::Blob)
            QCOMPARE(out[0].utf8.toByteArray(), utf8);
        QCOMPARE(out[1].type, Statement::RawType::Integer);
        QCOMPARE(out[1].integer, 7);
        QCOMPARE(out[2].type, Statement::RawType::Null);
        QCOMPARE(out[3].type, Statement::RawType::Null);

        // One at a time (the type first: reading a blob as text converts it
        // in the engine).
        QCOMPARE(int(s.rawType(1)), type);
        QCOMPARE(s.rawInt64(1), integer);
        QCOMPARE(s.rawDouble(1), real);
        // Only NULL gives a null view. The empty text gives a non-null view of zero bytes.
        QCOMPARE(s.rawUtf8(1).isNull(), nullView);
        QCOMPARE(s.rawUtf8(1).toByteArray(), utf8);
        QVERIFY(!s.next());
        // After the last row, next() is false and every requested column reads as Null.
        s.readRaw(columns, 2, out);
        QCOMPARE(out[0].type, Statement::RawType::Null);
        QCOMPARE(out[1].type, Statement::RawType::Null);
    }

    // While a ConnectionLock lives, the connection's mutex is taken (another
    // thread cannot get it), and the holder's own statements still run.
    void connectionLockHoldsTheEnginesMutex()
    {
        // sqlite3_db_mutex gives null unless the connection runs in serialized mode, so a non-null
        // mutex shows it does.
        sqlite3_mutex *mutex = sqlite3_db_mutex(conn.handle());
        QVERIFY(mutex);  // the connection is opened serialized
        // The mutex is tried from a new thread because SQLite's connection mutex is recursive, and
        // the owning thread would always get it. sqlite3_mutex_try does not block, and a
        // successful try is released at once.
        auto otherThreadGetsIt = [mutex] {
            int rc = SQLITE_ERROR;
            std::thread t([&] {
                rc = sqlite3_mutex_try(mutex);
                if (rc == SQLITE_OK)
                    sqlite3_mutex_leave(mutex);
            });
            t.join();
            return rc == SQLITE_OK;
        };
        QVERIFY(otherThreadGetsIt());
        Statement s = conn.prepare(QStringLiteral("select 1 union all select 2"));
        {
            // The lock holds the connection's mutex, and because the mutex is recursive, s.next()
            // on this thread still runs.
            ConnectionLock lock(s);
            QVERIFY(!otherThreadGetsIt());
            QVERIFY(s.next());
            // Even after pass(), the mutex stays taken and the statement keeps stepping to its
            // second row.
            lock.pass();
            QVERIFY(!otherThreadGetsIt());
            const int column = 0;
            Statement::RawValue v;
            QVERIFY(s.next());
            s.readRaw(&column, 1, &v);
            QCOMPARE(v.integer, 2);
        }
        // Leaving the scope destroys the lock and releases the mutex.
        QVERIFY(otherThreadGetsIt());
    }

    void engineErrorCarriesMessage()
    {
        try {
            conn.exec(QStringLiteral("select * from no_such_table"));
            QFAIL("no error");
        } catch (const DbError &e) {
            QVERIFY(e.message().contains(QStringLiteral("no_such_table")));
        }
    }

    void transactionRollsBackOnException()
    {
        try {
            // The outer transaction is never committed. The inner one commits, yet the throw
            // unwinds the outer one, and both inserts vanish.
            Transaction tx(conn);
            conn.exec(QStringLiteral("insert into t(id) values('x')"));
            {
                Transaction inner(conn);
                conn.exec(QStringLiteral("insert into t(id) values('y')"));
                inner.commit();
            }
            throw DbError(QStringLiteral("boom"));
        } catch (const DbError &) {
        }
        QCOMPARE(conn.scalar(QStringLiteral("select count(*) from t")).toInt(), 0);
        // After the rollback no transaction is left open on the connection.
        QVERIFY(!conn.inTransaction());
        {
            Transaction tx(conn);
            conn.exec(QStringLiteral("insert into t(id) values('x')"));
            {
                // Destroyed without commit, the inner transaction undoes only its own 'y'. The
                // outer commit keeps 'x'.
                Transaction inner(conn);
                conn.exec(QStringLiteral("insert into t(id) values('y')"));
            }  // inner rolled back alone
            tx.commit();
        }
        QCOMPARE(conn.scalar(QStringLiteral("select group_concat(id) from t")).toString(), QStringLiteral("x"));
    }

    void injectedFaultFailsTheKthStatement()
    {
        // Counting from here, the second statement fails with DbError. The first and third run
        // normally, so the table ends with two rows.
        conn.failStatementAfter(2);
        conn.exec(QStringLiteral("insert into t(id) values('1')"));
        QVERIFY_THROWS_EXCEPTION(DbError, conn.exec(QStringLiteral("insert into t(id) values('2')")));
        conn.exec(QStringLiteral("insert into t(id) values('3')"));
        QCOMPARE(conn.scalar(QStringLiteral("select count(*) from t")).toInt(), 2);
    }

    void schemaListing()
    {
        // Table and column names are matched without case, and an unknown table lists no columns.
        QVERIFY(conn.hasTable(QStringLiteral("T")));
        QVERIFY(conn.hasColumn(QStringLiteral("t"), QStringLiteral("AMOUNT")));
        QVERIFY(!conn.hasColumn(QStringLiteral("t"), QStringLiteral("other")));
        QVERIFY(conn.columns(QStringLiteral("none")).isEmpty());
    }

    void refusesFileThatIsNoDatabase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.mdb"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("just some text, not a database at all");
        f.close();
        // Keeps the file's exact bytes so the failed open can be shown to have changed nothing.
        const QByteArray before = [&] { QFile r(path); r.open(QIODevice::ReadOnly); return r.readAll(); }();
        Connection c;
        // Opening a file that is not a database throws, leaves the connection closed, and creates
        // no journal file beside it.
        QVERIFY_THROWS_EXCEPTION(DbError, c.open(path));
        QVERIFY(!c.isOpen());
        QFile r(path);
        QVERIFY(r.open(QIODevice::ReadOnly));
        QCOMPARE(r.readAll(), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }

    void money_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<QString>("shown");
        // raw counts ten-thousandths of a unit (12 is 120000), and toString shows two decimals.
        QTest::newRow("int") << "12" << true << 120000LL << "12.00";
        QTest::newRow("half") << "-12.5" << true << -125000LL << "-12.50";
        QTest::newRow("commas") << " 1,234.56 " << true << 12345600LL << "1234.56";
        // 0.005 is 50 raw, and shown with two decimals it rounds half up to 0.01. Five decimals
        // are refused outright.
        QTest::newRow("4 decimals rounds half up") << "0.005" << true << 50LL << "0.01";
        QTest::newRow("too many decimals") << "1.00001" << false << 0LL << "";
        QTest::newRow("letters") << "12a" << false << 0LL << "";
        QTest::newRow("empty") << "" << false << 0LL << "";
        // The range is exactly the qint64 range read with four decimals: 922337203685477.5807 down
        // to -922337203685477.5808.
        QTest::newRow("largest") << "922,337,203,685,477.5807" << true << std::numeric_limits<qint64>::max()
                                 << "922337203685477.58";
        QTest::newRow("smallest") << "-922337203685477.5808" << true << std::numeric_limits<qint64>::min()
                                  << "-922337203685477.58";
        QTest::newRow("beyond the largest") << "922337203685477.5808" << false << 0LL << "";
        QTest::newRow("beyond the smallest") << "-922337203685477.5809" << false << 0LL << "";
        // Twenty digits exceed even the range's raw form, so the parse must refuse rather than
        // wrap.
        QTest::newRow("far beyond") << "99999999999999999999" << false << 0LL << "";
        // Commas only between groups of three digits of the whole part.
        QTest::newRow("comma groups") << "-12,345,678.9" << true << -123456789000LL << "-12345678.90";
        // Commas are accepted only as separators of three-digit groups in the whole part. Every
        // row below that breaks this rule is refused.
        QTest::newRow("one group, no decimals") << "1,000" << true << 10000000LL << "1000.00";
        QTest::newRow("comma as a decimal point") << "12,34" << false << 0LL << "";
        QTest::newRow("two commas together") << "1,,2" << false << 0LL << "";
        QTest::newRow("group of four") << "1,2345" << false << 0LL << "";
        QTest::newRow("leading group of four") << "1234,567" << false << 0LL << "";
        QTest::newRow("leading comma") << ",123" << false << 0LL << "";
        QTest::newRow("trailing comma") << "123," << false << 0LL << "";
        QTest::newRow("comma in the decimals") << "1.234,5" << false << 0LL << "";
        QTest::newRow("comma before the point") << "1,234,.5" << false << 0LL << "";
        QTest::newRow("comma alone") << "," << false << 0LL << "";
    }
    void money()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, raw);
        QFETCH(QString, shown);
        auto m = Money::parse(text);
        QCOMPARE(m.has_value(), valid);
        if (valid) {
            QCOMPARE(m->raw(), raw);
            QCOMPARE(m->toString(), shown);
            // The exact text reads back as the same amount.
            QCOMPARE(Money::parse(m->format(4)), m);
        }
    }

    // Numbers for a spreadsheet: exact wherever a double's 16 digits can
    // spell the amount, refused (written as text) where they cannot.
    void moneyAsNumber()
    {
        const auto big = Money::parse(QStringLiteral("999999999999.9999"));
        QVERIFY(big);
        // 999999999999.9999 has sixteen significant digits, so a double can hold it exactly and
        // fromDouble recovers the same amount.
        QCOMPARE(QString::number(big->toDouble(), 'g', 16), QStringLiteral("999999999999.9999"));
        QCOMPARE(big->toExactDouble(), std::optional<double>(big->toDouble()));
        QCOMPARE(Money::fromDouble(big->toDouble()), *big);
        // -125 raw is -0.0125. toExactDouble returns nothing when a double cannot spell the
        // amount, as with Money::max().
        QCOMPARE(Money::fromRaw(-125).toExactDouble(), std::optional<double>(-0.0125));
        QVERIFY(!Money::max().toExactDouble());  // 19 digits
        QCOMPARE(Money::min().format(4), QStringLiteral("-922337203685477.5808"));
        // 1e16 lies beyond the largest amount of about 9.2e14, and NaN is no amount at all, so
        // both are refused.
        QVERIFY(!Money::fromDoubleChecked(1e16));
        QVERIFY(!Money::fromDoubleChecked(std::nan("")));
    }

    // Checked arithmetic refuses what would leave the range; rates are exact.
    void moneyCheckedArithmetic()
    {
        // One raw unit is 0.0001. min has no positive counterpart in range, so negating it fails.
        const Money one = Money::fromRaw(1);
        QCOMPARE(Money::max().plus(one), std::nullopt);
        QCOMPARE(Money::min().minus(one), std::nullopt);
        QCOMPARE(Money::min().negated(), std::nullopt);
        QCOMPARE(Money::max().minus(one), std::optional<Money>(Money::fromRaw(std::numeric_limits<qint64>::max() - 1)));
        // A purchase of 80 at a margin of 20: a stock amount of 100; a sale
        // of 0.0003 at 50: 0.00015 rounds away from zero.
        QCOMPARE(Money::fromUnits(80).mulDiv(100, 80), std::optional<Money>(Money::fromUnits(100)));
        QCOMPARE(Money::fromRaw(3).mulDiv(50, 100), std::optional<Money>(Money::fromRaw(2)));
        QCOMPARE(Money::fromRaw(-3).mulDiv(50, 100), std::optional<Money>(Money::fromRaw(-2)));
        QCOMPARE(Money::max().mulDiv(100, 99), std::nullopt);  // the product itself never wraps
        // Division by zero gives nullopt rather than an exception.
        QCOMPARE(Money::fromUnits(1).mulDiv(1, 0), std::nullopt);
        // timesRate(0.8) on 100 gives exactly 80. Doubling max leaves the range and gives nullopt.
        QCOMPARE(Money::fromUnits(100).timesRate(0.8), std::optional<Money>(Money::fromUnits(80)));
        QCOMPARE(Money::max().timesRate(2.0), std::nullopt);
    }

    // Rounding to whole cents at the ends of the range stays inside it.
    void moneyRoundedToCentsAtTheLimits_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<qint64>("rounded");
        const qint64 max = std::numeric_limits<qint64>::max(), min = std::numeric_limits<qint64>::min();
        // A cent is 100 raw. max ends in ...5807, so rounding goes down by 7, since rounding up to
        // ...5900 would leave the range. min ends in ...5808 and goes toward zero by 8.
        QTest::newRow("largest") << max << max - 7;
        QTest::newRow("smallest") << min << min + 8;
        // max-58 ends in ...5749, below half, and drops to ...5700 (max-107). max-57 ends in
        // ...5750 and rounds up to ...5800 (max-7).
        QTest::newRow("below the last half cent") << max - 58 << max - 107;
        QTest::newRow("at the last half cent") << max - 57 << max - 7;
        // Exactly half a cent rounds away from zero in both directions, while 49 raw rounds to 0.
        QTest::newRow("half a cent up") << 50LL << 100LL;
        QTest::newRow("half a cent down") << -50LL << -100LL;
        QTest::newRow("just below half") << 49LL << 0LL;
    }
    void moneyRoundedToCentsAtTheLimits()
    {
        QFETCH(qint64, raw);
        QFETCH(qint64, rounded);
        QCOMPARE(Money::fromRaw(raw).roundedToCents().raw(), rounded);
    }
};

QTEST_GUILESS_MAIN(TstDb)
#include "tst_db.moc"
