// The account and person flow window TFbalanced ("收支流水查询"): the entries of
// an account, a person or (opened from the monthly table) one month, with
// weekday, kind name, signed amount and running balance; rows coloured by
// kind; eight legend toggles and a find box that hide rows without asking
// the ledger again; the balance check of one account's whole ledger; an entry
// opened in its own bill by double-click or 修改. The question itself is
// FlowQuery (rules).
//
// Named parts: ToolBar1 with ActRefresh, ActModify, ActCalc, ActExport,
// ActPrint, ActClose; LblHeading; PnlPerson (LblPerson, CmbPerson, RbOwner
// "按帐户对应人查询", RbCustomer "按收支填写人查询"); PnlBank (LblBank, CmbBank);
// PnlDates (ChkDateRange, LblStart, DateStart, LblEnd, DateEnd); LblFind,
// EdtFind; SpeedButton1 ... SpeedButton8 (the legend toggles, in the order of
// the entry-kinds table); DBGrid1.
#pragma once

#include "flowquery.h"

#include <QSet>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;
class QToolButton;

namespace castrel {

class Grid;

class TFbalanced : public QWidget {
    Q_OBJECT
public:
    enum Mode { AccountMode = 100, PersonMode = 101, MonthMode = 0 };
    // Builds and sets up the window for the person working (CurrentUser)
    // and runs the question once.
    explicit TFbalanced(Mode mode, QWidget *parent = nullptr);
    // Month detail: the month's entries of the kinds listed, for a person
    // (an id; "%" every person) as account owner or as the entry's person.
    TFbalanced(const QString &monthKey, const QString &personId, bool byOwner, const QStringList &kinds,
               QWidget *parent = nullptr);
    ~TFbalanced() override;

    Mode mode() const { return mode_; }
    Grid *grid() const { return grid_; }
    RecordBuffer &data() { return data_; }
    FlowFilter filter() const;

    // Runs the question for the controls' filters (its first page of rows;
    // the grid reads on as it scrolls) and applies the toggles and the find
    // text. Once that first screen is painted, finishQuery() follows.
    void runQuery();
    // The footer's total and, when it applies, the balance check: each is one
    // aggregate over the whole result, so they wait for the first screen.
    // Runs by itself after runQuery(); nothing when done already.
    void finishQuery();
    // Re-applies the toggles and find text to the rows held (no statement).
    void applyView();
    // Opens the current row's entry in its own window, then runs again.
    void openCurrentEntry();
    void exportData();
    void printData();
    // The filter line of the printed grid.
    QString printFilterLine() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void setUp();
    QToolButton *legendToggle(int index) const;

    Mode mode_;
    QString monthKey_;
    QString monthPerson_;
    QStringList kinds_;
    RecordBuffer data_;
    Grid *grid_ = nullptr;           // Owned (child).
    QLabel *heading_ = nullptr;
    QWidget *personPanel_ = nullptr, *bankPanel_ = nullptr, *datePanel_ = nullptr;
    QComboBox *person_ = nullptr, *bank_ = nullptr;
    QRadioButton *byOwner_ = nullptr, *byCustomer_ = nullptr;
    QCheckBox *dateRange_ = nullptr;
    QDateEdit *start_ = nullptr, *end_ = nullptr;
    QLineEdit *find_ = nullptr;
    QTimer *findTimer_ = nullptr;    // the find box waits for a pause in typing
    QVector<QToolButton *> toggles_;
    bool settingUp_ = true;
    QTimer *finishTimer_ = nullptr;  // finishQuery() once the first screen is painted
    bool finishPending_ = false;
    bool paintedSinceQuery_ = false;
    int finishWaits_ = 0;
};

// The menu's opener for hint "bank" (account mode) or "user" (person mode):
// the open window of that mode brought forward, or a new one.
TFbalanced *openFlowWindow(const QString &hint);

// The month detail of the monthly table, shown modally; returns when closed.
void showMonthDetail(QWidget *owner, const QString &monthKey, const QString &personId, bool byOwner,
                     const QStringList &kinds);

} // namespace castrel
