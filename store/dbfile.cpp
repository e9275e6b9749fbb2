#include "dbfile.h"

#include "entrykinds.h"
#include "schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace castrel {

namespace {

const char kBuildingTag[] = ".creating-";

QString systemError(const char *what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Makes the file's (or folder's) contents durable.
void syncPath(const QString &path, bool folder)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        throw DbError(systemError("open", path));
    const int rc = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    if (rc != 0)
        throw DbError(systemError("fsync", path));
}

// Moves from onto to, failing when to exists. A rename that cannot refuse an
// existing file (a file system without it) falls back to a hard link; one
// without links to a test just before the rename.
void moveNoReplace(const QString &from, const QString &to)
{
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        throw DbError(QStringLiteral("文件已存在，不能覆盖: %1").arg(to));
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        throw DbError(systemError("rename", to));
    if (::link(f.constData(), t.constData()) == 0) {
        ::unlink(f.constData());
        return;
    }
    if (errno == EEXIST)
        throw DbError(QStringLiteral("文件已存在，不能覆盖: %1").arg(to));
    if (QFileInfo::exists(to))
        throw DbError(QStringLiteral("文件已存在，不能覆盖: %1").arg(to));
    if (::rename(f.constData(), t.constData()) != 0)
        throw DbError(systemError("rename", to));
}

void removeBuildFiles(const QString &tmp)
{
    QFile::remove(tmp);
    QFile::remove(tmp + QStringLiteral("-journal"));
}

// Removes what builds in the folder left when their process died ("NAME
// .creating-PID" and its journal); a living process's build is left alone.
void removeStaleBuilds(const QDir &folder)
{
    const QString tag = QLatin1String(kBuildingTag);
    const QStringList names = folder.entryList({QLatin1Char('*') + tag + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        bool ok = false;
        const qint64 pid = name.mid(name.lastIndexOf(tag) + tag.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        QFile::remove(folder.filePath(name));
    }
}

} // namespace

void buildDatabaseFile(const QString &path, const std::function<void(Connection &)> &fill)
{
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink())
        throw DbError(QStringLiteral("文件已存在，不能覆盖: %1").arg(path));
    if (!target.dir().exists())
        throw DbError(QStringLiteral("文件夹不存在: %1").arg(target.absolutePath()));
    removeStaleBuilds(target.dir());
    const QString tmp = target.dir().filePath(target.fileName() + QLatin1String(kBuildingTag)
                                              + QString::number(::getpid()));
    removeBuildFiles(tmp);
    try {
        {
            Connection conn;
            conn.open(tmp, Connection::Mode::ReadWriteCreate);
            // The file is nobody's until it is moved into place: a crash
            // while it is built loses nothing, so the engine need not sync;
            // the whole file is synced once below.
            conn.exec(QStringLiteral("PRAGMA journal_mode=MEMORY"));
            conn.exec(QStringLiteral("PRAGMA synchronous=OFF"));
            fill(conn);
            if (conn.inTransaction())
                throw DbError(QStringLiteral("数据库建立未完成（事务未提交）"));
        }
        syncPath(tmp, false);
        moveNoReplace(tmp, path);
    } catch (...) {
        removeBuildFiles(tmp);
        throw;
    }
    // The file is complete at its name; the folder entry must reach the disk
    // too, or a power cut could lose the file that was reported made.
    syncPath(target.absolutePath(), true);
}

bool isProgramDatabase(Connection &conn)
{
    static const QStringList base = [] {
        Connection ref;
        ref.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        createBaseLayout(ref);
        return ref.tables();
    }();
    const QStringList have = conn.tables();
    for (const QString &t : base)
        if (!t.startsWith(QLatin1String("sqlite_")) && !have.contains(t, Qt::CaseInsensitive))
            return false;
    return true;
}

QStringList missingRequiredRows(Connection &conn)
{
    QStringList missing;
    auto count = [&](const QString &sql, const QString &value = QString()) {
        Statement st = conn.prepare(sql);
        if (!value.isNull())
            st.bind(QStringLiteral("v"), value);
        return st.next() ? st.integer(0) : 0;
    };
    if (count(QStringLiteral("select count(*) from UserDoc where userid='HRH00000001' and Admin<>0")) == 0)
        missing << QStringLiteral("row UserDoc: administrator HRH00000001");
    if (count(QStringLiteral("select count(*) from BankType")) == 0)
        missing << QStringLiteral("row BankType: no account (the cash account)");
    QStringList counters;
    for (const EntryKind &k : entryKinds())
        counters << k.prefix;
    // Persons, category nodes and accounts draw their ids from these.
    counters << QStringLiteral("HRH") << QStringLiteral("TID") << QStringLiteral("BAK");
    for (const QString &c : counters)
        if (count(QStringLiteral("select count(*) from MaxSn where biaoshi=:v"), c) == 0)
            missing << QStringLiteral("row MaxSn: counter %1").arg(c);
    if (count(QStringLiteral("select count(*) from Menus where MUser='standard'")) == 0)
        missing << QStringLiteral("row Menus: the standard menu");
    return missing;
}

QStringList quickCheckProblems(Connection &conn)
{
    QStringList problems;
    try {
        Statement st = conn.prepare(QStringLiteral("PRAGMA quick_check"));
        while (st.next()) {
            const QString line = st.text(0);
            if (line != QLatin1String("ok"))
                problems << line;
        }
    } catch (const DbError &e) {
        problems << e.message();
    }
    return problems;
}

} // namespace castrel
