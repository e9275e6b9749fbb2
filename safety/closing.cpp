/*
 * Handles the data-safety steps around closing the program: finding a folder a backup can be
 * written into, asking before unsaved work is lost, the optional backup when the main window
 * closes, and ending the program after a restore. Two file-level values are shared across calls
 * for the whole run. g_endWithoutQuestion makes closeTimeBackup let the window close at once.
 * g_reportedFolder remembers an unwritable set folder, so its question is asked once.
 * closeTimeBackup keeps a fixed order: unsaved work, then the backup question, then
 * usableBackupFolder, then the copy made while the windows stay painted.
 */
#include "closing.h"

#include "backup.h"
#include "backupdb.h"
#include "cleardb.h"
#include "longwork.h"
#include "messages.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "windows.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QWidget>

namespace castrel {

namespace {
// Set by endProgramAfterRestore and cleared by resetProgramEnd; while true, closeTimeBackup
// returns true without asking anything.
bool g_endWithoutQuestion = false;
// A set folder that could not be written was reported this run; the default
// folder stands in for it until the setting changes.
QString g_reportedFolder;

// An empty setting resolves to the default folder under backupBaseFolder.
QString defaultBackupFolder() { return resolveBackupFolder(QString(), backupBaseFolder()); }

// cleanPath drops trailing separators and "." parts, so "D:/x/" and "D:/x/./" count as the same
// folder; letter case still matters.
bool sameFolder(const QString &a, const QString &b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// An empty result means the folder was reported as unwritable; every caller passes that on as "no
// folder".
QString folderOrReport(const QString &folder)
{
    if (canWriteFolder(folder))
        return folder;
    showMessage(S(656) + QDir::toNativeSeparators(folder), S(82), MsgIcon::Error);
    return QString();
}
} // namespace

// Tried in order: no system object gives the current directory, a known database path gives that
// file's folder, otherwise the data directory.
QString backupBaseFolder()
{
    if (!sysPtr())
        return QDir::currentPath();
    if (!sys().databasePath().isEmpty())
        return QFileInfo(sys().databasePath()).absolutePath();
    return sys().dataDir();
}

QString currentBackupFolder()
{
    return resolveBackupFolder(sysPtr() ? backupFolderSetting(sys().config()) : QString(), backupBaseFolder());
}

QString usableBackupFolder()
{
    // A writable setting, or one that is the default folder itself, is used as it stands; only an
    // unwritable non-default setting leads to the question below.
    const QString folder = currentBackupFolder();
    const QString fallback = defaultBackupFolder();
    if (canWriteFolder(folder) || sameFolder(folder, fallback))
        return folderOrReport(folder);
    // Once asked, the rest of the run falls back to the default folder quietly, until the setting
    // changes and no longer matches.
    if (sameFolder(folder, g_reportedFolder))
        return folderOrReport(fallback);
    // Told once: the rest of the run backs up beside the data.
    g_reportedFolder = folder;
    switch (ask(S(3401).arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(fallback)),
                MsgButtons::YesNoCancel, MsgIcon::Warning, MsgAnswer::Yes)) {
    case MsgAnswer::No: return folderOrReport(fallback);
    case MsgAnswer::Yes: break;
    default: return QString();
    }
    FileRequest req;
    req.kind = FileRequest::Folder;
    req.title = S(223);
    req.directory = fallback;
    QString chosen = messages().chooseFile(req);
    if (chosen.isEmpty())
        return QString();
    // The picked folder goes through the same resolution as the setting, so it is compared and
    // stored in the same form.
    chosen = resolveBackupFolder(chosen, backupBaseFolder());
    if (folderOrReport(chosen).isEmpty())
        return QString();
    // The stored setting differs from g_reportedFolder, so a later failure of the new folder is
    // asked about again.
    if (sysPtr())
        storeBackupFolderSetting(sys().config(), QDir::toNativeSeparators(chosen));
    return chosen;
}

void resetBackupFolderReport() { g_reportedFolder.clear(); }

bool confirmLosingUnsavedWork()
{
    // Stops at the first refusal, so windows after it are not asked about.
    for (QWidget *w : windowsWithUnsavedWork()) {
        const QString title = w->windowTitle().isEmpty() ? w->objectName() : w->windowTitle();
        if (ask(S(1204).arg(title), MsgButtons::YesNo, MsgIcon::Question, MsgAnswer::No) != MsgAnswer::Yes) {
            activateForm(w->objectName());
            return false;
        }
    }
    return true;
}

bool closeTimeBackup(QWidget *parent)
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
    // With no system object there is no database to copy, so closing is allowed.
    if (!sysPtr())
        return true;
    const QString folder = usableBackupFolder();
    if (folder.isEmpty())
        return false;
    const QString live = sys().databasePath();
    const QDateTime now = QDateTime::currentDateTime();
    // The main window stays painted while the copy is made and checked.
    const SafetyResult r = runBesideWindows<SafetyResult>(parent, S(4200), [live, folder, now] {
        return backupToFolder(live, folder, now);
    });
    if (!r.ok) {
        // A backup the user asked for and did not get must not pass unseen.
        showMessage(S(222) + QLatin1Char('\n') + r.reason, S(82), MsgIcon::Error);
        return false;
    }
    return true;
}

void endProgramAfterRestore()
{
    // Set before the main window is closed, so its close query returns true without the backup
    // question.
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
    // Each handler ignores both of its arguments and only opens its dialog.
    RegisterFunction(S(58), [](const QString &, const QString &) { openBackupDialog(); });
    RegisterFunction(S(59), [](const QString &, const QString &) { openRestoreDialog(); });
    RegisterFunction(S(42), [](const QString &, const QString &) { openClearDialog(); });
}

} // namespace castrel
