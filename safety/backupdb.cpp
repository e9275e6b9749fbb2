/*
 * Builds the backup and restore dialogs and carries out their work. Each collects a folder or a
 * file, hands the long copy to runBesideWindows so the windows stay painted, and reports the
 * result. A backup refills its fields on every showing and checks the name and folder before
 * copying; the folder becomes the setting only after a backup succeeds. A restore asks first,
 * closes the child windows, replaces the ledger and then ends the program.
 */
#include "backupdb.h"

#include "backup.h"
#include "closing.h"
#include "longwork.h"
#include "messages.h"
#include "safetydialog.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "fonts.h"

namespace castrel {

// Shared by the safety dialogs: non-modal, on top, with only a title and a close button. The
// object name matches the one later passed to showSafetyDialog.
void setUpSafetyDialog(QDialog *dialog, const QString &name, const QString &caption)
{
    dialog->setObjectName(name);
    applyProgramFont(dialog);
    dialog->setWindowTitle(caption);
    dialog->setModal(false);
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

namespace {

QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumWidth(88);
    // Not an auto-default button, so Enter in a field does not press it.
    b->setAutoDefault(false);
    return b;
}

QToolButton *browseButton(QWidget *parent, const QString &name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("..."));
    return b;
}


} // namespace

// ------------------------------------------------------------------ backup

TFBackupDB::TFBackupDB(QWidget *parent) : QDialog(parent)
{
    setUpSafetyDialog(this, QStringLiteral("FBackupDB"), S(215));
    auto *folderLabel = new QLabel(S(216), this);
    folderLabel->setObjectName(QStringLiteral("Label1"));
    auto *nameLabel = new QLabel(S(217), this);
    nameLabel->setObjectName(QStringLiteral("Label2"));
    folder_ = new QLineEdit(this);
    folder_->setObjectName(QStringLiteral("EFolder"));
    folder_->setMinimumWidth(300);
    fileName_ = new QLineEdit(this);
    fileName_->setObjectName(QStringLiteral("EFileName"));
    QToolButton *browse = browseButton(this, QStringLiteral("BtnBrowse"));
    QPushButton *ok = button(this, QStringLiteral("BtnBackup"), S(218));
    QPushButton *cancel = button(this, QStringLiteral("BtnCancel"), S(167));
    connect(browse, &QToolButton::clicked, this, &TFBackupDB::chooseFolder);
    connect(ok, &QPushButton::clicked, this, [this] { backUp(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);

    auto *grid = new QGridLayout;
    grid->addWidget(folderLabel, 0, 0);
    grid->addWidget(folder_, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(fileName_, 1, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 16, 16, 12);
    lay->setSpacing(12);
    lay->addLayout(grid);
    lay->addLayout(buttons);
    setFixedSize(sizeHint());
}

// prepare runs on every showing, so a dialog that was hidden and shown again gets a fresh folder
// and name.
void TFBackupDB::showEvent(QShowEvent *event)
{
    prepare();
    QDialog::showEvent(event);
}

void TFBackupDB::prepare()
{
    // Without the system object there is no setting, and the field falls back to the usable
    // folder.
    const QString setting = sysPtr() ? backupFolderSetting(sys().config()).trimmed() : QString();
    // The folder that can be written now (asking once about a set folder
    // that cannot); the setting as typed while it is that folder.
    const QString folder = usableBackupFolder();
    // The setting counts as in use when it resolves, after cleaning both paths, to the same place
    // as the folder that can be written now.
    const bool settingInUse = !setting.isEmpty()
        && QDir::cleanPath(resolveBackupFolder(setting, backupBaseFolder())) == QDir::cleanPath(folder);
    // The setting is shown as typed, perhaps relative, while it is in use, or when no folder is
    // usable at all so the user sees what was set. Otherwise the native path of the usable folder,
    // or of the current backup folder, is shown.
    if (settingInUse || (folder.isEmpty() && !setting.isEmpty()))
        folder_->setText(setting);
    else
        folder_->setText(QDir::toNativeSeparators(folder.isEmpty() ? currentBackupFolder() : folder));
    // A name no file in the folder has yet: a backup made in the same
    // second as an earlier one (at closing, or just before) gets the next
    // number instead of a question about replacing it.
    const QString where = resolveBackupFolder(folder_->text(), backupBaseFolder());
    const QDateTime now = QDateTime::currentDateTime();
    QString name = backupFileName(now, currentEdition().code);
    // Serials run from 2 to 999. If every one of them is taken, the name with serial 999 is
    // offered, and backUp then deals with the existing file.
    for (int serial = 2; serial < 1000 && QFileInfo::exists(joinPath(where, name)); ++serial)
        name = backupFileName(now, currentEdition().code, serial);
    fileName_->setText(name);
}

void TFBackupDB::chooseFolder()
{
    FileRequest req;
    req.kind = FileRequest::Folder;
    req.title = S(223);
    // The browser opens at the folder as typed, resolved against the base folder.
    req.directory = resolveBackupFolder(folder_->text(), backupBaseFolder());
    QString chosen = messages().chooseFile(req);
    if (chosen.isEmpty())
        return;
    chosen = QDir::toNativeSeparators(chosen);
    // A trailing separator is added so the field plainly shows a folder.
    if (!chosen.endsWith(QDir::separator()))
        chosen += QDir::separator();
    folder_->setText(chosen);
}

bool TFBackupDB::backUp()
{
    // Without the system object there is no ledger to copy.
    if (!sysPtr())
        return false;
    const QString folder = resolveBackupFolder(folder_->text(), backupBaseFolder());
    const QString name = fileName_->text().trimmed();
    SafetyResult r;
    // First the name is checked, then ensureFolder runs on the resolved folder. The first problem
    // becomes the reason, and no copy is attempted.
    r.reason = backupNameProblem(name);
    if (r.reason.isEmpty() && !ensureFolder(folder))
        r.reason = S(656) + QDir::toNativeSeparators(folder);
    if (r.reason.isEmpty()) {
        const QString target = joinPath(folder, name);
        const QString live = sys().databasePath();
        // The copy and its check read a whole ledger: beside the windows.
        r = runBesideWindows<SafetyResult>(this, S(4200), [live, target] { return backupDatabase(live, target); });
        // An older backup of the same name is replaced only when the user
        // says so; any other file never is.
        if (!r.ok && r.targetIsOlderBackup
            && ask(S(3143).arg(QDir::toNativeSeparators(target)), MsgButtons::YesNo, MsgIcon::Question, MsgAnswer::No)
                   == MsgAnswer::Yes) {
            // The second attempt, with replace set, runs only after a Yes. A No leaves r as the
            // failure with targetIsOlderBackup set.
            BackupOptions replace;
            replace.replace = true;
            r = runBesideWindows<SafetyResult>(this, S(4200),
                                               [live, target, replace] { return backupDatabase(live, target, replace); });
        }
    }
    if (r.ok) {
        // Only a folder that took a backup becomes the setting: a failed one
        // would greet every later showing with its error.
        storeBackupFolderSetting(sys().config(), folder_->text());
        showInfo(S(221) + QLatin1Char('\n') + S(1206) + QDir::toNativeSeparators(r.path));
    } else if (!r.targetIsOlderBackup) {
        showInfo(S(222) + QLatin1Char('\n') + r.reason);
    }
    return r.ok;
}

// ----------------------------------------------------------------- restore

TFResumeDB::TFResumeDB(QWidget *parent) : QDialog(parent)
{
    setUpSafetyDialog(this, QStringLiteral("FResumeDB"), S(224));
    auto *label = new QLabel(S(225), this);
    label->setObjectName(QStringLiteral("Label1"));
    file_ = new QLineEdit(this);
    file_->setObjectName(QStringLiteral("EFile"));
    file_->setMinimumWidth(340);
    QToolButton *browse = browseButton(this, QStringLiteral("BtnBrowse"));
    QPushButton *ok = button(this, QStringLiteral("BtnRestore"), S(226));
    QPushButton *cancel = button(this, QStringLiteral("BtnCancel"), S(167));
    connect(browse, &QToolButton::clicked, this, &TFResumeDB::chooseFile);
    connect(ok, &QPushButton::clicked, this, [this] { restore(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);

    auto *row = new QHBoxLayout;
    row->addWidget(file_, 1);
    row->addWidget(browse);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 16, 16, 12);
    lay->setSpacing(10);
    lay->addWidget(label);
    lay->addLayout(row);
    lay->addSpacing(4);
    lay->addLayout(buttons);
    setFixedSize(sizeHint());
}

void TFResumeDB::chooseFile()
{
    FileRequest req;
    req.kind = FileRequest::Open;
    req.title = S(225);
    req.filter = S(1547);
    req.directory = currentBackupFolder();
    const QString chosen = messages().chooseFile(req);
    if (!chosen.isEmpty())
        file_->setText(QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath()));
}

bool TFResumeDB::restore()
{
    // The order is fixed: the question, then unsaved work, then closing the child windows, all
    // before any data is touched. Cancelling at either question leaves every window open.
    if (ask(S(227), MsgButtons::OkCancel, MsgIcon::Information) != MsgAnswer::Ok)
        return false;
    if (!sysPtr() || !confirmLosingUnsavedWork())
        return false;
    // The restore writes the whole ledger beside the windows, which stay
    // painted; no window may read the data meanwhile, so they are closed
    // first (a restore ends the program anyway).
    destroyChildWindows();
    Connection &conn = sys().connection();
    const QString file = file_->text().trimmed();
    const QString folder = currentBackupFolder();
    // conn is captured by reference; runBesideWindows hands back the result here, and r is read
    // only after it returns.
    const SafetyResult r = runBesideWindows<SafetyResult>(this, S(4202), [&conn, file, folder] {
        return restoreDatabase(conn, file, folder);
    });
    // On failure the program keeps running, though its child windows are already closed.
    if (!r.ok) {
        showInfo(S(229) + QLatin1Char('\n') + r.reason);
        return false;
    }
    showInfo(S(228) + QLatin1Char('\n') + S(1207) + QDir::toNativeSeparators(r.path));
    // The dialog hides before the program is ended.
    hide();
    endProgramAfterRestore();
    return true;
}

TFBackupDB *openBackupDialog() { return showSafetyDialog<TFBackupDB>(QStringLiteral("FBackupDB")); }
TFResumeDB *openRestoreDialog() { return showSafetyDialog<TFResumeDB>(QStringLiteral("FResumeDB")); }

} // namespace castrel
