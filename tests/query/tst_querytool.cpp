// castrel-tool's flow, monthly and breakdown on the query tests' ledger:
// the window's rows and columns as text, the footer line, CSV with a header,
// and one clear line for each mistake.
#include "queryfixture.h"
#include "schema.h"
#include "sysutil.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace castrel;
using namespace castrel::test;

namespace {
struct Run {
    int code = -1;
    QStringList out;
    QString err;
};

// Runs castrel-tool from the test binary's own folder, waits up to sixty seconds, and splits
// stdout on newlines. For example, "a\nb\n" splits to "a", "b" and "", and the trailing empty
// entry is dropped below.
Run tool(const QStringList &args)
{
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/castrel-tool"), args);
    p.waitForFinished(60000);
    Run r{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')),
          QString::fromUtf8(p.readAllStandardError()).trimmed()};
    // The tool's final newline leaves one empty entry, which is removed here. A run that prints
    // nothing splits to a single empty string and so becomes an empty list, which the error cases
    // rely on.
    if (r.out.last().isEmpty())
        r.out.removeLast();
    return r;
}
} // namespace

class TstQueryTool : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The ledger file, built once in initTestCase inside the temporary folder. Every test runs the
    // tool against this same file.
    QString db;
private slots:
    void initTestCase()
    {
        // The file lives in the QTemporaryDir member, so it lasts as long as the test object does.
        db = dir.filePath(QStringLiteral("ledger.mdb"));
        createStandardDatabase(db, currentEdition().code);
        Connection c;
        c.open(db);
        buildLedger(c);
    }

    void flow()
    {
        // The cash account over January. The sixth column is the running balance: -20.00, then
        // -20.00 - 200.00 = -220.00, then + 80.25 = -139.75, then - 12.35 = -152.10. The footer's
        // total equals the last balance.
        const Run r = tool({QStringLiteral("flow"), db, QStringLiteral("--account"), kCash, QStringLiteral("--from"),
                            QStringLiteral("2024-01-01"), QStringLiteral("--to"), QStringLiteral("2024-01-31")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, (QStringList{
            QStringLiteral("星期一\t2024-01-01\tXFH类\t支出\t-20.00\t-20.00\t现金\t\t张伟\t400"),
            QStringLiteral("星期一\t2024-01-01\tBCK类\t转帐\t-200.00\t-220.00\t现金\t\t张伟\t500"),
            QStringLiteral("星期六\t2024-01-20\tSRH类\t收入\t80.25\t-139.75\t现金\t\t李娜\t700"),
            QStringLiteral("星期日\t2024-01-21\tXFH类\t支出\t-12.35\t-152.10\t现金\t\t李娜\t800"),
            QStringLiteral("合计:\t\t\t\t-152.10\t\t\t\t\t")}));
        // With --csv, the header comes first and fields are joined by commas; an empty remark
        // shows as ",,". The running balance here is -30.50 + 80.25 = 49.75.
        const Run csv = tool({QStringLiteral("flow"), db, QStringLiteral("--person"), kLi, QStringLiteral("--by"),
                              QStringLiteral("customer"), QStringLiteral("--to"), QStringLiteral("2024-01-20"), QStringLiteral("--csv")});
        QCOMPARE(csv.code, 0);
        QCOMPARE(csv.out, (QStringList{
            QStringLiteral("星期,日期,收支类型,收/支,收支金额,结存金额,帐户,备  注,收支人,里程表(公里)"),
            QStringLiteral("星期一,2024-01-01,XFH类,支出,-30.50,-30.50,工行卡,充电站,李娜,300"),
            QStringLiteral("星期六,2024-01-20,SRH类,收入,80.25,49.75,现金,,李娜,700"),
            QStringLiteral("合计:,,,,49.75,,,,,")}));
    }

    void monthly()
    {
        // Only months that have rows are listed, so February and May are absent while March
        // appears with 0.00. The footer is 62.85 + 0.00 + 45.00 + 7.00 = 114.85.
        const Run r = tool({QStringLiteral("monthly"), db, QStringLiteral("--year"), QStringLiteral("2024")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, (QStringList{QStringLiteral("2024年01月\t62.85"), QStringLiteral("2024年03月\t0.00"),
                                     QStringLiteral("2024年04月\t45.00"), QStringLiteral("2024年06月\t7.00"),
                                     QStringLiteral("合计:\t114.85")}));
        // The person filter narrows the same year to 20.00 + 0.00 + 45.00 = 65.00.
        const Run p = tool({QStringLiteral("monthly"), db, QStringLiteral("--year"), QStringLiteral("2024"), QStringLiteral("--person"),
                            kZhang, QStringLiteral("--by"), QStringLiteral("customer"), QStringLiteral("--csv")});
        QCOMPARE(p.out, (QStringList{QStringLiteral("月份,本月支出"), QStringLiteral("2024年01月,20.00"), QStringLiteral("2024年03月,0.00"),
                                     QStringLiteral("2024年04月,45.00"), QStringLiteral("合计:,65.00")}));
    }

    void breakdown()
    {
        // Every breakdown case shares this two-year range.
        const QStringList range = {QStringLiteral("--from"), QStringLiteral("2023-01-01"), QStringLiteral("--to"), QStringLiteral("2024-12-31")};
        // The shares are taken from the footer total: 185.85 / 230.85 = 80.51 and 45.00 / 230.85 =
        // 19.49, and these add up to 100.00.
        Run r = tool(QStringList{QStringLiteral("breakdown"), db, QStringLiteral("--kind"), QStringLiteral("expense")} + range);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, (QStringList{QStringLiteral("燃油能源\t185.85\t80.51"), QStringLiteral("保养维修\t45.00\t19.49"),
                                     QStringLiteral("合计:\t230.85\t100.00")}));
        // With --node, the split is limited to the subtree under that category code; here it holds
        // a single category at 100.00.
        r = tool(QStringList{QStringLiteral("breakdown"), db, QStringLiteral("--kind"), QStringLiteral("expense"), QStringLiteral("--node"),
                             QStringLiteral("000a"), QStringLiteral("--cross"), QStringLiteral("--csv")} + range);
        QCOMPARE(r.out, (QStringList{QStringLiteral("支出项目,支出金额,比例"), QStringLiteral("小写类,9.00,100.00"),
                                     QStringLiteral("合计:,9.00,100.00")}));
        // With --kind income and --account, only the cash account's income is counted.
        r = tool(QStringList{QStringLiteral("breakdown"), db, QStringLiteral("--kind"), QStringLiteral("income"), QStringLiteral("--account"),
                             kCash} + range);
        QCOMPARE(r.out, (QStringList{QStringLiteral("报销收入\t146.25\t100.00"), QStringLiteral("合计:\t146.25\t100.00")}));
    }

    // A writer killed in the middle of its transaction leaves a hot journal
    // beside the file: the commands that only read roll it back and read the
    // ledger as it was before that write.
    void readersRollBackAKilledWriter_data()
    {
        // Each argument containing "@" has it replaced by the database path in use, so "@.copy"
        // becomes that path plus ".copy".
        QTest::addColumn<QStringList>("args");  // "@": the file
        const QString f = QStringLiteral("@");
        QTest::newRow("flow") << QStringList{QStringLiteral("flow"), f, QStringLiteral("--account"), kCash};
        QTest::newRow("monthly") << QStringList{QStringLiteral("monthly"), f, QStringLiteral("--year"), QStringLiteral("2024")};
        QTest::newRow("breakdown") << QStringList{QStringLiteral("breakdown"), f, QStringLiteral("--kind"), QStringLiteral("expense"),
                                                  QStringLiteral("--from"), QStringLiteral("2023-01-01"), QStringLiteral("--to"),
                                                  QStringLiteral("2024-12-31")};
        QTest::newRow("vehicle") << QStringList{QStringLiteral("vehicle"), f};
        QTest::newRow("backup") << QStringList{QStringLiteral("backup"), f, QStringLiteral("@.copy")};
    }
    void readersRollBackAKilledWriter()
    {
        QFETCH(QStringList, args);
        // Each data row gets its own folder, so copies and journals from one row never meet
        // another's.
        QTemporaryDir t;
        const QString clean = t.filePath(QStringLiteral("clean.mdb")), left = t.filePath(QStringLiteral("left.mdb"));
        QVERIFY(QFile::copy(db, clean));
        {
            Connection w;
            w.open(clean);
            w.exec(QStringLiteral("PRAGMA cache_size=2"));  // changed pages reach the file before the commit
            w.exec(QStringLiteral("begin"));
            w.exec(QStringLiteral("update consume_record set RMoney=RMoney*3,Rdate='2023-06-01',piaohao='1'"));
            w.exec(QStringLiteral("update BankType set RMoney=RMoney+7"));
            // The files as a kill at this moment leaves them.
            QVERIFY(QFileInfo(clean + QStringLiteral("-journal")).size() > 0);
            // The database and its journal are copied while the transaction is still open. The
            // pair is therefore the hot state a killed writer would leave behind.
            QVERIFY(QFile::copy(clean, left));
            QVERIFY(QFile::copy(clean + QStringLiteral("-journal"), left + QStringLiteral("-journal")));
            // The rollback returns the clean copy to the fixture's state, making it the reference
            // for what the readers should see.
            w.exec(QStringLiteral("rollback"));
        }
        const Run expected = tool(QStringList(args).replaceInStrings(QStringLiteral("@"), clean));
        QCOMPARE(expected.code, 0);
        Run r = tool(QStringList(args).replaceInStrings(QStringLiteral("@"), left));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Output can contain the file path, for example from backup. The left copy's path is
        // therefore swapped for the clean copy's before comparing.
        QCOMPARE(r.out.replaceInStrings(left, clean), expected.out);
        // After the rollback, the reader must delete the hot journal.
        QVERIFY(!QFile::exists(left + QStringLiteral("-journal")));
        // For backup, the written copy must also hold the rolled-back ledger. This is checked by
        // comparing monthly reports of the copy and the clean file.
        if (args.first() == QLatin1String("backup")) {
            auto monthly = [](const QString &file) {
                return tool({QStringLiteral("monthly"), file, QStringLiteral("--year"), QStringLiteral("2024")}).out;
            };
            QCOMPARE(monthly(left + QStringLiteral(".copy")), monthly(clean));
        }
    }

    void mistakesGetOneClearLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString f = QStringLiteral("@");  // the fixture's path
        // Malformed arguments exit with 2, such as February 30 or a year outside 1900 to 2100.
        // Well-formed arguments naming something absent exit with 1.
        QTest::newRow("bad date") << QStringList{QStringLiteral("flow"), f, QStringLiteral("--from"), QStringLiteral("2024-02-30")} << 2
                                  << "castrel-tool: flow: bad date --from '2024-02-30' (expected yyyy-mm-dd)";
        QTest::newRow("unknown account") << QStringList{QStringLiteral("flow"), f, QStringLiteral("--account"), QStringLiteral("BAK99")} << 1
                                         << "castrel-tool: flow: unknown account BAK99";
        QTest::newRow("unknown person") << QStringList{QStringLiteral("monthly"), f, QStringLiteral("--year"), QStringLiteral("2024"),
                                                       QStringLiteral("--person"), QStringLiteral("HRH99")} << 1
                                        << "castrel-tool: monthly: unknown person HRH99";
        QTest::newRow("bad year") << QStringList{QStringLiteral("monthly"), f, QStringLiteral("--year"), QStringLiteral("24")} << 2
                                  << "castrel-tool: monthly: bad year '24' (expected 1900 to 2100)";
        // The same years for every question by year.
        QTest::newRow("monthly year beyond the range") << QStringList{QStringLiteral("monthly"), f, QStringLiteral("--year"), QStringLiteral("2500")} << 2
                                                       << "castrel-tool: monthly: bad year '2500' (expected 1900 to 2100)";
        // vehicle checks --year against the same 1900 to 2100 range as monthly.
        QTest::newRow("vehicle year beyond the range") << QStringList{QStringLiteral("vehicle"), f, QStringLiteral("--year"), QStringLiteral("2500")} << 2
                                                       << "castrel-tool: vehicle: bad year '2500' (expected 1900 to 2100)";
        QTest::newRow("unknown node") << QStringList{QStringLiteral("breakdown"), f, QStringLiteral("--kind"), QStringLiteral("expense"),
                                                     QStringLiteral("--node"), QStringLiteral("0Z"), QStringLiteral("--from"), QStringLiteral("2024-01-01"),
                                                     QStringLiteral("--to"), QStringLiteral("2024-12-31")} << 1
                                      << "castrel-tool: breakdown: unknown category code 0Z in the expense tree";
        // This path has no "@", so it is passed to the tool unchanged.
        QTest::newRow("missing file") << QStringList{QStringLiteral("monthly"), QStringLiteral("/nonexistent/x.mdb"), QStringLiteral("--year"),
                                                     QStringLiteral("2024")} << 1
                                      << "castrel-tool: /nonexistent/x.mdb: no such file";
    }
    void mistakesGetOneClearLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        args.replaceInStrings(QStringLiteral("@"), db);
        const Run r = tool(args);
        QCOMPARE(r.code, code);
        // Stderr was trimmed in tool(), so the message must match exactly, apart from a trailing
        // newline.
        QCOMPARE(r.err, message);
        // A failing command prints nothing on stdout.
        QVERIFY(r.out.isEmpty());
    }
};

// No widgets are needed here, since the tool runs as a separate process.
QTEST_GUILESS_MAIN(TstQueryTool)
#include "tst_querytool.moc"
