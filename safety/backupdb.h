// The backup dialog TFBackupDB ("数据库备份") and the restore dialog
// TFResumeDB ("数据库恢复"). Each exists once, is non-modal, stays on top
// with a fixed border, and hides when closed; the work is done by the backup
// and restore services.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace castrel {

class TFBackupDB : public QDialog {
    Q_OBJECT
public:
    explicit TFBackupDB(QWidget *parent = nullptr);

    QLineEdit *folderField() const { return folder_; }
    QLineEdit *fileNameField() const { return fileName_; }
    // Fills the fields as each showing does: the folder setting (or the
    // default folder, created when missing) and a name for the current time.
    void prepare();
    // "..." beside the folder: the folder browser.
    void chooseFolder();
    // "备  份": stores the folder setting and makes the backup. True when made.
    bool backUp();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *folder_;
    QLineEdit *fileName_;
};

class TFResumeDB : public QDialog {
    Q_OBJECT
public:
    explicit TFResumeDB(QWidget *parent = nullptr);

    QLineEdit *fileField() const { return file_; }
    void chooseFile();
    // "恢  复": the question, the checks, the safety copy and the
    // replacement; on success the program ends. True when restored.
    bool restore();

private:
    QLineEdit *file_;
};

// Opens the dialog of that kind, or shows the hidden one again.
TFBackupDB *openBackupDialog();
TFResumeDB *openRestoreDialog();

} // namespace castrel
