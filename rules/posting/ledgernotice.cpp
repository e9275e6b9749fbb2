/*
 * Holds the single shared notice, created on its first use.
 */
#include "ledgernotice.h"

namespace castrel {

LedgerNotice &LedgerNotice::instance()
{
    static LedgerNotice notice;
    return notice;
}

} // namespace castrel
