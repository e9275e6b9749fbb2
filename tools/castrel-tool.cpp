// castrel-tool: the command-line companion for a Castrel database.
//   create PATH    a new standard database (never overwrites a file)
//   upgrade PATH   the start-up upgrade, printing what it changed
//   check PATH     engine integrity and the current layout
#include "db.h"
#include "schema.h"
#include "sysutil.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

using namespace castrel;

namespace {

void out(const QString &s) { std::fprintf(stdout, "%s\n", s.toUtf8().constData()); }
void err(const QString &s) { std::fprintf(stderr, "castrel-tool: %s\n", s.toUtf8().constData()); }

int usage(int code)
{
    out(QStringLiteral(
        "usage: castrel-tool COMMAND PATH\n"
        "commands:\n"
        "  create PATH    make a new standard database at PATH (refuses an existing file)\n"
        "  upgrade PATH   bring the database at PATH up to the current layout; prints each change\n"
        "  check PATH     integrity check and layout check; exit status 1 on any problem\n"
        "  --help         this text"));
    return code;
}

// Opens an existing database for the commands that need one, with a clear
// one-line error for the usual mistakes. Returns false after reporting.
bool openExisting(Connection &conn, const QString &path, bool writable)
{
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
        conn.scalar(QStringLiteral("select count(*) from sqlite_master"));
    } catch (const DbError &e) {
        err(QStringLiteral("%1: not a database (%2)").arg(path, e.message()));
        return false;
    }
    return true;
}

int cmdCreate(const QString &path)
{
    if (QFileInfo::exists(path)) {
        err(QStringLiteral("%1: file exists; not overwritten").arg(path));
        return 1;
    }
    try {
        createStandardDatabase(path, currentEdition().code);
    } catch (const DbError &e) {
        err(QStringLiteral("%1: %2").arg(path, e.message()));
        return 1;
    }
    out(QStringLiteral("created %1").arg(path));
    return 0;
}

int cmdUpgrade(const QString &path)
{
    Connection conn;
    if (!openExisting(conn, path, true))
        return 1;
    UpgradeResult r = upgradeFully(conn, currentEdition().code);
    if (!r.ok) {
        err(QStringLiteral("upgrade failed, nothing changed: %1").arg(r.error));
        return 1;
    }
    for (const QString &c : r.changes)
        out(c);
    out(r.changes.isEmpty() ? QStringLiteral("up to date; nothing changed")
                            : QStringLiteral("%1 change(s)").arg(r.changes.size()));
    return 0;
}

int cmdCheck(const QString &path)
{
    Connection conn;
    if (!openExisting(conn, path, false))
        return 1;
    int problems = 0;
    try {
        Statement ic = conn.prepare(QStringLiteral("PRAGMA integrity_check"));
        while (ic.next()) {
            const QString line = ic.text(0);
            if (line != QLatin1String("ok")) {
                out(QStringLiteral("integrity: %1").arg(line));
                ++problems;
            }
        }
        for (const QString &m : missingLayoutItems(conn)) {
            out(QStringLiteral("missing %1").arg(m));
            ++problems;
        }
    } catch (const DbError &e) {
        err(QStringLiteral("%1: %2").arg(path, e.message()));
        return 1;
    }
    out(problems ? QStringLiteral("%1 problem(s)").arg(problems) : QStringLiteral("ok"));
    return problems ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage(2);
    if (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") || args[0] == QLatin1String("help"))
        return usage(0);
    const QString cmd = args[0];
    if (args.size() < 2) {
        err(QStringLiteral("%1: missing PATH").arg(cmd));
        return 2;
    }
    const QString path = args[1];
    if (cmd == QLatin1String("create")) return cmdCreate(path);
    if (cmd == QLatin1String("upgrade")) return cmdUpgrade(path);
    if (cmd == QLatin1String("check")) return cmdCheck(path);
    err(QStringLiteral("unknown command %1 (see --help)").arg(cmd));
    return 2;
}
