// The income and expense bill without its window: one day's entries of one
// kind in a record buffer, the rules of entering them, loading a saved day
// and saving (billsave.h).
//
// The two bills are twins; what differs between them is data (BillKindInfo),
// never a second implementation. The windows TFConsume and TFearning wire
// widgets to one Bill each: the grid shows buffer(), the toolbar calls
// save() / loadDay() / deleteRow() / newRow(), the cell editors hand typed
// text to typeAmount() / typeAccount() / typePerson(), the category picker's
// choice goes to chooseCategory(). The bill shows its own messages through
// the message service (store/messages.h); the window moves the focus to the
// field a refused row names (RecordBuffer::postRefused).
//
// Rows carry the ids of their account and person in hidden fields
// (AccountId, PersonId) beside the names the grid shows, so that two
// accounts sharing a short name, or two persons sharing a name, each keep
// their own rows.
#pragma once

#include "db.h"
#include "recordbuffer.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace castrel {

enum class BillKind { Expense, Income };

// Everything in which the expense and the income bill differ.
struct BillKindInfo {
    BillKind kind;
    QString windowName;        // "FConsume" / "Fearning"
    int registryCaption;       // string 1015 "支出登记" / 1014 "收入登记"
    QString prefix;            // entry id prefix: "XFH" / "SRH"
    int title;                 // window title and header: 307 / 363
    int personLabel;           // 672 / 673
    QString pickerKind;        // category picker kind: "Consume" / "Earning"
    QString treeCode;          // "consume_type" / "earning_type"
    QString accountQuery;      // the accounts offered, in list order
    int accountSign;           // a written row moves the account by sign * amount
    QString settledBalance;    // contact balance a drawn row settles: "yfye" / "ysye"
    QString advanceBalance;    // contact balance of an advance: "ufye" / "usye"
    QString advancePrefix;     // fixedsz rows offsetting an advance: "UFH" / "USH"
    QString drawKind;          // bill picker kind of the draw button: "YFH" / "YSH"
    QString drawCaption;       // draw button caption
    bool usesBudget;           // expense budget check and use
    QString reportTemplate;    // "Payout.fr3" / "Income.fr3", in the program's folder
    int emptyDayMessage;       // 335 / 376
    int deleteQuestion;        // 321 / 368
    int missingCategory;       // 328 / 373
    int missingAmount;         // 329 / 374
    int drawRefused;           // 337 / 336
    bool hasGridMenu;          // right-click "增加" / "删除"
    // Column captions (string numbers): category, amount, account, date, person.
    int captionCategory, captionAmount, captionAccount, captionDate, captionPerson;
    int captionAdvance;        // 802 "是否预付款" / 798 "是否预收款"
};
const BillKindInfo &billKindInfo(BillKind kind);

// One entry of the account or person list: the id travels with the name.
struct ListEntry {
    QString id;
    QString name;
};

// What the category picker hands back.
struct CategoryChoice {
    QString id;       // TreeNodeID
    QString caption;  // the leaf's own caption
    QString stockId;  // linked stock item; blank for none
    int mlv = 0;      // its gross-margin percentage
};

class Bill : public QObject {
    Q_OBJECT
public:
    enum class Mode { New, Modify };
    enum class LoadResult { Cancelled, Empty, Loaded };
    enum class SaveResult { Saved, Refused, Failed };

    // userId / admin: the person working (CurrentUser's UserId and Admin).
    // The bill keeps them for its whole life.
    Bill(BillKind kind, Connection &conn, const QString &userId, bool admin, QObject *parent = nullptr);
    ~Bill() override;
    // The windows' form: the shared connection and the logged-in person
    // (CurrentUser). Owned by the caller.
    static Bill *forCurrentUser(BillKind kind, QObject *parent = nullptr);

    // Window set-up: the person list (every person for an administrator,
    // otherwise only the user), the account list and a new bill. With no
    // account to offer shows string 669 and returns false; the buffer then
    // stays without fields and nothing can be entered or saved.
    bool setUp();
    bool isReady() const { return ready_; }

    // New-bill mode, empty buffer, no record filter, day picker on now.
    void startNewBill();

    const BillKindInfo &kind() const { return *kind_; }
    Connection &connection() { return conn_; }
    RecordBuffer &buffer() { return buffer_; }
    const RecordBuffer &buffer() const { return buffer_; }
    Mode mode() const { return mode_; }
    const QString &userId() const { return userId_; }
    bool isAdmin() const { return admin_; }
    // The pattern of "userid like :userid" in the day's statements.
    QString userPattern() const { return admin_ ? QStringLiteral("%%") : userId_; }

    // The header's day picker and person box.
    QDateTime day() const { return day_; }
    void setDay(const QDateTime &day) { day_ = day; }
    void setDay(const QDate &day) { day_ = QDateTime(day, QTime(0, 0)); }
    QString headerPerson() const { return headerPerson_; }
    // Sets the person box's text; true when it is one of the person names
    // (on leaving the box the window puts the focus back otherwise).
    bool setHeaderPerson(const QString &name);

    QDate loadedDay() const { return loadedDay_; }
    const QString &recordFilter() const { return recordFilter_; }

    const QVector<ListEntry> &accounts() const { return accounts_; }
    const QVector<ListEntry> &persons() const { return persons_; }
    QStringList accountNames() const;
    QStringList personNames() const;

    // Delete row / New row are disabled after loading a day that holds an
    // entry made by a goods bill.
    bool rowsLocked() const { return rowsLocked_; }
    // The draw button: shown only above edition level 1.
    static bool drawAvailable();

    // ---- entering rows (each acts on the current row)
    // Fills the current row from a chosen category and resets its account
    // (first of the list), person (header box), date (day picker) and
    // advance flag. On an empty buffer a row is appended first. False when
    // there is no row to fill (modify mode refuses new rows).
    bool chooseCategory(const CategoryChoice &choice);
    // Typed amount: a number is taken; other text shows
    // "\"text\"不是合法的数值！" and the amount keeps its value.
    bool typeAmount(const QString &text);
    // Typed account / person: accepted only when it is a name of the list
    // (the first entry of that name), otherwise refused silently.
    bool typeAccount(const QString &text);
    bool typePerson(const QString &text);
    // Picked from the pick list by position: exact even for shared names.
    bool chooseAccount(int index);
    bool choosePerson(int index);
    // A contact picked in the contact search (editions with a contact column).
    bool chooseContact(const QString &linkId, const QString &linkman);
    // Switches the advance flag; without a contact shows "请先选择客商".
    bool toggleAdvance();
    // The contact search of the contact column: both patterns "%" + text + "%".
    static QString contactSearchSql();

    // New row (the grid's Down key): the next row, or a new one after the
    // last. In modify mode nothing is added.
    bool newRow();
    // The expense grid's "增加": appends only while the buffer holds rows.
    bool appendFromMenu();
    // Deletes the current row after the kind's question; false when empty or
    // cancelled.
    bool deleteRow();

    // Modify: asks before dropping unsaved rows, then loads the day of the
    // day picker (confined to the record filter when set).
    LoadResult loadDay();
    // Opening for one entry (flow window): day, person, filter, load.
    LoadResult openForEntry(const QString &dateText, const QString &personName, const QString &entryId);

    // Drawing receivables / payables, split around the window's bill picker:
    // prepareDraw asks before dropping rows and refuses in modify mode; the
    // window then runs the picker and hands the chosen ids to loadDrawn.
    bool prepareDraw();
    void loadDrawn(const QStringList &fixedIds);

    // Saving (billsave.cpp): the checks, the budget check, the writing in one
    // transaction. On success afterWrite (the window's print prompt) runs
    // with the rows just written still in the buffer (with their entry ids;
    // names, not ids, of accounts and persons), or, without it,
    // "记录保存成功！" is shown; then a new bill starts. On refusal or failure
    // the buffer, mode, loaded day and record filter stay as they were.
    SaveResult save();
    std::function<void(Bill &)> afterWrite;

    // The account / person id a buffer row is written with: the row's own id
    // when it still names that list entry, else the first entry of the row's
    // name. Empty when the name is in no list entry.
    QString accountIdOfRow(int row) const;
    QString personIdOfRow(int row) const;

    // The visible grid columns in order (captions), for the window and tests.
    QStringList visibleCaptions() const;

    // A grid showing this buffer tells the user why a row was refused
    // (ui/grid.h) and moves the focus; the bill windows turn the bill's own
    // message off so that every refusal is told once.
    void setReportsRefusals(bool on) { reportsRefusals_ = on; }

signals:
    void modeChanged(castrel::Bill::Mode mode);
    void rowsLockedChanged(bool locked);

private:
    enum class Source { NewBill, Day, Draw };
    void openBuffer(Source source);
    QVector<FieldDef> fieldsFor(Source source) const;
    bool checkRow(RecordBuffer &b, PostRefusal &refusal);
    void setMode(Mode m);
    void setRowsLocked(bool locked);
    bool ensureRow();
    static int indexOfName(const QVector<ListEntry> &list, const QString &name);
    static QString idOfRow(const QVector<ListEntry> &list, const QString &name, const QString &id);

    const BillKindInfo *kind_;  // Not owned (static table).
    Connection &conn_;           // Not owned.
    QString userId_;
    bool admin_;
    RecordBuffer buffer_;
    bool ready_ = false;
    Mode mode_ = Mode::New;
    QDateTime day_;
    QDate loadedDay_;
    QString recordFilter_;
    QString headerPerson_;
    QVector<ListEntry> accounts_;
    QVector<ListEntry> persons_;
    bool rowsLocked_ = false;
    bool reportsRefusals_ = true;
};

} // namespace castrel
