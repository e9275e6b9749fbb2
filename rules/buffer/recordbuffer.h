// The in-memory record buffer behind every grid of the program.
//
// A window reads a query into a RecordBuffer (typed fields declared by the
// window, rows copied from the statement), shows it in a Grid through one
// RecordModel, and writes back only with explicit statements of its own.
// The buffer carries the editing rules the windows hang their checks on:
// a current row; edit / insert / append / post / cancel; a before-post check
// that may refuse the row (message and the column to focus); an after-post
// hook; delete; a filter that hides rows without re-querying; and footer sums.
//
// Uses QtCore only, so the rules built on it are tested without widgets.
// Storage is by column and typed, so a buffer of a million rows costs about
// what the rows' own values cost.
#pragma once

#include "money.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace castrel {

class Statement;
class Connection;

enum class FieldType { Text, Money, Integer, Real, Date, Bool };

// How a grid column edits its cell.
enum class CellButton {
    None,
    PickList,    // a drop-down list of FieldDef::pickList, button always shown
    Ellipsis,    // a "..." button; the grid signals ellipsisClicked
    Calendar,    // a calendar drop-down (Date fields)
    Calculator,  // a drop-down calculator (Money / Real fields)
};

struct FieldDef {
    QString name;                 // field name, matched to query columns without regard to case
    FieldType type = FieldType::Text;
    QString caption;              // grid caption / export header; empty = the name
    int widthChars = 10;          // column width in characters
    QString displayFormat;        // "0.00" for money, "yyyy-mm-dd" for dates; empty = plain
    bool visible = true;          // hidden fields are neither shown nor exported
    bool readOnly = false;
    CellButton button = CellButton::None;
    QStringList pickList;
};

// Why a before-post check refused the row: the message (empty for a silent
// refusal) and the field the grid should focus.
struct PostRefusal {
    QString message;
    QString focusField;
};

class RecordBuffer;

// Where the rows of a buffer read page by page come from: a grid then reads
// the rows that come into view, and whatever needs every row (a filter, a
// find, an export, a print, the last row) reads the rest first. While rows
// are unread the footer takes its sums from the source.
class RowSource {
public:
    virtual ~RowSource() = default;
    // Appends up to `limit` further rows in the result's order
    // (RecordBuffer::appendRows); false once no row is left.
    virtual bool fetch(RecordBuffer &buffer, int limit) = 0;
    // The sum of a field over every row of the result, read or not; nullopt
    // while it is not known (the footer then shows nothing for it).
    virtual std::optional<Money> total(const QString &field) const
    {
        Q_UNUSED(field);
        return std::nullopt;
    }
};

class RecordBuffer : public QObject {
    Q_OBJECT
public:
    enum class State { Browse, Edit, Insert };

    explicit RecordBuffer(QObject *parent = nullptr);
    ~RecordBuffer() override;

    // ---- fields
    void setFields(const QVector<FieldDef> &fields);  // clears all rows
    const QVector<FieldDef> &fields() const;
    int fieldCount() const;
    int fieldIndex(const QString &name) const;  // -1 when absent; ignores case
    FieldDef &field(const QString &name);       // asserts the field exists
    const FieldDef &field(int index) const;
    // Changes a field's display setting (caption, width, format, visible,
    // read-only, button, pick list) and tells the views.
    void updateField(const FieldDef &def);

    // ---- filling
    // Replaces all rows with the statement's rows (stepped to the end). Each
    // field takes the column of its name; fields without a column stay null.
    void load(Statement &query);
    // Declares one field per column of the (prepared) query, in its order:
    // a column named in known takes that definition, any other becomes a
    // Text field captioned with its name. For lists whose columns the caller
    // does not spell out (record pickers); declare Money and Date columns in
    // known so they are read and shown as such.
    void defineFields(const Statement &query, const QVector<FieldDef> &known = {});
    void clear();  // no rows; state Browse

    // ---- reading page by page (for reading only: no editing while rows
    // remain unread)
    // Replaces all rows with the first `firstPage` rows of the source; the
    // rest is read by fetchMore() and fetchAll(). load(), clear() and
    // setFields() let go of the source.
    void open(std::unique_ptr<RowSource> source, int firstPage);
    bool canFetchMore() const;  // rows of the source remain unread
    RowSource *rowSource() const;  // null when every row is read
    // Reads up to `limit` more rows of the source, the views told; returns
    // how many. A read that fails leaves the source as it stood.
    int fetchMore(int limit);
    void fetchAll();
    // The source's totals changed (they may arrive after the first page):
    // the views and footers ask again.
    void totalsChanged() { emit valuesChanged(); }
    // For row sources: appends up to `limit` rows of the statement, stepping
    // it on from where it stands, and returns how many. `complete` (when
    // given) fills what the buffer computes itself for the new source rows
    // [first, first + count) before the views are told of them. On return
    // after `limit` rows the statement still stands on the last row read.
    int appendRows(Statement &query, int limit,
                   const std::function<void(int first, int count)> &complete = {});

    // ---- rows (indexes count the rows the filter lets through, in order)
    int rowCount() const;
    bool isEmpty() const { return rowCount() == 0; }
    int currentRow() const;  // -1 when empty
    // Moves the cursor. A pending row is settled first: posted when it was
    // changed (a refused post keeps the cursor where it is), dropped when it
    // was inserted and never changed, left as it was when only opened.
    void setCurrentRow(int row);
    bool first() { if (isEmpty()) return false; setCurrentRow(0); return true; }

    QVariant value(int row, int field) const;  // null QVariant for null
    QVariant value(int row, const QString &field) const { return value(row, fieldIndex(field)); }
    bool isNull(int row, const QString &field) const;
    QString text(int row, const QString &field) const;    // null -> ""
    Money money(int row, const QString &field) const;     // null -> 0
    Money money(int row, int field) const;
    qint64 integer(int row, const QString &field) const;  // null -> 0
    double real(int row, const QString &field) const;
    QDate date(int row, const QString &field) const;      // invalid for null
    QDate date(int row, int field) const;
    bool boolean(int row, const QString &field) const;
    // The current row's values (for the windows' rules).
    QVariant current(const QString &field) const { return value(currentRow(), field); }
    QString currentText(const QString &field) const { return text(currentRow(), field); }

    // Sets a value of the current row, entering Edit state first when
    // browsing. Values are converted to the field's type (Money from Money or
    // its raw count, Date from QDate or "yyyy-mm-dd", Bool from bool).
    void setValue(const QString &field, const QVariant &v);
    void setValue(int row, int field, const QVariant &v);  // the same for any row
    void setMoney(const QString &field, Money m);
    // Writes a value of any row as it is, without opening the row for
    // editing and without a signal: for columns a window computes in bulk
    // (a running balance over a million rows). Call valuesChanged() once
    // after the last one so views and footers follow.
    void store(int row, int field, const QVariant &v);
    // The same for a Text field's text and a Money field's amount, without
    // building a value; nothing is written to a field of another type.
    void storeText(int row, int field, QStringView text);
    void storeMoney(int row, int field, Money m);

    // ---- editing
    State state() const;
    bool isEditing() const { return state() != State::Browse; }
    // True when a value of the pending row was set since edit / insert.
    bool isModified() const;
    bool edit();      // Browse -> Edit on the current row; false when empty
    // Insert a blank row before the current one / append one at the end; the
    // new row becomes current in state Insert. A pending new row that was
    // never changed is dropped first. Refused (false) when a pending row does
    // not post, or when canInsert says no.
    bool insert();
    bool append();
    // Runs beforePost; on refusal keeps the state, stores the refusal and
    // emits postRefused. On success returns to Browse and runs afterPost.
    bool post();
    void cancel();    // drops the pending changes (an inserted row disappears)
    bool deleteCurrent();  // false when empty
    const PostRefusal &lastRefusal() const;

    std::function<bool(RecordBuffer &, PostRefusal &)> beforePost;  // false refuses
    std::function<void(RecordBuffer &)> afterPost;
    std::function<bool(RecordBuffer &)> canInsert;                  // false refuses a new row

    // ---- filter
    // Hides rows for which the predicate is false (given the unfiltered row
    // index); no re-query. The rows a source has not given yet are read first. An empty function shows all rows. A pending row
    // that is refused on posting keeps its changes and the filter is not
    // changed (false).
    bool setFilter(std::function<bool(const RecordBuffer &, int sourceRow)> keep);
    void clearFilter() { setFilter({}); }
    // Reads a value by unfiltered row index (for filter predicates).
    QVariant sourceValue(int sourceRow, int field) const;
    int sourceRowCount() const;
    int sourceRow(int row) const;  // the unfiltered index of a visible row; -1 when none
    // A source row's value of a Text field read in place, without a copy;
    // valid until the buffer changes. Empty for null, for fields of other
    // types and for indexes out of range.
    QStringView sourceText(int sourceRow, int field) const;
    // One flag per source row: whether the text of some field of the row
    // (as text() writes it: money in its plain form, dates yyyy-MM-dd)
    // contains needle, exactly and with case. An empty needle flags every
    // row. Works column by column on the stored values: texts are searched
    // in place, and numbers and dates are written into a scratch buffer only
    // in columns whose text could hold the needle at all; no QString or
    // QVariant is made per cell, so a find over a million rows stays quick.
    std::vector<bool> sourceRowsContaining(QStringView needle) const;

    // ---- footer (while a source has rows unread: its totals)
    Money sum(const QString &field) const;  // over the visible rows
    double realSum(const QString &field) const;
    // The one text of a footer sum, for the grid, the printed grid and the
    // report alike: the sum over the visible rows with the field's display
    // format, or with `format` when one is given ("0.00", "#,##0.00"). Money
    // and whole numbers are summed exactly, even beyond the range of one
    // amount; a format without a number pattern shows two decimals for money
    // and reals and none for whole numbers.
    QString sumText(const QString &field, const QString &format = QString()) const;

    // Display text of a cell with its field's display format ("0.00",
    // "yyyy-mm-dd"); bools as "是"/"否".
    QString displayText(int row, int field) const;

signals:
    void fieldsChanged();
    void aboutToReset();
    void reset();
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void valueChanged(int row, int field);
    // Any values may have changed (after store()); emit it yourself.
    void valuesChanged();
    void currentRowChanged(int row);
    void stateChanged(castrel::RecordBuffer::State state);
    void postRefused(const castrel::PostRefusal &refusal);

private:
    bool settleForNewRow();
    // A blank row at visible position row (unfiltered index source), current,
    // in state Insert, with the views told.
    void startNewRow(int row, int source);
    // Removes the visible row and moves the current row to its neighbour,
    // with the views told; the caller has already left any editing state.
    void removeRowAt(int row);
    // Reads rows of the statement onto the end of the stored rows; count.
    int readRows(Statement &query, int limit);
    // The source's total of a field while rows remain unread.
    std::optional<Money> pendingTotal(const QString &field) const;

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace castrel
