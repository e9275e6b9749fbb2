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

} // namespace castrel::test
