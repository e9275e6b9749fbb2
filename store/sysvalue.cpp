/*
 * Keeps the run's single Tsysvalue, whose constructor picks a writable data folder and reads the
 * ini file. It then finds, copies or creates the database and opens the connection, read-write, or
 * read-only on request. sys(), sysPtr() and db() reach that instance from anywhere. The file also
 * keeps a caption-keyed registry of window procedures run by RunFunction. It hands out record ids
 * from the MaxSn counters, one atomic update per id.
 */
#include "sysvalue.h"

#include "dbfile.h"
#include "messages.h"
#include "schema.h"
#include "stringtable.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace castrel {

namespace {
// Set by the constructor, cleared by the destructor only when it still points at that instance;
// null before the first construction.
Tsysvalue *g_sys = nullptr;

struct RegistryEntry {
    QString caption;
    ShowProc proc;
};
// Function-local static, so it exists before any registration. Captions may repeat; lookups take
// the first case-insensitive match.
QVector<RegistryEntry> &registry()
{
    static QVector<RegistryEntry> r;
    return r;
}
} // namespace

// Each key is read with the font's current value as default, so a missing key leaves that field as
// it was.
void LoadFontFromIni(const IniFile &ini, FontSetting &font)
{
    const QString sec = S(147);
    font.name = ini.readString(sec, QStringLiteral("Name"), font.name);
    font.charSet = ini.readInteger(sec, QStringLiteral("CharSet"), font.charSet);
    font.color = ini.readInteger(sec, QStringLiteral("Color"), font.color);
    font.size = ini.readInteger(sec, QStringLiteral("Size"), font.size);
    font.style = ini.readInteger(sec, QStringLiteral("Style"), font.style);
    font.height = ini.readInteger(sec, QStringLiteral("Height"), font.height);
}

// Returns "" when the file can be used, else the first problem found. The checks run in order:
// blank path, existence, regular file, read and write rights, and then the content check of
// checkDatabaseFile.
QString Tsysvalue::checkDataSource(const QString &path)
{
    if (path.trimmed().isEmpty())
        return QStringLiteral("没有指定数据库文件");
    QFileInfo fi(path);
    if (!fi.exists())
        return QStringLiteral("数据库文件不存在: %1").arg(path);
    if (!fi.isFile())
        return QStringLiteral("不是文件: %1").arg(path);
    if (!fi.isReadable() || !fi.isWritable())
        return QStringLiteral("数据库文件不可读写: %1").arg(path);
    const DatabaseVerdict file = checkDatabaseFile(path);
    if (!file.usable())
        return file.reason + QLatin1Char('\n') + path;
    return {};
}

// The program folder when it can be written; otherwise the per-user application data folder, made
// by makePrivateFolder. If that cannot be had either, the program folder is used anyway.
QString Tsysvalue::dataFolderFor(const QString &programDir)
{
    if (QFileInfo(programDir).isWritable())
        return programDir;
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (user.isEmpty() || !makePrivateFolder(user))
        return programDir;  // nowhere better: the failure to write shows at the first write
    return user;
}

// Precedence: the edition's standard file in the given folder, then the path in the ini file. A
// blank entry asks for a new standard database at the standard path. A configured path that is no
// file makes the user pick one, which is saved to the ini file. If the user cancels, the
// configured path is returned unchanged, and the open later reports it.
QString Tsysvalue::locateDatabase(const QString &programDir, IniFile &ini, const QString &editionCode,
                                  bool *createStandard)
{
    if (createStandard)
        *createStandard = false;
    const QString standard = QDir(programDir).filePath(editionCode + QStringLiteral(".mdb"));
    if (QFileInfo(standard).isFile())
        return standard;
    const QString configured = ini.readString(S(151), S(152));
    if (configured.trimmed().isEmpty()) {
        // First start: the standard database is made beside the program.
        if (createStandard)
            *createStandard = true;
        return standard;
    }
    if (QFileInfo(configured.trimmed()).isFile())
        return configured.trimmed();
    FileRequest req;
    req.kind = FileRequest::Open;
    req.title = QStringLiteral("请选择数据库文件");
    req.filter = QStringLiteral("数据库文件(*.mdb)|*.MDB");
    req.directory = programDir;
    const QString picked = messages().chooseFile(req);
    if (!picked.isEmpty()) {
        ini.writeString(S(151), S(152), picked);
        return picked;
    }
    return configured;
}

// The instance registers itself before any step can return early, so sys() reaches it even when
// the connection never opens.
Tsysvalue::Tsysvalue(const QString &programDir) : programDir_(programDir), dataDir_(dataFolderFor(programDir))
{
    g_sys = this;
    const Edition &ed = currentEdition();
    config_ = std::make_unique<IniFile>(QDir(dataDir_).filePath(ed.code + QStringLiteral(".ini")));
    // An unreadable ini file is set aside rather than overwritten. setAside returns "" when it
    // could not move the file, and the message then has no aside path.
    const bool configLost = config_->state() == IniFile::State::Unreadable;
    if (configLost) {
        // Never written over and never deleted: the user may want what is in it.
        const QString problem = config_->problem();
        const QString aside = config_->setAside();
        const QString shown = QDir::toNativeSeparators(config_->path());
        showMessage(aside.isEmpty() ? S(1366).arg(shown, problem) : S(1365).arg(shown, problem, QDir::toNativeSeparators(aside)),
                    ed.code, MsgIcon::Warning);
    }
    // The greeting defaults to a fixed text followed by the edition name when the ini file has no
    // entry.
    greetingLines << config_->readString(S(147), S(148), S(149) + ed.name + QStringLiteral(">>"));
    LoadFontFromIni(*config_, greetingFont);
    ImeName = config_->readString(S(219), S(786));

    bool createStandard = false;
    databasePath_ = locateDatabase(dataDir_, *config_, ed.code, &createStandard);
    // databasePath_ here comes from locateDatabase with dataDir_ as its folder. If the user picks
    // nothing, the path stays empty, and openDatabase refuses it with the blank-path message.
    if (createStandard && configLost) {
        // The lost file may have named a database elsewhere: a new empty
        // ledger is made only at a later start, never in place of that one.
        showMessage(S(1367), ed.code, MsgIcon::Warning);
        FileRequest req;
        req.kind = FileRequest::Open;
        req.title = QStringLiteral("请选择数据库文件");
        req.filter = QStringLiteral("数据库文件(*.mdb)|*.MDB");
        req.directory = dataDir_;
        databasePath_ = messages().chooseFile(req);
        if (!databasePath_.isEmpty())
            config_->writeString(S(151), S(152), databasePath_);
        createStandard = false;
    }
    const QString besideProgram = QDir(programDir_).filePath(ed.code + QStringLiteral(".mdb"));
    // dataDir_ differs from programDir_ only when the program folder was not writable. The
    // standard file is looked for in both folders.
    if (createStandard && dataDir_ != programDir_ && QFileInfo(besideProgram).isFile()) {
        // The program's folder cannot be written and holds a ledger: a new
        // empty one in the user's data folder would make the data look gone.
        auto native = [](const QString &p) { return QDir::toNativeSeparators(p); };
        const MsgAnswer a = ask(S(3216).arg(native(programDir_), native(besideProgram), native(databasePath_)),
                                MsgButtons::YesNoCancel, MsgIcon::Question, MsgAnswer::Yes, ed.code);
        // No keeps the ledger in the program folder and opens it read-only. The constructor then
        // returns without openDatabase.
        if (a == MsgAnswer::No) {
            databasePath_ = besideProgram;
            reopenReadOnly();
            return;
        }
        // Cancel, or any other answer, records a refusal from the first line of message 3216 and
        // leaves the connection closed.
        if (a != MsgAnswer::Yes) {
            refusal_.kind = DatabaseVerdict::Kind::Unreadable;
            refusal_.reason = S(3216).section(QLatin1Char('\n'), 0, 0).arg(native(programDir_));
            return;
        }
        // The copy goes to a temporary ".part" file first and is then placed, so databasePath_
        // only ever receives a full copy. On a failed placement the partial file is removed.
        const QString part = temporaryPathFor(dataDir_, ed.code + QStringLiteral(".mdb"), QStringLiteral("part"));
        QString reason = copyFileBytes(besideProgram, part);
        if (reason.isEmpty()) {
            try {
                placeFile(part, databasePath_, false);
            } catch (const DbError &e) {
                reason = e.message();
                QFile::remove(part);
            }
        }
        if (!reason.isEmpty()) {
            refusal_.kind = DatabaseVerdict::Kind::Unreadable;
            refusal_.reason = reason;
            showMessage(S(157) + QLatin1Char('\n') + reason, ed.code, MsgIcon::Error);
            return;
        }
        createStandard = false;
    }
    // If creation throws, the constructor returns with the connection never opened.
    if (createStandard) {
        try {
            createStandardDatabase(databasePath_, ed.code);
        } catch (const DbError &e) {
            showMessage(S(157) + QLatin1Char('\n') + e.message(), ed.code, MsgIcon::Error);
            return;
        }
    }
    openDatabase();
}

// Resets readOnly_ and the refusal first, so a repeated call starts clean. Returns true only when
// the path checks pass, the open succeeds and the base layout is usable. Otherwise refuse closes
// the connection, records kind and reason, shows the error and returns false.
bool Tsysvalue::openDatabase()
{
    const Edition &ed = currentEdition();
    connection_.close();
    readOnly_ = false;
    refusal_ = DatabaseVerdict();
    auto refuse = [&](DatabaseVerdict::Kind kind, const QString &text) {
        connection_.close();
        refusal_.kind = kind;
        refusal_.reason = text;
        showMessage(S(157) + QLatin1Char('\n') + text, ed.code, MsgIcon::Error);
        return false;
    };
    const QString shownPath = QDir::toNativeSeparators(databasePath_);
    const QString problem = checkDataSource(databasePath_);
    if (!problem.isEmpty()) {
        const DatabaseVerdict file = checkDatabaseFile(databasePath_);
        // The connection stays closed; start-up offers what can be done.
        return refuse(file.usable() ? DatabaseVerdict::Kind::Unreadable : file.kind, problem);
    }
    try {
        connection_.open(databasePath_, Connection::Mode::ReadWrite);
        const DatabaseVerdict layout = checkUsableDatabase(connection_, DamageCheck::None, LayoutCheck::Base);
        // Busy and Unreadable keep their kind; any other unusable layout is reported as Foreign
        // with message 1362.
        if (layout.kind == DatabaseVerdict::Kind::Busy || layout.kind == DatabaseVerdict::Kind::Unreadable)
            return refuse(layout.kind, layout.reason + QLatin1Char('\n') + shownPath);
        if (!layout.usable())
            return refuse(DatabaseVerdict::Kind::Foreign, S(1362).arg(shownPath) + QLatin1Char('\n') + layout.reason);
    } catch (const DbError &e) {
        // A truncated or malformed file: say so in words, with its path.
        return refuse(DatabaseVerdict::Kind::NotDatabase, S(1361).arg(shownPath) + QLatin1Char('\n') + e.message());
    }
    return true;
}

bool Tsysvalue::reopenReadOnly()
{
    connection_.close();
    try {
        connection_.open(databasePath_, Connection::Mode::ReadOnly);
        // Not even the engine's own housekeeping may write to the file.
        connection_.exec(QStringLiteral("PRAGMA query_only=1"));
        readOnly_ = true;
        return true;
    } catch (const DbError &e) {
        connection_.close();
        showMessage(S(1361).arg(QDir::toNativeSeparators(databasePath_)) + QLatin1Char('\n') + e.message(),
                    currentEdition().code, MsgIcon::Error);
        return false;
    }
}

Tsysvalue::~Tsysvalue()
{
    if (g_sys == this)
        g_sys = nullptr;
}

Tsysvalue *sysPtr() { return g_sys; }

// Asserts that a Tsysvalue exists; calling sys() or db() before construction or after destruction
// breaks that precondition.
Tsysvalue &sys()
{
    Q_ASSERT(g_sys);
    return *g_sys;
}

Connection &db() { return sys().connection(); }

// Appends without checking: a second entry with an equal caption is never reached by RunFunction.
void RegisterFunction(const QString &caption, ShowProc proc)
{
    registry().push_back({caption, std::move(proc)});
}

bool isFunctionRegistered(const QString &caption)
{
    for (const RegistryEntry &e : registry())
        if (e.caption.compare(caption, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList registeredCaptions()
{
    QStringList out;
    for (const RegistryEntry &e : registry())
        out << e.caption;
    return out;
}

// Returns true for the first case-insensitive match even when its procedure is empty. An unknown
// caption shows an information message and returns false.
bool RunFunction(const QString &caption, const QString &hint)
{
    for (const RegistryEntry &e : registry())
        if (e.caption.compare(caption, Qt::CaseInsensitive) == 0) {
            if (e.proc)
                e.proc(caption, hint);
            return true;
        }
    messages().show({S(130), S(82), MsgIcon::Information, MsgButtons::Ok, MsgAnswer::Ok});
    return false;
}

// Example with prefix "HRH": recnum goes from 11 to 12, len is 2, [left] gives six zeros, and the
// id is "HRH00000012". A missing counter row is inserted at 0 and the loop retries once. A second
// miss ends the loop and throws.
QString NextRecordIdOrThrow(Connection &conn, const QString &prefix)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // One statement takes the number and hands it out: two writers (two
        // machines on one server ledger) can never read the same count, as
        // a read followed by an update would let them.
        Statement take = conn.prepare(QStringLiteral(
            "update MaxSn set recnum=recnum+1 where biaoshi=:p"
            " returning biaoshi||[left]('00000000',8-len(recnum))||rtrim(CStr(recnum)), recnum"));
        take.bind(QStringLiteral("p"), prefix);
        if (!take.next()) {
            Statement ins = conn.prepare(QStringLiteral(
                "insert into MaxSn(biaoshi,recnum,remark) values(:p,0,'自动添加')"));
            ins.bind(QStringLiteral("p"), prefix);
            ins.exec();
            continue;
        }
        const QString id = take.text(0);
        const qint64 taken = take.integer(1);
        take.exec();  // to its end
        // A ninth digit would lengthen the id, so the counter is stepped back and the prefix
        // counts as used up. The last id handed out is prefix plus 99999999.
        if (taken > 99999999) {
            Statement back = conn.prepare(QStringLiteral("update MaxSn set recnum=recnum-1 where biaoshi=:p"));
            back.bind(QStringLiteral("p"), prefix);
            back.exec();
            throw DbError(QStringLiteral("编号已用完: %1").arg(prefix));
        }
        // Any id not exactly the prefix plus 8 characters throws instead of being handed out.
        if (id.size() != prefix.size() + 8)
            throw DbError(QStringLiteral("编号格式错误: %1").arg(id));
        return id;
    }
    throw DbError(QStringLiteral("无法添加编号计数器: %1").arg(prefix));
}

// Shows the failure as an information message and returns "", so callers must treat an empty id as
// no id.
QString NextRecordId(Connection &conn, const QString &prefix)
{
    try {
        return NextRecordIdOrThrow(conn, prefix);
    } catch (const DbError &e) {
        showInfo(S(124) + QLatin1Char('\n') + e.message());
        return {};
    }
}

} // namespace castrel
