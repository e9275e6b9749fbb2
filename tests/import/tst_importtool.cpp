// castrel-tool import on a database it created: a dry run writes nothing,
// an import writes the new rows and a second one finds them all, a faulty
// line is named on standard error and nothing is written, the batch is
// listed and undone, a layout of one's own is kept and used, and the
// ledger check is clean throughout.
#include "db.h"
#include "stringtable.h"
#include "testenv.h"

#include <QProcess>
#include <QtTest>

using namespace castrel;

namespace {

struct Run {
    int code = -1;
    QString out, err;
};

Run tool(const QStringList &args)
{
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/castrel-tool"), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

void write(const QString &path, const QString &text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
}

} // namespace

class TstImportTool : public QObject {
    Q_OBJECT
private slots:
    void importTwiceUndo()
    {
        test::TestEnv env(false);
        const QString db = env.file(QStringLiteral("t.mdb")), csv = env.file(QStringLiteral("bank.csv"));
        QCOMPARE(tool({QStringLiteral("create"), db}).code, 0);
        write(csv, QStringLiteral("记账日期,交易时间,收入金额,支出金额,摘要,对方户名,流水号\n"
                                  "20240503,081240,,300.00,快捷支付,中国石化加油站,B001\n"
                                  "20240525,090000,,88.00,消费,宏达汽修厂,B004\n"));
        const QStringList importArgs = {QStringLiteral("import"), db, csv, QStringLiteral("--account"), QStringLiteral("BAK00000001")};

        Run r = tool(importArgs + QStringList{QStringLiteral("--dry-run"), QStringLiteral("--csv-out"), env.file(QStringLiteral("p.csv"))});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("2 new, 0 duplicate")), qPrintable(r.out));
        QVERIFY(QFile::exists(env.file(QStringLiteral("p.csv"))));
        QCOMPARE(tool({QStringLiteral("import"), db, QStringLiteral("--batches")}).out, QString());

        // A fuel budget that only warns: the warning is printed, the rows are written.
        {
            Connection c;
            c.open(db);
            Statement b = c.prepare(QStringLiteral(
                "insert into ZCbudget(BdgMonth,BdgType,BdgMan,BdgJe,UseJe,Action,UserId,Remark)"
                " select '2024年5月',TreeNodeID,'HRH00000001',1000000,0,'提示','HRH00000001',' ' from TreeStruMx"
                " where TreeCode='consume_type' and TreeNodeCaption='加油'"));
            QCOMPARE(b.exec(), 1);
        }
        r = tool(importArgs);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("imported batch 1: 2 rows, 2 entries in 2 bills")), qPrintable(r.out));
        QVERIFY2(r.err.contains(S(317)), qPrintable(r.err));
        r = tool(importArgs);
        QVERIFY2(r.out.contains(QStringLiteral("0 new, 2 duplicate")) && r.out.contains(QStringLiteral("nothing to import")),
                 qPrintable(r.out));
        QCOMPARE(tool({QStringLiteral("check"), db}).code, 0);

        // A faulty amount: named, nothing written.
        write(csv, QStringLiteral("记账日期,支出金额,对方户名\n20240601,12.50,停车场\n20240602,abc,洗车店\n"));
        r = tool(importArgs);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(S(3805).arg(3).arg(QStringLiteral("abc"))), qPrintable(r.err));
        QVERIFY(tool({QStringLiteral("import"), db, QStringLiteral("--batches")}).out.startsWith(QStringLiteral("1\t")));

        r = tool({QStringLiteral("import"), db, QStringLiteral("--undo"), QStringLiteral("1")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("undone batch 1: 2 entries deleted")), qPrintable(r.out));
        QCOMPARE(tool({QStringLiteral("check"), db}).code, 0);
        QCOMPARE(tool({QStringLiteral("import"), db, QStringLiteral("--undo"), QStringLiteral("1")}).code, 1);

        // A layout of one's own, then a file in it.
        QCOMPARE(tool({QStringLiteral("import"), db, QStringLiteral("--define-profile"), QStringLiteral("我的"),
                       QStringLiteral("--map"), QStringLiteral("date=日子;out=花了;counterparty=给谁")}).code, 0);
        write(csv, QStringLiteral("日子,给谁,花了\n2024/6/1,城市停车,9\n"));
        r = tool(importArgs + QStringList{QStringLiteral("--profile"), QStringLiteral("我的")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("imported batch 2: 1 rows")), qPrintable(r.out));
        QCOMPARE(tool({QStringLiteral("import"), db, csv, QStringLiteral("--undo"), QStringLiteral("2")}).code, 2);
    }
};

QTEST_GUILESS_MAIN(TstImportTool)
#include "tst_importtool.moc"
