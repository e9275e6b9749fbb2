// A fresh, empty database on the test cluster for each test that needs a
// server. The cluster is the one the test run started (scripts/pgcluster.sh,
// a CTest fixture); its socket folder comes in CASTREL_PG_SOCKET. Without it
// the test fails, saying so: a server test never passes by not running.
#pragma once

#include <QString>

namespace castrel::test {

// True when the test run has a cluster; else why not, in *why.
bool haveTestServer(QString *why);

// Creates a new empty database on the test cluster and returns its URI
// ("postgresql://castrel@/name?host=…"); throws DbError on failure.
QString freshServerDatabase();

// The socket folder and the cluster's data folder (for stopping and
// starting the server in fault tests).
QString testServerSocket();
QString testServerData();

} // namespace castrel::test

// Fails the running Qt test unless the cluster is there.
#define CASTREL_REQUIRE_SERVER()                                                        \
    do {                                                                                \
        QString why_;                                                                   \
        if (!castrel::test::haveTestServer(&why_))                                      \
            QFAIL(qPrintable(why_));                                                    \
    } while (false)
