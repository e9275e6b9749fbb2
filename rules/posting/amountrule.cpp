// The one amount rule of a bill row (see amountrule.h).
#include "amountrule.h"

#include "stringtable.h"

namespace castrel {

int rowAmountProblem(Money amount, bool positiveOnly)
{
    if (positiveOnly && amount <= Money())
        return 2301;
    if (amount > kMaxRowAmount || amount < -kMaxRowAmount)
        return 2302;
    return 0;
}

void requireRowAmount(Money amount, bool positiveOnly, int row, const QString &field)
{
    if (const int problem = rowAmountProblem(amount, positiveOnly))
        throw WriteRefused(S(problem), row, field);
}

} // namespace castrel
