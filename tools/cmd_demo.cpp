/*
 * Makes a demo database: the options are read as name-value pairs into DemoOptions, and
 * buildDatabaseFile is then given a callback that fills the standard schema, generates the demo
 * ledger and checks it. Any DbError raised inside the callback, including the one thrown for a
 * failed ledger check, reaches the catch below and gives exit status 1.
 */
#include "toolcommand.h"

#include "serversql.h"

#include "dbfile.h"
#include "demo.h"
#include "ledgercheck.h"
#include "schema.h"
#include "sysutil.h"

#include <QFileInfo>

using namespace castrel;
using namespace castrel::tool;

namespace {

int cmdDemo(const QString &path, const QStringList &options)
{
    DemoOptions o;
    // Each option is a name followed by a number; the ++i at the end of the loop skips the value,
    // so "--years 5 --seed 7" reads years 5 at i=0 and seed 7 at i=2, and a repeated name keeps
    // its last value.
    for (int i = 0; i < options.size(); ++i) {
        const QString opt = options[i];
        bool ok = false;
        // When the name is the last argument, ok stays false, so it fails the checks below.
        const qint64 v = i + 1 < options.size() ? options[i + 1].toLongLong(&ok) : 0;
        // Each name has its own range (years 1 to 200, seed 0 to 0xffffffff, persons 1 to 10000);
        // a value outside it is treated like an unknown name.
        if (opt == QLatin1String("--years") && ok && v >= 1 && v <= 200)
            o.years = int(v);
        else if (opt == QLatin1String("--seed") && ok && v >= 0 && v <= 0xffffffffLL)
            o.seed = quint32(v);
        else if (opt == QLatin1String("--persons") && ok && v >= 1 && v <= 10000)
            o.persons = int(v);
        else {
            // The message shows the name together with the argument after it, or nothing when
            // there is none.
            err(QStringLiteral("demo: bad option %1 %2 (see --help)").arg(opt, i + 1 < options.size() ? options[i + 1] : QString()));
            return 2;
        }
        ++i;
    }
    // The existence check applies only to file paths; a server URI goes straight to the build.
    if (!isServerUri(path) && QFileInfo::exists(path)) {
        err(QStringLiteral("%1: file exists; not overwritten").arg(path));
        return 1;
    }
    try {
        DemoSummary sum;
        // The ledger is filled before the file takes its name: a demo that
        // dies half way leaves no half-filled database behind.
        buildDatabaseFile(path, [&](Connection &conn) {
            fillStandardDatabase(conn, currentEdition().code);
            sum = fillDemoLedger(conn, o, [](const QString &line) { out(line); });
            const QVector<LedgerDifference> diff = checkLedger(conn);
            for (const LedgerDifference &d : diff)
                out(QStringLiteral("ledger: %1").arg(d.text()));
            // Throwing from the callback is how a failed ledger check stops the build; the
            // differences are already printed above.
            if (!diff.isEmpty())
                throw DbError(QStringLiteral("ledger check failed; no file made"));
        });
        out(QStringLiteral("created %1: %2 entries in %3 bills").arg(path).arg(sum.entries).arg(sum.bills));
    } catch (const DbError &e) {
        err(QStringLiteral("%1: %2").arg(path, e.message()));
        return 1;
    }
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("demo"),
    QStringLiteral("  demo PATH [--years N] [--seed S] [--persons P]\n                 make a new database at PATH holding N years (default 3) of a car-costs\n                 ledger of P drivers (default 4), saved as bills; S seeds the dice (default 1)"),
    40,
    [](const QString &path, const QStringList &options) { return cmdDemo(path, options); },
});

} // namespace
