// The ledger's invariants: a consistent demonstration ledger passes, every
// kind of broken balance is reported by name, and castrel-tool's check and
// demo commands use them.
#include "demo.h"
#include "ledgercheck.h"
#include "ledgerfixture.h"
#include "schema.h"
#include "sysutil.h"
#include "testenv.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace castrel;
using namespace castrel::test;

namespace {
QString tool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/castrel-tool"); }

int runTool(const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    p.start(tool(), args);
    if (!p.waitForFinished(120000))
        return -1;
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}
} // namespace

class TstLedgerCheck : public QObject {
    Q_OBJECT
private slots:
    void brokenBalancesAreNamed_data()
    {
        QTest::addColumn<QString>("breakIt");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("key");
        QTest::newRow("account") << "update BankType set RMoney=RMoney+1 where BankId='BAK00000003'" << "account"
                                 << "BAK00000003";
        QTest::newRow("entry on a missing account")
            << "update consume_record set BankId='BAK00000099' where sn=1" << "entries without account" << "BAK00000099";
        QTest::newRow("borrow") << "update BankType set Borrow=5 where BankId='BAK00000002'" << "borrow" << "BAK00000002";
        QTest::newRow("loan") << "update BankType set Loan=-5 where BankId='BAK00000002'" << "loan" << "BAK00000002";
        QTest::newRow("budget") << "update ZCbudget set UseJe=UseJe+100 where rowid=1" << "budget" << "";
    }
    void brokenBalancesAreNamed()
    {
        QFETCH(QString, breakIt);
        QFETCH(QString, what);
        QFETCH(QString, key);
        TestEnv env;
        Connection &c = env.conn();
        DemoOptions o;
        o.years = 1;
        o.persons = 2;
        o.start = QDate(2023, 1, 1);
        const DemoSummary sum = fillDemoLedger(c, o);
        QVERIFY(sum.entries > 500);
        VERIFY_LEDGER(c);

        c.exec(breakIt);
        const QVector<LedgerDifference> d = checkLedger(c);
        QCOMPARE(d.size(), what == QLatin1String("entries without account") ? 2 : 1);
        const auto it = std::find_if(d.begin(), d.end(), [&](const LedgerDifference &x) { return x.what == what; });
        QVERIFY(it != d.end());
        if (!key.isEmpty())
            QCOMPARE(it->key, key);
        QVERIFY(it->text().contains(it->key));
        QVERIFY(it->stored != it->expected);
    }

    // Loans: the account's Borrow / Loan follow the open rests, each rest
    // its amount plus the repayments signed against it.
    void loanRests()
    {
        TestEnv env;
        Connection &c = env.conn();
        c.exec(QStringLiteral(
            "insert into consume_record(RecordId,RecordType,RMoney,Rye,BankId,Rdate,userid,Customer,TreeNodeID)"
            " values('JRH00000001','借入',3000000,2000000,'BAK00000001','2024-01-02','HRH00000001','HRH00000001',' '),"
            " ('HJR00000001','还借入',-1000000,0,'BAK00000001','2024-02-02','HRH00000001','HRH00000001','JRH00000001'),"
            " ('JCH00000001','借出',-5000000,-5000000,'BAK00000001','2024-01-03','HRH00000001','HRH00000001',' ')"));
        c.exec(QStringLiteral("update BankType set RMoney=-3000000,Borrow=2000000,Loan=-5000000"));
        VERIFY_LEDGER(c);

        c.exec(QStringLiteral("update consume_record set Rye=1500000 where RecordId='JRH00000001'"));
        QStringList what;
        for (const LedgerDifference &d : checkLedger(c))
            what << d.what + QLatin1Char(' ') + d.key;
        QCOMPARE(what, (QStringList{QStringLiteral("borrow BAK00000001"), QStringLiteral("loan rest JRH00000001")}));
    }

    void toolDemoAndCheck()
    {
        QVERIFY(QFile::exists(tool()));
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.mdb")), b = dir.filePath(QStringLiteral("b.mdb"));
        QString out;
        QCOMPARE(runTool({QStringLiteral("demo"), a, QStringLiteral("--years"), QStringLiteral("1"),
                          QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--persons"), QStringLiteral("2")},
                         &out), 0);
        QVERIFY2(out.contains(QStringLiteral("created")), qPrintable(out));
        QCOMPARE(runTool({QStringLiteral("demo"), b, QStringLiteral("--years"), QStringLiteral("1"),
                          QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--persons"), QStringLiteral("2")}), 0);
        // An existing file is never overwritten; bad options are refused.
        QCOMPARE(runTool({QStringLiteral("demo"), a}), 1);
        QCOMPARE(runTool({QStringLiteral("demo"), dir.filePath(QStringLiteral("c.mdb")), QStringLiteral("--years"),
                          QStringLiteral("x")}), 2);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("c.mdb"))));

        QCOMPARE(runTool({QStringLiteral("check"), a}, &out), 0);
        {
            Connection ca, cb;
            ca.open(a);
            cb.open(b);
            // The same seed gives the same ledger (times of writing aside).
            const QString q = QStringLiteral("select group_concat(RecordId||RecordType||RMoney||BankId||Rdate||Customer||piaohao,';')"
                                             " from (select * from consume_record order by sn)");
            QCOMPARE(ca.scalar(q).toString(), cb.scalar(q).toString());
            QVERIFY(ca.scalar(QStringLiteral("select count(distinct Customer) from consume_record")).toInt() == 2);
            // Odometer readings rise with every fuel entry of a car.
            Statement s = ca.prepare(QStringLiteral(
                "select Customer,CAST(trim(piaohao) AS INTEGER) from consume_record where RecordType='加油' order by Customer,Rdate,sn"));
            QString car;
            qint64 last = -1;
            int fuel = 0;
            while (s.next()) {
                if (s.text(0) != car) {
                    car = s.text(0);
                    last = -1;
                }
                QVERIFY(s.integer(1) > last);
                last = s.integer(1);
                ++fuel;
            }
            QVERIFY(fuel > 20);
            ca.exec(QStringLiteral("update BankType set RMoney=RMoney-1 where BankId='BAK00000002'"));
        }
        QCOMPARE(runTool({QStringLiteral("check"), a}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("ledger: account BAK00000002")), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TstLedgerCheck)
#include "tst_ledgercheck.moc"
