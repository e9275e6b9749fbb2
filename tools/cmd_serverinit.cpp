/*
 * Creates the standard ledger on a server database named by a postgresql URI, passing the current
 * edition's code to createStandardDatabase. Any DbError becomes one error line and status 1.
 */
#include "toolcommand.h"

#include "schema.h"
#include "serversql.h"
#include "sysutil.h"

using namespace castrel;
using namespace castrel::tool;

namespace {

// Makes the standard ledger on an empty server database, whole or not at
// all (the database stays empty when anything fails).
int cmdServerInit(const QString &uri)
{
    // A file path or other text is refused as a usage error before any connection is tried.
    if (!isServerUri(uri)) {
        err(QStringLiteral("%1: not a server (expected postgresql://user@host/database)").arg(uri));
        return 2;
    }
    try {
        createStandardDatabase(uri, currentEdition().code);
    } catch (const DbError &e) {
        err(QStringLiteral("%1: %2").arg(uri, e.message()));
        return 1;
    }
    out(QStringLiteral("created the standard ledger on %1").arg(uri));
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("server-init"),
    QStringLiteral("  server-init URI    make the standard ledger on an empty server database\n"
                   "                     (postgresql://user@host/database; refuses a database with tables)"),
    11,
    [](const QString &uri, const QStringList &options) {
        // The URI is the command's only argument; anything after it is rejected with status 2.
        if (!options.isEmpty()) {
            err(QStringLiteral("server-init: unexpected %1").arg(options.first()));
            return 2;
        }
        return cmdServerInit(uri);
    },
});

} // namespace
