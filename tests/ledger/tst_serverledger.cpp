// The same ledger on a file and on a server: the standard database and a
// demo ledger made by the same code hold the same rows table by table, the
// ledger check is clean on both, the questions give the same answers, and a
// save that fails at any statement on the server leaves everything as it was.
#include "bill.h"
#include "dbfile.h"
#include "demo.h"
#include "flowquery.h"
#include "ledgercopy.h"
#include "ledgerfixture.h"
#include "messages.h"
#include "monthlyquery.h"
#include "querycommon.h"
#include "schema.h"
#include "servertest.h"
#include "stringtable.h"
#include "sysutil.h"

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

using namespace castrel;
using namespace castrel::test;

namespace {

const QString kAdmin = QStringLiteral("HRH00000001");
const QDate kDay(2024, 3, 15);

// A table's rows as texts, in one order whatever the engine's collation.
QStringList tableRows(Connection &c, const QString &table, const QStringList &columns)
{
    Statement s = c.prepare(QStringLiteral("select %1 from %2").arg(columns.join(QLatin1Char(',')), table));
    QStringList rows;
    while (s.next()) {
        QStringList row;
        for (int i = 0; i < s.columnCount(); ++i)
            row << (s.isNull(i) ? QStringLiteral("<null>") : s.text(i));
        rows << row.join(QLatin1Char('|'));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A table's columns but the administrator's password, which each new
// database draws afresh, and the times of day the entries were saved at.
QStringList comparedColumns(Connection &layout, const QString &table)
{
    QStringList columns = layout.columns(table);
    columns.removeIf([](const QString &c) {
        return c.compare(QLatin1String("UserPassword"), Qt::CaseInsensitive) == 0
            || c.compare(QLatin1String("Rtime"), Qt::CaseInsensitive) == 0;  // the clock at saving
    });
    return columns;
}

QString everything(Connection &c, const QStringList &tables, Connection &layout)
{
    QString out;
    for (const QString &t : tables)
        out += QStringLiteral("## %1\n").arg(t) + tableRows(c, t, comparedColumns(layout, t)).join(QLatin1Char('\n'));
    return out;
}

QStringList ledgerTables(Connection &file)
{
    QStringList tables = file.tables();
    tables.removeIf([](const QString &t) { return t.startsWith(QLatin1String("sqlite_")); });
    return tables;
}

} // namespace

class TstServerLedger : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    Connection file, server;
    ScriptedMessages msgs;

private slots:
    void initTestCase()
    {
        CASTREL_REQUIRE_SERVER();
        const QString path = dir.filePath(QStringLiteral("l.mdb"));
        const QString uri = freshServerDatabase();
        DemoOptions o;
        o.years = 1;
        o.persons = 2;
        o.seed = 5;
        o.start = QDate(2024, 1, 1);
        for (const QString &where : {path, uri}) {
            buildDatabaseFile(where, [&](Connection &c) {
                fillStandardDatabase(c, currentEdition().code);
                fillDemoLedger(c, o, [](const QString &) {});
            });
        }
        file.open(path);
        server.open(uri);
    }

    // Every table holds the same rows (the day totals the triggers keep
    // included), and every table of the file is on the server.
    void sameRowsInEveryTable()
    {
        const QStringList tables = ledgerTables(file);
        QVERIFY(tables.size() > 15);
        for (const QString &t : tables) {
            QVERIFY2(server.hasTable(t), qPrintable(t));
            const QStringList want = tableRows(file, t, comparedColumns(file, t));
            QCOMPARE(server.columns(t).size(), file.columns(t).size());
            QCOMPARE(tableRows(server, t, comparedColumns(file, t)), want);
        }
        QVERIFY(tableRows(file, QStringLiteral("consume_record"), {QStringLiteral("sn")}).size() > 300);
    }

    void ledgerCheckCleanOnBoth()
    {
        VERIFY_LEDGER(file);
        VERIFY_LEDGER(server);
    }

    // The monthly table and each account's flow, as the windows and the
    // tool show them, word for word.
    void sameAnswers()
    {
        auto monthly = [](Connection &c) {
            MonthlyFilter f;
            f.yearText = QStringLiteral("2024");
            RecordBuffer data;
            MonthlyQuery::run(c, f, data);
            return resultLines(data, MonthlyQuery::footer(), true);
        };
        const QStringList months = monthly(file);
        QVERIFY(months.size() > 12);
        QCOMPARE(monthly(server), months);
        Statement accounts = file.prepare(QStringLiteral("select BankId from BankType order by BankId"));
        int seen = 0;
        while (accounts.next()) {
            auto flow = [&](Connection &c) {
                FlowFilter f;
                f.mode = FlowFilter::Mode::Account;
                f.bankId = accounts.text(0);
                f.personId = allId();
                RecordBuffer data;
                FlowQuery::run(c, f, data);
                return resultLines(data, FlowQuery::footer(), true);
            };
            QCOMPARE(flow(server), flow(file));
            ++seen;
        }
        QVERIFY(seen >= 2);
    }

    // A ledger copied from the file to a server and back again is the same
    // table by table, checks clean, and new rows take the keys after the copied ones.
    void copiedToAServerAndBack()
    {
        const QString uri = freshServerDatabase();
        buildDatabaseFile(uri, [&](Connection &to) { copyLedger(file, to, currentEdition().code); });
        Connection onServer;
        onServer.open(uri);
        const QMap<QString, QByteArray> original = tableFingerprints(file);
        QVERIFY(original.contains(QStringLiteral("consume_record")) && original.contains(QStringLiteral("daytotal")));
        QCOMPARE(tableFingerprints(onServer), original);
        const QString back = dir.filePath(QStringLiteral("back.mdb"));
        buildDatabaseFile(back, [&](Connection &to) { copyLedger(onServer, to, currentEdition().code); });
        Connection again;
        again.open(back);
        QCOMPARE(tableFingerprints(again), original);
        VERIFY_LEDGER(onServer);
        VERIFY_LEDGER(again);
        for (Connection *c : {&onServer, &again}) {
            const qint64 last = c->scalar(QStringLiteral("select max(sn) from consume_record")).toLongLong();
            c->exec(QStringLiteral("insert into consume_record(RecordId) values('XFH99999999')"));
            QCOMPARE(c->lastInsertRowId(), last + 1);
        }
        // A server database that holds tables is refused, and left as it was.
        QVERIFY_THROWS_EXCEPTION(DbError, buildDatabaseFile(uri, [&](Connection &to) { copyLedger(file, to, currentEdition().code); }));
        QCOMPARE(onServer.scalar(QStringLiteral("select count(*) from consume_record where RecordId='XFH99999999'")).toLongLong(), 1);
    }

    // Every statement of a save fails in turn: each failure leaves every
    // table as it was and the invariants intact; then it saves.
    void failureAtEveryStatementRollsBackWhole_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("file") << false;
        QTest::newRow("server") << true;
    }
    void failureAtEveryStatementRollsBackWhole()
    {
        QFETCH(bool, onServer);
        Connection &conn = onServer ? server : file;
        const QStringList tables = ledgerTables(file);
        Bill bill(BillKind::Expense, conn, kAdmin, true);
        bill.setUp();
        bill.setDay(kDay);
        QCOMPARE(bill.loadDay(), Bill::LoadResult::Loaded);
        enterRow(bill, category(conn, QStringLiteral("加油")), QStringLiteral("300"), QStringLiteral("a"));
        enterRow(bill, category(conn, QStringLiteral("洗车")), QStringLiteral("80"));
        const QString snapshot = everything(conn, tables, file);
        const int rows = bill.buffer().rowCount();
        int k = 1;
        for (;; ++k) {
            QVERIFY2(k < 300, qPrintable(QStringLiteral("the save never succeeded: ") + msgs.shown.last().text));
            conn.failStatementAfter(k);
            const Bill::SaveResult r = bill.save();
            conn.failStatementAfter(0);
            if (r == Bill::SaveResult::Saved)
                break;
            QCOMPARE(r, Bill::SaveResult::Failed);
            QVERIFY(msgs.shown.last().text.startsWith(S(98)));
            QCOMPARE(bill.buffer().rowCount(), rows);
            QCOMPARE(everything(conn, tables, file), snapshot);
            VERIFY_LEDGER(conn);
        }
        QVERIFY(k > 10);
        QVERIFY(everything(conn, tables, file) != snapshot);
        VERIFY_LEDGER(conn);
    }
};

QTEST_GUILESS_MAIN(TstServerLedger)
#include "tst_serverledger.moc"
