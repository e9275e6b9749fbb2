// The grid of every bill, query and picker window: a table view on one
// RecordModel over the window's RecordBuffer, with
//  - the column set-up read from the buffer's FieldDefs (caption, width in
//    characters, display format, hidden, read-only, cell button), re-applied
//    whenever the buffer is reopened or a field's settings change;
//  - one footer row kept under its columns while scrolling and resizing;
//  - cell editors: pick list and calendar (their buttons always shown), an
//    ellipsis button that only signals, a drop-down calculator for amounts;
//  - text checks that may refuse typed text, with or without a message;
//  - whole-row selection with Ctrl multi-selection (kept in click order);
//  - the keys of the program's grids: Down on the last row appends a row
//    unless the buffer refuses; Enter either confirms (pickers) or moves on
//    (in the bills from cell to editable cell, row after row, also out of a
//    cell editor); Left/Right may scroll one column instead of moving the
//    cell;
//  - columns that may fit the grid's width: text columns give way (the
//    widest first), one column takes what is left over;
//  - a per-row colour hook.
//
// A refused row (the buffer's before-post check) is reported here: the
// message, when there is one, in an information box, and the focus goes to
// the field the check named. Windows therefore do not show those messages.
#pragma once

#include "recordmodel.h"

#include <QHash>
#include <QSet>
#include <QTableView>

namespace castrel {

class GridDelegate;
class GridFooter;

class Grid : public QTableView {
    Q_OBJECT
public:
    explicit Grid(QWidget *parent = nullptr);
    ~Grid() override;
    using QTableView::edit;
    // A cell editor is open.
    bool isEditingCell() const { return state() == EditingState; }
    // Writes an open cell editor's text (through the text checks) and closes
    // it; before a save or any action that reads the buffer.
    void commitEditor() { commitOpenEditor(); }

    // Shows a buffer (Not owned; it must outlive the grid or be reset first).
    void setBuffer(RecordBuffer *buffer);
    RecordBuffer *buffer() const { return buffer_; }
    RecordModel *recordModel() const { return model_; }

    // ---- fonts
    // Cells, titles and footer in face string 774 at size string 777 (bill grids).
    void useBillFonts();
    // Cells, titles and footer in one font (pickers use 10 points).
    void setGridFont(const QFont &font);

    // ---- columns and cursor
    int columnOf(const QString &field) const;  // -1 when absent
    QString fieldAt(int column) const;
    QString currentField() const;
    // Puts the cursor on a field of the current row and focuses the grid.
    void setCurrentField(const QString &field);
    // The next visible column of the current row; from the last one back to
    // the first (the bills' "moving on" after a picker filled a row).
    void moveToNextColumn();
    // The next editable cell of the current row; after the row's last one
    // the first editable cell of the next row, and after the last row a new
    // row (unless the buffer refuses, as for Down). Leaving a row stores it
    // (its checks may keep the cursor there).
    void moveToNextEditableCell();
    // Re-applies the FieldDefs to the columns (done by itself on reopening).
    void applyFields();
    // Columns fit the grid's width: when the columns are wider than the
    // grid, text columns narrow in proportion (none below its caption and
    // button), so that every column stays in view as long as possible;
    // when they are narrower, slackField (if shown) takes the rest. Empty
    // slackField: nothing widens.
    void setFitColumnsToWidth(bool on, const QString &slackField = QString());

    // ---- footer (one row; an item per field; none = no footer shown)
    void setFooterSum(const QString &field);                         // sum of the visible rows
    void setFooterText(const QString &field, const QString &text);   // e.g. S(102) "合计:"
    // The number of visible rows put into a mask: the first run of '0' / '#'
    // is replaced by the count ("共0条记录" -> "共12条记录").
    void setFooterCount(const QString &field, const QString &mask);
    void clearFooter();
    bool hasFooter() const { return !footer_.isEmpty(); }
    QString footerText(const QString &field) const;

    // ---- typed text
    // Called with the text typed into a field's cell before it is written
    // (the model's text check, RecordModel::TypedTextRole). Return false to
    // refuse it (the cell keeps its value); a non-empty message is shown in
    // an information box. Number fields refuse text that is no number by
    // themselves with "\"text\"不是合法的数值！".
    using TextCheck = RecordModel::TextCheck;
    void setTextCheck(const QString &field, TextCheck check);
    // Typing into this field's cell does not open an editor: the first key
    // emits ellipsisClicked instead (its text is discarded).
    void setTypingOpensEllipsis(const QString &field, bool on = true);
    // Hands text typed into a cell to the model (its check, its reading as
    // the field's type, then the write); false when refused, after showing
    // why. Used by the editors.
    bool acceptTypedText(int row, const QString &field, const QString &text);

    // ---- pick lists of records
    // A pick-list field whose entries stand for records (accounts, persons):
    // ids() gives the record id of each entry of the field's pick list, in
    // its order, and idField is the row's field that holds the id. The
    // editor opens on the entry of the row's id, so that of two entries of
    // one name the row's own shows; an entry chosen from the list is handed
    // to `picked` by its position and never looked up by its text again.
    // Text typed that is no entry goes the way of typed text (text checks).
    using PickHandler = std::function<bool(int row, int entry)>;
    void setPickEntries(const QString &field, const QString &idField, std::function<QStringList()> ids,
                        PickHandler picked);
    bool hasPickEntries(const QString &field) const;
    // The entry of the row's id in the field's list; -1 when none.
    int pickedEntryOfRow(int row, const QString &field) const;
    // Hands an entry chosen in the editor over; false when it was refused.
    bool acceptPickedEntry(int row, const QString &field, int entry);

    // ---- behaviour
    // Read-only grids (pickers, queries): no editing, no appending.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }
    void setAppendOnDown(bool on) { appendOnDown_ = on; }
    // Enter (outside an editor) emits confirmed() instead of moving on.
    void setEnterConfirms(bool on) { enterConfirms_ = on; }
    // Enter, in a cell editor or not, goes to the next editable cell
    // (moveToNextEditableCell) instead of the next column of the row.
    void setEnterWalksCells(bool on) { enterWalksCells_ = on; }
    // A text check that told the user itself why it did not take the text
    // (or hands it to a picker that moves on by itself) says so: Enter then
    // leaves the cursor in the cell.
    void keepCellAfterTypedText() { keepCell_ = true; }
    // Left / Right scroll the grid one column and do not move the cell.
    void setHorizontalKeysScroll(bool on) { horizontalKeysScroll_ = on; }
    // The current row shown as a whole selected row (pickers, queries);
    // otherwise only the current cell is marked (bills).
    void setRowSelect(bool on);
    // Ctrl+click (and Ctrl+Space) toggles rows into a selection list.
    void setMultiSelect(bool on) { multiSelect_ = on; }
    // The Ctrl-selected rows in the order they were selected; the current
    // row is among them only when it was Ctrl-selected itself.
    QList<int> selectedRows() const { return selected_; }
    void clearSelectedRows();
    void toggleRowSelected(int row);

    void setRowColours(std::function<RowColours(int row)> colours);

    // The date a date cell's editor starts at when the cell holds none
    // (the bills: the bill's own date); unset, today.
    void setDefaultDate(std::function<QDate()> date) { defaultDate_ = std::move(date); }
    QDate defaultDate() const;

    // The full text of a cell that its column is too narrow to show (its tool
    // tip); "" when the text fits.
    QString cutOffText(const QModelIndex &index) const;

    // Appends a row as Down on the last row does (the bills' "新增行" button);
    // false when the buffer refused.
    bool appendRow();

signals:
    void ellipsisClicked(int row, const QString &field);
    void cellDoubleClicked(int row, const QString &field);
    void confirmed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class GridFooter;
    friend class GridDelegate;
    struct FooterItem {
        enum Kind { Sum, Text, Count } kind = Text;
        QString text;
    };

    void onBufferRowChanged(int row);
    void onPostRefused(const PostRefusal &refusal);
    // Typed text the model refused: its reason shown, the cursor kept.
    void typedTextRefused();
    void syncSelection();
    void commitOpenEditor();
    void invalidateFooter();
    void scrollOneColumn(int direction);
    int firstVisibleColumn() const;
    bool editableColumn(int column) const;
    void fitColumns();

    RecordBuffer *buffer_ = nullptr;  // Not owned.
    RecordModel *model_ = nullptr;    // Owned (child).
    GridDelegate *delegate_;          // Owned (child).
    GridFooter *footerWidget_;        // Owned (child).
    QHash<QString, FooterItem> footer_;  // by lower-case field name
    QHash<QString, TextCheck> textChecks_;
    struct PickEntries {
        QString idField;
        std::function<QStringList()> ids;
        PickHandler picked;
    };
    QHash<QString, PickEntries> pickEntries_;  // by lower-case field name
    QSet<QString> typingOpens_;
    QList<int> selected_;
    bool readOnly_ = false;
    bool appendOnDown_ = true;
    bool enterConfirms_ = false;
    bool enterWalksCells_ = false;
    bool keepCell_ = false;
    bool fitColumns_ = false;
    bool fitting_ = false;
    int fittedWidth_ = -1;
    QString slackField_;
    bool horizontalKeysScroll_ = false;
    bool rowSelect_ = false;
    bool multiSelect_ = false;
    bool syncing_ = false;
    bool bufferResetting_ = false;
    bool inGeometry_ = false;
    QString refusalField_;
    std::function<RowColours(int)> rowColours_;
    std::function<QDate()> defaultDate_;
};

} // namespace castrel
