// The income and expense bill windows, TFearning and TFConsume: one thin
// window class, TFBill, over the one bill window (daybillwindow.h) and a
// Bill (rules/bills/bill.h). It adds what only these two kinds have: the category
// picker, the advance flag (double-click), drawing receivables / payables
// and their toolbar.
//
// Toolbar, left to right: save, modify, delete row, new row, draw,
// calculator, close (ActSave, ActModify, ActDeleteRow, ActNewRow, ActDraw,
// ActCalc, ActClose); the other named parts are the bill window's.
#pragma once

#include "bill.h"
#include "daybillwindow.h"

namespace castrel {

class TFBill : public BillWindow {
    Q_OBJECT
public:
    // Runs the whole window set-up for the person working (CurrentUser):
    // fonts, toolbar, captions, person and account lists and a new bill.
    // Without an account to offer the user is told (string 669) and the
    // window stays without a bill.
    TFBill(BillKind kind, QWidget *parent = nullptr);
    ~TFBill() override;

    Bill &bill() { return *bill_; }

    // Drawing receivables / payables through the bill picker.
    void draw();
    // The category picker for the current row (ellipsis, double-click or
    // typing into the category cell).
    void pickCategory();

protected:
    void ellipsisClicked(const QString &field) override;
    void cellDoubleClicked(const QString &field) override;
    QStringList disabledForEntry() const override { return {QStringLiteral("ActDraw")}; }

private:
    BillKind kind_;
    Bill *bill_;  // Not owned (the bill window owns it).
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

// Opens one entry in a separate instance, shown modally and maximised (the
// flow window's "open this entry"); see openBillForEntryWith.
bool openBillForEntry(BillKind kind, const QString &dateText, const QString &personName,
                      const QString &entryId, QWidget *parent = nullptr);

// Registers the openers under strings 1015 "支出登记" and 1014 "收入登记",
// and the entry openers of their id prefixes (ui/entryopeners.h).
void registerBillWindows();

} // namespace castrel
