// Backup and restore of the database file: a consistent copy while others
// write, refusals that leave nothing behind, candidates checked before the
// live database is touched, and castrel-tool's commands on the same code.
#include "backup.h"
#include "demo.h"
#include "ledgercheck.h"
#include "safetyfixture.h"
#include "schema.h"
#include "stringtable.h"
#include "testenv.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace castrel;
using namespace castrel::test;

namespace {

QString livePath(TestEnv &env) { return env.file(QStringLiteral("Tesmira.mdb")); }

void fillLedger(TestEnv &env)
{
    DemoOptions o;
    o.years = 1;
    o.persons = 2;
    o.start = QDate(2023, 1, 1);
    fillDemoLedger(env.conn(), o);
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A good backup of the live database, made in its own folder.
QString goodBackup(TestEnv &env, const QString &folder)
{
    const SafetyResult r = backupToFolder(livePath(env), folder, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    if (!r.ok)
        qFatal("backup failed: %s", qPrintable(r.reason));
    return r.path;
}

// The copy with the root page of a table overwritten.
QString damagePages(const QString &from, const QString &to, const QString &table)
{
    qint64 root = 0;
    {
        Connection c;
        c.open(from, Connection::Mode::ReadOnly);
        Statement s = c.prepare(QStringLiteral("select rootpage from sqlite_master where name=:t"));
        s.bind(QStringLiteral("t"), table);
        s.next();
        root = s.integer(0);
    }
    QByteArray bytes = readFile(from);
    const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
    for (int i = 0; i < pageSize; ++i)
        bytes[(root - 1) * pageSize + i] = char(0xA5 ^ (i * 7));
    return writeFile(to, bytes);
}

QString tool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/castrel-tool"); }

int runTool(const QStringList &args, QString *out = nullptr, QString *err = nullptr)
{
    QProcess p;
    p.start(tool(), args);
    if (!p.waitForFinished(60000))
        return -1;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}

} // namespace

class TstBackup : public QObject {
    Q_OBJECT
private slots:
    void folderRules()
    {
        const QString prog = QStringLiteral("/opt/castrel");
        QCOMPARE(resolveBackupFolder(QString(), prog), QStringLiteral("/opt/castrel/BACK/"));
        QCOMPARE(resolveBackupFolder(QStringLiteral("  "), prog), QStringLiteral("/opt/castrel/BACK/"));
        QCOMPARE(resolveBackupFolder(QStringLiteral(".\\BACK\\"), prog), QStringLiteral("/opt/castrel/BACK/"));
        QCOMPARE(resolveBackupFolder(QStringLiteral("save\\car"), prog), QStringLiteral("/opt/castrel/save/car/"));
        QCOMPARE(resolveBackupFolder(QStringLiteral("/data/b"), prog), QStringLiteral("/data/b/"));
        QCOMPARE(joinPath(QStringLiteral("/data/b"), QStringLiteral("x.mdb")), QStringLiteral("/data/b/x.mdb"));
        QCOMPARE(joinPath(QStringLiteral("/data/b/"), QStringLiteral("x.mdb")), QStringLiteral("/data/b/x.mdb"));
        QCOMPARE(joinPath(QStringLiteral("/data/b\\"), QStringLiteral("x.mdb")), QStringLiteral("/data/b/x.mdb"));
        QCOMPARE(backupFileName(QDateTime(QDate(2024, 1, 2), QTime(13, 4, 5)), QStringLiteral("Tesmira")),
                 QStringLiteral("Tesmira20240102130405.mdb"));
    }

    // A save under way on another connection is wholly out of the copy.
    void backupWhileAnotherConnectionWrites()
    {
        TestEnv env;
        fillLedger(env);
        const qint64 before = env.conn().scalar(QStringLiteral("select count(*) from consume_record")).toLongLong();
        Connection other;
        other.open(livePath(env));
        Transaction tx(other);
        other.exec(QStringLiteral("insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer) "
                                  "values('XFH99999999','加油',1230000,'BAK00000001','2024-01-01','HRH00000001','HRH00000001')"));
        other.exec(QStringLiteral("update BankType set RMoney=RMoney-1230000 where BankId='BAK00000001'"));

        const SafetyResult r = backupToFolder(livePath(env), env.file(QStringLiteral("BACK")), QDateTime::currentDateTime());
        QVERIFY2(r.ok, qPrintable(r.reason));
        tx.rollback();
        Connection copy;
        copy.open(r.path, Connection::Mode::ReadOnly);
        QCOMPARE(copy.scalar(QStringLiteral("select count(*) from consume_record")).toLongLong(), before);
        QCOMPARE(copy.scalar(QStringLiteral("select count(*) from consume_record where RecordId='XFH99999999'")).toLongLong(), 0);
        QVERIFY(checkLedger(copy).isEmpty());
        QString out;
        QVERIFY2(runTool({QStringLiteral("check"), r.path}, &out) == 0, qPrintable(out));
        QCOMPARE(listing(env.file(QStringLiteral("BACK"))), QStringList{QFileInfo(r.path).fileName()});
    }

    void backupWhileLockedIsReportedWithoutFile()
    {
        TestEnv env;
        Connection other;
        other.open(livePath(env));
        other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        const QString folder = env.file(QStringLiteral("BACK"));
        BackupOptions quick;
        quick.busyTimeoutMs = 200;
        const SafetyResult r = backupToFolder(livePath(env), folder, QDateTime::currentDateTime(), quick);
        other.exec(QStringLiteral("ROLLBACK"));
        QVERIFY(!r.ok);
        QVERIFY2(r.reason.contains(QStringLiteral("占用")), qPrintable(r.reason));
        QVERIFY(listing(folder).isEmpty());
    }

    void refusedTargetsLeaveNothing()
    {
        TestEnv env;
        const QString live = livePath(env);
        const QByteArray sum = checksum(live);
        const QStringList before = listing(env.dir());
        QDir(env.dir()).mkdir(QStringLiteral("afolder"));
        const QStringList targets{live, live + QStringLiteral("-journal"), env.dir() + QStringLiteral("/./Tesmira.mdb"),
                                  env.file(QStringLiteral("afolder")), env.file(QStringLiteral("nofolder/x.mdb")), QString()};
        for (const QString &t : targets) {
            const SafetyResult r = backupDatabase(live, t);
            QVERIFY2(!r.ok && !r.reason.isEmpty(), qPrintable(t));
        }
        QCOMPARE(checksum(live), sum);
        QCOMPARE(listing(env.dir()), before + QStringList{QStringLiteral("afolder")});
        QVERIFY(listing(env.file(QStringLiteral("afolder"))).isEmpty());
    }

    void folderThatCannotBeMade()
    {
        TestEnv env;
        writeFile(env.file(QStringLiteral("plain.txt")), "x");
        const QString folder = env.file(QStringLiteral("plain.txt/BACK/"));
        const SafetyResult r = backupToFolder(livePath(env), folder, QDateTime::currentDateTime());
        QVERIFY(!r.ok);
        QCOMPARE(r.reason, S(656) + folder);
    }

    // A disk that fills during the copy: the write fails, no partial file.
    void diskFullLeavesNoFile()
    {
        TestEnv env;
        fillLedger(env);
        const QString folder = env.file(QStringLiteral("BACK"));
        QDir().mkpath(folder);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        const SafetyResult r = backupToFolder(livePath(env), folder, QDateTime::currentDateTime());
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(!r.ok);
        QVERIFY(listing(folder).isEmpty());
    }

    void twoBackupsInOneSecondOverwrite()
    {
        TestEnv env;
        const QString folder = env.file(QStringLiteral("BACK"));
        const QDateTime when(QDate(2024, 1, 1), QTime(8, 0, 0));
        QVERIFY(backupToFolder(livePath(env), folder, when).ok);
        env.conn().exec(QStringLiteral("update UserDoc set UserName='二号' where userid='HRH00000001'"));
        QVERIFY(backupToFolder(livePath(env), folder, when).ok);
        QCOMPARE(listing(folder).size(), 1);
        Connection c;
        c.open(joinPath(folder, backupFileName(when, QStringLiteral("Tesmira"))), Connection::Mode::ReadOnly);
        QCOMPARE(c.scalar(QStringLiteral("select UserName from UserDoc where userid='HRH00000001'")).toString(),
                 QStringLiteral("二号"));
    }

    // Every kind of bad candidate is refused before anything changes.
    void badCandidatesAreRefused()
    {
        TestEnv env;
        fillLedger(env);
        QTemporaryDir elsewhere;
        const QString good = goodBackup(env, elsewhere.filePath(QStringLiteral("good")));
        const QByteArray goodBytes = readFile(good);
        const QString live = livePath(env);
        const QString e = elsewhere.path();
        const QVector<QPair<const char *, std::function<QString()>>> cases = {
            {"empty file", [&] { return writeFile(e + QStringLiteral("/empty.mdb"), {}); }},
            {"text file", [&] { return writeFile(e + QStringLiteral("/notes.mdb"), "加油 300 元\n"); }},
            {"truncated at a page", [&] { return writeFile(e + QStringLiteral("/half.mdb"), goodBytes.left(goodBytes.size() / 2 / 4096 * 4096)); }},
            {"truncated inside a page", [&] { return writeFile(e + QStringLiteral("/cut.mdb"), goodBytes.left(goodBytes.size() - 100)); }},
            {"damaged pages", [&] { return damagePages(good, e + QStringLiteral("/damaged.mdb"), QStringLiteral("consume_record")); }},
            {"another program's database", [&] {
                 Connection c;
                 c.open(e + QStringLiteral("/other.mdb"), Connection::Mode::ReadWriteCreate);
                 c.exec(QStringLiteral("create table songs(title text, artist text)"));
                 c.exec(QStringLiteral("insert into songs values('a','b')"));
                 return e + QStringLiteral("/other.mdb");
             }},
            {"no administrator", [&] {
                 const QString p = e + QStringLiteral("/noadmin.mdb");
                 QFile::copy(good, p);
                 Connection c;
                 c.open(p);
                 c.exec(QStringLiteral("delete from UserDoc"));
                 return p;
             }},
            {"the live file itself", [&] { return live; }},
            {"the live file by another path", [&] { return env.dir() + QStringLiteral("/../") + QFileInfo(env.dir()).fileName() + QStringLiteral("/Tesmira.mdb"); }},
            {"empty path", [&] { return QString(); }},
            {"missing file", [&] { return e + QStringLiteral("/none.mdb"); }},
            {"a folder", [&] { return e; }},
        };
        const QString safety = env.file(QStringLiteral("BACK"));
        for (const auto &c : cases) {
            const QString candidate = c.second();
            const QByteArray sum = checksum(live);
            const QStringList liveFolder = listing(env.dir());
            const QStringList otherFolder = listing(e);
            const SafetyResult r = restoreDatabase(env.conn(), candidate, safety);
            QVERIFY2(!r.ok && !r.reason.isEmpty(), c.first);
            QCOMPARE(checksum(live), sum);
            QCOMPARE(listing(env.dir()), liveFolder);
            QCOMPARE(listing(e), otherFolder);
            QVERIFY2(!QFileInfo::exists(safety) || listing(safety).isEmpty(), c.first);
            qDebug("%s: %s", c.first, qPrintable(r.reason));
        }
        QVERIFY(checkLedger(env.conn()).isEmpty());
    }

    void goodBackupIsRestored()
    {
        TestEnv env;
        fillLedger(env);
        QTemporaryDir elsewhere;
        const QString backup = goodBackup(env, elsewhere.path());
        const QString backupDump = dumpFile(backup);
        env.conn().exec(QStringLiteral("delete from consume_record where rowid % 3 = 0"));
        env.conn().exec(QStringLiteral("update UserDoc set UserName='改过' where userid='HRH00000001'"));
        const QString oldDump = dump(env.conn());

        const SafetyResult r = restoreDatabase(env.conn(), backup, env.file(QStringLiteral("BACK")));
        QVERIFY2(r.ok, qPrintable(r.reason));
        QCOMPARE(dump(env.conn()), backupDump);
        QCOMPARE(dumpFile(r.path), oldDump);
        QVERIFY(r.path.endsWith(QStringLiteral("-before-restore.mdb")));
        QVERIFY(checkLedger(env.conn()).isEmpty());
        // Nothing but the database and the folder of the safety copy.
        QCOMPARE(listing(env.dir()), (QStringList{QStringLiteral("BACK"), QStringLiteral("Tesmira.mdb")}));
        // A fresh connection reads the restored data too.
        QCOMPARE(dumpFile(livePath(env)), backupDump);
    }

    // A backup from an older layout is brought up to date as it comes in.
    void olderLayoutBackupIsRestored()
    {
        TestEnv env;
        QTemporaryDir elsewhere;
        const QString old = elsewhere.filePath(QStringLiteral("Tesmira20100101000000.mdb"));
        {
            Connection c;
            c.open(old, Connection::Mode::ReadWriteCreate);
            createBaseLayout(c);
            c.exec(QStringLiteral("insert into UserDoc(userid,UserCode,UserName,UserPassword,Relation,Birthday,Admin) "
                                  "values('HRH00000001','boss','老王','',' ',' ',-1)"));
            c.exec(QStringLiteral("insert into BankType values('BAK00000001','现金','现金',-500000,0,0,'',-1,-1)"));
            c.exec(QStringLiteral("insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer) "
                                  "values('XFH00000001','加油',500000,'BAK00000001','2010-01-01','HRH00000001','HRH00000001')"));
        }
        const QByteArray oldSum = checksum(old);
        const SafetyResult r = restoreDatabase(env.conn(), old, env.file(QStringLiteral("BACK")));
        QVERIFY2(r.ok, qPrintable(r.reason));
        QCOMPARE(checksum(old), oldSum);  // the backup itself is not touched
        QVERIFY(missingLayoutItems(env.conn()).isEmpty());
        QCOMPARE(env.conn().scalar(QStringLiteral("select UserName from UserDoc")).toString(), QStringLiteral("老王"));
        QCOMPARE(env.conn().scalar(QStringLiteral("select count(*) from consume_record")).toLongLong(), 1);
    }

    // A fault at any statement of the checks or any step of the copy leaves
    // the live database as it was and nothing behind.
    void faultsDuringRestoreChangeNothing()
    {
        QTemporaryDir elsewhere;
        // The candidate is larger than the live database, so the copy takes
        // several steps and grows the live file.
        const QString backup = elsewhere.filePath(QStringLiteral("big.mdb"));
        {
            TestEnv other;
            fillLedger(other);
            QVERIFY(backupDatabase(livePath(other), backup).ok);
        }
        for (int kind = 0; kind < 2; ++kind) {
            TestEnv env;
            const QString live = livePath(env);
            const QByteArray sum = checksum(live);
            const QStringList folder = listing(env.dir());
            const QString safety = env.file(QStringLiteral("BACK"));
            for (int k = 1;; ++k) {
                QVERIFY(k < 1000);
                RestoreFaults f;
                (kind == 0 ? f.statement : f.copyStep) = k;
                const SafetyResult r = restoreDatabase(env.conn(), backup, safety, f);
                if (r.ok) {
                    QVERIFY2(k > 1, "no fault was met");
                    break;
                }
                QCOMPARE(checksum(live), sum);
                QStringList expected = folder;
                if (QFileInfo::exists(safety))
                    expected << QStringLiteral("BACK");
                expected.sort();
                QCOMPARE(listing(env.dir()), expected);
                QVERIFY(!QFileInfo::exists(safety) || listing(safety).isEmpty());
            }
            QCOMPARE(dump(env.conn()), dumpFile(backup));
            QVERIFY(checkLedger(env.conn()).isEmpty());
        }
    }

    // Start-up's way out of a damaged database: the newest backup that
    // passes the checks replaces the file; the damaged file is kept.
    void newestGoodBackupReplacesDamagedFile()
    {
        QTemporaryDir backups;
        QString live;
        QString goodDump;
        std::unique_ptr<TestEnv> env = std::make_unique<TestEnv>();
        fillLedger(*env);
        live = livePath(*env);
        const QString older = backupToFolder(live, backups.path(), QDateTime(QDate(2024, 1, 1), QTime(9, 0))).path;
        goodDump = dumpFile(older);
        writeFile(joinPath(backups.path(), QStringLiteral("TESMIRA20240301090000.mdb")), "not a database");
        writeFile(joinPath(backups.path(), QStringLiteral("Tesmira20230101090000.mdb")), "older still, and bad");
        QCOMPARE(listBackups(backups.path(), QStringLiteral("Tesmira")).size(), 3);
        QVERIFY(listBackups(backups.path(), QStringLiteral("Tesmira")).first().endsWith(QStringLiteral("TESMIRA20240301090000.mdb")));
        // Keep the temporary folder, damage the database with no connection open.
        env->conn().close();
        damagePages(live, live, QStringLiteral("UserDoc"));
        const QByteArray damaged = readFile(live);

        const SafetyResult r = restoreNewestBackup(live, backups.path());
        QVERIFY2(r.ok, qPrintable(r.reason));
        QCOMPARE(r.path, older);
        QCOMPARE(dumpFile(live), goodDump);
        QStringList kept = listing(backups.path()).filter(QStringLiteral("-damaged"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readFile(joinPath(backups.path(), kept.first())), damaged);
        QCOMPARE(listing(QFileInfo(live).absolutePath()), QStringList{QStringLiteral("Tesmira.mdb")});

        // No usable backup: nothing changes.
        QTemporaryDir none;
        writeFile(joinPath(none.path(), QStringLiteral("Tesmira20240301090000.mdb")), "");
        const QByteArray sum = checksum(live);
        const SafetyResult n = restoreNewestBackup(live, none.path());
        QVERIFY(!n.ok);
        QVERIFY(n.reason.contains(QStringLiteral("Tesmira20240301090000.mdb")));
        QCOMPARE(checksum(live), sum);
        QCOMPARE(listing(none.path()).size(), 1);
    }

    void toolBacksUpAndRestores()
    {
        TestEnv env;
        fillLedger(env);
        const QString live = livePath(env);
        QTemporaryDir out;
        QString stdOut, stdErr;
        // A folder that does not exist yet, written without a trailing separator rule.
        QCOMPARE(runTool({QStringLiteral("backup"), live, out.path() + QStringLiteral("/b/")}, &stdOut, &stdErr), 0);
        const QString made = stdOut.trimmed();
        QVERIFY2(QFileInfo(made).isFile() && made.startsWith(out.path() + QStringLiteral("/b/Tesmira")), qPrintable(made));
        QCOMPARE(runTool({QStringLiteral("backup"), live, out.filePath(QStringLiteral("named.mdb"))}, &stdOut), 0);
        QCOMPARE(dumpFile(out.filePath(QStringLiteral("named.mdb"))), dump(env.conn()));
        // Refusals: one line, exit status 1, the database untouched.
        writeFile(out.filePath(QStringLiteral("bad.mdb")), "text");
        const QByteArray sum = checksum(live);
        QCOMPARE(runTool({QStringLiteral("restore"), live, out.filePath(QStringLiteral("bad.mdb"))}, &stdOut, &stdErr), 1);
        QCOMPARE(stdErr.count(QLatin1Char('\n')), 1);
        QCOMPARE(runTool({QStringLiteral("backup"), live, live}, &stdOut, &stdErr), 1);
        QCOMPARE(stdErr.count(QLatin1Char('\n')), 1);
        QCOMPARE(runTool({QStringLiteral("backup"), live}, &stdOut, &stdErr), 2);
        QCOMPARE(checksum(live), sum);
        // A good restore keeps the previous database in BACK beside it.
        env.conn().close();
        QCOMPARE(runTool({QStringLiteral("restore"), live, made}, &stdOut, &stdErr), 0);
        QCOMPARE(listing(env.file(QStringLiteral("BACK"))).size(), 1);
        QCOMPARE(dumpFile(live), dumpFile(made));
    }
};

QTEST_GUILESS_MAIN(TstBackup)
#include "tst_backup.moc"
