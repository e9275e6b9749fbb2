// The system values of a run: the edition, the configuration file, the
// database location, the one shared connection, the function registry and
// the identifier counters.
//
// Start-up creates exactly one Tsysvalue before anything touches the
// database; sys() reaches it from everywhere afterwards.
#pragma once

#include "db.h"
#include "dbfile.h"
#include "ini.h"
#include "sysutil.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace castrel {

// The greeting font as the configuration keeps it (applied to a QFont by the
// window layer).
struct FontSetting {
    QString name = QStringLiteral("宋体");
    int charSet = 134;  // GB2312
    int color = 0;
    int size = 9;
    int style = 0;      // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    int height = -12;
};
// Overwrites the font's attributes from section "滚动栏目", each key defaulting
// to the current value.
void LoadFontFromIni(const IniFile &ini, FontSetting &font);

class Tsysvalue {
public:
    // Runs the construction steps in order: edition, configuration file beside
    // the program, greeting, input method, database location, data source
    // preparation and the opening of the one connection. A database that
    // cannot be used is reported ("无法创建ODBC数据源!"), the connection then
    // stays closed; so does a file that cannot be opened or is not this
    // program's database (a message in words, with the path). When no
    // database exists at the standard place and none is configured, the
    // standard database is created beside the program. A configuration file
    // that cannot be read is renamed aside with a message; a new database is
    // then not made in place of the one it may have named: the user is asked
    // for the database file instead.
    explicit Tsysvalue(const QString &programDir);
    ~Tsysvalue();
    Tsysvalue(const Tsysvalue &) = delete;
    Tsysvalue &operator=(const Tsysvalue &) = delete;

    Connection &connection() { return connection_; }
    IniFile &config() { return *config_; }
    // The program's folder: skins and report templates are read from here.
    const QString &programDir() const { return programDir_; }
    // Where the ini file and the standard database live: the program's
    // folder, or the user's data folder when the program's folder cannot be
    // written (an installed program).
    const QString &dataDir() const { return dataDir_; }
    const QString &databasePath() const { return databasePath_; }
    bool isConnected() const { return connection_.isOpen(); }
    // Opens the connection on the database path, as construction does, after
    // the file checks; a file that cannot serve is reported (a message
    // naming it and why) and the connection stays closed. False then;
    // refusal() says what kind of fault it was.
    bool openDatabase();
    // Why the last opening was refused (Usable when it was not).
    const DatabaseVerdict &refusal() const { return refusal_; }
    // After reopenReadOnly: every write is refused by the engine.
    bool isReadOnly() const { return readOnly_; }
    // Closes the connection and opens the same file read-only (for a damaged
    // file: what can be read is shown and exported, nothing is written).
    // False, after a message naming the file, when even that fails; the
    // connection is then closed.
    bool reopenReadOnly();

    QString QueryStartDate;        // "yyyy-mm-dd hh:mm:ss"; empty until the main window sets it
    QString ImeName;               // input method for text entry; "" for none
    QStringList greetingLines;     // one line: the configured greeting
    FontSetting greetingFont;
    // The reminder index: ascending dates, each with its lines "MType=MValue".
    QVector<QPair<QString, QStringList>> reminderIndex;

    // The data folder rule alone: programDir when it can be written, else the
    // user's data folder of this application (made when missing).
    static QString dataFolderFor(const QString &programDir);
    // The database location rule alone (exposed for tests). Returns the path
    // to use ("" when none); may write the configured path back.
    static QString locateDatabase(const QString &programDir, IniFile &ini, const QString &editionCode,
                                  bool *createStandard);
    // Checks that path can serve as the program's database (exists, is a
    // file, readable and writable, is a database file). "" when fine, else a
    // short reason.
    static QString checkDataSource(const QString &path);

private:
    QString programDir_;
    QString dataDir_;
    std::unique_ptr<IniFile> config_;
    Connection connection_;
    QString databasePath_;
    bool readOnly_ = false;
    DatabaseVerdict refusal_;
};

// The one system values object of the run (null before start-up made it).
Tsysvalue *sysPtr();
Tsysvalue &sys();
// Shortcut for the shared connection.
Connection &db();

// Function registry: menu captions to show procedures. The first
// registration of a caption wins; lookups ignore case.
using ShowProc = std::function<void(const QString &caption, const QString &hint)>;
void RegisterFunction(const QString &caption, ShowProc proc);
// Calls the registered procedure, or shows "您选择的功能系统中不存在或功能定义有误..."
// and returns false.
bool RunFunction(const QString &caption, const QString &hint);
bool isFunctionRegistered(const QString &caption);
QStringList registeredCaptions();

// Draws the next identifier of a kind ("XFH" -> "XFH00000012") from MaxSn,
// inserting a missing counter first. Inside a caller's transaction the
// counter update belongs to it. On failure shows "取得最大编号出错" with the
// engine's text and returns "" (callers must not write a row then).
QString NextRecordId(Connection &conn, const QString &prefix);
// The same, throwing DbError instead of showing a message (for saves that
// report their own failure and roll back whole).
QString NextRecordIdOrThrow(Connection &conn, const QString &prefix);

} // namespace castrel
