// The report designer: a modal dialog in which the user edits a report
// template's text, sees the report filled with the current data beside it,
// and saves it back to the template file.
#pragma once

#include "report.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPrinter;
class QTimer;

namespace castrel {

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    // Edits `report`'s template; a save reloads `report` from the saved text.
    // Not owned.
    explicit ReportDesigner(Report &report, QWidget *parent = nullptr);
    ~ReportDesigner() override;

    // Writes the edited text as the user's copy of the template
    // (userTemplatePath; asking for a name when the report came from no
    // file). False, with a message, when the text is not a valid template or
    // the file cannot be written; nothing is changed then.
    bool save();
    // "恢复默认": drops the user's copy and takes the shipped template again
    // (shippedFolder: where it lies, the program's folder).
    bool restoreDefault(const QString &shippedFolder = QString());
    bool isModified() const;

    // The report as the edited text makes it (the last valid text).
    const Report &draft() const { return draft_; }

    // Closing with unsaved changes asks whether to save them first.
    void reject() override;

private:
    void textEdited();
    void refreshPreview();
    void insertField(const QString &field);

    Report &report_;  // Not owned.
    Report draft_;
    QPlainTextEdit *edit_ = nullptr;
    QListWidget *fields_ = nullptr;
    QPrintPreviewWidget *preview_ = nullptr;
    QLabel *status_ = nullptr;
    QTimer *timer_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    QString savedText_;
};

} // namespace castrel
