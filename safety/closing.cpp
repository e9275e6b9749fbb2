#include "closing.h"

#include "backup.h"
#include "backupdb.h"
#include "cleardb.h"
#include "messages.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "windows.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMdiArea>
#include <QWidget>

namespace castrel {

namespace {
bool g_endWithoutQuestion = false;
} // namespace

QString currentBackupFolder()
{
    if (!sysPtr())
        return resolveBackupFolder(QString(), QDir::currentPath());
    return resolveBackupFolder(backupFolderSetting(sys().config()), sys().programDir());
}

bool confirmLosingUnsavedWork()
{
    for (QWidget *w : windowsWithUnsavedWork()) {
        const QString title = w->windowTitle().isEmpty() ? w->objectName() : w->windowTitle();
        if (ask(S(1204).arg(title), MsgButtons::YesNo, MsgIcon::Question, MsgAnswer::No) != MsgAnswer::Yes) {
            activateForm(w->objectName());
            return false;
        }
    }
    return true;
}

bool closeTimeBackup(QWidget *)
{
    if (g_endWithoutQuestion)
        return true;
    if (!confirmLosingUnsavedWork())
        return false;
    switch (ask(S(81), MsgButtons::YesNoCancel, MsgIcon::Question, MsgAnswer::No)) {
    case MsgAnswer::No: return true;
    case MsgAnswer::Yes: break;
    default: return false;
    }
    if (!sysPtr())
        return true;
    const SafetyResult r = backupToFolder(sys().databasePath(), currentBackupFolder(), QDateTime::currentDateTime());
    if (!r.ok) {
        // A backup the user asked for and did not get must not pass unseen.
        showMessage(S(222) + QLatin1Char('\n') + r.reason, S(82), MsgIcon::Error);
        return false;
    }
    return true;
}

void endProgramAfterRestore()
{
    g_endWithoutQuestion = true;
    destroyChildWindows();
    if (QMdiArea *area = mainMdiArea())
        area->window()->close();
    QCoreApplication::exit(0);
}

bool programEndsWithoutQuestion() { return g_endWithoutQuestion; }
void resetProgramEnd() { g_endWithoutQuestion = false; }

void registerSafetyWindows()
{
    RegisterFunction(S(58), [](const QString &, const QString &) { openBackupDialog(); });
    RegisterFunction(S(59), [](const QString &, const QString &) { openRestoreDialog(); });
    RegisterFunction(S(42), [](const QString &, const QString &) { openClearDialog(); });
}

} // namespace castrel
