// The income and expense bills: the first kinds on the day-bill core
// (daybill.h). What the two kinds share with every bill (mode, loaded day,
// lists, typed amount / account / person, rows, loading, the save skeleton)
// is the core's; this file adds what only they have: the category picker's
// choice, the advance flag, drawing receivables and payables, and their
// kinds table. Their writer (incomeexpensewriter.h) holds their checks, statements and
// take-back.
//
// The two bills are twins; what differs between them is data (BillKindInfo),
// never a second implementation. The windows TFConsume and TFearning wire
// the one bill window (ledger/billwindow.h) to one Bill each.
//
// Rows carry the ids of their account and person in hidden fields
// (AccountId, PersonId) beside the names the grid shows, so that two
// accounts sharing a short name, or two persons sharing a name, each keep
// their own rows.
#pragma once

#include "daybill.h"

#include <QString>
#include <QStringList>

namespace castrel {

enum class BillKind { Expense, Income };

// Everything in which the expense and the income bill differ.
struct BillKindInfo {
    BillKind kind;
    DayBillKind day;           // the core's row: names, captions, messages, accounts, report
    QString pickerKind;        // category picker kind: "Consume" / "Earning"
    QString treeCode;          // "consume_type" / "earning_type"
    int accountSign;           // a written row moves the account by sign * amount
    QString settledBalance;    // contact balance a drawn row settles: "yfye" / "ysye"
    QString advanceBalance;    // contact balance of an advance: "ufye" / "usye"
    QString advancePrefix;     // fixedsz rows offsetting an advance: "UFH" / "USH"
    QString drawKind;          // bill picker kind of the draw button: "YFH" / "YSH"
    QString drawCaption;       // draw button caption
    bool usesBudget;           // expense budget check and use
    int missingCategory;       // 328 / 373
    int missingAmount;         // 329 / 374
    int drawRefused;           // 337 / 336
    // Column captions (string numbers): category, amount, account, date, person.
    int captionCategory, captionAmount, captionAccount, captionDate, captionPerson;
    int captionAdvance;        // 802 "是否预付款" / 798 "是否预收款"
};
const BillKindInfo &billKindInfo(BillKind kind);

// What the category picker hands back.
struct CategoryChoice {
    QString id;       // TreeNodeID
    QString caption;  // the leaf's own caption
    QString stockId;  // linked stock item; blank for none
    int mlv = 0;      // its gross-margin percentage
};

class Bill : public DayBill {
    Q_OBJECT
public:
    Bill(BillKind kind, Connection &conn, const QString &userId, bool admin, QObject *parent = nullptr);
    ~Bill() override;
    // The windows' form: the shared connection and the logged-in person
    // (CurrentUser). Owned by the caller.
    static Bill *forCurrentUser(BillKind kind, QObject *parent = nullptr);

    const BillKindInfo &kind() const { return *kind_; }

    // The draw button: shown only above edition level 1.
    static bool drawAvailable();

    // Fills the current row from a chosen category and resets its account
    // (first of the list), person (header box), date (day picker) and
    // advance flag. On an empty buffer a row is appended first. False when
    // there is no row to fill (modify mode refuses new rows).
    bool chooseCategory(const CategoryChoice &choice);
    // Switches the advance flag; without a contact shows "请先选择客商".
    bool toggleAdvance();

    // Drawing receivables / payables, split around the window's bill picker:
    // prepareDraw asks before dropping rows and refuses in modify mode; the
    // window then runs the picker and hands the chosen ids to loadDrawn.
    bool prepareDraw();
    void loadDrawn(const QStringList &fixedIds);

    // The buffer source of drawn rows (DayBillWriter::fields).
    static constexpr int Drawn = DayBill::FirstWriterSource;

private:
    const BillKindInfo *kind_;  // Not owned (static table).
    bool following_ = false;    // a cell that follows another is being set
};

} // namespace castrel
