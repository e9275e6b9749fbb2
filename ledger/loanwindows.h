// The transfer bill TFBankCount, the loan bills TFborrowloan and the
// repayment bills TFpayoff: thin users of the one bill window
// (daybillwindow.h) over TransferBill, LoanBill and RepaymentBill
// (rules/bills/transferbill.h, rules/bills/loanbill.h). The repayment bill adds the
// loan picker: the loan column's ellipsis button, a double-click in it or
// text typed into it open PickBills for the open loans of its side, and the
// chosen loans fill the rows.
//
// Window names: "FBankCount", "Fborrowloan_1" / "_2", "Fpayoff_1" / "_2"
// (1 borrowing, 2 lending, as the menu hints "borrow" / "loan" choose).
#pragma once

#include "daybillwindow.h"
#include "loanbill.h"
#include "transferbill.h"

namespace castrel {

class TFBankCount : public BillWindow {
    Q_OBJECT
public:
    explicit TFBankCount(QWidget *parent = nullptr);
    TransferBill &bill() { return static_cast<TransferBill &>(dayBill()); }
    // The title of a window opened for one entry ("银行转账单").
    void showsOneEntry();
};

class TFborrowloan : public BillWindow {
    Q_OBJECT
public:
    explicit TFborrowloan(int number, QWidget *parent = nullptr);
    LoanBill &bill() { return static_cast<LoanBill &>(dayBill()); }
};

class TFpayoff : public BillWindow {
    Q_OBJECT
public:
    explicit TFpayoff(int number, QWidget *parent = nullptr);
    RepaymentBill &bill() { return static_cast<RepaymentBill &>(dayBill()); }
    // The loan picker for the bill (the open loans of its side).
    void pickLoans();

protected:
    // Also a double-click on the loan cell (the grid answers it as a click
    // on the cell's button), so that the picker opens once.
    void ellipsisClicked(const QString &field) override;
};

// The menu's openers: the open window of the kind to the front, or a new
// maximised child of the main window.
TFBankCount *openTransferWindow();
TFborrowloan *openLoanWindow(int number);
TFpayoff *openRepaymentWindow(int number);

// Registers the menu captions 银行转帐 (16), 借出登记 (17) / 借入登记 (19) and
// 借出还款 (18) / 借入还款 (20), and the openers of one entry of the kinds
// BCK, JRH, JCH, HJR, HJC and BTZ (the adjustment dialog).
void registerLoanWindows();

} // namespace castrel
