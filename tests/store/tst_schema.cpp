// Schema creation, the start-up upgrade, the seeded rows and the counters.
#include "db.h"
#include "dbfile.h"
#include "messages.h"
#include "schema.h"
#include "stringtable.h"
#include "sysutil.h"
#include "sysvalue.h"
#include "testenv.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace castrel;

namespace {
// Every row of every table, as text, for "nothing changed" comparisons.
QString dump(Connection &c)
{
    // Each table becomes a header line with its name and its column list, then one line per row
    // with every cell followed by '|'. The names of all indexes come last, so adding or dropping
    // an index also changes the text.
    QString out;
    for (const QString &t : c.tables()) {
        out += QStringLiteral("## ") + t + QLatin1Char(' ') + c.columns(t).join(QLatin1Char(',')) + QLatin1Char('\n');
        // Sorting by the first two columns gives the same row order on every call, so two dumps
        // can be compared as strings. This needs every table to have at least two columns.
        Statement s = c.prepare(QStringLiteral("select * from ") + t + QStringLiteral(" order by 1,2"));
        while (s.next()) {
            for (int i = 0; i < s.columnCount(); ++i)
                out += s.text(i) + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    out += c.scalar(QStringLiteral("select group_concat(name) from sqlite_master where type='index'")).toString();
    return out;
}

// Each connection opened on ":memory:" gets its own empty SQLite database, so no test sees
// another's rows. The base layout is the starting point that an upgrade has to lift to the current
// layout.
void openBase(Connection &c)
{
    c.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
    createBaseLayout(c);
}
} // namespace

class TstSchema : public QObject {
    Q_OBJECT
private slots:
    void upgradeFromBaseLayoutReachesCurrentLayout()
    {
        Connection c;
        openBase(c);
        // Without this check the emptiness test after the upgrade could pass even if the base
        // layout were already complete.
        QVERIFY(!missingLayoutItems(c).isEmpty());
        UpgradeResult r = upgradeFully(c, QStringLiteral("Tesmira"));
        QVERIFY2(r.ok, qPrintable(r.error));
        // On failure the message lists the layout items still missing.
        QVERIFY2(missingLayoutItems(c).isEmpty(), qPrintable(missingLayoutItems(c).join(QLatin1Char(','))));
        // The upgrade seeds 16 FeastSun rows, 7 of them marked with the lunar flag, and the KTZ
        // counter row.
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from FeastSun")).toInt(), 16);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from FeastSun where FLunar='阴历'")).toInt(), 7);
        QCOMPARE(c.scalar(QStringLiteral("select remark from MaxSn where biaoshi='KTZ'")).toString(), QStringLiteral("库存调整"));
        // This edition's standard rows are not the upgrade's business.
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from Menus")).toInt(), 0);
    }

    // Yes/no columns that an upgrade adds read no in the rows already there,
    // and rows an older upgrade left null are given the stored no once.
    void yesNoColumnsOfExistingRowsReadNo()
    {
        Connection c;
        openBase(c);
        // These rows exist before the upgrade adds usuf and query, so they show how added columns
        // are filled in old rows.
        c.exec(QStringLiteral("insert into consume_record(RecordId,RMoney,BankId,Rdate) values('XFH00000001',10000,'BAK00000001','2024-01-02')"));
        c.exec(QStringLiteral("insert into UserDoc(userid,UserCode,Admin) values('HRH00000002','u',0)"));
        QVERIFY(upgradeFully(c, QStringLiteral("Tesmira")).ok);
        // Concatenating typeof with the value gives "integer0" only for a stored integer 0. A text
        // '0' would give "text0", and a null would give null.
        QCOMPARE(c.scalar(QStringLiteral("select typeof(usuf)||usuf from consume_record")).toString(), QStringLiteral("integer0"));
        QCOMPARE(c.scalar(QStringLiteral("select typeof(query)||query from UserDoc")).toString(), QStringLiteral("integer0"));

        // A database that an older build upgraded: nulls, and no index yet.
        c.exec(QStringLiteral("update consume_record set usuf=null"));
        c.exec(QStringLiteral("update UserDoc set query=null"));
        // The indexes are dropped to look like an older build; the upgrade must still succeed on
        // such a file. The checks below cover only the nulls.
        c.exec(QStringLiteral("drop index ix_consume_advance"));
        c.exec(QStringLiteral("drop index ix_userdoc_id"));
        QVERIFY(upgradeFully(c, QStringLiteral("Tesmira")).ok);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from consume_record where usuf is null")).toInt(), 0);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from UserDoc where query is null")).toInt(), 0);
    }

    // What the bills, the check and the query windows filter on has an index
    // that the engine takes.
    void indexesServeTheQueries_data()
    {
        // Each row holds a query and the start of its expected plan. Lines are joined with '\n',
        // one line per table searched.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("plan");
        // In the day load, table a is found through the Rdate index, while b and c are each looked
        // up by their key index inside a left join.
        QTest::newRow("day load") << "select a.RecordId,b.ShortName,c.UserName from consume_record a"
                                     " left join BankType b on a.BankId=b.BankId left join UserDoc c on a.Customer=c.userid"
                                     " where a.RecordId like 'XFH%' and a.Rdate=:rq and a.userid like :userid"
                                  << "SEARCH a USING INDEX ix_consume_rdate (Rdate=?)\n"
                                     "SEARCH b USING INDEX ix_bank_id (BankId=?) LEFT-JOIN\n"
                                     "SEARCH c USING INDEX ix_userdoc_id (userid=?) LEFT-JOIN";
        QTest::newRow("stock movements of a day") << "delete from Stock_record where RecordId like 'XFH%' and Rdate=:rq"
                                                     " and userid like :userid"
                                                  << "SEARCH Stock_record USING INDEX ix_stockrec_rdate (RDate=?)";
        // The plan text writes the inclusive bounds >= and <= as > and <, so the expected strings
        // use those signs.
        QTest::newRow("account and dates") << "select sum(RMoney) from consume_record where BankId=:b and Rdate>=:s and Rdate<=:e"
                                           << "SEARCH consume_record USING INDEX ix_consume_bank (BankId=? AND Rdate>? AND Rdate<?)";
        QTest::newRow("person and dates") << "select sum(RMoney) from consume_record where Customer=:p and Rdate>=:s and Rdate<=:e"
                                          << "SEARCH consume_record USING INDEX ix_consume_customer (Customer=? AND Rdate>? AND Rdate<?)";
        QTest::newRow("category and dates") << "select sum(RMoney) from consume_record where TreeNodeID=:t and Rdate>=:s and Rdate<=:e"
                                            << "SEARCH consume_record USING INDEX ix_consume_node_date (TreeNodeID=? AND Rdate>? AND Rdate<?)";
        // Only the date range is served by the index. The grouping by month is not part of the
        // expected prefix.
        QTest::newRow("months") << "select substr(Rdate,1,7),sum(RMoney) from consume_record where Rdate>=:s and Rdate<:e"
                                   " group by substr(Rdate,1,7)"
                                << "SEARCH consume_record USING INDEX ix_consume_rdate (Rdate>? AND Rdate<?)";
    }
    // Every row gets its own freshly upgraded in-memory database.
    void indexesServeTheQueries()
    {
        QFETCH(QString, sql);
        QFETCH(QString, plan);
        Connection c;
        openBase(c);
        QVERIFY(upgradeFully(c, QStringLiteral("Tesmira")).ok);
        const QString got = castrel::test::queryPlan(c, sql);
        // The comparison is a prefix match, so plan lines after the expected ones are not checked.
        // On failure the whole plan is printed.
        QVERIFY2(got.startsWith(plan), qPrintable(got));
    }

    // A single upgradeSchema call creates Notepad but not its NType column, and not CalMsg.UserId
    // either. Only a second call adds both, and that second call reports exactly one change entry
    // for them.
    void notepadTakesTwoStarts()
    {
        Connection c;
        openBase(c);
        QVERIFY(upgradeSchema(c, QStringLiteral("Tesmira")).ok);
        QVERIFY(c.hasTable(QStringLiteral("Notepad")));
        QVERIFY(!c.hasColumn(QStringLiteral("Notepad"), QStringLiteral("NType")));
        QVERIFY(!c.hasColumn(QStringLiteral("CalMsg"), QStringLiteral("UserId")));
        UpgradeResult second = upgradeSchema(c, QStringLiteral("Tesmira"));
        QVERIFY(second.ok);
        QVERIFY(c.hasColumn(QStringLiteral("Notepad"), QStringLiteral("NType")));
        QVERIFY(c.hasColumn(QStringLiteral("CalMsg"), QStringLiteral("UserId")));
        QCOMPARE(second.changes.size(), 1);
    }

    void existingLoansGetTheirRest()
    {
        Connection c;
        openBase(c);
        // The loan rows are chosen so each case appears once: a JRH row, a JCH row with a blank
        // node, a JCH row with a linked node, and an XFH row that is not a loan.
        c.exec(QStringLiteral("insert into consume_record(RecordId,RMoney,TreeNodeID) values"
                              "('JRH00000001',5000000,' '),('JCH00000001',-3000000,' '),"
                              "('JCH00000002',-1000000,'HJC-linked'),('XFH00000001',20000,' ')"));
        // Traced result: JRH00000001 keeps its 5000000 as Rye, JCH00000001 keeps -3000000,
        // JCH00000002 with the linked node gets 0, and XFH00000001 keeps a null Rye.
        QVERIFY(upgradeFully(c, QStringLiteral("Tesmira")).ok);
        Statement s = c.prepare(QStringLiteral("select RecordId, Rye from consume_record order by RecordId"));
        QStringList got;
        while (s.next())
            got << s.text(0) + QLatin1Char('=') + (s.isNull(1) ? QStringLiteral("null") : s.text(1));
        QCOMPARE(got, (QStringList{QStringLiteral("JCH00000001=-3000000"), QStringLiteral("JCH00000002=0"),
                                   QStringLiteral("JRH00000001=5000000"), QStringLiteral("XFH00000001=null")}));
    }

    // A file made by createStandardDatabase is already current. An upgrade of it must report no
    // change and must leave every row and index as it was, as seen by the dump.
    void currentDatabaseIsLeftUnchanged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.mdb"));
        createStandardDatabase(path, QStringLiteral("Tesmira"));
        Connection c;
        c.open(path);
        const QString before = dump(c);
        UpgradeResult r = upgradeSchema(c, QStringLiteral("Tesmira"));
        QVERIFY(r.ok);
        QVERIFY2(r.changes.isEmpty(), qPrintable(r.changes.join(QLatin1Char(','))));
        QCOMPARE(dump(c), before);
    }

    void failingStepRollsBackWholeWithMessage()
    {
        // msgs records each message shown while it lives, so it is declared before the upgrade
        // runs.
        ScriptedMessages msgs;
        Connection c;
        openBase(c);
        const QString before = dump(c);
        // Fail somewhere in the middle of the upgrade.
        c.failStatementAfter(40);
        // runStartupUpgrade is the start-up path. Unlike upgradeSchema, it also shows the error
        // message itself.
        UpgradeResult r = runStartupUpgrade(c);
        // Setting the failure point back to 0 comes before dump, which runs statements of its own
        // on c.
        c.failStatementAfter(0);
        QVERIFY(!r.ok);
        // An identical dump shows that the steps done before the failure were rolled back as well,
        // not just the failing one.
        QCOMPARE(dump(c), before);
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(msgs.shown[0].text.startsWith(QStringLiteral("数据库升级失败，")));
        // The text must be longer than the fixed prefix, so a reason follows it.
        QVERIFY(msgs.shown[0].text.size() > QStringLiteral("数据库升级失败，").size());
        QCOMPARE(msgs.shown[0].caption, QStringLiteral("程序提示："));
        QCOMPARE(msgs.shown[0].icon, MsgIcon::Error);
    }

    void standardSetsReplacedWhenCountDiffers_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<int>("rows");
        // The expected count comes from the edition's standard menu set, so the test follows any
        // change to that set.
        QTest::newRow("household") << "Orvanel" << int(householdMenuSet().size());
        QTest::newRow("goods trade") << "Brevant" << int(goodsTradeMenuSet().size());
    }
    void standardSetsReplacedWhenCountDiffers()
    {
        QFETCH(QString, edition);
        QFETCH(int, rows);
        Connection c;
        openBase(c);
        QVERIFY(upgradeFully(c, edition).ok);
        // After a full upgrade, the edition's standard menu rows match the set exactly.
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from Menus where MUser='standard'")).toInt(), rows);
        // Removing one row makes the stored count differ from the set. The next upgradeSchema
        // brings back both that row and the full count.
        c.exec(QStringLiteral("delete from Menus where MSerial='0101'"));
        QVERIFY(upgradeSchema(c, edition).ok);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from Menus where MUser='standard' and MSerial='0101'")).toInt(), 1);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from Menus where MUser='standard'")).toInt(), rows);
        if (edition == QLatin1String("Brevant"))
            QCOMPARE(c.scalar(QStringLiteral("select Remark from Menus where MSerial='01'")).toString(), QStringLiteral("财务登记"));
    }

    // A database of an older release has fewer standard rows of this
    // edition: the upgrade brings the current ones, and only once.
    void olderMenuOfThisEditionIsRenewed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.mdb"));
        createStandardDatabase(path, QStringLiteral("Tesmira"));
        Connection c;
        c.open(path);
        const int rows = int(standardMenuFor(QStringLiteral("Tesmira")).size());
        // Deleting three standard rows makes the file look like one from an older release with
        // fewer rows.
        c.exec(QStringLiteral("delete from Menus where MUser='standard' and MCode in (44,1401,1440)"));
        QVERIFY(upgradeSchema(c, QStringLiteral("Tesmira")).ok);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from Menus where MUser='standard'")).toInt(), rows);
        // Code 44 must come back with its current serial, 0404.
        QCOMPARE(c.scalar(QStringLiteral("select MSerial from Menus where MUser='standard' and MCode=44")).toString(),
                 QStringLiteral("0404"));
        // A second run finds the count right and changes nothing, so the renewal happens only
        // once.
        QVERIFY(upgradeSchema(c, QStringLiteral("Tesmira")).changes.isEmpty());
    }

    void newDatabaseHoldsTheUsableRows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("n.mdb"));
        createStandardDatabase(path, QStringLiteral("Tesmira"));
        Connection c;
        c.open(path);
        Statement u = c.prepare(QStringLiteral("select * from UserDoc where userid='HRH00000001'"));
        QVERIFY(u.next());
        QCOMPARE(u.text(QStringLiteral("UserCode")), QStringLiteral("admin"));
        QCOMPARE(u.text(QStringLiteral("UserName")), QStringLiteral("管理员"));
        // Flags here use -1 for yes, as Admin does for the administrator and Iskzf does for the
        // cash account.
        QCOMPARE(u.integer(QStringLiteral("Admin")), -1);
        // The password is stored scrambled, and unscrambling it must give the initial
        // administrator password.
        QCOMPARE(UnscramblePassword(u.text(QStringLiteral("UserPassword"))), initialAdminPassword());
        Statement b = c.prepare(QStringLiteral("select * from BankType"));
        QVERIFY(b.next());
        QCOMPARE(b.text(QStringLiteral("BankId")), QStringLiteral("BAK00000001"));
        QCOMPARE(b.text(QStringLiteral("ShortName")), QStringLiteral("现金"));
        QCOMPARE(b.integer(QStringLiteral("Iskzf")), -1);
        QCOMPARE(b.money(QStringLiteral("RMoney")), Money());
        // HRH is 1 because one person id, HRH00000001, has been handed out. XFH is 0, so the first
        // expense id will be XFH00000001.
        QCOMPARE(c.scalar(QStringLiteral("select recnum from MaxSn where biaoshi='HRH'")).toInt(), 1);
        QCOMPARE(c.scalar(QStringLiteral("select recnum from MaxSn where biaoshi='XFH'")).toInt(), 0);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from Menus where MUser='standard'")).toInt(),
                 int(standardMenuFor(QStringLiteral("Tesmira")).size()));
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from Menus where MCode=43")).toInt(), 1);
        // Expense tree: parents marked, leaves not, ids drawn from the counter.
        QCOMPARE(c.scalar(QStringLiteral("select HasChildren from TreeStruMx where TreeCode='consume_type' and TreeNodeCode='00'")).toString(), QStringLiteral("是"));
        QCOMPARE(c.scalar(QStringLiteral("select HasChildren from TreeStruMx where TreeCode='consume_type' and TreeNodeCode='0000'")).toString(), QStringLiteral("否"));
        // Each tree row takes its id from the TID counter, so the counter equals the number of
        // rows in TreeStruMx.
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from TreeStruMx")).toInt(),
                 c.scalar(QStringLiteral("select recnum from MaxSn where biaoshi='TID'")).toInt());
        QVERIFY(c.scalar(QStringLiteral("select count(*) from TreeStruMx where TreeCode='earning_type'")).toInt() > 0);
        // Every menu caption exists in the string table.
        Statement m = c.prepare(QStringLiteral("select MCode from Menus"));
        // Each MCode of Menus has to be a key in the string table, or the menu would have no
        // caption.
        while (m.next())
            QVERIFY2(hasString(int(m.integer(0))), qPrintable(m.text(0)));
    }

    void requiredRowsReported_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reported");
        // Empty damage and an empty expected report stand for a complete file, which must report
        // nothing.
        QTest::newRow("complete") << "" << "";
        QTest::newRow("no administrator") << "delete from UserDoc" << "administrator";
        // A user row without the Admin right counts as a missing administrator, so the check looks
        // at the right and not just the row.
        QTest::newRow("administrator without the right") << "update UserDoc set Admin=0" << "administrator";
        QTest::newRow("no account") << "delete from BankType" << "account";
        QTest::newRow("no expense counter") << "delete from MaxSn where biaoshi='XFH'" << "counter XFH";
        QTest::newRow("no person counter") << "delete from MaxSn where biaoshi='HRH'" << "counter HRH";
        QTest::newRow("no menu") << "delete from Menus" << "standard menu";
    }
    void requiredRowsReported()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reported);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("n.mdb"));
        // Each row builds a fresh file, so the damage from one row never adds to another's.
        createStandardDatabase(path, QStringLiteral("Tesmira"));
        Connection c;
        c.open(path);
        if (!damage.isEmpty())
            c.exec(damage);
        // Each kind of damage must give exactly one report line, and that line must name what is
        // missing.
        const QStringList missing = missingRequiredRows(c);
        if (reported.isEmpty()) {
            QCOMPARE(missing, QStringList());
        } else {
            QCOMPARE(missing.size(), 1);
            QVERIFY2(missing[0].contains(reported), qPrintable(missing[0]));
        }
    }

    void newFileIsMadeWholeOrNotAtAll()
    {
        QTemporaryDir dir;
        // The space and the non-ASCII characters in the name also test path handling.
        const QString path = dir.filePath(QStringLiteral("新 账本.mdb"));
        // A build that fails half way leaves nothing, not even its temporary file.
        QVERIFY_THROWS_EXCEPTION(DbError, buildDatabaseFile(path, [](Connection &c) {
            fillStandardDatabase(c, QStringLiteral("Tesmira"));
            throw DbError(QStringLiteral("power cut"));
        }));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // A temporary file of a build whose process died is cleared away by the
        // next build; the file made is complete.
        const QString stale = path + QStringLiteral(".creating-999999999");
        { QFile f(stale); QVERIFY(f.open(QIODevice::WriteOnly)); f.write("half"); }
        // The next build removes the stale ".creating-" file left beside the target, so afterwards
        // only the finished file is in the folder.
        createStandardDatabase(path, QStringLiteral("Tesmira"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("新 账本.mdb")});
        Connection c;
        c.open(path);
        QCOMPARE(missingRequiredRows(c), QStringList());
        // The connection is closed before the file's bytes are read and before a second create is
        // attempted.
        c.close();
        // An existing file is never replaced.
        auto bytes = [&] { QFile f(path); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); };
        const QByteArray before = bytes();
        // Creating over an existing file throws DbError and leaves its bytes and the folder
        // exactly as they were.
        QVERIFY_THROWS_EXCEPTION(DbError, createStandardDatabase(path, QStringLiteral("Tesmira")));
        QCOMPARE(bytes(), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("新 账本.mdb")});
    }

    void counters()
    {
        ScriptedMessages msgs;
        Connection c;
        openBase(c);
        QVERIFY(upgradeFully(c, QStringLiteral("Tesmira")).ok);
        // Missing counter: inserted with "自动添加", first id ends in 00000001.
        QCOMPARE(NextRecordId(c, QStringLiteral("XFH")), QStringLiteral("XFH00000001"));
        QCOMPARE(c.scalar(QStringLiteral("select remark from MaxSn where biaoshi='XFH'")).toString(), QStringLiteral("自动添加"));
        c.exec(QStringLiteral("insert into MaxSn(biaoshi,recnum,remark) values('HRH',9,'x')"));
        // The counter holds the last number issued, so recnum 9 yields HRH00000010.
        QCOMPARE(NextRecordId(c, QStringLiteral("HRH")), QStringLiteral("HRH00000010"));
        QCOMPARE(NextRecordId(c, QStringLiteral("BCK")), QStringLiteral("BCK00000001"));
        QCOMPARE(NextRecordId(c, QStringLiteral("BCK")), QStringLiteral("BCK00000002"));
        {
            Transaction tx(c);
            // The increment happens inside the caller's transaction. When tx goes out of scope
            // without a commit, the increment is undone, so the next call outside gets 3 again.
            QCOMPARE(NextRecordId(c, QStringLiteral("BCK")), QStringLiteral("BCK00000003"));
        }  // rolled back with the caller
        QCOMPARE(NextRecordId(c, QStringLiteral("BCK")), QStringLiteral("BCK00000003"));
        QVERIFY(msgs.shown.isEmpty());
        // A failure shows the message and yields no id.
        c.exec(QStringLiteral("update MaxSn set recnum=99999999 where biaoshi='BCK'"));
        // After 99999999 the next number would need nine digits. The call then yields an empty
        // string instead of an id.
        QCOMPARE(NextRecordId(c, QStringLiteral("BCK")), QString());
        QCOMPARE(msgs.shown.size(), 1);
        // The message starts with string-table text 124 and a line break, and the details follow.
        QVERIFY(msgs.shown[0].text.startsWith(S(124) + QLatin1Char('\n')));
    }

    void toolCreateUpgradeCheck()
    {
        // The tool binary is expected in the same folder as the test binary.
        const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/castrel-tool");
        QVERIFY(QFile::exists(tool));
        QTemporaryDir dir;
        // run starts the tool, waits up to 60 seconds, optionally collects its standard output and
        // error as one text, and returns the exit code.
        auto run = [&](QStringList args, QString *output = nullptr) {
            QProcess p;
            p.start(tool, args);
            p.waitForFinished(60000);
            if (output)
                *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            return p.exitCode();
        };
        const QString db = dir.filePath(QStringLiteral("t.mdb"));
        // The exit codes seen here: 0 for success, 1 when a file exists or a check finds a
        // problem, 2 for unusable arguments.
        QCOMPARE(run({QStringLiteral("create"), db}), 0);
        QCOMPARE(run({QStringLiteral("create"), db}), 1);  // never overwrites
        QString out;
        // No file named, or a folder: said plainly, nothing made.
        QCOMPARE(run({QStringLiteral("create"), QString()}, &out), 2);
        QVERIFY2(out.contains(QStringLiteral("create: PATH is empty")), qPrintable(out));
        QCOMPARE(run({QStringLiteral("create"), dir.path()}, &out), 2);
        QVERIFY2(out.contains(QStringLiteral("is a folder")), qPrintable(out));
        QCOMPARE(run({QStringLiteral("check"), db}, &out), 0);
        QVERIFY(out.contains(QStringLiteral("ok")));
        // An old-layout database: upgraded, then a second run changes nothing.
        const QString old = dir.filePath(QStringLiteral("old.mdb"));
        {
            // The connection is in its own scope so it closes the old-layout file before the tool
            // opens it.
            Connection c;
            c.open(old, Connection::Mode::ReadWriteCreate);
            createBaseLayout(c);
        }
        QCOMPARE(run({QStringLiteral("check"), old}, &out), 1);
        QVERIFY(out.contains(QStringLiteral("missing")));
        // The first upgrade run prints its steps. The second run prints "nothing changed", which
        // confirms that the upgrade can run twice without harm.
        QCOMPARE(run({QStringLiteral("upgrade"), old}, &out), 0);
        QVERIFY(out.contains(QStringLiteral("step 1")));
        QCOMPARE(run({QStringLiteral("upgrade"), old}, &out), 0);
        QVERIFY(out.contains(QStringLiteral("nothing changed")));
        // The layout is complete now, but a file without the administrator,
        // the cash account, the counters and the menu is no usable database.
        QCOMPARE(run({QStringLiteral("check"), old}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("administrator")) && out.contains(QStringLiteral("standard menu")), qPrintable(out));
        // Bad paths: one clear line, non-zero status.
        QCOMPARE(run({QStringLiteral("check"), dir.filePath(QStringLiteral("none.mdb"))}, &out), 1);
        QVERIFY(out.contains(QStringLiteral("no such file")));
        const QString text = dir.filePath(QStringLiteral("text.mdb"));
        { QFile f(text); f.open(QIODevice::WriteOnly); f.write("hello"); }
        // A file that is not a database is reported, and its bytes stay "hello", so the tool wrote
        // nothing to it.
        QCOMPARE(run({QStringLiteral("upgrade"), text}, &out), 1);
        QVERIFY(out.contains(QStringLiteral("not a database")));
        { QFile f(text); f.open(QIODevice::ReadOnly); QCOMPARE(f.readAll(), QByteArray("hello")); }
        // Making the created database owner-read-only tests the read-only report. The test is
        // skipped when the file stays writable anyway.
        QFile::setPermissions(db, QFileDevice::ReadOwner);
        if (!QFileInfo(db).isWritable()) {  // root may write anyway
            QCOMPARE(run({QStringLiteral("upgrade"), db}, &out), 1);
            QVERIFY(out.contains(QStringLiteral("read-only")));
        }
        QCOMPARE(run({QStringLiteral("--help")}, &out), 0);
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
