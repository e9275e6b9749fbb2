// The one bill window: widgets wired to any day bill (rules/bills/daybill.h).
// Every bill window of the ledger (income, expense, transfer, loans,
// repayments) is a thin subclass that lists its toolbar's actions and adds
// its own pickers; the rules stay in the DayBill.
//
// Layout, top to bottom: the toolbar (built from a list of BillActions),
// the header (the bill's title, the day picker and the person box) and the
// grid of the day's entries with its footer.
//
// What the window does for every kind:
//   * typed amounts, accounts (every account column of the writer) and
//     persons go to the bill, which takes them or says why not;
//   * the contact column ("Linkman") opens the contact search on its
//     ellipsis button or on typed text;
//   * the remark column switches to the preferred input method;
//   * Save, Modify, Delete row, New row (a Down key in the grid),
//     calculator and Close; the kind's grid menu "增加" / "删除";
//   * after a save, the kind's print prompt (when it has a report);
//   * opening for one entry: day, person and filter set, the day loaded,
//     Modify disabled;
//   * unsaved rows are unsaved work (ui/windows.h): closing the program,
//     a restore or a clearing asks before they are lost; closing the
//     window itself (Close, the close box, the entry window's close box)
//     asks whether to save them first.
// MDI children are opened only through ui/windows (showChildWindow).
//
// Named parts, for finding them (objectName): the actions' own names (in the
// toolbar "ToolBar1"), MenuAdd / MenuDelete (grid menu "PopupMenu1"),
// LblTitle, LblDate, DateRq (the day picker), LblPerson, CmbPerson, DBGrid1.
#pragma once

#include "daybill.h"
#include "report.h"
#include "windows.h"

#include <QVector>
#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QToolBar;

namespace castrel {

class Grid;

// One toolbar button.
struct BillAction {
    QString objectName;          // "ActSave"
    QString caption;             // with "&" before its Alt key
    QString image;               // bitmap resource name, "BMP_SAVE"; empty for none
    std::function<void()> run;
    bool separatorBefore = false;
};

class BillWindow : public QWidget, public UnsavedWork {
    Q_OBJECT
public:
    ~BillWindow() override;

    // Rows typed or changed and not saved (closing the program asks first).
    bool hasUnsavedWork() const override { return bill_->hasUnsavedRows(); }

    DayBill &dayBill() { return *bill_; }
    Grid *grid() const { return grid_; }
    QDateEdit *dayPicker() const { return day_; }
    QComboBox *personBox() const { return person_; }
    QAction *action(const QString &objectName) const;

    // Opening for one entry: day, person and record filter set, the day
    // loaded; Modify disabled (and what disabledForEntry() names).
    DayBill::LoadResult openForEntry(const QString &dateText, const QString &personName, const QString &entryId);

    // The toolbar's common actions.
    DayBill::SaveResult save();
    DayBill::LoadResult modify();
    void deleteRow();
    void newRow();
    void closeWindow();
    // Whether the window may close now. With typed or changed rows not yet
    // saved it asks "是否保存" (Yes / No / Cancel): Yes saves and lets it
    // close only when the save went through (a refused save keeps the
    // window and its rows); No drops the rows; Cancel keeps the window.
    bool confirmClose();

    // The contact search of the contact column.
    void pickContact(const QString &text);

    // Puts the focus into the grid; a new bill's empty grid then offers one
    // empty row to type into.
    void focusGrid();

protected:
    // Takes the bill (reparented to the window). Nothing is built yet: the
    // subclass calls build() with its actions.
    BillWindow(DayBill *bill, QWidget *parent);

    // Builds toolbar, header and grid, sets the bill up (its lists and a new
    // bill) and wires the grid. footerLabelField: the column that shows
    // "合计:" under it; the amount column "Rmoney" shows its sum.
    void build(const QVector<BillAction> &actions, const QString &footerLabelField);

    // The common actions, in their usual captions and images.
    BillAction saveAction();
    BillAction modifyAction();
    BillAction deleteRowAction();
    BillAction newRowAction();
    BillAction calculatorAction();
    BillAction closeAction();

    // An ellipsis button or a double-click in a cell of field; the default
    // opens the contact search in the contact column.
    virtual void ellipsisClicked(const QString &field);
    virtual void cellDoubleClicked(const QString &field) { (void)field; }
    // Actions disabled besides Modify when the window shows one entry.
    virtual QStringList disabledForEntry() const { return {}; }

    // Helpers for the subclasses' pickers.
    void commitGridEditor();
    void dropUntouchedRow();
    bool gridFocused() const;
    void moveOnAfterPick();
    void reportError(const DbError &e);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildToolbar(const QVector<BillAction> &actions);
    void buildHeader();
    void buildGrid();
    void wireGrid(const QString &footerLabelField);
    void syncHeader();
    void offerEmptyRow();
    void printPrompt();
    void enterRemark();

    DayBill *bill_;              // Owned (child).
    QToolBar *toolbar_ = nullptr;     // Owned (child).
    QLabel *title_ = nullptr;         // Owned (child).
    QDateEdit *day_ = nullptr;        // Owned (child).
    QComboBox *person_ = nullptr;     // Owned (child).
    Grid *grid_ = nullptr;            // Owned (child).
    QMenu *gridMenu_ = nullptr;       // Owned (child); kinds with a grid menu only.
    Report report_;                   // the bill's report, loaded after each save
};

// The menu's opener of a bill window: brings the open window named name to
// the front, or creates one with make and shows it as a maximised child of
// the main window (a top-level window when there is none), with the focus
// in the grid. Returns the window.
BillWindow *openBillWindowNamed(const QString &name, const std::function<BillWindow *()> &make);

// Opens one entry in a separate instance, shown modally and maximised as an
// ordinary top-level window (the flow window's "open this entry"): make
// creates the window inside the given dialog; the day picker goes to
// dateText ("yyyy-mm-dd"), the person box to personName, the day is loaded
// confined to the entry. Returns when the user has closed the window.
bool openBillForEntryWith(const std::function<BillWindow *(QWidget *dialog)> &make, const QString &dateText,
                          const QString &personName, const QString &entryId, QWidget *parent);

} // namespace castrel
