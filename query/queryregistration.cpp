// The query windows' menu captions.
#include "analysiswindow.h"
#include "flowwindow.h"
#include "monthlywindow.h"
#include "stringtable.h"
#include "sysvalue.h"

namespace castrel {

void registerQueryWindows()
{
    // 人员流水查询 (hint "user") and 帐户流水查询 (hint "bank").
    const ShowProc flow = [](const QString &, const QString &hint) { openFlowWindow(hint); };
    RegisterFunction(S(25), flow);
    RegisterFunction(S(26), flow);
    // 收入分析 ("Earning") and 支出分析 ("Consume").
    const ShowProc analysis = [](const QString &, const QString &hint) { openAnalysisWindow(hint); };
    RegisterFunction(S(33), analysis);
    RegisterFunction(S(34), analysis);
    // 每月结余表 and 每月费用: the one monthly table.
    const ShowProc monthly = [](const QString &, const QString &) { openMonthlyWindow(); };
    RegisterFunction(S(37), monthly);
    RegisterFunction(S(833), monthly);
}

} // namespace castrel
