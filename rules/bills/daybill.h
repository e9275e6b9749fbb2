// The day-bill core: what every bill window of the ledger shares, whatever
// kind of entry it writes. A day bill holds one day's entries of one kind in
// a record buffer; the user enters rows, loads a saved day to change it and
// saves, which replaces the loaded day as a whole in one transaction.
//
// A kind is three things:
//   * a row of a kinds table (DayBillKind): names, captions, messages, the
//     accounts offered, the report, the few switches in which the kinds'
//     frames differ;
//   * a writer (DayBillWriter): the kind's buffer fields and row checks, its
//     day query, its checks before saving, the statements that write its
//     rows and those that take a loaded day back;
//   * a thin window over the one bill window (ledger/billwindow.h).
// The core owns the frame: mode, loaded day (DayScope), record filter,
// person and account lists with their ids, typed amount / account / person,
// new / append / delete row, loading a day (discard question, empty-day
// message) and the save skeleton:
//
//   store the row being edited (row checks)
//   -> writer.checkBeforeSave           (e.g. goods entries are refused)
//   -> nothing to save in a new bill    ("没有可以保存的记录！")
//   -> modify mode: the loaded day unchanged since it was read, else
//      refused with "当前日期的记录已在别处被修改…" (before any question)
//   -> writer.prepareSave               (per-row checks, budget; may ask)
//   -> one transaction: the posting (with the money guard), the loaded day
//      unchanged (again, now that the transaction holds it),
//      writer.takeBack (modify mode), writer.writeRows, commit
//        failure: "保存失败..." + the engine's text; buffer, mode, loaded
//                 day and record filter untouched; nothing written
//        a balance or amount outside Money's range: refused with its own
//                 message, nothing written
//        WriteRefused (daywrite.h) from any writer step: its message, its
//                 row made current, refused, nothing written
//   -> the written ids into the buffer's "recordid" field
//   -> afterWrite (the window's print prompt) when the kind has a report,
//      else "记录保存成功！"
//   -> a new bill.
//
// Posting (posting.h): a writer moves no balance itself. It inserts its
// entries and hands each to DayWrite::posting.apply(); its take-back hands
// the loaded day's scope to posting.takeBack(). The posting holds the money
// guard (moneyguard.h) for the whole save, so every balance it moves is
// refused beyond the range; arithmetic a writer does in C++ uses the
// checked helpers there.
//
// Writers for further kinds, what the frame offers them:
//   * rows that write two entries (a transfer pair): writeRows draws as many
//     ids as it needs with DayWrite::newId and returns one id per buffer row
//     (or an empty one) for the "recordid" field;
//   * rows that keep their ids on a re-save (loans): in modify mode the
//     writer reads the row's own "recordid" from the buffer instead of
//     drawing one; the take-back deleted the old entry first;
//   * read-only columns filled from a picker (repayments choose loans):
//     the kind's window runs the picker, the writer builds the statement and
//     hands it to DayBill::replaceRows with a source number of its own
//     (>= FirstWriterSource); fields(source) marks those columns read-only;
//   * a typed amount limited by the row (a repayment's rest): acceptsAmount;
//   * choosing an account that resets other cells (a transfer's person and
//     date): listColumns names every account column, accountChosen follows;
//   * a loaded day confined further (loans still open): DayBillKind::
//     dayCondition joins the DayScope, so load and take-back agree.
// The writer's state lives for one save: prepareSave may collect the rows it
// will write, and writeRows uses them.
#pragma once

#include "db.h"
#include "dayscope.h"
#include "daywrite.h"
#include "messages.h"
#include "posting.h"
#include "recordbuffer.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>
#include <functional>
#include <memory>

namespace castrel {

// One entry of the account or person list: the id travels with the name.
struct ListEntry {
    QString id;
    QString name;
};

// One row of a day-bill kinds table.
struct DayBillKind {
    QString windowName{};            // component name, e.g. "FConsume"
    int registryCaption = 0;       // menu caption the window registers under
    QString prefix{};                // entry id prefix written (store/entrykinds.h)
    int title = 0;                 // window title and header text
    int personLabel = 0;           // header person box label
    QString accountQuery{};          // accounts offered: id, short name[, in use], in list order
    int noAccounts = 0;            // shown when no account is offered (setUp fails); 0: no check
    QString reportTemplate{};        // print prompt after a save; empty: "记录保存成功！"
    int emptyDayMessage = 0;       // after the day text when a loaded day is empty
    MsgIcon emptyDayIcon = MsgIcon::Information;
    int deleteQuestion = 0;        // asked before a row is deleted
    int loadFailure = 0;           // a failing day query: this text, '\r', the engine's text
                                   // (no icon); 0: the error reaches the caller
    int setUpFailure = 0;          // a failing set-up query in the window: this text, '\r', the
                                   // engine's text (no icon); 0: the general error report
    bool asksBeforeLoad = true;    // loading a day asks before dropping the rows on screen
    bool newRowsInModify = false;  // a loaded day accepts new rows
    bool filterMatchesPartner = false;  // DayScope::filterMatchesPartner
    QString dayCondition{};          // DayScope::extraCondition
    bool hasGridMenu = false;      // the grid's right-click "增加" / "删除"
};

// A grid column that names an entry of a list; the hidden id field beside
// it keeps the entry exact when two share a name.
struct ListColumn {
    enum class List { Accounts, Persons };
    QString nameField;  // shown, e.g. "BankId"
    QString idField;    // hidden, e.g. "AccountId"
    List list = List::Accounts;
};

class DayBill;

// The check of the text typed into one field's cells: "" takes the text,
// anything else is the message, and the cell keeps its value.
struct TypedTextCheck {
    QString field;
    std::function<QString(const QString &text)> problem;
};

class DayBillWriter {
public:
    virtual ~DayBillWriter() = default;
    virtual const DayBillKind &kind() const = 0;

    // ---- the buffer
    // The buffer's fields for a source: DayBill::NewBill, DayBill::Day or a
    // writer's own (>= DayBill::FirstWriterSource). For Day, in the order of
    // dayQuery's columns.
    virtual QVector<FieldDef> fields(const DayBill &bill, int source) const = 0;
    // The account and person columns. Default: "BankId"/"AccountId" of the
    // accounts and "Customer"/"PersonId" of the persons.
    virtual QVector<ListColumn> listColumns() const;
    // The day's rows: a select over consume_record whose condition is
    // scope.where(alias); its columns fill the Day fields.
    virtual QString dayQuery(const DayScope &scope) const = 0;
    // Before a row is stored in the buffer; a refusal names the message and
    // the field to focus.
    virtual bool checkRow(const DayBill &bill, const RecordBuffer &b, PostRefusal &refusal) const = 0;
    // A stored row that is no entry (nothing typed that counts) and is
    // dropped at once; also what New row leaves in place instead of adding
    // another.
    virtual bool isBlankRow(const RecordBuffer &b, int row) const = 0;
    // The checks of text typed into the kind's own fields (amounts, accounts
    // and persons are the bill's: typeAmount, typeAccount, typePerson).
    virtual QVector<TypedTextCheck> typedTextChecks() const { return {}; }
    // Whether a typed amount is taken for the current row (it has already
    // parsed as an exact amount). Refusing shows nothing.
    virtual bool acceptsAmount(const DayBill &, Money) const { return true; }
    // Before the delete question: false refuses the current row's deletion
    // (the writer has said why), e.g. a loan that has repayments.
    virtual bool mayDeleteRow(DayBill &, int row) { (void)row; return true; }
    // After an account was chosen into column field of the current row.
    virtual void accountChosen(DayBill &, const QString &field) { (void)field; }
    // After a day was loaded into the buffer (before the empty-day message).
    virtual void dayLoaded(DayBill &) {}
    // After a new bill started (buffer empty, mode New).
    virtual void newBillStarted(DayBill &) {}

    // ---- saving (DayBill::save runs these in the order of the header)
    // Before "nothing to save"; shows its own message and returns false to
    // refuse. May throw DbError (the save then fails with "保存失败...").
    virtual bool checkBeforeSave(DayBill &) { return true; }
    // After "nothing to save", before the transaction: the per-row checks
    // and questions; collects what writeRows will write. False refuses (its
    // message shown, the failing row current).
    virtual bool prepareSave(DayBill &bill) = 0;
    // Modify mode only, first in the transaction: takes the loaded day
    // (w.scope) back whole, every balance it moved included, through
    // w.posting.takeBack. Must cost a fixed number of statements whatever
    // the day's size.
    virtual void takeBack(DayWrite &w) = 0;
    // Writes the rows collected by prepareSave, each entry handed to
    // w.posting.apply. Returns, per buffer row, the id to show in its
    // "recordid" field (empty to leave it).
    virtual QStringList writeRows(DayWrite &w) = 0;
};

class DayBill : public QObject {
    Q_OBJECT
public:
    enum class Mode { New, Modify };
    enum class LoadResult { Cancelled, Empty, Loaded };
    enum class SaveResult { Saved, Refused, Failed };
    // Buffer sources for DayBillWriter::fields.
    enum : int { NewBill = 0, Day = 1, FirstWriterSource = 100 };

    // userId / admin: the person working (CurrentUser's UserId and Admin),
    // kept for the bill's whole life. Owns the writer.
    DayBill(std::unique_ptr<DayBillWriter> writer, Connection &conn, const QString &userId, bool admin,
            QObject *parent = nullptr);
    ~DayBill() override;

    // Window set-up: the person list (every person for an administrator,
    // otherwise only the user), the account list and a new bill. When the
    // kind needs accounts and none is offered, shows its message and
    // returns false; the buffer then stays without fields and nothing can
    // be entered or saved. Throws DbError.
    bool setUp();
    bool isReady() const { return ready_; }

    // New-bill mode, empty buffer, no record filter, unlocked rows, day
    // picker on now.
    void startNewBill();

    const DayBillKind &dayKind() const { return writer_->kind(); }
    DayBillWriter &writer() { return *writer_; }
    Connection &connection() const { return conn_; }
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
    // Sets the person box's text; true when it is one of the person names.
    // The person stays the one chosen while the text is still that
    // person's name; otherwise it is the first person of that name.
    bool setHeaderPerson(const QString &name);
    // The person box's entry chosen by its position: exact for shared names.
    bool chooseHeaderPerson(int index);
    // Id of the header person, empty when the text names none.
    QString headerPersonId() const { return headerPersonId_; }

    QDate loadedDay() const { return loadedDay_; }
    // The loaded day's scope and its rows as they were read: a save in
    // modify mode refuses to replace rows that changed since.
    const LoadedDay &loadedRows() const { return loaded_; }
    const QString &recordFilter() const { return recordFilter_; }
    // The loaded day's condition, for every statement on it.
    DayScope scope() const;

    const QVector<ListEntry> &accounts() const { return accounts_; }
    const QVector<ListEntry> &persons() const { return persons_; }
    QStringList accountNames() const;
    QStringList personNames() const;
    static int indexOfName(const QVector<ListEntry> &list, const QString &name);

    // Delete row / New row are disabled while locked (a writer locks the
    // rows of a day it may not change).
    bool rowsLocked() const { return rowsLocked_; }
    void setRowsLocked(bool locked);

    // ---- entering rows (each acts on the current row; an empty buffer
    // gets a row first)
    // Typed amount: an exact amount the writer accepts is taken; other text
    // shows "\"text\"不是合法的数值！" and the amount keeps its value.
    bool typeAmount(const QString &text);
    // Typed account / person: accepted only when it is a name of the list
    // (the first entry of that name), otherwise refused silently. field: the
    // account column (ListColumn::nameField); empty for the first.
    bool typeAccount(const QString &text, const QString &field = QString());
    bool typePerson(const QString &text);
    // Picked from the pick list by position: exact even for shared names.
    bool chooseAccount(int index, const QString &field = QString());
    bool choosePerson(int index);
    // A contact picked in the contact search: fills "Linkid" and "Linkman".
    bool chooseContact(const QString &linkId, const QString &linkman);
    // The contact search of a contact column: both patterns "%" + text + "%".
    static QString contactSearchSql();

    // New row (the grid's Down key): the next row, or a new one after the
    // last; a blank new row stays the new row. Nothing is added in modify
    // mode unless the kind allows it, nor while the rows are locked.
    bool newRow();
    // The grid menu's "增加": appends only while the buffer holds rows.
    bool appendFromMenu();
    // Deletes the current row after the kind's question; false when empty,
    // locked or cancelled.
    bool deleteRow();

    // Modify: asks (when the kind does) before dropping rows on screen, then
    // loads the day of the day picker, confined to the record filter when
    // set. An empty day shows the kind's message and keeps the mode.
    LoadResult loadDay();
    // Opening for one entry (flow window): day, person, filter, load.
    LoadResult openForEntry(const QString &dateText, const QString &personName, const QString &entryId);
    // Replaces the buffer with a statement's rows (a writer's picker
    // source); the first row becomes current. Throws DbError.
    void replaceRows(Statement &query, int source);
    // Asks before dropping unsaved rows ("确定放弃当前录入的记录？"-style
    // question of loading); true when there are none or the user agrees.
    bool mayDropRows();

    // Rows typed, changed or deleted since the bill was started, loaded or
    // saved: what would be lost if the bill went away now. Blank rows (the
    // writer's isBlankRow) are no work.
    bool hasUnsavedRows() const;

    // Saving: the skeleton of the header. On refusal or failure the buffer,
    // mode, loaded day and record filter stay as they were.
    SaveResult save();
    // The print prompt, run with the rows just written still in the buffer.
    std::function<void(DayBill &)> afterWrite;

    // The list entry id a buffer row is written with: the row's own id when
    // it still names that entry, else the first entry of the row's name;
    // empty when the name is in no entry. field: an account column (empty
    // for the first).
    QString accountIdOfRow(int row, const QString &field = QString()) const;
    QString personIdOfRow(int row) const;
    // The same, failing the save with a message naming the missing entry.
    QString accountIdOrThrow(int row, const QString &field = QString()) const;
    QString personIdOrThrow(int row) const;

    // The visible grid columns in order (captions), for the window and tests.
    QStringList visibleCaptions() const;

    // A grid showing this buffer tells the user why a row was refused and
    // moves the focus; bill windows turn the bill's own message off so that
    // every refusal is told once.
    void setReportsRefusals(bool on) { reportsRefusals_ = on; }

signals:
    void modeChanged(castrel::DayBill::Mode mode);
    void rowsLockedChanged(bool locked);

protected:
    void setMode(Mode m);
    void openBuffer(int source);
    bool ensureRow();

private:
    const ListColumn *listColumn(const QString &field, ListColumn::List list) const;
    static QString idOfRow(const QVector<ListEntry> &list, const QString &name, const QString &id);

    std::unique_ptr<DayBillWriter> writer_;  // Owned.
    Connection &conn_;                        // Not owned.
    QString userId_;
    bool admin_;
    const QVector<ListColumn> listColumns_;   // the writer's, fixed for the bill's life
    RecordBuffer buffer_;
    bool ready_ = false;
    Mode mode_ = Mode::New;
    QDateTime day_;
    QDate loadedDay_;
    LoadedDay loaded_;
    QString recordFilter_;
    QString headerPerson_;
    QString headerPersonId_;
    QVector<ListEntry> accounts_;
    QVector<ListEntry> retiredAccounts_;  // not offered; rows loaded with one keep it
    QVector<ListEntry> persons_;
    bool rowsLocked_ = false;
    bool reportsRefusals_ = true;
    // The rows as the bill was started or loaded, to tell unsaved work.
    QVector<QVariantList> rowsAsKept_;
    QVector<QVariantList> enteredRows() const;
    void keepRows() { rowsAsKept_ = enteredRows(); }
};

} // namespace castrel
