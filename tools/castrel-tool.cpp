// castrel-tool: the command-line companion for a Castrel database.
//   create PATH    a new standard database (never overwrites a file)
//   upgrade PATH   the start-up upgrade, printing what it changed
//   check PATH     engine integrity, the current layout and the ledger's balances
//   demo PATH      a new database filled with a demonstration car-costs ledger
#include "db.h"
#include "demo.h"
#include "ledgercheck.h"
#include "schema.h"
#include "sysutil.h"

#include <QCoreApplication>
#include <QFile>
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
        "usage: castrel-tool COMMAND PATH [OPTIONS]\n"
        "commands:\n"
        "  create PATH    make a new standard database at PATH (refuses an existing file)\n"
        "  upgrade PATH   bring the database at PATH up to the current layout; prints each change\n"
        "  check PATH     integrity, layout and ledger balance check; exit status 1 on any problem\n"
        "  demo PATH [--years N] [--seed S] [--persons P]\n"
        "                 make a new database at PATH holding N years (default 3) of a car-costs\n"
        "                 ledger of P drivers (default 4), saved as bills; S seeds the dice (default 1)\n"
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
        const QStringList missing = missingLayoutItems(conn);
        for (const QString &m : missing) {
            out(QStringLiteral("missing %1").arg(m));
            ++problems;
        }
        // Balances can only be checked on a complete layout.
        if (missing.isEmpty())
            for (const LedgerDifference &d : checkLedger(conn)) {
                out(QStringLiteral("ledger: %1").arg(d.text()));
                ++problems;
            }
    } catch (const DbError &e) {
        err(QStringLiteral("%1: %2").arg(path, e.message()));
        return 1;
    }
    out(problems ? QStringLiteral("%1 problem(s)").arg(problems) : QStringLiteral("ok"));
    return problems ? 1 : 0;
}

int cmdDemo(const QString &path, const QStringList &options)
{
    DemoOptions o;
    for (int i = 0; i < options.size(); ++i) {
        const QString opt = options[i];
        bool ok = false;
        const qint64 v = i + 1 < options.size() ? options[i + 1].toLongLong(&ok) : 0;
        if (opt == QLatin1String("--years") && ok && v >= 1 && v <= 200)
            o.years = int(v);
        else if (opt == QLatin1String("--seed") && ok && v >= 0 && v <= 0xffffffffLL)
            o.seed = quint32(v);
        else if (opt == QLatin1String("--persons") && ok && v >= 1 && v <= 10000)
            o.persons = int(v);
        else {
            err(QStringLiteral("demo: bad option %1 %2 (see --help)").arg(opt, i + 1 < options.size() ? options[i + 1] : QString()));
            return 2;
        }
        ++i;
    }
    if (QFileInfo::exists(path)) {
        err(QStringLiteral("%1: file exists; not overwritten").arg(path));
        return 1;
    }
    try {
        createStandardDatabase(path, currentEdition().code);
        Connection conn;
        conn.open(path, Connection::Mode::ReadWrite);
        // A generated ledger needs no protection against power loss while it
        // is being made; the file is complete once the command ends.
        conn.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        const DemoSummary sum = fillDemoLedger(conn, o, [](const QString &line) { out(line); });
        const QVector<LedgerDifference> diff = checkLedger(conn);
        for (const LedgerDifference &d : diff)
            out(QStringLiteral("ledger: %1").arg(d.text()));
        if (!diff.isEmpty())
            return 1;
        out(QStringLiteral("created %1: %2 entries in %3 bills").arg(path).arg(sum.entries).arg(sum.bills));
    } catch (const DbError &e) {
        QFile::remove(path);
        err(QStringLiteral("%1: %2").arg(path, e.message()));
        return 1;
    }
    return 0;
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
    if (cmd == QLatin1String("demo")) return cmdDemo(path, args.mid(2));
    err(QStringLiteral("unknown command %1 (see --help)").arg(cmd));
    return 2;
}
