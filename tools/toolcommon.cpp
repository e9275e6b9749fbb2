/*
 * Holds the machinery the tool's commands share. The command table is filled by each command's
 * static ToolCommandRegistration. Two openers turn file and server problems into one readable
 * line, and the file also provides the output helpers, date checking and the option parser.
 * openForReading decides whether a file may be opened for writing and then defers to openExisting,
 * which opens it and makes a first read.
 */
#include "toolcommand.h"

#include "engineerrors.h"
#include "serversql.h"

#include <QFileInfo>
#include <sqlite3.h>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

namespace castrel::tool {

namespace {
QVector<ToolCommand> &table()
{
    // A function-local static is built on first use, so registrations that run during the static
    // initialisation of other files never meet an unconstructed table.
    static QVector<ToolCommand> commands;
    return commands;
}
} // namespace

ToolCommandRegistration::ToolCommandRegistration(ToolCommand command)
{
    QVector<ToolCommand> &t = table();
    t.append(std::move(command));
    // The table is re-sorted after each append; the stable sort keeps commands with equal order in
    // registration order.
    std::stable_sort(t.begin(), t.end(), [](const ToolCommand &a, const ToolCommand &b) { return a.order < b.order; });
}

const QVector<ToolCommand> &toolCommands() { return table(); }

void out(const QString &s) { std::fprintf(stdout, "%s\n", s.toUtf8().constData()); }
void err(const QString &s) { std::fprintf(stderr, "castrel-tool: %s\n", s.toUtf8().constData()); }

bool openExisting(Connection &conn, const QString &path, bool writable)
{
    // A server URI skips the file checks, and any failure to connect is reported in one line.
    if (isServerUri(path)) {
        try {
            conn.open(path);
        } catch (const DbError &e) {
            err(QStringLiteral("%1: cannot be opened (%2)").arg(path, e.message()));
            return false;
        }
        return true;
    }
    QFileInfo fi(path);
    if (!fi.exists()) {
        err(QStringLiteral("%1: no such file").arg(path));
        return false;
    }
    if (!fi.isFile()) {
        err(QStringLiteral("%1: not a file").arg(path));
        return false;
    }
    if (!fi.isReadable()) {
        err(QStringLiteral("%1: not readable").arg(path));
        return false;
    }
    if (writable && !fi.isWritable()) {
        err(QStringLiteral("%1: read-only file").arg(path));
        return false;
    }
    try {
        conn.open(path, writable ? Connection::Mode::ReadWrite : Connection::Mode::ReadOnly);
        // A first read makes a locked, foreign or damaged file fail here, where its error code
        // picks the message, rather than later inside the command.
        conn.scalar(QStringLiteral("select count(*) from sqlite_master"));
    } catch (const DbError &e) {
        // A lock held by a writer beyond the wait says nothing about the file.
        const int code = primaryCode(e);
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            err(QStringLiteral("%1: busy: another program is writing to the database; try again").arg(path));
        else if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            err(QStringLiteral("%1: not a database, or a damaged one (%2)").arg(path, e.message()));
        else
            err(QStringLiteral("%1: cannot be opened (%2)").arg(path, e.message()));
        return false;
    }
    return true;
}

bool openForReading(Connection &conn, const QString &path)
{
    if (isServerUri(path))
        return openExisting(conn, path, true);
    const QFileInfo fi(path);
    const QFileInfo folder(fi.absolutePath());
    // A file without its owner's write permission counts as read-only even
    // for a user (root) whom the system would let write it.
    const bool writable = fi.exists() && fi.isWritable() && (fi.permissions() & QFileDevice::WriteOwner)
                          && folder.isWritable();
    if (!writable) {
        const QFileInfo journal(path + QStringLiteral("-journal"));
        // An empty journal needs no rollback, so only a non-empty one beside an unwritable file
        // stops the read.
        if (journal.exists() && journal.size() > 0) {
            err(QStringLiteral("%1: an interrupted write left its journal (%2); the file is read-only, so it cannot be"
                               " rolled back and the database cannot be read as it was before that write")
                    .arg(path, journal.fileName()));
            return false;
        }
    }
    return openExisting(conn, path, writable);
}

bool parseDateOption(const QString &command, const QString &option, const QString &text, QDate &date)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // Both tests must pass: the pattern fixes the shape, so 2024-5-1 fails, and the parse rejects
    // days that do not exist, such as 2023-02-30.
    if (!form.match(text).hasMatch() || !date.isValid()) {
        err(QStringLiteral("%1: bad date %2 '%3' (expected yyyy-mm-dd)").arg(command, option, text));
        return false;
    }
    return true;
}

void printResult(const RecordBuffer &data, const QVector<FooterItem> &footer, bool csv)
{
    for (const QString &line : resultLines(data, footer, csv))
        out(line);
}

ToolOptions::ToolOptions(const QStringList &args, const QStringList &valued, const QStringList &flags)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // A name in flags is taken before valued. A valued name consumes the next argument
        // whatever it is, so "--year --csv" sets --year to "--csv". A repeated name keeps its last
        // value.
        if (flags.contains(a)) {
            values_.insert(a, QString());
        } else if (valued.contains(a) && i + 1 < args.size()) {
            values_.insert(a, args[++i]);
        } else {
            // Parsing stops at the first bad argument, so only one line is reported.
            err(valued.contains(a) ? QStringLiteral("%1: missing value (see --help)").arg(a)
                                   : QStringLiteral("unknown option %1 (see --help)").arg(a));
            ok_ = false;
            return;
        }
    }
}

} // namespace castrel::tool
