// The income and expense bill windows, TFearning and TFConsume: one window
// class, TFBill, parameterised by the bill's kind; the rules live in Bill
// (bill.h), the window only wires its toolbar, header, grid and keys to it.
//
// Layout, top to bottom: the toolbar (save, modify, delete row, new row,
// draw, calculator, close), the header (the bill's title, the day picker and
// the person box) and the grid of the day's entries with its footer.
//
// Named parts, for finding them (objectName):
//   actions  ActSave, ActModify, ActDeleteRow, ActNewRow, ActDraw, ActCalc,
//            ActClose (in the toolbar "ToolBar1"); MenuAdd, MenuDelete (the
//            expense grid's right-click menu)
//   header   LblTitle, LblDate, DateRq (the day picker), LblPerson,
//            CmbPerson (the person box)
//   grid     DBGrid1
#pragma once

#include "bill.h"
#include "report.h"

#include <QWidget>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QToolBar;

namespace castrel {

class Grid;

class TFBill : public QWidget {
    Q_OBJECT
public:
    // Runs the whole window set-up for the person working (CurrentUser):
    // fonts, toolbar, captions, person and account lists and a new bill.
    // Without an account to offer the user is told (string 669) and the
    // window stays without a bill.
    TFBill(BillKind kind, QWidget *parent = nullptr);
    ~TFBill() override;

    Bill &bill() { return *bill_; }
    Grid *grid() const { return grid_; }
    QDateEdit *dayPicker() const { return day_; }
    QComboBox *personBox() const { return person_; }
    QAction *action(const QString &objectName) const;

    // Opening for one entry: day, person and record filter set, the day
    // loaded; Modify and draw disabled.
    Bill::LoadResult openForEntry(const QString &dateText, const QString &personName, const QString &entryId);

    // The toolbar's actions.
    Bill::SaveResult save();
    Bill::LoadResult modify();
    void deleteRow();
    void newRow();
    void draw();
    void closeWindow();

    // The category picker for the current row (ellipsis, double-click or
    // typing into the category cell).
    void pickCategory();
    // The contact search of the contact column (editions that show it).
    void pickContact(const QString &text);

    // Puts the focus into the grid; a new bill's empty grid then offers one
    // empty row to type into.
    void focusGrid();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar();
    void buildHeader();
    void buildGrid();
    void wireGrid();
    void syncHeader();
    void commitGridEditor();
    void dropUntouchedRow();
    void offerEmptyRow();
    void moveOnAfterPick();
    bool gridFocused() const;
    void afterWrite(Bill &bill);
    void enterRemark();
    void saveAction();
    void modifyAction();
    void calculator();

    BillKind kind_;
    Bill *bill_;              // Owned (child).
    QToolBar *toolbar_;       // Owned (child).
    QLabel *title_;           // Owned (child).
    QDateEdit *day_;          // Owned (child).
    QComboBox *person_;       // Owned (child).
    Grid *grid_;              // Owned (child).
    QMenu *gridMenu_ = nullptr;  // Owned (child); the expense bill only.
    QAction *save_ = nullptr, *modify_ = nullptr, *deleteRow_ = nullptr, *newRow_ = nullptr, *draw_ = nullptr,
            *calc_ = nullptr, *close_ = nullptr;  // Owned (toolbar).
    Report report_;           // the bill's report, loaded after each save
};

// The expense bill "支出登记单", window name "FConsume".
class TFConsume : public TFBill {
    Q_OBJECT
public:
    explicit TFConsume(QWidget *parent = nullptr) : TFBill(BillKind::Expense, parent) {}
};

// The income bill "收入登记单", window name "Fearning".
class TFearning : public TFBill {
    Q_OBJECT
public:
    explicit TFearning(QWidget *parent = nullptr) : TFBill(BillKind::Income, parent) {}
};

// The menu's opener: brings the open window of the kind to the front, or
// creates it as a maximised child window of the main window (a top-level
// window when there is none) with the focus in the grid. Returns the window.
TFBill *openBillWindow(BillKind kind);

// Opens one entry in a separate instance, shown modally and maximised as an
// ordinary top-level window (the flow window's "open this entry"): the day
// picker on dateText ("yyyy-mm-dd"), the person box on personName (nothing
// selected when the name is not offered), the day loaded confined to the
// entry. Returns true when the user has closed the window.
bool openBillForEntry(BillKind kind, const QString &dateText, const QString &personName,
                      const QString &entryId, QWidget *parent = nullptr);

// Starts the desktop's calculator in its own window; when none is installed
// the user is told so. False when nothing was started.
bool startSystemCalculator();

// Registers the openers under strings 1015 "支出登记" and 1014 "收入登记".
void registerBillWindows();

} // namespace castrel
