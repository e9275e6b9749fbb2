#include "backup.h"

#include "ini.h"
#include "schema.h"
#include "stringtable.h"
#include "sysutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTemporaryFile>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace castrel {

namespace {

const char *const kJournalSuffixes[] = {"-journal", "-wal", "-shm"};
// Pages copied into the live database per step of a restore. The live
// database's write transaction stays open across the steps.
constexpr int kPagesPerStep = 64;

// A raw engine handle for the backup API's two ends (no statements of the
// program run on them, so they need none of Connection's set-up).
struct RawDb {
    sqlite3 *db = nullptr;
    ~RawDb() { close(); }
    void close()
    {
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }
    QString message() const { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString(); }
    // Opens path; returns the engine's text on failure ("" when open).
    QString open(const QString &path, int flags)
    {
        const QByteArray p = QFile::encodeName(path);
        const int rc = sqlite3_open_v2(p.constData(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (rc == SQLITE_OK)
            return {};
        const QString m = db ? message() : QString::fromUtf8(sqlite3_errstr(rc));
        close();
        return m.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc)) : m;
    }
    // Runs a statement and returns the first column of every row; throws
    // the engine's text.
    QStringList rows(const char *sql)
    {
        QStringList out;
        sqlite3_stmt *st = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw DbError(message(), rc);
        return out;
    }
};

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

bool syncFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return ::fsync(f.handle()) == 0;
}

QString renameOver(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), ec);
    return ec ? QString::fromLocal8Bit(ec.message().c_str()) : QString();
}

QString engineReason(const QString &what, int rc, const QString &message)
{
    if (rc == SQLITE_BUSY || (rc & 0xff) == SQLITE_BUSY || rc == SQLITE_LOCKED || (rc & 0xff) == SQLITE_LOCKED)
        return QStringLiteral("数据库正被占用，请稍后再试（%1）").arg(message);
    return what + QStringLiteral("：") + message;
}

quint32 bigEndian32(const QByteArray &h, int at)
{
    return (quint32(uchar(h[at])) << 24) | (quint32(uchar(h[at + 1])) << 16) | (quint32(uchar(h[at + 2])) << 8)
           | quint32(uchar(h[at + 3]));
}

// The file-level checks of a restore candidate: an engine header, a valid
// page size, whole pages, and at least as many pages as the header declares.
QString headerProblem(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取文件：%1").arg(f.errorString());
    const qint64 size = f.size();
    if (size == 0)
        return QStringLiteral("文件是空的");
    const QByteArray h = f.read(100);
    if (h.size() < 100 || !h.startsWith(QByteArray("SQLite format 3\0", 16)))
        return QStringLiteral("不是数据库文件");
    qint64 pageSize = (quint32(uchar(h[16])) << 8) | quint32(uchar(h[17]));
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("数据库文件头已损坏");
    if (size % pageSize != 0)
        return QStringLiteral("数据库文件不完整（末页残缺）");
    // The page count in the header is valid when its version mark equals the
    // change counter (every engine since 2010 keeps it so).
    const quint32 declared = bigEndian32(h, 28);
    if (declared != 0 && bigEndian32(h, 24) == bigEndian32(h, 92) && qint64(declared) * pageSize > size)
        return QStringLiteral("数据库文件不完整（应有 %1 页，只有 %2 页）").arg(declared).arg(size / pageSize);
    return {};
}

// A candidate copied into a private folder beside the live database and
// checked there; the folder goes when this does.
struct CheckedCopy {
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    QString reason;
    bool ok() const { return reason.isEmpty(); }
};

// The checks that need the engine, on the private copy. The copy is brought
// to the current layout by the start-up upgrade on the way.
QString checkCopy(const QString &path, const RestoreFaults &faults)
{
    Connection c;
    try {
        c.open(path, Connection::Mode::ReadWrite);
        c.failStatementAfter(faults.statement);
        {
            Statement ic = c.prepare(QStringLiteral("PRAGMA integrity_check"));
            if (ic.next() && ic.text(0) != QLatin1String("ok")) {
                // The first line that names a fault ("*** in database main ***" only heads them).
                QString first;
                for (const QString &line : ic.text(0).split(QLatin1Char('\n')))
                    if (!line.startsWith(QLatin1String("***")) && !line.trimmed().isEmpty()) {
                        first = line.trimmed();
                        break;
                    }
                return QStringLiteral("数据库文件已损坏（%1）").arg(first);
            }
        }
        Connection base;
        base.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        createBaseLayout(base);
        const QStringList have = c.tables();
        for (const QString &t : base.tables()) {
            if (!have.contains(t, Qt::CaseInsensitive))
                return QStringLiteral("不是本程序的数据文件（没有表 %1）").arg(t);
            const QStringList cols = c.columns(t);
            for (const QString &col : base.columns(t))
                if (!cols.contains(col, Qt::CaseInsensitive))
                    return QStringLiteral("不是本程序的数据文件（表 %1 没有字段 %2）").arg(t, col);
        }
        const UpgradeResult up = upgradeFully(c, currentEdition().code);
        if (!up.ok)
            return QStringLiteral("数据文件无法升级到当前版本（%1）").arg(up.error);
        const QStringList missing = missingLayoutItems(c);
        if (!missing.isEmpty())
            return QStringLiteral("数据文件缺少 %1").arg(missing.first());
        if (c.scalar(QStringLiteral("select count(*) from UserDoc where userid='HRH00000001'")).toLongLong() == 0)
            return QStringLiteral("数据文件中没有系统管理员");
    } catch (const DbError &e) {
        return QStringLiteral("数据文件无法读取（%1）").arg(e.message());
    }
    return {};
}

CheckedCopy prepareCandidate(const QString &candidate, const QString &livePath, const RestoreFaults &faults)
{
    CheckedCopy cc;
    if (candidate.trimmed().isEmpty()) {
        cc.reason = QStringLiteral("没有选择要恢复的数据文件");
        return cc;
    }
    const QFileInfo fi(candidate);
    if (!fi.exists()) {
        cc.reason = QStringLiteral("文件不存在：%1").arg(candidate);
        return cc;
    }
    if (!fi.isFile()) {
        cc.reason = QStringLiteral("不是文件：%1").arg(candidate);
        return cc;
    }
    if (isLiveOrJournal(candidate, livePath)) {
        cc.reason = QStringLiteral("这是正在使用的数据库本身");
        return cc;
    }
    cc.reason = headerProblem(candidate);
    if (!cc.ok())
        return cc;
    const QString liveFolder = QFileInfo(livePath).absolutePath();
    cc.dir = std::make_unique<QTemporaryDir>(joinPath(liveFolder, QStringLiteral(".restore-XXXXXX")));
    if (!cc.dir->isValid()) {
        cc.reason = QStringLiteral("无法在数据库文件夹中建立临时文件夹：%1").arg(cc.dir->errorString());
        return cc;
    }
    cc.path = cc.dir->filePath(QStringLiteral("candidate.mdb"));
    QFile src(candidate);
    if (!src.copy(cc.path)) {
        cc.reason = QStringLiteral("无法复制文件：%1").arg(src.errorString());
        return cc;
    }
    QFile::setPermissions(cc.path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    cc.reason = checkCopy(cc.path, faults);
    return cc;
}

QString safetyName(const QString &suffix)
{
    QString name = backupFileName(QDateTime::currentDateTime(), currentEdition().code);
    name.insert(name.size() - 4, suffix);
    return name;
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

bool ensureFolder(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return false;
    const QFileInfo fi(folder);
    if (fi.exists())
        return fi.isDir();
    return QDir().mkpath(folder);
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

QString backupFileName(const QDateTime &when, const QString &editionCode)
{
    return editionCode + when.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".mdb");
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

QStringList listBackups(const QString &folder, const QString &editionCode)
{
    const QRegularExpression name(QStringLiteral("^%1(\\d{14})\\.mdb$").arg(QRegularExpression::escape(editionCode)),
                                  QRegularExpression::CaseInsensitiveOption);
    QVector<QPair<QString, QString>> found;  // stamp, path
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &fi : files) {
        const QRegularExpressionMatch m = name.match(fi.fileName());
        if (m.hasMatch())
            found.append({m.captured(1), fi.absoluteFilePath()});
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    QStringList out;
    for (const auto &f : found)
        out << f.second;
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
    if (target.trimmed().isEmpty()) {
        r.reason = QStringLiteral("没有指定备份文件");
        return r;
    }
    if (!QFileInfo(livePath).isFile()) {
        r.reason = QStringLiteral("数据库文件不存在：%1").arg(livePath);
        return r;
    }
    if (isLiveOrJournal(target, livePath)) {
        r.reason = QStringLiteral("备份文件不能是正在使用的数据库本身");
        return r;
    }
    const QFileInfo t(target);
    if (t.isDir()) {
        r.reason = QStringLiteral("备份文件名是一个文件夹：%1").arg(target);
        return r;
    }
    const QString folder = t.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        r.reason = QStringLiteral("备份文件夹不存在：%1").arg(folder);
        return r;
    }

    // The copy is made under a temporary name and renamed at the end; until
    // then the temporary file (and any journal of it) goes on every way out.
    QString tmpPath;
    {
        QTemporaryFile tmp(joinPath(folder, QStringLiteral(".%1.XXXXXX.part").arg(t.fileName())));
        tmp.setAutoRemove(false);
        if (!tmp.open()) {
            r.reason = QStringLiteral("无法写入备份文件夹 %1（%2）").arg(folder, tmp.errorString());
            return r;
        }
        tmpPath = tmp.fileName();
    }
    struct Leftover {
        QString path;
        ~Leftover() { if (!path.isEmpty()) removeWithJournals(path); }
    } leftover{tmpPath};

    RawDb src;
    RawDb dst;
    QString problem = src.open(livePath, SQLITE_OPEN_READONLY);
    if (!problem.isEmpty()) {
        r.reason = QStringLiteral("无法打开数据库（%1）").arg(problem);
        return r;
    }
    sqlite3_busy_timeout(src.db, options.busyTimeoutMs);
    problem = dst.open(tmpPath, SQLITE_OPEN_READWRITE);
    if (!problem.isEmpty()) {
        r.reason = QStringLiteral("无法写入备份文件（%1）").arg(problem);
        return r;
    }
    sqlite3_busy_timeout(dst.db, options.busyTimeoutMs);
    sqlite3_exec(dst.db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);

    sqlite3_backup *b = sqlite3_backup_init(dst.db, "main", src.db, "main");
    if (!b) {
        r.reason = QStringLiteral("无法开始备份（%1）").arg(dst.message());
        return r;
    }
    // One step for the whole copy: the source is read in one read
    // transaction, so the copy is one consistent state of the database.
    const int rc = sqlite3_backup_step(b, -1);
    const QString srcMessage = src.message();
    const QString dstMessage = dst.message();
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        // The engine keeps the failure's text on the connection that failed.
        QString m = QString::fromUtf8(sqlite3_errstr(rc));
        for (const QString &own : {dstMessage, srcMessage})
            if (!own.isEmpty() && own != QLatin1String("not an error")) {
                m = own;
                break;
            }
        r.reason = engineReason(QStringLiteral("复制数据库出错"), rc, m);
        return r;
    }
    try {
        const QStringList ic = dst.rows("PRAGMA integrity_check");
        if (ic.isEmpty() || ic.first() != QLatin1String("ok")) {
            r.reason = QStringLiteral("备份文件检查未通过（%1）").arg(ic.value(0));
            return r;
        }
    } catch (const DbError &e) {
        r.reason = QStringLiteral("备份文件检查未通过（%1）").arg(e.message());
        return r;
    }
    dst.close();
    src.close();
    // The copy is readable as the database is, not only by its maker.
    QFile::setPermissions(tmpPath, QFileInfo(livePath).permissions() | QFile::WriteOwner | QFile::ReadOwner);
    const QString err = renameOver(tmpPath, target);
    if (!err.isEmpty()) {
        r.reason = QStringLiteral("无法写入备份文件 %1（%2）").arg(target, err);
        return r;
    }
    leftover.path.clear();
    r.ok = true;
    return r;
}

SafetyResult backupToFolder(const QString &livePath, const QString &folder, const QDateTime &when,
                            const BackupOptions &options)
{
    if (!ensureFolder(folder)) {
        SafetyResult r;
        r.reason = S(656) + folder;
        return r;
    }
    return backupDatabase(livePath, joinPath(folder, backupFileName(when, currentEdition().code)), options);
}

// ------------------------------------------------------------------ restore

QString checkRestoreCandidate(const QString &candidate, const QString &livePath, const RestoreFaults &faults)
{
    return prepareCandidate(candidate, livePath, faults).reason;
}

SafetyResult restoreDatabase(Connection &live, const QString &candidate, const QString &safetyFolder,
                             const RestoreFaults &faults)
{
    SafetyResult r;
    const QString livePath = live.path();
    if (!live.isOpen() || livePath == QLatin1String(":memory:")) {
        r.reason = QStringLiteral("数据库未连接");
        return r;
    }
    if (live.inTransaction()) {
        r.reason = QStringLiteral("数据库正在保存数据，请稍后再试");
        return r;
    }
    const CheckedCopy cc = prepareCandidate(candidate, livePath, faults);
    if (!cc.ok()) {
        r.reason = cc.reason;
        return r;
    }
    if (!ensureFolder(safetyFolder)) {
        r.reason = S(656) + safetyFolder;
        return r;
    }

    // The safety copy: through the backup API when the live database reads
    // cleanly, otherwise its bytes as they are (a damaged database is still
    // the user's data).
    const QString safetyPath = joinPath(safetyFolder, safetyName(QStringLiteral("-before-restore")));
    const SafetyResult safety = backupDatabase(livePath, safetyPath);
    if (!safety.ok) {
        QFile::remove(safetyPath);
        if (!QFile::copy(livePath, safetyPath) || !syncFile(safetyPath)) {
            QFile::remove(safetyPath);
            r.reason = QStringLiteral("无法保存当前数据库的安全副本（%1）").arg(safety.reason);
            return r;
        }
    }

    RawDb src;
    const QString problem = src.open(cc.path, SQLITE_OPEN_READONLY);
    sqlite3_backup *b = problem.isEmpty() ? sqlite3_backup_init(live.handle(), "main", src.db, "main") : nullptr;
    if (!b) {
        QFile::remove(safetyPath);
        r.reason = QStringLiteral("无法开始恢复（%1）").arg(problem.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(live.handle())) : problem);
        return r;
    }
    int rc = SQLITE_OK;
    int steps = 0;
    bool stopped = false;
    while (rc == SQLITE_OK) {
        rc = sqlite3_backup_step(b, kPagesPerStep);
        if (rc == SQLITE_OK && faults.copyStep > 0 && ++steps >= faults.copyStep) {
            stopped = true;
            break;
        }
    }
    const QString message = QString::fromUtf8(sqlite3_errmsg(live.handle()));
    // Before the last step is done, finishing rolls the live database's
    // write transaction back: nothing of the copy stays.
    sqlite3_backup_finish(b);
    if (stopped || rc != SQLITE_DONE) {
        QFile::remove(safetyPath);
        r.reason = stopped ? QStringLiteral("恢复被中止，数据库保持原样")
                           : engineReason(QStringLiteral("写入数据库出错，数据库保持原样"), rc, message);
        return r;
    }
    r.ok = true;
    r.path = safetyPath;
    return r;
}

SafetyResult restoreNewestBackup(const QString &livePath, const QString &backupFolder)
{
    SafetyResult r;
    const QStringList backups = listBackups(backupFolder, currentEdition().code);
    if (backups.isEmpty()) {
        r.reason = QStringLiteral("备份文件夹 %1 中没有备份文件").arg(backupFolder);
        return r;
    }
    QStringList refused;
    for (const QString &candidate : backups) {
        CheckedCopy cc = prepareCandidate(candidate, livePath, {});
        if (!cc.ok()) {
            refused << QStringLiteral("%1：%2").arg(QFileInfo(candidate).fileName(), cc.reason);
            continue;
        }
        // Keep the damaged file and its journals before anything replaces them.
        const QString kept = joinPath(backupFolder, safetyName(QStringLiteral("-damaged")));
        QStringList copies;
        auto dropCopies = [&copies] { for (const QString &c : copies) QFile::remove(c); };
        QStringList sources{livePath};
        for (const char *suffix : kJournalSuffixes)
            sources << livePath + QLatin1String(suffix);
        for (int i = 0; i < sources.size(); ++i) {
            if (!QFileInfo::exists(sources[i]))
                continue;
            const QString to = i == 0 ? kept : kept + QLatin1String(kJournalSuffixes[i - 1]);
            QFile::remove(to);
            if (!QFile::copy(sources[i], to) || !syncFile(to)) {
                dropCopies();
                QFile::remove(to);
                r.reason = QStringLiteral("无法保存损坏的数据库文件的副本：%1").arg(to);
                return r;
            }
            copies << to;
        }
        if (!syncFile(cc.path)) {
            dropCopies();
            r.reason = QStringLiteral("无法写入数据库文件夹");
            return r;
        }
        // A journal left beside the old file would be played back into the
        // new one; it is kept in the copies above.
        for (const char *suffix : kJournalSuffixes)
            QFile::remove(livePath + QLatin1String(suffix));
        const QString err = renameOver(cc.path, livePath);
        if (!err.isEmpty()) {
            r.reason = QStringLiteral("无法替换数据库文件（%1）").arg(err);
            return r;
        }
        r.ok = true;
        r.path = candidate;
        return r;
    }
    r.reason = QStringLiteral("没有可用的备份文件：\n") + refused.join(QLatin1Char('\n'));
    return r;
}

} // namespace castrel
