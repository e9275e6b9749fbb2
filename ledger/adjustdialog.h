// The adjustment of a balance-adjustment entry, TFadjustDate ("余额调整单"):
// a small modal dialog that changes the entry's date and amount and moves
// its account by the difference. The rule (one transaction, old amount and
// account taken from the stored entry) is adjustEntry (rules/bills/adjustment.h);
// the dialog shows the entry and hands the typed values to it.
//
// Named parts: LblBank, DateOld (disabled), DateNew, EditOld (read-only),
// EditNew, BtnOk, BtnCancel.
#pragma once

#include "adjustment.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace castrel {

class TFadjustDate : public QDialog {
    Q_OBJECT
public:
    explicit TFadjustDate(QWidget *parent = nullptr);

    // Shows the stored entry: account, date and amount (exactly, with every
    // decimal it has, so that confirming unchanged changes nothing).
    void setEntry(const AdjustmentEntry &entry);
    // "确 定": a new amount that is no number is refused (string 333) and
    // the dialog stays; otherwise the entry is rewritten and the dialog
    // closes. A refused or failed write is told and the dialog stays.
    void confirm();
    // True once the entry has been rewritten.
    bool written() const { return written_; }

private:
    AdjustmentEntry entry_;
    QLabel *bank_;           // Owned (child).
    QDateEdit *oldDate_;     // Owned (child).
    QDateEdit *newDate_;     // Owned (child).
    QLineEdit *oldAmount_;   // Owned (child).
    QLineEdit *newAmount_;   // Owned (child).
    QPushButton *ok_;        // Owned (child).
    QPushButton *cancel_;    // Owned (child).
    bool written_ = false;
};

// Opens the dialog modally for the stored adjustment entryId and returns
// when it closes: true when the entry was rewritten. An id that is no
// adjustment opens nothing (false); one that is no longer stored is told
// (string 2308).
bool openAdjustmentForEntry(const QString &entryId, QWidget *parent = nullptr);

} // namespace castrel
