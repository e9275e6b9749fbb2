// The persons window TFpersonnel ("人员资料维护") and the person card
// TFzhycard ("人员信息卡片"). The window lists the administrator's row (the
// one person this edition keeps) and edits it through the card; storing and
// the card's checks are the rules of person.h.
#pragma once

#include "person.h"

#include <QDialog>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolBar;

namespace castrel {

class Grid;
class RecordBuffer;

class TFzhycard : public QDialog {
    Q_OBJECT
public:
    explicit TFzhycard(QWidget *parent = nullptr);

    // Fills the fields, the rights and the new-person mark (an empty code).
    void setCard(const PersonCard &card);
    PersonCard card() const;
    bool isNewPerson() const { return newPerson_; }

    // "确  定": the blank and password checks; the card closes with OK when
    // they pass.
    void confirm();
    // The duplicate-code check when a new person's code field is left.
    bool checkCodeNotTaken();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRights();

    QLineEdit *userid_;
    QLineEdit *code_;
    QLineEdit *name_;
    QLineEdit *password_;
    QLineEdit *relation_;
    QLineEdit *birthday_;
    QComboBox *sex_;
    QLineEdit *pasask_;
    QLineEdit *pasans_;
    QLabel *pasaskLabel_;
    QLabel *pasansLabel_;
    QCheckBox *admin_;
    QCheckBox *query_;
    QLabel *note_;
    bool newPerson_ = false;
};

class TFpersonnel : public QWidget {
    Q_OBJECT
public:
    explicit TFpersonnel(QWidget *parent = nullptr);
    ~TFpersonnel() override;

    Grid *grid() const { return grid_; }
    RecordBuffer *buffer() const { return buffer_; }
    // Reads the persons (as each showing does).
    void load();
    // Modify (button or double click): the card for the current row, or a
    // new person when the grid is empty; stored when confirmed. True when a
    // person was stored.
    bool modify();
    bool exportGrid();

private:
    QToolBar *toolbar_;
    QLabel *title_;
    Grid *grid_;
    RecordBuffer *buffer_;
};

// Opens the persons window or brings the open one to the front.
TFpersonnel *openPersonnelWindow();
// Registers the opener under string 43.
void registerPersonWindows();

} // namespace castrel
