#include "backup.h"

#include "dbfile.h"
#include "engineerrors.h"
#include "ini.h"
#include "onlinebackup.h"
#include "schema.h"
#include "stringtable.h"
#include "sysutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace castrel {

namespace {

const char *const kJournalSuffixes[] = {"-journal", "-wal", "-shm"};
// Pages copied into the live database per step of a restore. The live
// database's write transaction stays open across the steps.
constexpr int kPagesPerStep = 64;
// Names that a backup of the same second may take before giving up.
constexpr int kMaxSerial = 999;
const QString kPartTag = QStringLiteral("part");
const QString kRestoreTag = QStringLiteral("restore");

QString canonicalOf(const QString &path)
{
    QFileInfo fi(path);
    if (fi.exists())
        return fi.canonicalFilePath();
    const QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return QDir::cleanPath(fi.absoluteFilePath());
    return folder + QLatin1Char('/') + fi.fileName();
}

bool isLiveOrJournal(const QString &path, const QString &livePath)
{
    if (isSameFile(path, livePath))
        return true;
    for (const char *suffix : kJournalSuffixes)
        if (isSameFile(path, livePath + QLatin1String(suffix)))
            return true;
    return false;
}

void removeWithJournals(const QString &path)
{
    QFile::remove(path);
    for (const char *suffix : kJournalSuffixes)
        QFile::remove(path + QLatin1String(suffix));
}

// Removes a file (and its journals) on every way out unless released.
struct Leftover {
    QString path;
    bool folder = false;
    ~Leftover()
    {
        if (path.isEmpty())
            return;
        if (folder)
            QDir(path).removeRecursively();
        else
            removeWithJournals(path);
    }
    void release() { path.clear(); }
};

// Whether an existing file may be replaced by a backup: a regular file (no
// link), writable by its owner, that is a database of this program.
bool isReplaceableBackup(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.isSymLink() || !fi.isFile() || !fi.isWritable() || !(fi.permissions() & QFileDevice::WriteOwner))
        return false;
    if (!checkDatabaseFile(path).usable())
        return false;
    try {
        Connection c;
        c.open(path, Connection::Mode::ReadOnly);
        return checkUsableDatabase(c, DamageCheck::None, LayoutCheck::Base).usable();
    } catch (const DbError &) {
        return false;
    }
}

// A copy of the live database in a temporary file of folder, checked: the
// file's path, or "" with the reason.
struct CheckedBackup {
    QString path;
    QString reason;
};

CheckedBackup makeCheckedCopy(const QString &livePath, const QString &folder, const QString &forName,
                              const BackupOptions &options)
{
    CheckedBackup cb;
    // What backups into this folder left when they were killed.
    removeStaleTemporaries(folder, kPartTag);
    const QString tmp = temporaryPathFor(folder, forName, kPartTag);
    const int fd = ::open(QFile::encodeName(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          mode_t(kPrivateFileMode));
    if (fd < 0) {
        cb.reason = S(3122).arg(QDir::toNativeSeparators(folder), systemErrorText(errno));
        return cb;
    }
    ::close(fd);
    Leftover leftover{tmp};
    try {
        Connection src;
        src.open(livePath, Connection::Mode::ReadOnly);
        setBusyTimeout(src, options.busyTimeoutMs);
        Connection dst;
        dst.open(tmp, Connection::Mode::ReadWrite);
        setBusyTimeout(dst, options.busyTimeoutMs);
        // One step for the whole copy: the source is read in one read
        // transaction, so the copy is one consistent state of the database.
        OnlineBackup(dst, src).step(-1);
        // The copy is what the backup holds: a source that is empty, damaged
        // or another program's gives no backup. A database of an older
        // layout, or one lacking a required row, is still the user's data
        // and is copied (a restore of it is judged then).
        const DatabaseVerdict v = checkUsableDatabase(dst, DamageCheck::Full, LayoutCheck::Base);
        if (!v.usable()) {
            cb.reason = S(3123).arg(v.reason);
            return cb;
        }
    } catch (const DbError &e) {
        cb.reason = S(3124).arg(e.message());
        return cb;
    }
    setFileMode(tmp, kPrivateFileMode);
    leftover.release();
    cb.path = tmp;
    return cb;
}

// The checks every backup target must pass before anything is copied; ""
// when it may be written (or, with targetIsOlderBackup, replaced).
QString targetProblem(const QString &livePath, const QString &target, const BackupOptions &options, bool *olderBackup)
{
    *olderBackup = false;
    if (target.trimmed().isEmpty())
        return S(1546);
    if (!QFileInfo(livePath).isFile())
        return S(3119).arg(QDir::toNativeSeparators(livePath));
    if (isLiveOrJournal(target, livePath))
        return S(3125);
    const QFileInfo t(target);
    if (t.isDir())
        return S(3126).arg(QDir::toNativeSeparators(target));
    if (!QFileInfo(t.absolutePath()).isDir())
        return S(3118).arg(QDir::toNativeSeparators(t.absolutePath()));
    if (t.exists() || t.isSymLink()) {
        if (!isReplaceableBackup(target))
            return S(3127).arg(QDir::toNativeSeparators(target));
        *olderBackup = true;
        if (!options.replace)
            return S(3128).arg(QDir::toNativeSeparators(target));
    }
    return {};
}

// A candidate copied into a private folder beside the live database and
// checked there; the folder goes when this does.
struct CheckedCopy {
    QString dir;
    QString path;
    QString reason;
    bool ok() const { return reason.isEmpty(); }
    CheckedCopy() = default;
    CheckedCopy(const CheckedCopy &) = delete;
    CheckedCopy &operator=(const CheckedCopy &) = delete;
    ~CheckedCopy()
    {
        if (!dir.isEmpty())
            QDir(dir).removeRecursively();
    }
};

// The checks that need the engine, on the private copy: the usability check
// of an older database, the start-up upgrade, then that of a current one.
QString checkCopy(const QString &path, const RestoreFaults &faults)
{
    try {
        Connection c;
        c.open(path, Connection::Mode::ReadWrite);
        c.failStatementAfter(faults.statement);
        DatabaseVerdict v = checkUsableDatabase(c, DamageCheck::Full, LayoutCheck::Base);
        if (!v.usable())
            return v.reason;
        const UpgradeResult up = upgradeFully(c, currentEdition().code);
        if (!up.ok)
            return S(3129).arg(up.error);
        v = checkUsableDatabase(c, DamageCheck::None, LayoutCheck::Current);
        if (!v.usable())
            return v.reason;
    } catch (const DbError &e) {
        return S(3111).arg(e.message());
    }
    return {};
}

void prepareCandidate(CheckedCopy &cc, const QString &candidate, const QString &livePath, const RestoreFaults &faults)
{
    if (candidate.trimmed().isEmpty()) {
        cc.reason = S(3130);
        return;
    }
    if (isLiveOrJournal(candidate, livePath)) {
        cc.reason = S(3131);
        return;
    }
    const DatabaseVerdict file = checkDatabaseFile(candidate);
    if (!file.usable()) {
        cc.reason = file.reason;
        return;
    }
    const QString liveFolder = QFileInfo(livePath).absolutePath();
    // What restores that were killed left beside the database.
    removeStaleTemporaries(liveFolder, kRestoreTag);
    const QString dir = temporaryPathFor(liveFolder, QFileInfo(livePath).fileName(), kRestoreTag);
    if (::mkdir(QFile::encodeName(dir).constData(), mode_t(kPrivateFolderMode)) != 0) {
        cc.reason = S(3132).arg(QDir::toNativeSeparators(liveFolder), systemErrorText(errno));
        return;
    }
    cc.dir = dir;
    cc.path = QDir(dir).filePath(QStringLiteral("candidate.mdb"));
    cc.reason = copyFileBytes(candidate, cc.path);
    if (!cc.ok())
        return;
    cc.reason = checkCopy(cc.path, faults);
}

QString safetyName(const QString &suffix, int serial)
{
    QString name = backupFileName(QDateTime::currentDateTime(), currentEdition().code, serial);
    name.insert(name.size() - 4, suffix);
    return name;
}

// Moves a finished file into folder under the first free name that
// nameFor(1), nameFor(2), … gives; the path, or "" with the reason.
QString placeUnderFreeName(const QString &file, const QString &folder, const std::function<QString(int)> &nameFor,
                           QString *reason)
{
    for (int serial = 1; serial <= kMaxSerial; ++serial) {
        const QString to = joinPath(folder, nameFor(serial));
        bool exists = false;
        try {
            placeFile(file, to, false, &exists);
            return to;
        } catch (const DbError &e) {
            if (!exists) {
                *reason = e.message();
                return {};
            }
        }
    }
    *reason = S(3116).arg(QDir::toNativeSeparators(joinPath(folder, nameFor(kMaxSerial))));
    return {};
}

// Keeps a copy of the file at path (and of a journal beside it) in folder
// under the safety name with suffix; "" on success, else the reason.
QString keepCopyOf(const QString &path, const QString &folder, const QString &suffix, QString *kept)
{
    if (!ensureFolder(folder))
        return S(656) + QDir::toNativeSeparators(folder);
    QStringList made;
    const QString tmp = temporaryPathFor(folder, QFileInfo(path).fileName(), kPartTag);
    QString reason = copyFileBytes(path, tmp);
    if (!reason.isEmpty())
        return reason;
    const QString to = placeUnderFreeName(tmp, folder, [&](int n) { return safetyName(suffix, n); }, &reason);
    if (to.isEmpty()) {
        QFile::remove(tmp);
        return reason;
    }
    for (const char *j : kJournalSuffixes) {
        const QString journal = path + QLatin1String(j);
        if (!QFileInfo::exists(journal))
            continue;
        reason = copyFileBytes(journal, to + QLatin1String(j));
        if (!reason.isEmpty()) {
            removeWithJournals(to);
            return reason;
        }
    }
    *kept = to;
    return {};
}

} // namespace

// ------------------------------------------------------------ folders, names

QString backupFolderSetting(const IniFile &config) { return config.readString(S(219), S(220)); }

bool storeBackupFolderSetting(IniFile &config, const QString &folder)
{
    return config.writeString(S(219), S(220), folder);
}

QString resolveBackupFolder(const QString &setting, const QString &baseDir)
{
    QString s = setting.trimmed();
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (s.isEmpty())
        s = QStringLiteral("BACK");
    QString folder = QDir::cleanPath(QDir(baseDir).absoluteFilePath(s));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool ensureFolder(const QString &folder) { return makePrivateFolder(folder); }

QString backupFileName(const QDateTime &when, const QString &editionCode, int serial)
{
    return editionCode + when.toString(QStringLiteral("yyyyMMddHHmmss"))
           + (serial > 1 ? QStringLiteral("-%1").arg(serial) : QString()) + QStringLiteral(".mdb");
}

bool canWriteFolder(const QString &folder)
{
    if (!ensureFolder(folder))
        return false;
    // Permissions alone do not tell (a read-only mount, an access list):
    // a file is made and removed.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".castrel-probe-XXXXXX")));
    return probe.open();
}

QString backupNameProblem(const QString &fileName)
{
    const QString name = fileName.trimmed();
    if (name.isEmpty())
        return S(1546);
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".")
        || name == QLatin1String("..") || name.startsWith(QLatin1Char('.')))
        return S(3133).arg(name);
    return {};
}

QString joinPath(const QString &folder, const QString &fileName)
{
    QString f = folder.trimmed();
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (f.isEmpty())
        return fileName;
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f == QLatin1String("/") ? f + fileName : f + QLatin1Char('/') + fileName;
}

void sweepLeftovers(const QStringList &folders)
{
    QStringList done;
    for (const QString &f : folders) {
        const QString folder = QDir::cleanPath(f);
        if (f.trimmed().isEmpty() || done.contains(folder) || !QFileInfo(folder).isDir())
            continue;
        done << folder;
        removeStaleTemporaries(folder, kPartTag);
        removeStaleTemporaries(folder, kRestoreTag);
        removeStaleBuilds(folder);
    }
}

QStringList listBackups(const QString &folder, const QString &editionCode)
{
    const QRegularExpression name(
        QStringLiteral("^%1(\\d{14})(?:-(\\d{1,3}))?\\.mdb$").arg(QRegularExpression::escape(editionCode)),
        QRegularExpression::CaseInsensitiveOption);
    struct Found {
        QString stamp;
        int serial;
        QString path;
    };
    QVector<Found> found;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &fi : files) {
        const QRegularExpressionMatch m = name.match(fi.fileName());
        if (m.hasMatch())
            found.append({m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt(), fi.absoluteFilePath()});
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        if (a.stamp != b.stamp)
            return a.stamp > b.stamp;
        if (a.serial != b.serial)
            return a.serial > b.serial;
        return a.path > b.path;
    });
    QStringList out;
    for (const Found &f : found)
        out << f.path;
    return out;
}

bool isSameFile(const QString &a, const QString &b)
{
    if (a.trimmed().isEmpty() || b.trimmed().isEmpty())
        return false;
    return canonicalOf(a) == canonicalOf(b);
}

// ------------------------------------------------------------------- backup

SafetyResult backupDatabase(const QString &livePath, const QString &target, const BackupOptions &options)
{
    SafetyResult r;
    r.path = target;
    r.reason = targetProblem(livePath, target, options, &r.targetIsOlderBackup);
    if (!r.reason.isEmpty())
        return r;
    const QString folder = QFileInfo(target).absolutePath();
    const CheckedBackup copy = makeCheckedCopy(livePath, folder, QFileInfo(target).fileName(), options);
    if (copy.path.isEmpty()) {
        r.reason = copy.reason;
        return r;
    }
    Leftover leftover{copy.path};
    // Looked at again just before the move: a file that appeared meanwhile
    // must be a backup of this program to be replaced.
    if (options.replace && QFileInfo::exists(target) && !isReplaceableBackup(target)) {
        r.targetIsOlderBackup = false;
        r.reason = S(3127).arg(QDir::toNativeSeparators(target));
        return r;
    }
    bool exists = false;
    try {
        placeFile(copy.path, target, options.replace, &exists);
    } catch (const DbError &e) {
        r.targetIsOlderBackup = exists && isReplaceableBackup(target);
        r.reason = exists ? (r.targetIsOlderBackup ? S(3128) : S(3127)).arg(QDir::toNativeSeparators(target))
                          : S(3121).arg(QDir::toNativeSeparators(target), e.message());
        return r;
    }
    leftover.release();
    r.targetIsOlderBackup = false;
    r.ok = true;
    return r;
}

SafetyResult backupToFolder(const QString &livePath, const QString &folder, const QDateTime &when,
                            const BackupOptions &options)
{
    SafetyResult r;
    if (!ensureFolder(folder)) {
        r.reason = S(656) + folder;
        return r;
    }
    const QString code = currentEdition().code;
    r.path = joinPath(folder, backupFileName(when, code));
    bool olderBackup = false;
    BackupOptions noReplace = options;
    noReplace.replace = false;
    // The target checks without the name: every name tried below is new.
    r.reason = targetProblem(livePath, joinPath(folder, QStringLiteral("new.mdb")), noReplace, &olderBackup);
    if (!r.reason.isEmpty())
        return r;
    const CheckedBackup copy = makeCheckedCopy(livePath, folder, backupFileName(when, code), options);
    if (copy.path.isEmpty()) {
        r.reason = copy.reason;
        return r;
    }
    Leftover leftover{copy.path};
    const QString placed = placeUnderFreeName(copy.path, folder, [&](int n) { return backupFileName(when, code, n); },
                                              &r.reason);
    if (placed.isEmpty())
        return r;
    leftover.release();
    r.path = placed;
    r.ok = true;
    return r;
}

// ------------------------------------------------------------------ restore

QString checkRestoreCandidate(const QString &candidate, const QString &livePath, const RestoreFaults &faults)
{
    CheckedCopy cc;
    prepareCandidate(cc, candidate, livePath, faults);
    return cc.reason;
}

SafetyResult restoreDatabase(Connection &live, const QString &candidate, const QString &safetyFolder,
                             const RestoreFaults &faults)
{
    SafetyResult r;
    const QString livePath = live.path();
    if (!live.isOpen() || livePath == QLatin1String(":memory:")) {
        r.reason = S(3134);
        return r;
    }
    if (live.inTransaction()) {
        r.reason = S(3135);
        return r;
    }
    CheckedCopy cc;
    prepareCandidate(cc, candidate, livePath, faults);
    if (!cc.ok()) {
        r.reason = cc.reason;
        return r;
    }
    if (!ensureFolder(safetyFolder)) {
        r.reason = S(656) + safetyFolder;
        return r;
    }

    // The safety copy: through the online backup when the live database
    // reads cleanly, otherwise its bytes as they are (a damaged database is
    // still the user's data).
    QString safetyPath;
    const CheckedBackup copy = makeCheckedCopy(livePath, safetyFolder, safetyName(QStringLiteral("-before-restore"), 1), {});
    if (!copy.path.isEmpty()) {
        QString reason;
        safetyPath = placeUnderFreeName(copy.path, safetyFolder,
                                        [](int n) { return safetyName(QStringLiteral("-before-restore"), n); }, &reason);
        if (safetyPath.isEmpty()) {
            removeWithJournals(copy.path);
            r.reason = S(3136).arg(reason);
            return r;
        }
    } else {
        const QString reason = keepCopyOf(livePath, safetyFolder, QStringLiteral("-before-restore"), &safetyPath);
        if (!reason.isEmpty()) {
            r.reason = S(3136).arg(reason);
            return r;
        }
    }

    try {
        Connection src;
        src.open(cc.path, Connection::Mode::ReadOnly);
        OnlineBackup copyIn(live, src);
        int steps = 0;
        // Before the last step is done, abandoning the copy rolls the live
        // database's write transaction back: nothing of the copy stays.
        while (!copyIn.step(kPagesPerStep)) {
            if (faults.copyStep > 0 && ++steps >= faults.copyStep) {
                removeWithJournals(safetyPath);
                r.reason = S(3137);
                return r;
            }
        }
    } catch (const DbError &e) {
        removeWithJournals(safetyPath);
        r.reason = S(3138).arg(e.message());
        return r;
    }
    r.ok = true;
    r.path = safetyPath;
    return r;
}

SafetyResult restoreNewestBackup(const QString &livePath, const QString &backupFolder)
{
    const QStringList backups = listBackups(backupFolder, currentEdition().code);
    if (backups.isEmpty()) {
        SafetyResult r;
        r.reason = S(3139).arg(QDir::toNativeSeparators(backupFolder));
        return r;
    }
    return restoreFirstUsable(livePath, backups, backupFolder);
}

SafetyResult restoreFirstUsable(const QString &livePath, const QStringList &candidates, const QString &keepFolder)
{
    SafetyResult r;
    QStringList refused;
    for (const QString &candidate : candidates) {
        CheckedCopy cc;
        prepareCandidate(cc, candidate, livePath, {});
        if (!cc.ok()) {
            refused << QStringLiteral("%1：%2").arg(QFileInfo(candidate).fileName(), cc.reason);
            continue;
        }
        // Keep the refused file and its journals before anything replaces them.
        const QFileInfo live(livePath);
        if (live.isFile()) {
            QString kept;
            const QString reason = keepCopyOf(livePath, keepFolder, QStringLiteral("-damaged"), &kept);
            if (!reason.isEmpty()) {
                r.reason = S(3140).arg(reason);
                return r;
            }
        }
        // The restored file is as private as the one it replaces.
        const int mode = live.isFile() ? fileMode(livePath) : -1;
        setFileMode(cc.path, mode >= 0 ? (mode | 0600) : kPrivateFileMode);
        // A journal left beside the old file would be played back into the
        // new one; it is kept in the copies above.
        for (const char *suffix : kJournalSuffixes)
            QFile::remove(livePath + QLatin1String(suffix));
        try {
            placeFile(cc.path, livePath, true);
        } catch (const DbError &e) {
            r.reason = S(3141).arg(e.message());
            return r;
        }
        r.ok = true;
        r.path = candidate;
        return r;
    }
    r.reason = S(3142) + QLatin1Char('\n') + refused.join(QLatin1Char('\n'));
    return r;
}

} // namespace castrel
