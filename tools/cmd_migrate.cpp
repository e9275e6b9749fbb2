/*
 * Copies one ledger into a new destination and checks it twice. Inside the build callback, every
 * table's fingerprint is compared between source and copy, and any mismatch is thrown as a
 * DbError. Afterwards both ends are reopened and run through the ledger check. The difference
 * lines go into a list that the callback shares with the catch block, which prints them before the
 * error line.
 */
#include "toolcommand.h"

#include "dbfile.h"
#include "ledgercheck.h"
#include "ledgercopy.h"
#include "sysutil.h"

using namespace castrel;
using namespace castrel::tool;

namespace {

// Copies a whole ledger between a file and a server (either way) onto a new
// file or an empty server database; the copy is made whole or not at all,
// and kept only when every table's fingerprint matches the source's.
int cmdMigrate(const QString &fromPath, const QStringList &options)
{
    // options holds what follows FROM, so exactly one entry, TO, is accepted; anything else is a
    // usage error with status 2.
    if (options.size() != 1) {
        err(QStringLiteral("migrate: expected FROM TO (see --help)"));
        return 2;
    }
    const QString toPath = options.first();
    Connection from;
    if (!openForReading(from, fromPath))
        return 1;
    QStringList differences;
    try {
        buildDatabaseFile(toPath, [&](Connection &to) {
            copyLedger(from, to, currentEdition().code);
            const QMap<QString, QByteArray> want = tableFingerprints(from), got = tableFingerprints(to);
            // A table missing from the copy reads there as an empty fingerprint and so is reported
            // as differing: want {A, B} against got {A, C} gives "table B differs" and "table C is
            // only in the copy".
            for (auto it = want.cbegin(); it != want.cend(); ++it)
                if (got.value(it.key()) != it.value())
                    differences << QStringLiteral("table %1 differs").arg(it.key());
            for (auto it = got.cbegin(); it != got.cend(); ++it)
                if (!want.contains(it.key()))
                    differences << QStringLiteral("table %1 is only in the copy").arg(it.key());
            if (!differences.isEmpty())
                throw DbError(QStringLiteral("the copy differs from its source; nothing made"));
        });
    } catch (const DbError &e) {
        for (const QString &d : differences)
            out(d);
        err(QStringLiteral("%1: %2").arg(toPath, e.message()));
        return 1;
    }
    int problems = 0;
    // Both ends are checked and every problem is printed before the status is decided; a failure
    // to open or read either end stops at once with 1.
    for (const QString &path : {fromPath, toPath}) {
        Connection c;
        if (!openForReading(c, path))
            return 1;
        try {
            for (const LedgerDifference &d : checkLedger(c)) {
                out(QStringLiteral("%1: %2").arg(path, d.text()));
                ++problems;
            }
        } catch (const DbError &e) {
            err(QStringLiteral("%1: %2").arg(path, e.message()));
            return 1;
        }
    }
    if (problems)
        return 1;
    out(QStringLiteral("copied %1 to %2; every table alike, the ledger check clean on both").arg(fromPath, toPath));
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("migrate"),
    QStringLiteral("  migrate FROM TO    copy a whole ledger between a file and a server, either way, onto a new\n"
                   "                     file or an empty server database; every table's rows compared, then the\n"
                   "                     ledger check on both; exit status 1 on any difference"),
    12,
    [](const QString &from, const QStringList &options) { return cmdMigrate(from, options); },
});

} // namespace
