/*
 * Makes, places and checks the ledger's database files. A new file is built under a hidden build
 * name carrying the builder's process id, filled, synced, then moved into place without replacing
 * anything; build and temporary files left by processes that no longer run are removed by name.
 * Checking runs in two stages: checkDatabaseFile reads only the file's header bytes, without the
 * engine, and checkUsableDatabase, on an open connection, looks in turn at integrity, the base
 * layout, the current layout and the required rows. System errors are turned into the string
 * table's texts with the system's own text appended.
 */
#include "dbfile.h"

#include "serversql.h"

#include "engineerrors.h"
#include "entrykinds.h"
#include "schema.h"
#include "stringtable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <sqlite3.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace castrel {

namespace {

// The marker in a build file's name: target name, this tag, then the builder's process id, e.g.
// "books.db.creating-4242".
const char kBuildingTag[] = ".creating-";

QString systemError(const char *what, const QString &path)
{
    // errno is saved first because building the message could change it before it is read.
    const int saved = errno;
    return QStringLiteral("%1（%2 %3）").arg(systemErrorText(saved), QString::fromLatin1(what), path);
}

void removeBuildFiles(const QString &tmp)
{
    // The engine's rollback journal sits beside the file under the same name plus "-journal", so
    // both go.
    QFile::remove(tmp);
    QFile::remove(tmp + QStringLiteral("-journal"));
}

bool processRuns(qint64 pid)
{
    // Signal 0 sends nothing and only tests for the process; any failure other than ESRCH (EPERM
    // for another user's process, say) counts as running, so a file is kept when in doubt. pid <=
    // 0 is refused because kill would then address process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

} // namespace

void removeStaleBuilds(const QString &folderPath)
{
    const QDir folder(folderPath);
    const QString tag = QLatin1String(kBuildingTag);
    const QStringList names = folder.entryList({QLatin1Char('*') + tag + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        bool ok = false;
        // The number after the last tag, up to the next '-', is the builder's pid:
        // "a.db.creating-4242-journal" gives 4242, so a build's journal is judged with it; names
        // whose pid does not parse are skipped.
        const qint64 pid = name.mid(name.lastIndexOf(tag) + tag.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || processRuns(pid))
            continue;
        QFile::remove(folder.filePath(name));
    }
}

namespace {

quint32 bigEndian32(const QByteArray &h, int at)
{
    // Reads bytes at..at+3 as one big-endian unsigned number, e.g. 00 00 01 00 gives 256; the
    // caller must hold at least at+4 bytes.
    return (quint32(uchar(h[at])) << 24) | (quint32(uchar(h[at + 1])) << 16) | (quint32(uchar(h[at + 2])) << 8)
           | quint32(uchar(h[at + 3]));
}

DatabaseVerdict verdict(DatabaseVerdict::Kind kind, const QString &problem, const QString &reason)
{
    DatabaseVerdict v;
    v.kind = kind;
    // problems holds the text for logs, reason the text shown to people.
    v.problems << problem;
    v.reason = reason;
    return v;
}

// An engine failure met while checking: a lock is no verdict on the file.
DatabaseVerdict failureVerdict(const DbError &e)
{
    // Busy or locked means another user holds the file, so the verdict says Busy rather than
    // judging it; corrupt or not-a-database means Damaged; anything else Unreadable.
    switch (primaryCode(e)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return verdict(DatabaseVerdict::Kind::Busy, QStringLiteral("busy: %1").arg(e.message()), e.message());
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return verdict(DatabaseVerdict::Kind::Damaged, QStringLiteral("integrity: %1").arg(e.message()),
                       S(3105).arg(e.message()));
    default:
        return verdict(DatabaseVerdict::Kind::Unreadable, e.message(), S(3111).arg(e.message()));
    }
}

// The first line of an integrity report that names a fault ("*** in
// database main ***" only heads them).
QString firstFault(const QStringList &lines)
{
    // One report row may hold several lines, so each is split; heading lines starting "***" and
    // blank ones are skipped, and when nothing else is left the first row is returned as it
    // stands.
    for (const QString &line : lines)
        for (const QString &part : line.split(QLatin1Char('\n')))
            if (!part.startsWith(QLatin1String("***")) && !part.trimmed().isEmpty())
                return part.trimmed();
    return lines.value(0);
}

// The rows every usable database holds: the test, castrel-tool's line and
// the user's words.
struct RequiredRow {
    // A query that returns one count; the row is present when the count is non-zero.
    QString sql;
    QString value;  // bound as :v when not null
    // line goes into a verdict's problems, shown into its reason.
    QString line;
    QString shown;
};

QVector<RequiredRow> requiredRows()
{
    QVector<RequiredRow> rows;
    rows.append({QStringLiteral("select count(*) from UserDoc where userid='HRH00000001' and Admin<>0"), QString(),
                 QStringLiteral("row UserDoc: administrator HRH00000001"), S(3112)});
    rows.append({QStringLiteral("select count(*) from BankType"), QString(),
                 QStringLiteral("row BankType: no account (the cash account)"), S(3113)});
    // MaxSn must hold one counter per entry kind's prefix plus the three literal counters below.
    QStringList counters;
    for (const EntryKind &k : entryKinds())
        counters << k.prefix;
    // Persons, category nodes and accounts draw their ids from these.
    counters << QStringLiteral("HRH") << QStringLiteral("TID") << QStringLiteral("BAK");
    for (const QString &c : counters)
        rows.append({QStringLiteral("select count(*) from MaxSn where biaoshi=:v"), c,
                     QStringLiteral("row MaxSn: counter %1").arg(c), S(3114).arg(c)});
    rows.append({QStringLiteral("select count(*) from Menus where MUser='standard'"), QString(),
                 QStringLiteral("row Menus: the standard menu"), S(3115)});
    return rows;
}

// The required rows that are missing: (line, shown) pairs.
QVector<QPair<QString, QString>> missingRows(Connection &conn)
{
    QVector<QPair<QString, QString>> missing;
    for (const RequiredRow &r : requiredRows()) {
        Statement st = conn.prepare(r.sql);
        if (!r.value.isNull())
            st.bind(QStringLiteral("v"), r.value);
        // A query that yields no row counts as missing just like a count of zero.
        if (!st.next() || st.integer(0) == 0)
            missing.append({r.line, r.shown});
    }
    return missing;
}

// The base layout's tables with their columns, made once on a private
// connection by the code that makes a new database.
const QVector<QPair<QString, QStringList>> &baseLayout()
{
    // Built on first use only, on an in-memory connection by the same createBaseLayout a new
    // database gets, so the check always matches what is made; if building throws, the static
    // stays unset and the next call tries again.
    static const QVector<QPair<QString, QStringList>> layout = [] {
        Connection ref;
        ref.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        createBaseLayout(ref);
        QVector<QPair<QString, QStringList>> out;
        for (const QString &t : ref.tables())
            out.append({t, ref.columns(t)});
        return out;
    }();
    return layout;
}

} // namespace

QString systemErrorText(int errnum)
{
    int number = 0;
    // Errors that share a cause share a text (ENOSPC with EDQUOT, EACCES with EPERM); the system's
    // own text follows in brackets, and an errno not listed gets a general text with that system
    // text as its argument.
    switch (errnum) {
    case ENOSPC:
    case EDQUOT: number = 3200; break;
    case EFBIG: number = 3207; break;
    case EROFS: number = 3208; break;
    case EACCES:
    case EPERM: number = 3206; break;
    case EIO: number = 3203; break;
    case ENOMEM: number = 3205; break;
    case ENOENT: number = 3209; break;
    default: break;
    }
    const QString own = QString::fromLocal8Bit(std::strerror(errnum));
    return number ? S(number) + QStringLiteral("（%1）").arg(own) : S(3210).arg(own);
}

void syncPath(const QString &path, bool folder)
{
    const QByteArray p = QFile::encodeName(path);
    // A folder is opened with O_DIRECTORY so that its entries, not a file, are synced.
    const int fd = ::open(p.constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        throw DbError(systemError("open", path));
    const int rc = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    // errno from fsync is restored after close so that a failed sync reports its own error, not
    // close's.
    errno = saved;
    if (rc != 0)
        throw DbError(systemError("fsync", path));
}

void placeFile(const QString &from, const QString &to, bool replace, bool *existsAlready)
{
    if (existsAlready)
        *existsAlready = false;
    // The source is synced before it gets its final name, so the name never appears before the
    // contents are on disk.
    syncPath(from, false);
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    // Marks the refusal as due to an existing target and builds the error; the caller throws it.
    auto exists = [&] {
        if (existsAlready)
            *existsAlready = true;
        return DbError(S(3116).arg(to), SQLITE_CANTOPEN);
    };
    if (replace) {
        // With replace, one rename swaps the target for the new file.
        if (::rename(f.constData(), t.constData()) != 0)
            throw DbError(systemError("rename", to));
    } else if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) != 0) {
        // A file system that cannot refuse an existing file in a rename gets
        // a hard link; one without links a test just before the rename.
        if (errno == EEXIST)
            throw exists();
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            throw DbError(systemError("rename", to));
        // A hard link fails with EEXIST when the target exists; after it succeeds, removing the
        // source leaves the file only at the target.
        if (::link(f.constData(), t.constData()) == 0) {
            ::unlink(f.constData());
        } else {
            // Without links, existence is tested just before a plain rename.
            if (errno == EEXIST || QFileInfo::exists(to))
                throw exists();
            if (::rename(f.constData(), t.constData()) != 0)
                throw DbError(systemError("rename", to));
        }
    }
    // The file is complete at its name; the folder entry must reach the disk
    // too, or a power cut could lose the file that was reported made.
    syncPath(QFileInfo(to).absolutePath(), true);
}

bool setFileMode(const QString &path, int mode)
{
    // Returns false on failure, leaving errno for the caller.
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

int fileMode(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Keeps the permission bits with setuid, setgid and sticky; a regular file of mode 0100600
    // gives 0600; -1 when stat fails.
    return int(st.st_mode & 07777);
}

bool makePrivateFolder(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return false;
    const QFileInfo fi(folder);
    // An existing path succeeds only when it is a folder; its mode is left as it is.
    if (fi.exists())
        return fi.isDir();
    // Parents first, each made private: only what this call makes.
    const QString parent = QFileInfo(QDir::cleanPath(fi.absoluteFilePath())).absolutePath();
    // Recurses up the missing parents; at the root the parent equals the path itself, which ends
    // the recursion.
    if (parent != QDir::cleanPath(fi.absoluteFilePath()) && !QFileInfo(parent).exists() && !makePrivateFolder(parent))
        return false;
    // EEXIST is accepted because another process may make the folder meanwhile; the final isDir
    // check decides.
    if (::mkdir(QFile::encodeName(folder).constData(), mode_t(kPrivateFolderMode)) != 0 && errno != EEXIST)
        return false;
    return QFileInfo(folder).isDir();
}

QString temporaryPathFor(const QString &folder, const QString &baseName, const QString &tag)
{
    static std::atomic<unsigned> serial{0};
    // A hidden name ".<base>.<tag>-<pid>-<serial>", e.g. ".books.db.tmp-4242-0"; the pid separates
    // processes and the atomic serial separates calls within one process.
    const QString name = QStringLiteral(".%1.%2-%3-%4").arg(baseName, tag).arg(::getpid()).arg(serial++);
    return QDir(folder).filePath(name);
}

void removeStaleTemporaries(const QString &folder, const QString &tag)
{
    const QDir dir(folder);
    // Matches names made by temporaryPathFor and captures the pid; an entry of another tag or form
    // is never touched.
    const QRegularExpression name(QStringLiteral("^\\..*\\.%1-(\\d+)-\\d+$").arg(QRegularExpression::escape(tag)));
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        // A journal of such a file goes with it.
        QString base = fi.fileName();
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            if (base.endsWith(QLatin1String(suffix)))
                base.chop(int(std::strlen(suffix)));
        const QRegularExpressionMatch m = name.match(base);
        // Entries whose process still runs are kept.
        if (!m.hasMatch() || processRuns(m.captured(1).toLongLong()))
            continue;
        // A symbolic link is removed itself, never followed into its folder.
        if (fi.isDir() && !fi.isSymLink())
            QDir(fi.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(fi.absoluteFilePath());
    }
}

QString copyFileBytes(const QString &from, const QString &to)
{
    // Returns an empty text on success, otherwise the reason to show.
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return S(3111).arg(systemErrorText(errno));
    // O_EXCL refuses an existing target, so nothing is overwritten, and a target this call did not
    // make is not removed when opening fails.
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           mode_t(kPrivateFileMode));
    if (out < 0) {
        const QString reason = S(3121).arg(to, systemErrorText(errno));
        ::close(in);
        return reason;
    }
    QString reason;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        // An interrupted read or write is retried; a short write continues from where it stopped.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = S(3111).arg(systemErrorText(errno));
            break;
        }
        if (n == 0)
            break;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // A write of zero bytes is reported as ENOSPC.
                reason = S(3121).arg(to, systemErrorText(w < 0 ? errno : ENOSPC));
                break;
            }
            done += w;
        }
        if (!reason.isEmpty())
            break;
    }
    // Data is synced before close, and an error from close counts too, since a failed write can
    // surface only there.
    if (reason.isEmpty() && ::fsync(out) != 0)
        reason = S(3121).arg(to, systemErrorText(errno));
    ::close(in);
    if (::close(out) != 0 && reason.isEmpty())
        reason = S(3121).arg(to, systemErrorText(errno));
    // Any failure removes the partial copy.
    if (!reason.isEmpty())
        QFile::remove(to);
    return reason;
}

void buildDatabaseFile(const QString &path, const std::function<void(Connection &)> &fill)
{
    // A server ledger is refused unless it holds no tables yet; fill runs inside one transaction,
    // and the Transaction rolls back if fill throws.
    if (isServerUri(path)) {
        // A server ledger is built in one transaction (the server's DDL is
        // transactional): whole or not at all, and only on an empty database.
        Connection conn;
        conn.open(path);
        if (!conn.tables().isEmpty())
            throw DbError(S(4005).arg(conn.serverName()), SQLITE_CANTOPEN);
        Transaction tx(conn);
        fill(conn);
        tx.commit();
        return;
    }
    if (path.trimmed().isEmpty())
        throw DbError(S(3117), SQLITE_CANTOPEN);
    const QFileInfo target(path);
    // exists() follows links, so isSymLink also refuses a link whose target is missing.
    if (target.exists() || target.isSymLink())
        throw DbError(S(3116).arg(path), SQLITE_CANTOPEN);
    if (!target.dir().exists())
        throw DbError(S(3118).arg(target.absolutePath()), SQLITE_CANTOPEN);
    // Clears builds left by dead processes in the target folder before starting a new one.
    removeStaleBuilds(target.absolutePath());
    const QString tmp = target.dir().filePath(target.fileName() + QLatin1String(kBuildingTag)
                                              + QString::number(::getpid()));
    // Removes leftovers of an earlier build under this same pid.
    removeBuildFiles(tmp);
    try {
        {
            // Made private before the engine writes a byte to it; the
            // journal the engine makes beside it takes the file's mode.
            const QByteArray p = QFile::encodeName(tmp);
            // O_EXCL makes the file new; its mode from open is reduced by the umask, so fchmod
            // then sets the private mode exactly.
            const int fd = ::open(p.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode_t(kPrivateFileMode));
            if (fd < 0)
                throw DbError(systemError("open", tmp), SQLITE_CANTOPEN);
            ::fchmod(fd, mode_t(kPrivateFileMode));
            ::close(fd);
            // The inner block closes this connection before placeFile moves the file.
            Connection conn;
            conn.open(tmp, Connection::Mode::ReadWrite);
            // The file is nobody's until it is moved into place: a crash
            // while it is built loses nothing, so the engine need not sync;
            // the whole file is synced once below.
            conn.exec(QStringLiteral("PRAGMA journal_mode=MEMORY"));
            conn.exec(QStringLiteral("PRAGMA synchronous=OFF"));
            fill(conn);
            // fill must commit what it begins; a transaction still open would be lost when the
            // connection closes, so the build is refused.
            if (conn.inTransaction())
                throw DbError(QStringLiteral("数据库建立未完成（事务未提交）"));
        }
        // placeFile never replaces, so a file made at path meanwhile is kept and this build is
        // discarded.
        placeFile(tmp, path, false);
    } catch (...) {
        removeBuildFiles(tmp);
        throw;
    }
}

DatabaseVerdict checkDatabaseFile(const QString &path)
{
    using Kind = DatabaseVerdict::Kind;
    // Judges the file from its bytes alone, before any engine opens it, and returns a default
    // verdict when every test passes.
    if (path.trimmed().isEmpty())
        return verdict(Kind::Unreadable, QStringLiteral("no file named"), S(3117));
    const QFileInfo fi(path);
    if (!fi.exists())
        return verdict(Kind::Unreadable, QStringLiteral("%1: no such file").arg(path), S(3119).arg(path));
    if (!fi.isFile())
        return verdict(Kind::Unreadable, QStringLiteral("%1: not a file").arg(path), S(3120).arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return verdict(Kind::Unreadable, QStringLiteral("%1: cannot be read (%2)").arg(path, f.errorString()),
                       S(3111).arg(f.errorString()));
    const qint64 size = f.size();
    if (size == 0)
        return verdict(Kind::NotDatabase, QStringLiteral("empty file"), S(3100));
    const QByteArray h = f.read(100);
    // The header is 100 bytes; the first 16 are the text and its closing NUL.
    if (h.size() < 100 || !h.startsWith(QByteArray("SQLite format 3\0", 16)))
        return verdict(Kind::NotDatabase, QStringLiteral("not a database (no database header)"), S(3101));
    // Page size is stored big-endian at bytes 16–17, e.g. 0x10 0x00 gives 4096; the value 1 stands
    // for 65536, which two bytes cannot hold.
    qint64 pageSize = (quint32(uchar(h[16])) << 8) | quint32(uchar(h[17]));
    if (pageSize == 1)
        pageSize = 65536;
    // (p & (p - 1)) is zero only for powers of two: 4096 & 4095 = 0, 3000 & 2999 is not.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return verdict(Kind::NotDatabase, QStringLiteral("damaged header (page size %1)").arg(pageSize), S(3102));
    // A 4096-byte page size with a file of 10000 bytes leaves a partial page.
    if (size % pageSize != 0)
        return verdict(Kind::NotDatabase, QStringLiteral("truncated (a partial last page)"), S(3103));
    // The page count in the header is valid when its version mark equals the
    // change counter (every engine since 2010 keeps it so).
    const quint32 declared = bigEndian32(h, 28);
    // The page count at byte 28 is trusted only when the mark at 92 equals the change counter at
    // 24: 10 pages of 4096 declared but 32768 bytes present gives "10 pages declared, 8 present".
    if (declared != 0 && bigEndian32(h, 24) == bigEndian32(h, 92) && qint64(declared) * pageSize > size)
        return verdict(Kind::NotDatabase,
                       QStringLiteral("truncated (%1 pages declared, %2 present)").arg(declared).arg(size / pageSize),
                       S(3104).arg(declared).arg(size / pageSize));
    return {};
}

DatabaseVerdict checkUsableDatabase(Connection &conn, DamageCheck damage, LayoutCheck layout)
{
    using Kind = DatabaseVerdict::Kind;
    DatabaseVerdict v;
    try {
        // Each stage runs only when the verdict is still usable: integrity, base tables and
        // columns, then for Current the current layout, then the required rows; reason keeps the
        // first problem while problems lists all.
        if (damage != DamageCheck::None) {
            QStringList lines;
            Statement st = conn.prepare(damage == DamageCheck::Full ? QStringLiteral("PRAGMA integrity_check")
                                                                   : QStringLiteral("PRAGMA quick_check"));
            // A healthy database answers with one row "ok"; every other row is a fault line.
            while (st.next())
                if (st.text(0) != QLatin1String("ok"))
                    lines << st.text(0);
            if (!lines.isEmpty()) {
                v.kind = Kind::Damaged;
                for (const QString &l : lines)
                    v.problems << QStringLiteral("integrity: %1").arg(l);
                v.reason = S(3105).arg(firstFault(lines));
                return v;
            }
        }
        const QStringList have = conn.tables();
        // Names are compared without case, as the engine treats them.
        for (const auto &[table, columns] : baseLayout()) {
            if (!have.contains(table, Qt::CaseInsensitive)) {
                v.kind = Kind::Foreign;
                v.problems << QStringLiteral("missing table %1").arg(table);
                if (v.reason.isEmpty())
                    v.reason = S(3106).arg(table);
                // A missing table's columns are not looked for, but the loop goes on so that every
                // missing table is listed.
                continue;
            }
            const QStringList cols = conn.columns(table);
            for (const QString &c : columns)
                if (!cols.contains(c, Qt::CaseInsensitive)) {
                    v.kind = Kind::Foreign;
                    v.problems << QStringLiteral("missing column %1.%2").arg(table, c);
                    if (v.reason.isEmpty())
                        v.reason = S(3107).arg(table, c);
                }
        }
        // LayoutCheck::Base stops after the base layout.
        if (!v.usable() || layout == LayoutCheck::Base)
            return v;
        // Any layout value other than Current looks for no layout items here.
        for (const QString &m : layout == LayoutCheck::Current ? missingLayoutItems(conn) : QStringList()) {
            v.kind = Kind::Incomplete;
            v.problems << QStringLiteral("missing %1").arg(m);
            if (v.reason.isEmpty())
                v.reason = S(3108).arg(m);
        }
        // Rows can only be looked for on a complete layout.
        if (!v.usable())
            return v;
        for (const auto &[line, shown] : missingRows(conn)) {
            v.kind = Kind::Incomplete;
            v.problems << QStringLiteral("missing %1").arg(line);
            if (v.reason.isEmpty())
                v.reason = S(3109).arg(shown);
        }
    } catch (const DbError &e) {
        // An engine error in any stage ends the check with a verdict by its code instead of a
        // throw.
        return failureVerdict(e);
    }
    return v;
}

QStringList missingRequiredRows(Connection &conn)
{
    QStringList out;
    // Only the log lines of the missing rows, without the shown texts.
    for (const auto &row : missingRows(conn))
        out << row.first;
    return out;
}

} // namespace castrel
