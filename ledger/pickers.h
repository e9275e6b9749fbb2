// The bill picker and the print prompt: two small modal dialogs the bill
// windows open.
//
//  - TFsel_dj / PickBills: choose one or more open items (loans not yet
//    repaid, open receivables or payables) to draw into a bill.
//  - TFPrintMegBox / AskPrint: after a successful save, ask whether to print.
#pragma once

#include "recordbuffer.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace castrel {

class Connection;
class Grid;

class TFsel_dj : public QDialog {
    Q_OBJECT
public:
    explicit TFsel_dj(QWidget *parent = nullptr);

    // Reads the open items of a kind ("JRH", "JCH", "YSH", "YFH") that the
    // user pattern lets through ("%%" for an administrator, otherwise the
    // user's id) and sets up the columns. False when there is none.
    bool load(Connection &conn, const QString &kind, const QString &userPattern);
    Grid *grid() const { return grid_; }
    RecordBuffer &items() { return items_; }
    // The chosen ids, each in single quotation marks, joined with commas:
    // the Ctrl-selected rows in selection order, or the current row alone
    // when none is Ctrl-selected. "" when there is no row.
    QString chosenIds() const;

private:
    void setUpColumns();

    RecordBuffer items_;
    Grid *grid_;           // Owned (child).
    QPushButton *ok_;      // Owned (child).
    QPushButton *cancel_;  // Owned (child).
};

// Lets the user choose open items of a kind to draw into a bill: "JRH"
// (money borrowed) or "JCH" (money lent) from consume_record, "YSH"
// (receivables) or "YFH" (payables) from fixedsz; only items whose rest is
// not 0, and for a user who is not an administrator only the items he
// entered himself (userId), administrators see all.
// True with ids = "'id1','id2',..." (ready as the value list of an SQL
// in-condition) when the user confirmed; false when cancelled or when there
// is nothing open to draw (then nothing is shown at all).
bool PickBills(const QString &kind, const QString &userId, bool isAdmin, QString &ids,
               QWidget *parent = nullptr);
// The same for the logged-in person (CurrentUser).
bool PickBills(const QString &kind, QString &ids, QWidget *parent = nullptr);

class TFPrintMegBox : public QDialog {
    Q_OBJECT
public:
    // The answers, as the callers compare them.
    enum Answer { Print = 6, DesignPrint = 1, Cancel = 7, Closed = 2 };

    explicit TFPrintMegBox(QWidget *parent = nullptr);
    void setPrompt(const QString &text, const QString &caption);
    // The close box (and Escape) answer Closed.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *text_;          // Owned (child).
    QPushButton *cancel_;   // Owned (child).
};

// Asks whether to print after a save: 6 for "打印", 1 for "设计打印", 7 for
// "取消" (which has the focus, so Enter answers it), 2 for the close box.
int AskPrint(const QString &text, const QString &caption, QWidget *parent = nullptr);

} // namespace castrel
