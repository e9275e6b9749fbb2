// Killing the programs outright at random moments: making a database and
// saving bills. No kill may leave a database that is half made, damaged,
// inconsistent or missing a bill whose saving was reported.
#include "dbfile.h"
#include "faultsupport.h"
#include "ledgercheck.h"
#include "schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <csignal>
#include <thread>

using namespace castrel;
using namespace castrel::test;

namespace {

// Everything wrong with a database file, one line each; empty when it is
// whole, sound and consistent.
QStringList problemsOf(const QString &path)
{
    QStringList problems;
    try {
        Connection c;
        c.open(path, Connection::Mode::ReadWrite);  // a hot journal is rolled back here, as at a start
        problems = checkUsableDatabase(c, DamageCheck::Full, LayoutCheck::Current).problems;
        if (problems.isEmpty())
            for (const LedgerDifference &d : checkLedger(c))
                problems << QStringLiteral("ledger: ") + d.text();
    } catch (const DbError &e) {
        problems << e.message();
    }
    return problems;
}

// Starts program with args, kills it with SIGKILL after delayUs
// microseconds and returns what it printed. killed: whether the kill found it
// running (a process that ended first is not yet reaped, so the kill is
// harmless then).
QByteArray runAndKill(const QString &program, const QStringList &args, qint64 delayUs, bool *killed)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return QByteArray();
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(10000);
    *killed = p.exitStatus() == QProcess::CrashExit;
    return p.readAllStandardOutput();
}

} // namespace

class TstCrashKills : public QObject {
    Q_OBJECT
private slots:
    void killedCreateLeavesNoHalfDatabase()
    {
        const QString tool = programBeside(QStringLiteral("castrel-tool"));
        QVERIFY(QFileInfo(tool).isExecutable());
        std::mt19937 dice(faultSeed("create kills"));
        QTemporaryDir dir;
        // How long one whole run takes here; the kills fall anywhere in it.
        QElapsedTimer t;
        t.start();
        QCOMPARE(QProcess::execute(tool, {QStringLiteral("create"), dir.filePath(QStringLiteral("whole.mdb"))}), 0);
        const qint64 spanUs = std::max<qint64>(2000, t.nsecsElapsed() / 1000);
        int whole = 0, absent = 0;
        for (int i = 0; i < 40; ++i) {
            const QString path = dir.filePath(QStringLiteral("k%1.mdb").arg(i));
            const qint64 delay = qint64(dice() % quint64(spanUs + spanUs / 5));
            bool killed = false;
            runAndKill(tool, {QStringLiteral("create"), path}, delay, &killed);
            if (!QFileInfo::exists(path)) {
                QVERIFY2(killed, qPrintable(QStringLiteral("kill %1: create ended without a file").arg(i)));
                ++absent;
                continue;
            }
            const QStringList problems = problemsOf(path);
            QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("kill %1 after %2 us: %3").arg(i).arg(delay).arg(problems.join(QStringLiteral("; ")))));
            ++whole;
        }
        std::printf("create kills: %d whole, %d not made\n", whole, absent);
        // The next make in the folder clears what the killed ones left.
        QCOMPARE(QProcess::execute(tool, {QStringLiteral("create"), dir.filePath(QStringLiteral("last.mdb"))}), 0);
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.creating-*")}, QDir::Files), QStringList());
    }

    void killedBillSavesLoseNoCommittedBill()
    {
        const QString saver = programBeside(QStringLiteral("fault_billsaver"));
        QVERIFY(QFileInfo(saver).isExecutable());
        const quint32 seed = faultSeed("bill save kills");
        std::mt19937 dice(seed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("账本 1.mdb"));
        createStandardDatabase(path, QStringLiteral("Tesmira"));
        QSet<QString> committed;
        for (int i = 0; i < 30; ++i) {
            const qint64 delay = 5000 + qint64(dice() % 300000);
            bool killed = false;
            const QByteArray out = runAndKill(saver, {path, QString::number(seed + quint32(i))}, delay, &killed);
            QVERIFY2(killed, "the saver ended by itself");
            for (const QByteArray &line : out.split('\n'))
                if (line.startsWith("saved "))
                    committed.insert(QString::fromLatin1(line.mid(6)));
            const QStringList problems = problemsOf(path);
            QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("kill %1 after %2 us: %3").arg(i).arg(delay).arg(problems.join(QStringLiteral("; ")))));
        }
        Connection c;
        c.open(path);
        QSet<QString> stored;
        Statement s = c.prepare(QStringLiteral("select RecordId from consume_record"));
        while (s.next())
            stored.insert(s.text(0));
        QSet<QString> lost = committed;
        lost.subtract(stored);
        QVERIFY2(lost.isEmpty(), qPrintable(QStringList(lost.values()).join(QLatin1Char(' '))));
        QVERIFY(!committed.isEmpty());
        std::printf("bill save kills: %lld committed entries, all kept\n", qint64(committed.size()));
    }
};

QTEST_GUILESS_MAIN(TstCrashKills)
#include "tst_crashkills.moc"
