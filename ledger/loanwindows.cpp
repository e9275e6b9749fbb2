// The transfer, loan and repayment bill windows (see loanwindows.h).
#include "loanwindows.h"

#include "adjustdialog.h"
#include "entrykinds.h"
#include "entryopeners.h"
#include "grid.h"
#include "pickers.h"
#include "session.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QLabel>
#include <QTimer>

namespace castrel {

namespace {
// The loan column's field name; it is compared to ellipsis field names without regard to case.
const QString F_LOAN = QStringLiteral("recordtype");

// Field names compare without regard to case, so "RecordType" and "recordtype" match.
bool sameField(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }


// The side of a menu call: the hint's, else the caption's own.
int sideOf(const QString &caption, const QString &hint, int borrowCaption)
{
    // A side number from the hint comes first. When loanKindNumber gives 0, the caption decides:
    // the borrowCaption string gives side 1 and any other caption gives side 2.
    const int n = loanKindNumber(hint);
    return n ? n : (caption == S(borrowCaption) ? 1 : 2);
}
} // namespace

// ---------------------------------------------------------------- transfers

TFBankCount::TFBankCount(QWidget *parent)
    : BillWindow(new TransferBill(db(), CurrentUser.UserId, CurrentUser.Admin), parent)
{
    // The transfer bill passes "frombank" where the repayment bill passes its loan column and the
    // loan bill passes an empty name.
    build({saveAction(), modifyAction(), deleteRowAction(), newRowAction(), calculatorAction(), closeAction()},
          QStringLiteral("frombank"));
    // The header names the bill; the window's title is the menu's.
    if (auto *title = findChild<QLabel *>(QStringLiteral("LblTitle")))
        title->setText(S(377));
    setWindowTitle(S(379));
}

// A window opened for one entry takes the header's string as its title, so title and header match.
void TFBankCount::showsOneEntry() { setWindowTitle(S(377)); }

// ---------------------------------------------------------------- loans

TFborrowloan::TFborrowloan(int number, QWidget *parent)
    : BillWindow(new LoanBill(number, db(), CurrentUser.UserId, CurrentUser.Admin), parent)
{
    build({saveAction(), modifyAction(), deleteRowAction(), newRowAction(), calculatorAction(), closeAction()},
          QString());
}

// ---------------------------------------------------------------- repayments

TFpayoff::TFpayoff(int number, QWidget *parent)
    : BillWindow(new RepaymentBill(number, db(), CurrentUser.UserId, CurrentUser.Admin), parent)
{
    build({saveAction(), modifyAction(), deleteRowAction(), newRowAction(), calculatorAction(), closeAction()},
          F_LOAN);
    // Typing into the loan column opens the picker; the typed text is not used.
    grid()->setTypingOpensEllipsis(F_LOAN);
    // Returning false refuses the typed text. The picker is queued with a zero-delay timer, so it
    // opens only after the grid has finished with the keystroke, not from inside the text check.
    grid()->setTextCheck(F_LOAN, [this](int, const QString &, QString &) {
        grid()->keepCellAfterTypedText();
        QTimer::singleShot(0, this, &TFpayoff::pickLoans);
        return false;
    });
}

void TFpayoff::ellipsisClicked(const QString &field)
{
    // Only the loan column opens the picker; every other column keeps the base window's handling.
    if (sameField(field, F_LOAN))
        pickLoans();
    else
        BillWindow::ellipsisClicked(field);
}

void TFpayoff::pickLoans()
{
    RepaymentBill &b = bill();
    // Nothing is picked while the bill is not ready.
    if (!b.isReady())
        return;
    // The pending cell edit is committed and an untouched row is dropped before the picker opens,
    // so chooseLoans works on settled rows.
    commitGridEditor();
    dropUntouchedRow();
    try {
        QString chosen;
        // PickBills gives the chosen ids quoted and joined by commas. A cancel or an empty choice
        // returns here, so the grid does not get the focus back.
        if (!PickBills(b.loanPrefix(), b.userId(), b.isAdmin(), chosen, this))
            return;
        // The ids reach chooseLoans with their quotes still on; SkipEmptyParts drops empty pieces.
        b.chooseLoans(chosen.split(QLatin1Char(','), Qt::SkipEmptyParts));
    } catch (const DbError &e) {
        reportError(e);
    }
    grid()->setFocus();
}

// ---------------------------------------------------------------- openers

TFBankCount *openTransferWindow()
{
    // The returned window is cast back to the class whose factory is given under this window name.
    return static_cast<TFBankCount *>(
        openBillWindowNamed(transferKind().windowName, [] { return new TFBankCount(nullptr); }));
}

TFborrowloan *openLoanWindow(int number)
{
    // The side number chooses which kind's window name is used, so each side has its own window.
    return static_cast<TFborrowloan *>(openBillWindowNamed(loanKindInfo(number).loanBill.windowName,
                                                           [number] { return new TFborrowloan(number, nullptr); }));
}

TFpayoff *openRepaymentWindow(int number)
{
    return static_cast<TFpayoff *>(openBillWindowNamed(loanKindInfo(number).repayBill.windowName,
                                                       [number] { return new TFpayoff(number, nullptr); }));
}

void registerLoanWindows()
{
    // Transfers take no side, so the caption and hint are ignored.
    RegisterFunction(S(transferKind().registryCaption), [](const QString &, const QString &) { openTransferWindow(); });
    for (int caption : {17, 19})
        RegisterFunction(S(caption), [](const QString &c, const QString &hint) { openLoanWindow(sideOf(c, hint, 19)); });
    for (int caption : {18, 20})
        RegisterFunction(S(caption),
                         [](const QString &c, const QString &hint) { openRepaymentWindow(sideOf(c, hint, 20)); });

    // One entry of each kind, as the flow windows open it.
    registerEntryOpener(transferKind().prefix, [](QWidget *parent, const EntryRef &e) {
        // The one-entry window is built with the given dialog as parent and given the one-entry
        // title.
        return openBillForEntryWith([](QWidget *dialog) {
            auto *w = new TFBankCount(dialog);
            w->showsOneEntry();
            return w;
        }, e.date, e.userName, e.recordId, parent);
    });
    // Both sides register an opener for their loan prefix and their repayment prefix, four openers
    // in all.
    for (int number : {1, 2}) {
        const LoanKindInfo &k = loanKindInfo(number);
        registerEntryOpener(k.loanBill.prefix, [number](QWidget *parent, const EntryRef &e) {
            return openBillForEntryWith([number](QWidget *dialog) { return new TFborrowloan(number, dialog); }, e.date,
                                        e.userName, e.recordId, parent);
        });
        registerEntryOpener(k.repayBill.prefix, [number](QWidget *parent, const EntryRef &e) {
            return openBillForEntryWith([number](QWidget *dialog) { return new TFpayoff(number, dialog); }, e.date,
                                        e.userName, e.recordId, parent);
        });
    }
    // Adjustment entries open the adjustment dialog by record id instead of a bill window.
    registerEntryOpener(entryKindOf(EntryRole::Adjustment).prefix, [](QWidget *parent, const EntryRef &e) {
        return openAdjustmentForEntry(e.recordId, parent);
    });
}

} // namespace castrel
