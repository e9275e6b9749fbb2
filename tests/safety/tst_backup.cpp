// Backup and restore of the database file: a consistent copy while others
// write, refusals that leave nothing behind, candidates checked before the
// live database is touched, and castrel-tool's commands on the same code.
#include "backup.h"
#include "dbfile.h"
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
#include <sys/stat.h>

using namespace castrel;
using namespace castrel::test;

namespace {

// Path of the live database inside the test environment's folder; every test backs up, restores or
// checks this one file.
QString livePath(TestEnv &env) { return env.file(QStringLiteral("Tesmira.mdb")); }

void fillLedger(TestEnv &env)
{
    // One year of demo entries for two persons from 2023-01-01, so that backups hold real rows and
    // the ledger checks have sums to compare.
    DemoOptions o;
    o.years = 1;
    o.persons = 2;
    o.start = QDate(2023, 1, 1);
    fillDemoLedger(env.conn(), o);
}

// Opening WriteOnly empties any existing file, so passing no bytes leaves a zero-length file. The
// path is returned so that calls can sit inline in the tables of cases below.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Whole content as bytes, for comparisons that must hold byte for byte.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A good backup of the live database, made in its own folder.
QString goodBackup(TestEnv &env, const QString &folder)
{
    // A fixed time gives a predictable file name. qFatal ends the whole run, because every caller
    // needs a backup that exists before it can test anything.
    const SafetyResult r = backupToFolder(livePath(env), folder, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    if (!r.ok)
        qFatal("backup failed: %s", qPrintable(r.reason));
    return r.path;
}

// The copy with the root page of a table overwritten.
QString damagePages(const QString &from, const QString &to, const QString &table)
{
    // The scoped block closes the read-only connection before the raw bytes are read and
    // rewritten, so `to` may be the same path as `from`, as it is at start-up's damage test.
    qint64 root = 0;
    {
        Connection c;
        c.open(from, Connection::Mode::ReadOnly);
        // sqlite_master gives the page number of the table's root b-tree page; that is the page
        // this helper spoils.
        Statement s = c.prepare(QStringLiteral("select rootpage from sqlite_master where name=:t"));
        s.bind(QStringLiteral("t"), table);
        s.next();
        root = s.integer(0);
    }
    QByteArray bytes = readFile(from);
    // The SQLite header stores the page size big-endian at offsets 16 and 17. For example, bytes
    // 0x10 0x00 give 4096.
    const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
    // Page numbers start at 1, so page `root` begins at (root-1)*pageSize. With root 5 and
    // 4096-byte pages, the overwritten range is 16384..20479. The pattern varies per byte, so it
    // matches no page SQLite wrote.
    for (int i = 0; i < pageSize; ++i)
        bytes[(root - 1) * pageSize + i] = char(0xA5 ^ (i * 7));
    // The rest of the file, header included, stays intact, so the result still opens as a database
    // and only the integrity checks or reads of that table fail.
    return writeFile(to, bytes);
}

// The tool is expected next to the test binary.
QString tool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/castrel-tool"); }

// Runs the tool to completion and returns its exit status. It returns -1 if the tool has not
// finished within 60 seconds. Output is read only after exit, and only into the strings asked for.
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

// Qt Test runs each private slot as its own test case. Each case builds its own TestEnv, so no
// case depends on files left by another.
class TstBackup : public QObject {
    Q_OBJECT
private slots:
    void folderRules()
    {
        const QString prog = QStringLiteral("/opt/castrel");
        // An empty or blank setting falls back to BACK/ under the program folder.
        QCOMPARE(resolveBackupFolder(QString(), prog), QStringLiteral("/opt/castrel/BACK/"));
        QCOMPARE(resolveBackupFolder(QStringLiteral("  "), prog), QStringLiteral("/opt/castrel/BACK/"));
        // Backslash separators are turned into slashes, and a relative folder is taken from the
        // program folder, so ".\BACK\" and the empty setting name the same place.
        QCOMPARE(resolveBackupFolder(QStringLiteral(".\\BACK\\"), prog), QStringLiteral("/opt/castrel/BACK/"));
        QCOMPARE(resolveBackupFolder(QStringLiteral("save\\car"), prog), QStringLiteral("/opt/castrel/save/car/"));
        QCOMPARE(resolveBackupFolder(QStringLiteral("/data/b"), prog), QStringLiteral("/data/b/"));
        // joinPath puts exactly one slash between folder and name, whether the folder ends in
        // nothing, '/' or '\'.
        QCOMPARE(joinPath(QStringLiteral("/data/b"), QStringLiteral("x.mdb")), QStringLiteral("/data/b/x.mdb"));
        QCOMPARE(joinPath(QStringLiteral("/data/b/"), QStringLiteral("x.mdb")), QStringLiteral("/data/b/x.mdb"));
        QCOMPARE(joinPath(QStringLiteral("/data/b\\"), QStringLiteral("x.mdb")), QStringLiteral("/data/b/x.mdb"));
        // The name is the base name followed by yyyyMMddhhmmss and .mdb. Here 2024-01-02 13:04:05
        // gives 20240102130405.
        QCOMPARE(backupFileName(QDateTime(QDate(2024, 1, 2), QTime(13, 4, 5)), QStringLiteral("Tesmira")),
                 QStringLiteral("Tesmira20240102130405.mdb"));
    }

    // A save under way on another connection is wholly out of the copy.
    void backupWhileAnotherConnectionWrites()
    {
        TestEnv env;
        fillLedger(env);
        // The count of committed rows; the copy must match this figure, not the one the open
        // transaction would give.
        const qint64 before = env.conn().scalar(QStringLiteral("select count(*) from consume_record")).toLongLong();
        Connection other;
        other.open(livePath(env));
        // The insert and the balance update below stay uncommitted while the backup runs. The copy
        // must hold neither of them, or the ledger check on it would find a half-made save.
        Transaction tx(other);
        other.exec(QStringLiteral("insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer) "
                                  "values('XFH99999999','加油',1230000,'BAK00000001','2024-01-01','HRH00000001','HRH00000001')"));
        other.exec(QStringLiteral("update BankType set RMoney=RMoney-1230000 where BankId='BAK00000001'"));

        const SafetyResult r = backupToFolder(livePath(env), env.file(QStringLiteral("BACK")), QDateTime::currentDateTime());
        QVERIFY2(r.ok, qPrintable(r.reason));
        // Rolled back only after the backup has finished, so the writer held its changes for the
        // whole copy.
        tx.rollback();
        Connection copy;
        copy.open(r.path, Connection::Mode::ReadOnly);
        QCOMPARE(copy.scalar(QStringLiteral("select count(*) from consume_record")).toLongLong(), before);
        QCOMPARE(copy.scalar(QStringLiteral("select count(*) from consume_record where RecordId='XFH99999999'")).toLongLong(), 0);
        QVERIFY(checkLedger(copy).isEmpty());
        QString out;
        QVERIFY2(runTool({QStringLiteral("check"), r.path}, &out) == 0, qPrintable(out));
        // Exactly one file in BACK, the backup itself, so no temporary file of the copy is left
        // beside it.
        QCOMPARE(listing(env.file(QStringLiteral("BACK"))), QStringList{QFileInfo(r.path).fileName()});
    }

    void backupWhileLockedIsReportedWithoutFile()
    {
        TestEnv env;
        Connection other;
        other.open(livePath(env));
        // An exclusive transaction holds the database against the backup's reader, so the backup
        // must give up after its busy wait.
        other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        const QString folder = env.file(QStringLiteral("BACK"));
        BackupOptions quick;
        // A short wait keeps the test quick; the refusal is the same whatever the wait.
        quick.busyTimeoutMs = 200;
        const SafetyResult r = backupToFolder(livePath(env), folder, QDateTime::currentDateTime(), quick);
        // Released before the checks, because a failing QVERIFY returns at once and would leave
        // the lock held.
        other.exec(QStringLiteral("ROLLBACK"));
        QVERIFY(!r.ok);
        // The reason must carry string 3201 of the string table, the message the user sees for a
        // busy database.
        QVERIFY2(r.reason.contains(S(3201)), qPrintable(r.reason));
        QVERIFY(listing(folder).isEmpty());
    }

    void refusedTargetsLeaveNothing()
    {
        TestEnv env;
        const QString live = livePath(env);
        const QByteArray sum = checksum(live);
        const QStringList before = listing(env.dir());
        QDir(env.dir()).mkdir(QStringLiteral("afolder"));
        // The targets are the live file itself, its journal, the live file by a path with "/./",
        // an existing folder, a file in a folder that does not exist, and an empty path. Each must
        // be refused with a reason.
        const QStringList targets{live, live + QStringLiteral("-journal"), env.dir() + QStringLiteral("/./Tesmira.mdb"),
                                  env.file(QStringLiteral("afolder")), env.file(QStringLiteral("nofolder/x.mdb")), QString()};
        for (const QString &t : targets) {
            const SafetyResult r = backupDatabase(live, t);
            QVERIFY2(!r.ok && !r.reason.isEmpty(), qPrintable(t));
        }
        QCOMPARE(checksum(live), sum);
        // Only the folder the test made is new; a refused target never creates a file or a folder.
        QCOMPARE(listing(env.dir()), before + QStringList{QStringLiteral("afolder")});
        QVERIFY(listing(env.file(QStringLiteral("afolder"))).isEmpty());
    }

    void folderThatCannotBeMade()
    {
        TestEnv env;
        // A plain file in the place of a folder, so creating "plain.txt/BACK/" must fail.
        writeFile(env.file(QStringLiteral("plain.txt")), "x");
        const QString folder = env.file(QStringLiteral("plain.txt/BACK/"));
        const SafetyResult r = backupToFolder(livePath(env), folder, QDateTime::currentDateTime());
        QVERIFY(!r.ok);
        // The reason is string 656 followed by the exact folder path, with nothing else added.
        QCOMPARE(r.reason, S(656) + folder);
    }

    // A disk that fills during the copy: the write fails, no partial file.
    void diskFullLeavesNoFile()
    {
        TestEnv env;
        fillLedger(env);
        const QString folder = env.file(QStringLiteral("BACK"));
        QDir().mkpath(folder);
        // With SIGXFSZ ignored, a write past the file size limit fails with an error instead of
        // ending the process, as a full disk would.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // A soft limit of 64 KiB is set for this process; the filled ledger is expected to be
        // larger, so the copy fails partway. Creating the folder beforehand keeps folder creation
        // out of the failure.
        small.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        const SafetyResult r = backupToFolder(livePath(env), folder, QDateTime::currentDateTime());
        // The limit is restored before any check, since a failing check returns early and later
        // cases would still write under it.
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(!r.ok);
        QVERIFY(listing(folder).isEmpty());
    }

    // Two backups in one second are two files, the second numbered; the
    // newest comes first in the list.
    void twoBackupsInOneSecondAreKeptApart()
    {
        TestEnv env;
        const QString folder = env.file(QStringLiteral("BACK"));
        const QDateTime when(QDate(2024, 1, 1), QTime(8, 0, 0));
        const SafetyResult first = backupToFolder(livePath(env), folder, when);
        QVERIFY2(first.ok, qPrintable(first.reason));
        // Changes the live data between the two backups, so the two files can be told apart by
        // content and not only by name.
        env.conn().exec(QStringLiteral("update UserDoc set UserName='二号' where userid='HRH00000001'"));
        const SafetyResult second = backupToFolder(livePath(env), folder, when);
        QVERIFY2(second.ok, qPrintable(second.reason));
        // The second backup gets "-2" before the extension, not a new timestamp, and the first
        // file is kept.
        QCOMPARE(listing(folder), (QStringList{QStringLiteral("Tesmira20240101080000-2.mdb"),
                                               QStringLiteral("Tesmira20240101080000.mdb")}));
        // listBackups returns full paths, newest first, and counts the numbered file as the newer
        // one.
        QCOMPARE(listBackups(folder, QStringLiteral("Tesmira")), (QStringList{second.path, first.path}));
        auto adminName = [](const QString &path) {
            Connection c;
            c.open(path, Connection::Mode::ReadOnly);
            return c.scalar(QStringLiteral("select UserName from UserDoc where userid='HRH00000001'")).toString();
        };
        QCOMPARE(adminName(second.path), QStringLiteral("二号"));
        QVERIFY(adminName(first.path) != QStringLiteral("二号"));
    }

    // A backup takes the place of no file but an older backup of this
    // program, and of that one only when asked to.
    void backupNeverReplacesAnotherFile()
    {
        TestEnv env;
        const QString live = livePath(env);
        QTemporaryDir dest;
        const QString d = dest.path();
        // An older backup in a subfolder of its own; its folder listing is checked at the end.
        const QString older = goodBackup(env, joinPath(d, QStringLiteral("older")));
        // Each of these targets holds something the program must not overwrite: program bytes
        // starting with the ELF magic (11 bytes), a configuration file, an empty .mdb, another
        // program's SQLite database, and a symbolic link that points at a real backup.
        QVector<QPair<const char *, QString>> targets = {
            {"the program", writeFile(joinPath(d, QStringLiteral("castrel")), QByteArray("\x7f" "ELF binary", 11))},
            {"the configuration", writeFile(joinPath(d, QStringLiteral("Tesmira.ini")), "[数据库设置]\n")},
            {"an empty file", writeFile(joinPath(d, QStringLiteral("empty.mdb")), {})},
            {"another program's database", [&] {
                 const QString p = joinPath(d, QStringLiteral("photos.mdb"));
                 Connection c;
                 c.open(p, Connection::Mode::ReadWriteCreate);
                 c.exec(QStringLiteral("create table photos(name text)"));
                 return p;
             }()},
            {"a link to a backup", [&] {
                 const QString p = joinPath(d, QStringLiteral("link.mdb"));
                 QFile::link(older, p);
                 return p;
             }()},
        };
        const QString readOnly = joinPath(d, QStringLiteral("readonly.mdb"));
        QFile::copy(older, readOnly);
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
        // The superuser can write a file despite its mode bits, so this case is added only when
        // the read-only mode actually holds.
        if (!QFileInfo(readOnly).isWritable())  // the superuser writes anyway
            targets.append({"a read-only backup", readOnly});
        for (const auto &[what, target] : targets) {
            const QByteArray sum = checksum(target);
            const QStringList before = listing(d);
            // Asking to replace must make no difference here: replace applies only to a file
            // recognised as an older backup.
            for (bool replace : {false, true}) {
                BackupOptions o;
                o.replace = replace;
                const SafetyResult r = backupDatabase(live, target, o);
                // targetIsOlderBackup stays false, so a caller would not offer to replace any of
                // these files.
                QVERIFY2(!r.ok && !r.targetIsOlderBackup, what);
                QVERIFY2(!r.reason.isEmpty(), what);
                QCOMPARE(checksum(target), sum);
                QCOMPARE(listing(d), before);
            }
        }
        // An older backup of the same name: refused, then replaced on request.
        env.conn().exec(QStringLiteral("update UserDoc set UserName='新的' where userid='HRH00000001'"));
        const QByteArray olderSum = checksum(older);
        SafetyResult r = backupDatabase(live, older);
        // Without replace, the older backup is refused but flagged, so a caller can ask the user
        // and retry with replace.
        QVERIFY(!r.ok && r.targetIsOlderBackup);
        QCOMPARE(checksum(older), olderSum);
        BackupOptions replace;
        replace.replace = true;
        r = backupDatabase(live, older, replace);
        QVERIFY2(r.ok, qPrintable(r.reason));
        QCOMPARE(dumpFile(older), dump(env.conn()));
        // The folder still holds one file after the replacement: no numbered copy and no temporary
        // file.
        QCOMPARE(listing(QFileInfo(older).absolutePath()), QStringList{QFileInfo(older).fileName()});
        // Typed names stay in the chosen folder.
        for (const char *bad : {"../castrel", "..", ".", "sub/x.mdb", "..\\Tesmira.ini", ".hidden.mdb", "  "})
            QVERIFY2(!backupNameProblem(QString::fromUtf8(bad)).isEmpty(), bad);
        // A name with spaces, digits and non-ASCII letters passes. The refusals above come from
        // parent references, separators of either kind, a leading dot or a blank name.
        QCOMPARE(backupNameProblem(QStringLiteral("车 费用 2024.mdb")), QString());
    }

    // A source that is no usable database of this program gives no backup
    // and takes the place of none.
    void unusableSourceGivesNoBackup()
    {
        TestEnv env;
        fillLedger(env);
        QTemporaryDir dir;
        // The good backup sits in its own "good" folder; the listing of that folder shows whether
        // a refused attempt left anything behind.
        const QString good = goodBackup(env, dir.filePath(QStringLiteral("good")));
        const QByteArray goodSum = checksum(good);
        const QString e = dir.path();
        // The sources are an empty file, a text file, a copy with a damaged table page, and a
        // valid but empty SQLite database with only user_version set.
        const QVector<QPair<const char *, QString>> sources = {
            {"empty file", writeFile(e + QStringLiteral("/empty.mdb"), {})},
            {"text file", writeFile(e + QStringLiteral("/notes.mdb"), "加油 300 元\n")},
            {"damaged pages", damagePages(good, e + QStringLiteral("/damaged.mdb"), QStringLiteral("consume_record"))},
            {"empty database", [&] {
                 Connection c;
                 c.open(e + QStringLiteral("/blank.mdb"), Connection::Mode::ReadWriteCreate);
                 c.exec(QStringLiteral("PRAGMA user_version=1"));
                 return e + QStringLiteral("/blank.mdb");
             }()},
        };
        BackupOptions replace;
        replace.replace = true;
        for (const auto &[what, source] : sources) {
            const QStringList before = listing(QFileInfo(good).absolutePath());
            // Even with replace, an unusable source must be refused before the good backup is
            // touched.
            SafetyResult r = backupDatabase(source, good, replace);
            QVERIFY2(!r.ok && !r.reason.isEmpty(), what);
            // Backing up into the good backup's folder must also be refused, and must leave no new
            // file in it.
            r = backupToFolder(source, QFileInfo(good).absolutePath(), QDateTime::currentDateTime());
            QVERIFY2(!r.ok && !r.reason.isEmpty(), what);
            QCOMPARE(checksum(good), goodSum);
            QCOMPARE(listing(QFileInfo(good).absolutePath()), before);
        }
    }

    // What the program makes is its user's alone; a restore keeps the mode
    // of the file it replaces.
    void createdFilesArePrivate()
    {
        // Under umask 022 files would be made 0644 and folders 0755. The 0600 and 0700 modes
        // expected below therefore show that the program sets modes itself.
        const mode_t savedMask = ::umask(022);
        TestEnv env;
        const QString live = livePath(env);
        QCOMPARE(fileMode(live), 0600);
        const QString folder = env.file(QStringLiteral("new/BACK"));
        const SafetyResult b = backupToFolder(live, folder, QDateTime::currentDateTime());
        QVERIFY2(b.ok, qPrintable(b.reason));
        QCOMPARE(fileMode(b.path), 0600);
        // Both levels, "new" and "new/BACK", are created by the backup, and both get mode 0700.
        QCOMPARE(fileMode(folder), 0700);
        QCOMPARE(fileMode(env.file(QStringLiteral("new"))), 0700);
        // A mode other than 0600 on the live file, so the restore can be seen to keep the mode it
        // found.
        QVERIFY(setFileMode(live, 0640));
        const SafetyResult r = restoreDatabase(env.conn(), b.path, env.file(QStringLiteral("safe")));
        QVERIFY2(r.ok, qPrintable(r.reason));
        QCOMPARE(fileMode(live), 0640);
        QCOMPARE(fileMode(r.path), 0600);
        QCOMPARE(fileMode(env.file(QStringLiteral("safe"))), 0700);
        // The start-up restore replaces the file whole, and keeps its mode too.
        env.conn().close();
        // Run with the connection closed. The file is replaced as a whole here, unlike the restore
        // above, which goes through the open connection.
        const SafetyResult s = restoreNewestBackup(live, folder);
        QVERIFY2(s.ok, qPrintable(s.reason));
        QCOMPARE(fileMode(live), 0640);
        for (const QString &name : listing(folder))
            QCOMPARE(fileMode(joinPath(folder, name)), 0600);
        ::umask(savedMask);
    }

    // The temporary files of a backup or restore that was killed go at the
    // next run of the same operation; those of a running process stay.
    void litterOfKilledRunsIsRemoved()
    {
        TestEnv env;
        fillLedger(env);
        const QString folder = env.file(QStringLiteral("BACK"));
        QVERIFY(ensureFolder(folder));
        // Named in the temporary-file form but for another process, with a journal beside it, as a
        // killed backup would leave them.
        const QString deadPart = writeFile(joinPath(folder, QStringLiteral(".Tesmira20240101010101.mdb.part-999999999-0")), "half");
        writeFile(deadPart + QStringLiteral("-journal"), "j");
        // Named by temporaryPathFor as this process would name it, so the cleanup must treat it as
        // the file of a running process and keep it.
        const QString livePart = writeFile(temporaryPathFor(folder, QStringLiteral("x.mdb"), QStringLiteral("part")), "mine");
        const QString deadRestore = env.file(QStringLiteral(".Tesmira.mdb.restore-999999999-3"));
        QVERIFY(QDir().mkpath(deadRestore));
        writeFile(deadRestore + QStringLiteral("/candidate.mdb"), "copy");
        // A backup clears only backup litter. The stale restore folder survives it and is removed
        // only by the next restore check.
        const SafetyResult b = backupToFolder(livePath(env), folder, QDateTime::currentDateTime());
        QVERIFY2(b.ok, qPrintable(b.reason));
        QVERIFY(!QFileInfo::exists(deadPart) && !QFileInfo::exists(deadPart + QStringLiteral("-journal")));
        QVERIFY(QFileInfo::exists(livePart));
        QVERIFY(QFileInfo::exists(deadRestore));
        // checkRestoreCandidate accepts a good backup and, as part of its run, removes the stale
        // restore folder.
        QVERIFY(checkRestoreCandidate(b.path, livePath(env)).isEmpty());
        QVERIFY(!QFileInfo::exists(deadRestore));
        QCOMPARE(listing(env.dir()), (QStringList{QStringLiteral("BACK"), QStringLiteral("Tesmira.mdb")}));
    }

    // castrel-tool's restore, upgrade and backup refuse what check rejects.
    void toolRefusesWhatCheckRejects()
    {
        TestEnv env;
        fillLedger(env);
        const QString live = livePath(env);
        QTemporaryDir dir;
        const QString good = goodBackup(env, dir.filePath(QStringLiteral("good")));
        // Each variant is a copy of the good backup with one statement applied, so exactly one
        // check should fail for it.
        auto variant = [&](const QString &name, const QString &sql) {
            const QString p = dir.filePath(name);
            QFile::copy(good, p);
            Connection c;
            c.open(p);
            c.exec(sql);
            return p;
        };
        const QVector<QPair<QString, QString>> unusable = {
            {variant(QStringLiteral("nomenu.mdb"), QStringLiteral("delete from Menus")), QStringLiteral("standard menu")},
            {variant(QStringLiteral("nocounters.mdb"), QStringLiteral("delete from MaxSn")), QStringLiteral("counter")},
            {variant(QStringLiteral("noright.mdb"), QStringLiteral("update UserDoc set Admin=0")), QStringLiteral("administrator")},
            {variant(QStringLiteral("nobank.mdb"), QStringLiteral("drop table BankType")), QStringLiteral("BankType")},
            {damagePages(good, dir.filePath(QStringLiteral("damaged.mdb")), QStringLiteral("consume_record")), QStringLiteral("integrity")},
        };
        const QByteArray liveSum = checksum(live);
        QString out, err;
        for (const auto &[file, named] : unusable) {
            // Exit status 1 from check, with output naming what is missing, for example "counter"
            // when MaxSn is emptied.
            QCOMPARE(runTool({QStringLiteral("check"), file}, &out), 1);
            QVERIFY2(out.contains(named), qPrintable(out));
            QCOMPARE(runTool({QStringLiteral("restore"), live, file}, &out, &err), 1);
            QVERIFY2(err.startsWith(QStringLiteral("castrel-tool: restore refused")), qPrintable(err));
            QCOMPARE(checksum(live), liveSum);
        }
        // Upgrade refuses the damaged and the foreign file, writing nothing.
        for (const QString &name : {QStringLiteral("nobank.mdb"), QStringLiteral("damaged.mdb")}) {
            // Upgrade writes into the file it is given, so the checksum shows it refused before
            // changing a byte.
            const QByteArray sum = checksum(dir.filePath(name));
            QCOMPARE(runTool({QStringLiteral("upgrade"), dir.filePath(name)}, &out, &err), 1);
            QVERIFY2(err.contains(QStringLiteral("refused")), qPrintable(err));
            QCOMPARE(checksum(dir.filePath(name)), sum);
        }
        // Backup: an empty source replaces nothing; a file that is no backup
        // is never replaced; an older backup only with --replace.
        const QString empty = writeFile(dir.filePath(QStringLiteral("empty.mdb")), {});
        const QByteArray goodSum = checksum(good);
        // The target is a real older backup and replacement is asked for, yet the empty source
        // must still be refused.
        QCOMPARE(runTool({QStringLiteral("backup"), empty, good, QStringLiteral("--replace")}, &out, &err), 1);
        QCOMPARE(checksum(good), goodSum);
        const QString notes = writeFile(dir.filePath(QStringLiteral("notes.txt")), "mine");
        // notes.txt is no backup, so --replace does not allow overwriting it.
        QCOMPARE(runTool({QStringLiteral("backup"), live, notes, QStringLiteral("--replace")}, &out, &err), 1);
        QCOMPARE(readFile(notes), QByteArray("mine"));
        QCOMPARE(runTool({QStringLiteral("backup"), live, good}, &out, &err), 1);
        // The refusal of an existing older backup tells the user about --replace.
        QVERIFY2(err.contains(QStringLiteral("--replace")), qPrintable(err));
        QCOMPARE(checksum(good), goodSum);
        // --replace placed before the target also counts, so the option's position is free.
        QCOMPARE(runTool({QStringLiteral("backup"), live, QStringLiteral("--replace"), good}, &out, &err), 0);
        QCOMPARE(dumpFile(good), dump(env.conn()));
    }

    // Under a writer that holds the database past the wait, the tool says
    // it is busy, never that the file is no database.
    void toolSaysBusyUnderAWriter()
    {
        TestEnv env;
        Connection writer;
        writer.open(livePath(env));
        // An exclusive transaction with an uncommitted write keeps the tool's connection waiting
        // past its busy timeout.
        writer.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        writer.exec(QStringLiteral("update UserDoc set UserName='写' where userid='HRH00000001'"));
        QString out, err;
        for (const char *command : {"check", "flow"}) {
            QCOMPARE(runTool({QString::fromLatin1(command), livePath(env)}, &out, &err), 1);
            // Both commands must report the lock as busy and must not take it as a file that is no
            // database.
            QVERIFY2(err.contains(QStringLiteral("busy")) && !err.contains(QStringLiteral("not a database")), qPrintable(err));
        }
        writer.exec(QStringLiteral("ROLLBACK"));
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
        // The cases are built lazily, so each file is created just before its own run and the
        // folder listings taken after it already include it.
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
            // A refused restore may create the safety folder, but it must not put a safety copy
            // into it.
            QVERIFY2(!QFileInfo::exists(safety) || listing(safety).isEmpty(), c.first);
            qDebug("%s: %s", c.first, qPrintable(r.reason));
        }
        // The open connection still reads a consistent ledger after all the refusals.
        QVERIFY(checkLedger(env.conn()).isEmpty());
    }

    void goodBackupIsRestored()
    {
        TestEnv env;
        fillLedger(env);
        QTemporaryDir elsewhere;
        const QString backup = goodBackup(env, elsewhere.path());
        const QString backupDump = dumpFile(backup);
        // Deletes every third row and renames the administrator, so the live dump differs clearly
        // from the backup's.
        env.conn().exec(QStringLiteral("delete from consume_record where rowid % 3 = 0"));
        env.conn().exec(QStringLiteral("update UserDoc set UserName='改过' where userid='HRH00000001'"));
        const QString oldDump = dump(env.conn());

        const SafetyResult r = restoreDatabase(env.conn(), backup, env.file(QStringLiteral("BACK")));
        QVERIFY2(r.ok, qPrintable(r.reason));
        QCOMPARE(dump(env.conn()), backupDump);
        // The safety copy holds the database as it was just before the restore.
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
            // Only the base layout, so any later tables or columns must come from the restore's
            // upgrade.
            createBaseLayout(c);
            // What a database of this edition held from its first release:
            // the administrator, the cash account, the counters and the
            // standard menu (its table shipped with the file).
            c.exec(QStringLiteral("insert into UserDoc(userid,UserCode,UserName,UserPassword,Relation,Birthday,Admin) "
                                  "values('HRH00000001','boss','老王','',' ',' ',-1)"));
            // One counter row for each record prefix.
            for (const char *counter : {"SRH", "XFH", "BCK", "JCH", "JRH", "HJC", "HJR", "BTZ", "HRH", "TID", "BAK"})
                c.exec(QStringLiteral("insert into MaxSn(biaoshi,recnum,remark) values('%1',1,' ')").arg(QLatin1String(counter)));
            c.exec(QStringLiteral("create table Menus (MUser text(50), MSerial text(50), MCode Integer, MImage Integer, MHint text(50), Remark text(50))"));
            c.exec(QStringLiteral("insert into Menus values('standard','01',1013,0,' ',' ')"));
            c.exec(QStringLiteral("insert into BankType values('BAK00000001','现金','现金',-500000,0,0,'',-1,-1)"));
            c.exec(QStringLiteral("insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer) "
                                  "values('XFH00000001','加油',500000,'BAK00000001','2010-01-01','HRH00000001','HRH00000001')"));
        }
        const QByteArray oldSum = checksum(old);
        const SafetyResult r = restoreDatabase(env.conn(), old, env.file(QStringLiteral("BACK")));
        QVERIFY2(r.ok, qPrintable(r.reason));
        // The upgrade works on a copy of the candidate, never on the file the user chose.
        QCOMPARE(checksum(old), oldSum);  // the backup itself is not touched
        // No layout item is missing after the restore, so the upgrade reached the live database.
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
            // Made from a filled ledger. Each run below restores into a new, unfilled environment,
            // so the candidate is the larger file.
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
                // kind 0 injects the fault at statement k of the checks, kind 1 at step k of the
                // copy. Both members are lvalues of the same type, so the conditional selects
                // which one is assigned.
                RestoreFaults f;
                (kind == 0 ? f.statement : f.copyStep) = k;
                const SafetyResult r = restoreDatabase(env.conn(), backup, safety, f);
                if (r.ok) {
                    // The first successful k must be above 1, or no fault was ever hit and the
                    // loop tested nothing. The bound of 1000 stops a restore that never succeeds.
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
            // After the faulted attempts, the run that succeeds still yields exactly the backup's
            // data.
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
        // A later timestamp in another case. listBackups is expected to count it as a backup and
        // put it first, and it is not a database.
        writeFile(joinPath(backups.path(), QStringLiteral("TESMIRA20240301090000.mdb")), "not a database");
        // Older than the good backup, so the search ends before it is reached.
        writeFile(joinPath(backups.path(), QStringLiteral("Tesmira20230101090000.mdb")), "older still, and bad");
        QCOMPARE(listBackups(backups.path(), QStringLiteral("Tesmira")).size(), 3);
        // The newest name is the bad one, so restoreNewestBackup must skip it and go on to the
        // next.
        QVERIFY(listBackups(backups.path(), QStringLiteral("Tesmira")).first().endsWith(QStringLiteral("TESMIRA20240301090000.mdb")));
        // Keep the temporary folder, damage the database with no connection open.
        env->conn().close();
        // In place: the whole file is read and written back with the root page of UserDoc spoiled.
        damagePages(live, live, QStringLiteral("UserDoc"));
        const QByteArray damaged = readFile(live);

        const SafetyResult r = restoreNewestBackup(live, backups.path());
        QVERIFY2(r.ok, qPrintable(r.reason));
        QCOMPARE(r.path, older);
        QCOMPARE(dumpFile(live), goodDump);
        // Exactly one file marked "-damaged" in the backup folder, holding the damaged bytes
        // unchanged.
        QStringList kept = listing(backups.path()).filter(QStringLiteral("-damaged"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readFile(joinPath(backups.path(), kept.first())), damaged);
        // Nothing is left beside the live file after the swap.
        QCOMPARE(listing(QFileInfo(live).absolutePath()), QStringList{QStringLiteral("Tesmira.mdb")});

        // No usable backup: nothing changes.
        QTemporaryDir none;
        writeFile(joinPath(none.path(), QStringLiteral("Tesmira20240301090000.mdb")), "");
        const QByteArray sum = checksum(live);
        // The only candidate is an empty file, so there is nothing to restore; the reason names
        // the file that was rejected.
        const SafetyResult n = restoreNewestBackup(live, none.path());
        QVERIFY(!n.ok);
        QVERIFY(n.reason.contains(QStringLiteral("Tesmira20240301090000.mdb")));
        QCOMPARE(checksum(live), sum);
        // No damaged copy is kept when no restore took place.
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
        // The tool prints the path of the backup it made, one per line, and the test reads it from
        // standard output.
        const QString made = stdOut.trimmed();
        QVERIFY2(QFileInfo(made).isFile() && made.startsWith(out.path() + QStringLiteral("/b/Tesmira")), qPrintable(made));
        QCOMPARE(runTool({QStringLiteral("backup"), live, out.filePath(QStringLiteral("named.mdb"))}, &stdOut), 0);
        QCOMPARE(dumpFile(out.filePath(QStringLiteral("named.mdb"))), dump(env.conn()));
        // Refusals: one line, exit status 1, the database untouched.
        writeFile(out.filePath(QStringLiteral("bad.mdb")), "text");
        const QByteArray sum = checksum(live);
        QCOMPARE(runTool({QStringLiteral("restore"), live, out.filePath(QStringLiteral("bad.mdb"))}, &stdOut, &stdErr), 1);
        // A refusal is a single line on standard error.
        QCOMPARE(stdErr.count(QLatin1Char('\n')), 1);
        QCOMPARE(runTool({QStringLiteral("backup"), live, live}, &stdOut, &stdErr), 1);
        QCOMPARE(stdErr.count(QLatin1Char('\n')), 1);
        // A missing target argument is a usage error with exit status 2, apart from the refusals'
        // status 1.
        QCOMPARE(runTool({QStringLiteral("backup"), live}, &stdOut, &stdErr), 2);
        QCOMPARE(checksum(live), sum);
        // A good restore keeps the previous database in BACK beside it.
        env.conn().close();
        QCOMPARE(runTool({QStringLiteral("restore"), live, made}, &stdOut, &stdErr), 0);
        // The previous database goes into BACK beside the live file, as the single safety copy.
        QCOMPARE(listing(env.file(QStringLiteral("BACK"))).size(), 1);
        QCOMPARE(dumpFile(live), dumpFile(made));
    }
};

QTEST_GUILESS_MAIN(TstBackup)
#include "tst_backup.moc"
