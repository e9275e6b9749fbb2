// "导入账单": the import window. Statement files are added one by one, each
// with the account its money sits in; the grid shows every row with how it
// would be booked and its state, and the user may change the kind,
// category, accounts and person of any row. Nothing is written until 导入;
// 撤销导入 takes a whole earlier import back. The rules are ImportPlan's and
// ImportSaver's (rules/import); this window only carries them to the screen.
#pragma once

#include "importplan.h"
#include "recordbuffer.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QToolBar;

namespace castrel {

class Grid;

class TFImportBill : public QWidget {
    Q_OBJECT
public:
    explicit TFImportBill(QWidget *parent = nullptr);
    ~TFImportBill() override;

    RecordBuffer &buffer() { return buffer_; }
    Grid *grid() const { return grid_; }
    ImportPlan *plan() const { return plan_.get(); }
    QComboBox *accountBox() const { return account_; }
    QComboBox *profileBox() const { return profile_; }
    QLabel *filesLabel() const { return files_; }
    QLabel *summaryLabel() const { return summary_; }

public slots:
    // Asks for a file and adds it; false when cancelled or refused.
    bool addFile();
    // Adds a statement file read with the chosen layout and account. The
    // problems of a file that cannot be read are shown and nothing is added.
    bool addFile(const QString &path);
    // Writes the new rows (after a question); true when written.
    bool importRows();
    // Lets the user choose an earlier import and takes it back.
    bool undoImport();
    // Drops every file and row.
    void clearFiles();
    // Asks for a file, lets the user name its columns and keeps that layout
    // under a name of the user's (tried before the generic bank layout);
    // then adds the file read with it. False when cancelled or refused.
    bool defineProfile();

private:
    void fillGrid();
    void refreshStates();
    void rowEdited(int row, int field);
    QVector<StatementProfile> profiles() const;

    std::unique_ptr<ImportPlan> plan_;
    RecordBuffer buffer_;
    QToolBar *toolbar_;
    QComboBox *account_;
    QComboBox *profile_;
    QLabel *files_;
    QLabel *summary_;
    Grid *grid_;
    bool filling_ = false;
};

// Registers "导入账单" with the function registry.
void registerImportWindows();

} // namespace castrel
