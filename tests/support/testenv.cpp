/*
 * Sets up a test folder, creating a standard database named after the current edition unless told
 * not to, then opens the system values there.
 */
#include "testenv.h"

#include "schema.h"

namespace castrel::test {

TestEnv::TestEnv(bool withDatabase)
{
    if (withDatabase)
        createStandardDatabase(tmp_.filePath(currentEdition().code + QStringLiteral(".mdb")), currentEdition().code);
    sys_ = std::make_unique<Tsysvalue>(tmp_.path());
}

TestEnv::~TestEnv() = default;

QString queryPlan(Connection &conn, const QString &sql)
{
    Statement s = conn.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    QStringList lines;
    // Column 3 of each plan row is its detail text.
    while (s.next())
        lines << s.text(3);
    return lines.join(QLatin1Char('\n'));
}

} // namespace castrel::test
