// Schema creation, the start-up upgrade, the seeded rows and the counters.
#include "db.h"
#include "messages.h"
#include "schema.h"
#include "stringtable.h"
#include "sysutil.h"
#include "sysvalue.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace castrel;

namespace {
// Every row of every table, as text, for "nothing changed" comparisons.
QString dump(Connection &c)
{
    QString out;
    for (const QString &t : c.tables()) {
        out += QStringLiteral("## ") + t + QLatin1Char(' ') + c.columns(t).join(QLatin1Char(',')) + QLatin1Char('\n');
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
        QVERIFY(!missingLayoutItems(c).isEmpty());
        UpgradeResult r = upgradeFully(c, QStringLiteral("Tesmira"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY2(missingLayoutItems(c).isEmpty(), qPrintable(missingLayoutItems(c).join(QLatin1Char(','))));
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from FeastSun")).toInt(), 16);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from FeastSun where FLunar='阴历'")).toInt(), 7);
        QCOMPARE(c.scalar(QStringLiteral("select remark from MaxSn where biaoshi='KTZ'")).toString(), QStringLiteral("库存调整"));
        // This edition's standard rows are not the upgrade's business.
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from Menus")).toInt(), 0);
    }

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
        c.exec(QStringLiteral("insert into consume_record(RecordId,RMoney,TreeNodeID) values"
                              "('JRH00000001',5000000,' '),('JCH00000001',-3000000,' '),"
                              "('JCH00000002',-1000000,'HJC-linked'),('XFH00000001',20000,' ')"));
        QVERIFY(upgradeFully(c, QStringLiteral("Tesmira")).ok);
        Statement s = c.prepare(QStringLiteral("select RecordId, Rye from consume_record order by RecordId"));
        QStringList got;
        while (s.next())
            got << s.text(0) + QLatin1Char('=') + (s.isNull(1) ? QStringLiteral("null") : s.text(1));
        QCOMPARE(got, (QStringList{QStringLiteral("JCH00000001=-3000000"), QStringLiteral("JCH00000002=0"),
                                   QStringLiteral("JRH00000001=5000000"), QStringLiteral("XFH00000001=null")}));
    }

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
        ScriptedMessages msgs;
        Connection c;
        openBase(c);
        const QString before = dump(c);
        // Fail somewhere in the middle of the upgrade.
        c.failStatementAfter(40);
        UpgradeResult r = runStartupUpgrade(c);
        c.failStatementAfter(0);
        QVERIFY(!r.ok);
        QCOMPARE(dump(c), before);
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(msgs.shown[0].text.startsWith(QStringLiteral("数据库升级失败，")));
        QVERIFY(msgs.shown[0].text.size() > QStringLiteral("数据库升级失败，").size());
        QCOMPARE(msgs.shown[0].caption, QStringLiteral("程序提示："));
        QCOMPARE(msgs.shown[0].icon, MsgIcon::Error);
    }

    void standardSetsReplacedWhenCountDiffers_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<int>("rows");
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
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from Menus where MUser='standard'")).toInt(), rows);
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
        c.exec(QStringLiteral("delete from Menus where MUser='standard' and MCode in (44,1401,1440)"));
        QVERIFY(upgradeSchema(c, QStringLiteral("Tesmira")).ok);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from Menus where MUser='standard'")).toInt(), rows);
        QCOMPARE(c.scalar(QStringLiteral("select MSerial from Menus where MUser='standard' and MCode=44")).toString(),
                 QStringLiteral("0404"));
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
        QCOMPARE(u.integer(QStringLiteral("Admin")), -1);
        QCOMPARE(UnscramblePassword(u.text(QStringLiteral("UserPassword"))), initialAdminPassword());
        Statement b = c.prepare(QStringLiteral("select * from BankType"));
        QVERIFY(b.next());
        QCOMPARE(b.text(QStringLiteral("BankId")), QStringLiteral("BAK00000001"));
        QCOMPARE(b.text(QStringLiteral("ShortName")), QStringLiteral("现金"));
        QCOMPARE(b.integer(QStringLiteral("Iskzf")), -1);
        QCOMPARE(b.money(QStringLiteral("RMoney")), Money());
        QCOMPARE(c.scalar(QStringLiteral("select recnum from MaxSn where biaoshi='HRH'")).toInt(), 1);
        QCOMPARE(c.scalar(QStringLiteral("select recnum from MaxSn where biaoshi='XFH'")).toInt(), 0);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from Menus where MUser='standard'")).toInt(),
                 int(standardMenuFor(QStringLiteral("Tesmira")).size()));
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from Menus where MCode=43")).toInt(), 1);
        // Expense tree: parents marked, leaves not, ids drawn from the counter.
        QCOMPARE(c.scalar(QStringLiteral("select HasChildren from TreeStruMx where TreeCode='consume_type' and TreeNodeCode='00'")).toString(), QStringLiteral("是"));
        QCOMPARE(c.scalar(QStringLiteral("select HasChildren from TreeStruMx where TreeCode='consume_type' and TreeNodeCode='0000'")).toString(), QStringLiteral("否"));
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from TreeStruMx")).toInt(),
                 c.scalar(QStringLiteral("select recnum from MaxSn where biaoshi='TID'")).toInt());
        QVERIFY(c.scalar(QStringLiteral("select count(*) from TreeStruMx where TreeCode='earning_type'")).toInt() > 0);
        // Every menu caption exists in the string table.
        Statement m = c.prepare(QStringLiteral("select MCode from Menus"));
        while (m.next())
            QVERIFY2(hasString(int(m.integer(0))), qPrintable(m.text(0)));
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
        QCOMPARE(NextRecordId(c, QStringLiteral("HRH")), QStringLiteral("HRH00000010"));
        QCOMPARE(NextRecordId(c, QStringLiteral("BCK")), QStringLiteral("BCK00000001"));
        QCOMPARE(NextRecordId(c, QStringLiteral("BCK")), QStringLiteral("BCK00000002"));
        {
            Transaction tx(c);
            QCOMPARE(NextRecordId(c, QStringLiteral("BCK")), QStringLiteral("BCK00000003"));
        }  // rolled back with the caller
        QCOMPARE(NextRecordId(c, QStringLiteral("BCK")), QStringLiteral("BCK00000003"));
        QVERIFY(msgs.shown.isEmpty());
        // A failure shows the message and yields no id.
        c.exec(QStringLiteral("update MaxSn set recnum=99999999 where biaoshi='BCK'"));
        QCOMPARE(NextRecordId(c, QStringLiteral("BCK")), QString());
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(msgs.shown[0].text.startsWith(S(124) + QLatin1Char('\n')));
    }

    void toolCreateUpgradeCheck()
    {
        const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/castrel-tool");
        QVERIFY(QFile::exists(tool));
        QTemporaryDir dir;
        auto run = [&](QStringList args, QString *output = nullptr) {
            QProcess p;
            p.start(tool, args);
            p.waitForFinished(60000);
            if (output)
                *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            return p.exitCode();
        };
        const QString db = dir.filePath(QStringLiteral("t.mdb"));
        QCOMPARE(run({QStringLiteral("create"), db}), 0);
        QCOMPARE(run({QStringLiteral("create"), db}), 1);  // never overwrites
        QString out;
        QCOMPARE(run({QStringLiteral("check"), db}, &out), 0);
        QVERIFY(out.contains(QStringLiteral("ok")));
        // An old-layout database: upgraded, then a second run changes nothing.
        const QString old = dir.filePath(QStringLiteral("old.mdb"));
        {
            Connection c;
            c.open(old, Connection::Mode::ReadWriteCreate);
            createBaseLayout(c);
        }
        QCOMPARE(run({QStringLiteral("check"), old}, &out), 1);
        QVERIFY(out.contains(QStringLiteral("missing")));
        QCOMPARE(run({QStringLiteral("upgrade"), old}, &out), 0);
        QVERIFY(out.contains(QStringLiteral("step 1")));
        QCOMPARE(run({QStringLiteral("upgrade"), old}, &out), 0);
        QVERIFY(out.contains(QStringLiteral("nothing changed")));
        QCOMPARE(run({QStringLiteral("check"), old}), 0);
        // Bad paths: one clear line, non-zero status.
        QCOMPARE(run({QStringLiteral("check"), dir.filePath(QStringLiteral("none.mdb"))}, &out), 1);
        QVERIFY(out.contains(QStringLiteral("no such file")));
        const QString text = dir.filePath(QStringLiteral("text.mdb"));
        { QFile f(text); f.open(QIODevice::WriteOnly); f.write("hello"); }
        QCOMPARE(run({QStringLiteral("upgrade"), text}, &out), 1);
        QVERIFY(out.contains(QStringLiteral("not a database")));
        { QFile f(text); f.open(QIODevice::ReadOnly); QCOMPARE(f.readAll(), QByteArray("hello")); }
        QFile::setPermissions(db, QFileDevice::ReadOwner);
        if (!QFileInfo(db).isWritable()) {  // root may write anyway
            QCOMPARE(run({QStringLiteral("upgrade"), db}, &out), 1);
            QVERIFY(out.contains(QStringLiteral("read-only")));
        }
        QCOMPARE(run({QStringLiteral("--help")}, &out), 0);
    }
};

QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
