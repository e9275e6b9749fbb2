// The command table of castrel-tool. Each command is one cmd_*.cpp file that
// registers itself with a static ToolCommandRegistration; the main program
// only looks the command up and runs it. A command prints its results on
// standard output and one line per error on standard error ("castrel-tool: "
// first), and returns the exit status: 0 done, 1 a problem found or a
// failure, 2 a usage error.
#pragma once

#include "db.h"
#include "querycommon.h"
#include "recordbuffer.h"

#include <QDate>

#include <QString>
#include <QStringList>
#include <functional>

namespace castrel::tool {

struct ToolCommand {
    QString name;    // "check"
    QString usage;   // the lines of --help, without a trailing newline
    int order = 0;   // position in --help
    // path: the command's first argument; options: the arguments after it.
    std::function<int(const QString &path, const QStringList &options)> run;
};

// Registers at static initialisation; the table lives until the end.
struct ToolCommandRegistration {
    explicit ToolCommandRegistration(ToolCommand command);
};
const QVector<ToolCommand> &toolCommands();

void out(const QString &line);   // standard output
void err(const QString &line);   // standard error, "castrel-tool: " first

// Opens an existing database for the commands that need one, with a clear
// one-line error for the usual mistakes. Returns false after reporting.
bool openExisting(Connection &conn, const QString &path, bool writable);
// Opens an existing database to read it. A writer killed in the middle of a
// transaction leaves a hot journal beside the file that only a writable
// connection can roll back, so the file is opened for writing whenever it
// and its folder may be written (reading it then writes nothing else); a
// read-only file with a hot journal is reported as such.
bool openForReading(Connection &conn, const QString &path);

// A date option's value "yyyy-mm-dd"; a clear one-line error and false for
// anything else.
bool parseDateOption(const QString &command, const QString &option, const QString &text, QDate &date);

// Prints a question's result (querycommon.h resultLines): tab-separated, or
// CSV with a header.
void printResult(const RecordBuffer &data, const QVector<FooterItem> &footer, bool csv);

// Options "--name value" and bare flags "--name", in any order. Unknown names
// or a missing value are reported (one line) and make ok() false.
class ToolOptions {
public:
    // valued: names that take a value; flags: names that stand alone.
    ToolOptions(const QStringList &args, const QStringList &valued, const QStringList &flags);
    bool ok() const { return ok_; }
    bool has(const QString &name) const { return values_.contains(name); }
    QString value(const QString &name, const QString &fallback = QString()) const
    { return values_.value(name, fallback); }
private:
    QHash<QString, QString> values_;
    bool ok_ = true;
};

} // namespace castrel::tool
