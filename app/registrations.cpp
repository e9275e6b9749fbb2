// One line per subsystem: each registers the menu captions its windows serve
// (RegisterFunction). Keep this a plain list; the order does not matter.
#include "registrations.h"

#include "closing.h"
#include "mainform.h"

namespace castrel {

void registerFrameWindows();
void registerTypeTreeWindows();
void registerBillWindows();
void registerQueryWindows();
void registerLoanWindows();
void registerPersonWindows();
void registerPasswordWindow();
void registerAccountWindows();
void registerVehicleWindows();
void registerVehicleDocWindows();
void registerVehicleSettingsDialog();
void registerReminderWindows();
void registerOverviewWindow();
void registerBudgetWindow();
void registerImportWindows();

void registerAllWindows()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerFrameWindows();
    registerTypeTreeWindows();
    registerBillWindows();
    registerQueryWindows();
    registerLoanWindows();
    registerPersonWindows();
    registerSafetyWindows();
    // Closing the main window offers a backup first.
    TFMainForm::installCloseQuery([](TFMainForm *w) { return closeTimeBackup(w); });
    registerPasswordWindow();
    registerAccountWindows();
    registerVehicleWindows();
    registerVehicleDocWindows();
    registerVehicleSettingsDialog();
    registerReminderWindows();
    registerOverviewWindow();
    registerBudgetWindow();
    registerImportWindows();
}

} // namespace castrel
