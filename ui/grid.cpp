// The grid widget: column set-up from the buffer's fields, the footer row,
// the cursor kept in step with the buffer's current row, the keys and the
// Ctrl selection list.
#include "grid.h"

#include "griddelegates.h"
#include "messages.h"
#include "stringtable.h"

#include <QApplication>
#include <QHelpEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QtMath>
#include <QScrollBar>
#include <QToolTip>
#include <QSet>

namespace castrel {

// The footer row: one cell under each visible column, drawn at the columns'
// current positions so it follows scrolling and resizing.
class GridFooter : public QWidget {
public:
    // The footer is a child of the grid, so it is destroyed with it and drawn over the grid's
    // bottom viewport margin.
    explicit GridFooter(Grid *grid) : QWidget(grid), grid_(grid) {}

    // Only marks the cached texts stale. The next paint or footerText() call rebuilds them once,
    // however many buffer changes came before.
    void invalidate()
    {
        dirty_ = true;
        update();
    }

    // Rebuilds the map on demand, keyed by lower-case field name as footer_ is. A missing buffer
    // gives empty sums and a count of 0.
    const QHash<QString, QString> &texts()
    {
        if (dirty_) {
            texts_.clear();
            RecordBuffer *buf = grid_->buffer_;
            for (auto it = grid_->footer_.cbegin(); it != grid_->footer_.cend(); ++it) {
                QString text;
                switch (it->kind) {
                case Grid::FooterItem::Sum:
                    text = buf ? buf->sumText(it.key()) : QString();
                    break;
                case Grid::FooterItem::Text:
                    text = it->text;
                    break;
                case Grid::FooterItem::Count: {
                    // A count mask has its first run of '0' or '#' characters replaced by the row
                    // count. With 25 rows, "Rows: ###" gives "Rows: 25". A mask with no such run
                    // gets the count appended, so "Rows " gives "Rows 25".
                    const QString count = QString::number(buf ? buf->rowCount() : 0);
                    text = it->text;
                    qsizetype start = -1, end = -1;
                    for (qsizetype i = 0; i < text.size(); ++i) {
                        const bool digit = text.at(i) == u'0' || text.at(i) == u'#';
                        if (digit && start < 0)
                            start = i;
                        if (!digit && start >= 0) {
                            end = i;
                            break;
                        }
                    }
                    if (start < 0)
                        text += count;
                    else
                        text.replace(start, (end < 0 ? text.size() : end) - start, count);
                    break;
                }
                }
                texts_.insert(it.key(), text);
            }
            dirty_ = false;
        }
        return texts_;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPalette pal = grid_->palette();
        p.fillRect(rect(), pal.color(QPalette::Button));
        p.setFont(grid_->font());
        // Reads through texts(), so the first paint after invalidate() does the rebuild.
        const auto &t = texts();
        RecordModel *model = grid_->model_;
        const int cols = model ? model->columnCount() : 0;
        QPen line(pal.color(QPalette::Mid));
        p.setPen(line);
        p.drawLine(0, 0, width(), 0);
        for (int c = 0; c < cols; ++c) {
            if (grid_->isColumnHidden(c))
                continue;
            // columnViewportPosition() already reflects the horizontal scroll, which is how the
            // footer cells follow scrolling; cells entirely outside the widget are skipped.
            const int x = grid_->columnViewportPosition(c);
            const int w = grid_->columnWidth(c);
            if (x + w < 0 || x > width())
                continue;
            const QRect cell(x, 0, w, height());
            p.setPen(line);
            p.drawLine(cell.right(), 0, cell.right(), height());
            // Footer keys are lower-case, so the field name is lower-cased for the lookup; columns
            // without a footer item or with empty text get only their divider line.
            const QString name = grid_->fieldAt(c).toLower();
            const auto it = t.constFind(name);
            if (it == t.constEnd() || it->isEmpty())
                continue;
            const FooterKindAlign align = alignFor(name);
            p.setPen(pal.color(QPalette::ButtonText));
            p.drawText(cell.adjusted(4, 0, -5, 0), int(align) | Qt::AlignVCenter, *it);
        }
    }

private:
    using FooterKindAlign = Qt::AlignmentFlag;
    FooterKindAlign alignFor(const QString &name) const
    {
        const auto item = grid_->footer_.value(name);
        // Sums are right-aligned like numbers; text and count items are left-aligned. A name
        // without an item yields a default item, which is left-aligned.
        return item.kind == Grid::FooterItem::Sum ? Qt::AlignRight : Qt::AlignLeft;
    }

    Grid *grid_;  // Not owned (parent).
    bool dirty_ = true;
    QHash<QString, QString> texts_;
};

// The delegate and footer are created before the body because setGridFont() at the end already
// uses the footer.
Grid::Grid(QWidget *parent)
    : QTableView(parent), delegate_(new GridDelegate(this)), footerWidget_(new GridFooter(this))
{
    setItemDelegate(delegate_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view never changes the selection itself: syncSelection() shows the
    // current row (or cell) and the Ctrl list.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    footerWidget_->hide();
    // Both lambdas only repaint, since the footer reads the column positions anew on each paint.
    connect(horizontalHeader(), &QHeaderView::sectionResized, footerWidget_, [this] { footerWidget_->update(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, footerWidget_, [this] { footerWidget_->update(); });
    // Fixes the row height from the initial font; applyFields() returns at once here because no
    // buffer is set yet.
    setGridFont(font());
}

Grid::~Grid() = default;

// Replaces the model for a new buffer. Signals from the old buffer to this grid are dropped first,
// so a late signal cannot reach a grid that shows another buffer.
void Grid::setBuffer(RecordBuffer *buffer)
{
    if (buffer_)
        disconnect(buffer_, nullptr, this, nullptr);
    RecordModel *old = model_;
    buffer_ = buffer;
    // Read-only state, text checks and row colours live on the grid, so they are handed to each
    // new model and survive a buffer change.
    model_ = buffer ? new RecordModel(buffer, this) : nullptr;
    if (model_) {
        model_->setReadOnly(readOnly_);
        for (auto it = textChecks_.cbegin(); it != textChecks_.cend(); ++it)
            model_->setTextCheck(it.key(), *it);
        if (rowColours_)
            model_->setRowColours(rowColours_);
    }
    // The view is switched to the new model before the old one is deleted, so it never holds a
    // deleted model.
    setModel(model_);
    delete old;
    // Row numbers in the Ctrl list belong to the old buffer's rows.
    selected_.clear();
    if (!buffer)
        return;
    // The aboutToReset and reset pair brackets a reset: field changes in between are ignored, and
    // reset redoes columns, footer and cursor once.
    connect(buffer, &RecordBuffer::aboutToReset, this, [this] { bufferResetting_ = true; });
    connect(buffer, &RecordBuffer::reset, this, [this] {
        bufferResetting_ = false;
        selected_.clear();
        applyFields();
        invalidateFooter();
        onBufferRowChanged(buffer_->currentRow());
    });
    connect(buffer, &RecordBuffer::fieldsChanged, this, [this] {
        if (bufferResetting_)
            return;  // the columns follow with the reset
        applyFields();
        invalidateFooter();
    });
    // Inserting or removing rows shifts row numbers, so the Ctrl list would point at the wrong
    // rows.
    connect(buffer, &RecordBuffer::rowsInserted, this, [this] { selected_.clear(); invalidateFooter(); });
    connect(buffer, &RecordBuffer::rowsRemoved, this, [this] { selected_.clear(); invalidateFooter(); });
    connect(buffer, &RecordBuffer::valueChanged, this, [this] { invalidateFooter(); });
    connect(buffer, &RecordBuffer::valuesChanged, this, [this] { invalidateFooter(); });
    connect(buffer, &RecordBuffer::currentRowChanged, this, &Grid::onBufferRowChanged);
    connect(buffer, &RecordBuffer::postRefused, this, &Grid::onPostRefused);
    applyFields();
    invalidateFooter();
    onBufferRowChanged(buffer->currentRow());
}

// ---------------------------------------------------------------- fonts

void Grid::useBillFonts()
{
    // A non-numeric string 777, or one not above 0, gives 12 points.
    QFont f(S(774));
    bool ok = false;
    const int size = S(777).toInt(&ok);
    f.setPointSize(ok && size > 0 ? size : 12);
    setGridFont(f);
}

void Grid::setGridFont(const QFont &f)
{
    setFont(f);
    horizontalHeader()->setFont(f);
    footerWidget_->setFont(f);
    // The row height is the font's line height plus 8 px. It is also the minimum, so rows cannot
    // be shrunk below the text.
    const int rowHeight = QFontMetrics(f).height() + 8;
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    applyFields();
    updateGeometries();
}

// ---------------------------------------------------------------- columns

int Grid::columnOf(const QString &field) const
{
    // Column numbers are field indexes, as the model's columns follow the buffer's field order; -1
    // without a buffer or for an unknown field.
    return buffer_ ? buffer_->fieldIndex(field) : -1;
}

QString Grid::fieldAt(int column) const
{
    if (!buffer_ || column < 0 || column >= buffer_->fieldCount())
        return QString();
    return buffer_->field(column).name;
}

QString Grid::currentField() const
{
    return fieldAt(currentIndex().column());
}

void Grid::applyFields()
{
    if (!buffer_ || !model_)
        return;
    // Widths count '0' characters plus 10 px of padding, and widthChars below 1 counts as 1. With
    // widthChars 10 and a 7 px '0', a column is 80 px.
    const int zero = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < buffer_->fieldCount(); ++c) {
        const FieldDef &def = buffer_->field(c);
        setColumnHidden(c, !def.visible);
        // Widths count characters of '0'; a Chinese character takes two, as
        // the widths of the program's columns assume.
        setColumnWidth(c, qMax(1, def.widthChars) * zero + 10);
    }
    // Fitting starts from the widths just set, which are overwritten where the room demands.
    if (fitColumns_)
        fitColumns();
    footerWidget_->update();
}

void Grid::setFitColumnsToWidth(bool on, const QString &slackField)
{
    fitColumns_ = on;
    slackField_ = slackField;
    applyFields();
}

// Sets the column widths to the viewport width. setColumnWidth() leads back into
// updateGeometries(), which calls this again, so fitting_ blocks re-entry. fittedWidth_ lets
// resize and geometry updates refit only when the width really changed.
void Grid::fitColumns()
{
    const int room = viewport()->width();
    if (!buffer_ || !model_ || fitting_ || room <= 0)
        return;
    fitting_ = true;
    fittedWidth_ = room;
    const int zero = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'));
    const QFontMetrics header(horizontalHeader()->font());
    struct Column {
        int index;
        int wanted;  // as the field asks
        int least;   // its caption and button still shown
        bool givesWay;
    };
    QVector<Column> columns;
    int wanted = 0;
    for (int c = 0; c < buffer_->fieldCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        const FieldDef &def = buffer_->field(c);
        // Only text and yes/no columns give way; every other type keeps its wanted width.
        Column col{c, qMax(1, def.widthChars) * zero + 10, 0,
                   def.type == FieldType::Text || def.type == FieldType::Bool};
        col.least = col.wanted;
        // Amounts and dates keep their width. Texts show what fits (the rest
        // as tool tip), but never less than their caption, nor than the
        // longest entry of their pick list (account and person names);
        // yes/no flags need no more than their caption.
        if (col.givesWay) {
            // 18 px are kept for a cell button only when the cell can be edited and shows one of
            // these three buttons.
            const bool button = !readOnly_ && !def.readOnly
                                && (def.button == CellButton::PickList || def.button == CellButton::Ellipsis
                                    || def.button == CellButton::Calendar);
            const QString caption = def.caption.isEmpty() ? def.name : def.caption;
            int text = qMax(header.horizontalAdvance(caption), def.type == FieldType::Bool ? 0 : 4 * zero);
            if (def.button == CellButton::PickList)
                for (const QString &entry : def.pickList)
                    text = qMax(text, QFontMetrics(font()).horizontalAdvance(entry));
            // The least width is the caption (at least four '0' widths for text), the widest
            // pick-list entry and 16 px of padding, plus the button. It never exceeds the wanted
            // width.
            col.least = qMin(col.wanted, text + 16 + (button ? 18 : 0));
        }
        wanted += col.wanted;
        columns << col;
    }
    // Example: a room of 300 with a fixed column of 100 and text columns wanting 200 and 100, with
    // least widths 150 and 20. The share is 200 and the factor is 0.67, which gives 133 and falls
    // below 150, so the first column is pinned at 150. The next pass gives the second column 50 of
    // the 100 it asks. Each pass pins at least one new column or ends the loop. If fixed columns
    // alone exceed the room, the factor is 0, every text column ends at its least width and the
    // grid scrolls.
    if (wanted > room) {
        // Text columns narrow in proportion to what they ask for; one that
        // would drop below its least stays there and the others share the
        // rest.
        QVector<bool> atLeast(columns.size(), false);
        double factor = 0;
        for (bool again = true; again;) {
            again = false;
            int share = room, asked = 0;
            for (int i = 0; i < columns.size(); ++i) {
                const Column &col = columns[i];
                if (!col.givesWay)
                    share -= col.wanted;
                else if (atLeast[i])
                    share -= col.least;
                else
                    asked += col.wanted;
            }
            factor = asked > 0 ? qMax(0.0, double(share) / asked) : 0;
            for (int i = 0; i < columns.size(); ++i)
                if (columns[i].givesWay && !atLeast[i] && columns[i].wanted * factor < columns[i].least)
                    atLeast[i] = again = true;
        }
        for (int i = 0; i < columns.size(); ++i) {
            const Column &col = columns[i];
            setColumnWidth(col.index, !col.givesWay ? col.wanted
                                      : atLeast[i]  ? col.least
                                                    : int(col.wanted * factor));
        }
    } else {
        // With room to spare, all the extra goes to the slack column. If the slack field is
        // unknown or hidden, no column matches it and the extra stays empty.
        const int slack = columnOf(slackField_);
        for (const Column &col : std::as_const(columns))
            setColumnWidth(col.index, col.wanted + (col.index == slack ? room - wanted : 0));
    }
    fitting_ = false;
}

bool Grid::editableColumn(int column) const
{
    return buffer_ && !readOnly_ && column >= 0 && column < buffer_->fieldCount() && !isColumnHidden(column)
           && !buffer_->field(column).readOnly;
}

// Searches right of the current column first; with no current column the search starts at 0. Past
// the last editable column, it continues at the first editable column of the next row, or appends
// a row on the last row when appendOnDown_ allows.
void Grid::moveToNextEditableCell()
{
    if (!buffer_ || !model_ || buffer_->currentRow() < 0)
        return;
    const int cols = model_->columnCount();
    for (int c = qMax(-1, currentIndex().column()) + 1; c < cols; ++c) {
        if (editableColumn(c)) {
            setCurrentField(fieldAt(c));
            return;
        }
    }
    int first = -1;
    for (int c = 0; c < cols && first < 0; ++c)
        if (editableColumn(c))
            first = c;
    if (first < 0)
        return;
    const int row = buffer_->currentRow();
    if (row + 1 < buffer_->rowCount()) {
        // Leaving the row stores it; a refusal keeps the cursor there.
        setCurrentIndex(model_->index(row + 1, first));
    } else if (!appendOnDown_ || !appendRow()) {
        return;
    }
    // Leaving a row can be refused, and currentChanged() then puts the cursor back. The field is
    // only set once the move to the next row actually happened.
    if (buffer_->currentRow() == row + 1)
        setCurrentField(fieldAt(first));
}

int Grid::firstVisibleColumn() const
{
    if (!model_)
        return -1;
    for (int c = 0; c < model_->columnCount(); ++c)
        if (!isColumnHidden(c))
            return c;
    return -1;
}

// syncing_ keeps currentChanged() and onBufferRowChanged() from acting, because the buffer's row
// is already the target row. Nothing happens without a current row or for an unknown field.
void Grid::setCurrentField(const QString &field)
{
    if (!buffer_)
        return;
    const int c = columnOf(field);
    const int row = buffer_->currentRow();
    if (c < 0 || row < 0)
        return;
    syncing_ = true;
    setCurrentIndex(model_->index(row, c));
    syncing_ = false;
    syncSelection();
    scrollTo(currentIndex());
    setFocus();
}

// Wraps within the current row only, skipping hidden columns. If every column is hidden, it ends
// back at the starting column.
void Grid::moveToNextColumn()
{
    if (!buffer_ || buffer_->currentRow() < 0)
        return;
    const int cols = model_->columnCount();
    int c = currentIndex().column();
    for (int step = 0; step < cols; ++step) {
        c = (c + 1) % cols;
        if (!isColumnHidden(c))
            break;
    }
    setCurrentField(fieldAt(c));
}

// ---------------------------------------------------------------- footer

void Grid::setFooterSum(const QString &field)
{
    // Keyed by lower-case field name, so a later footer call for the same field replaces the
    // earlier item. updateGeometries() runs because the footer row may appear or vanish.
    footer_.insert(field.toLower(), FooterItem{FooterItem::Sum, QString()});
    invalidateFooter();
    updateGeometries();
}

void Grid::setFooterText(const QString &field, const QString &text)
{
    footer_.insert(field.toLower(), FooterItem{FooterItem::Text, text});
    invalidateFooter();
    updateGeometries();
}

void Grid::setFooterCount(const QString &field, const QString &mask)
{
    footer_.insert(field.toLower(), FooterItem{FooterItem::Count, mask});
    invalidateFooter();
    updateGeometries();
}

void Grid::clearFooter()
{
    footer_.clear();
    invalidateFooter();
    updateGeometries();
}

// Forces a rebuild of stale texts, so the value matches what the footer would paint now.
QString Grid::footerText(const QString &field) const
{
    return footerWidget_->texts().value(field.toLower());
}

void Grid::invalidateFooter()
{
    footerWidget_->invalidate();
}

void Grid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // Comparing against fittedWidth_ skips refitting when only the height changed.
    if (fitColumns_ && viewport()->width() != fittedWidth_)
        fitColumns();
}

// The footer lives in a bottom viewport margin one row high. setViewportMargins() re-enters this
// method, and inGeometry_ stops that second pass from touching the margins again.
void Grid::updateGeometries()
{
    QTableView::updateGeometries();
    // A vertical scroll bar coming or going changes the room.
    if (fitColumns_ && !fitting_ && viewport()->width() != fittedWidth_)
        fitColumns();
    if (inGeometry_)
        return;
    inGeometry_ = true;
    const int h = hasFooter() ? verticalHeader()->defaultSectionSize() : 0;
    const QMargins m = viewportMargins();
    if (m.bottom() != h)
        setViewportMargins(m.left(), m.top(), m.right(), h);
    if (h > 0) {
        const QRect vp = viewport()->geometry();
        // The footer is placed just below the viewport's bottom edge, inside the margin reserved
        // above, and raised above the scroll area's other children.
        footerWidget_->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), h);
        footerWidget_->show();
        footerWidget_->raise();
    } else {
        footerWidget_->hide();
    }
    inGeometry_ = false;
}

void Grid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Only horizontal scrolling moves the footer's cells.
    if (dx != 0)
        footerWidget_->update();
}

// ---------------------------------------------------------------- typed text

void Grid::setTextCheck(const QString &field, TextCheck check)
{
    // Stored under the lower-case name so setBuffer() can hand it to each later model.
    textChecks_.insert(field.toLower(), check);
    if (model_)
        model_->setTextCheck(field, std::move(check));
}

void Grid::setTypingOpensEllipsis(const QString &field, bool on)
{
    if (on)
        typingOpens_.insert(field.toLower());
    else
        typingOpens_.remove(field.toLower());
}

void Grid::setPickEntries(const QString &field, const QString &idField, std::function<QStringList()> ids,
                          PickHandler picked)
{
    pickEntries_.insert(field.toLower(), PickEntries{idField, std::move(ids), std::move(picked)});
}

bool Grid::hasPickEntries(const QString &field) const { return pickEntries_.contains(field.toLower()); }

// Finds the position of the row's id field in the current ids() list, ignoring case; ids() is
// called anew each time. Returns -1 when the field has no entries, the row is out of range, the id
// is empty or it is not listed.
int Grid::pickedEntryOfRow(int row, const QString &field) const
{
    const auto it = pickEntries_.constFind(field.toLower());
    if (it == pickEntries_.constEnd() || !buffer_ || row < 0 || row >= buffer_->rowCount())
        return -1;
    const QString id = buffer_->text(row, it->idField);
    if (id.isEmpty())
        return -1;
    const QStringList ids = it->ids();
    for (int i = 0; i < ids.size(); ++i)
        if (ids[i].compare(id, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A registered handler takes precedence. Otherwise the pick list and the ids list are read at the
// same index, so the entry must exist in both. The name is written before the id, and a refused
// name leaves the id unwritten.
bool Grid::acceptPickedEntry(int row, const QString &field, int entry)
{
    keepCell_ = false;
    const auto it = pickEntries_.constFind(field.toLower());
    if (it == pickEntries_.constEnd())
        return false;
    if (it->picked)
        return it->picked(row, entry);
    // Without a handler the entry's name and id go into the row.
    const int f = columnOf(field), idf = columnOf(it->idField);
    const QStringList ids = it->ids();
    if (!model_ || f < 0 || idf < 0 || entry < 0 || entry >= ids.size() || entry >= buffer_->field(f).pickList.size())
        return false;
    return model_->setData(model_->index(row, f), buffer_->field(f).pickList[entry])
           && model_->setData(model_->index(row, idf), ids[entry]);
}

QDate Grid::defaultDate() const
{
    // A missing provider, or one returning an invalid date, gives today.
    const QDate d = defaultDate_ ? defaultDate_() : QDate();
    return d.isValid() ? d : QDate::currentDate();
}

bool Grid::acceptTypedText(int row, const QString &field, const QString &text)
{
    // Cleared first, so only a refusal from this attempt keeps the cursor in the cell when the
    // editor closes.
    keepCell_ = false;
    const int f = columnOf(field);
    if (f < 0 || !model_)
        return false;
    // TypedTextRole lets the model treat the value as typed text rather than a stored value.
    if (model_->setData(model_->index(row, f), text, RecordModel::TypedTextRole))
        return true;
    typedTextRefused();
    return false;
}

void Grid::typedTextRefused()
{
    // keepCell_ is set only when the model gave a reason, which is then shown to the user.
    if (model_ && !model_->refusal().isEmpty()) {
        keepCell_ = true;
        showInfo(model_->refusal());
    }
}

// ---------------------------------------------------------------- behaviour

void Grid::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    if (model_)
        model_->setReadOnly(readOnly);
    // The edit triggers are restored to the constructor's set when read-only is lifted.
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                                   | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void Grid::setRowSelect(bool on)
{
    rowSelect_ = on;
    syncSelection();
}

void Grid::clearSelectedRows()
{
    selected_.clear();
    syncSelection();
}

void Grid::toggleRowSelected(int row)
{
    if (!buffer_ || row < 0 || row >= buffer_->rowCount())
        return;
    // removeOne() reports whether the row was listed, so one call toggles it; rows are kept in the
    // order they were added.
    if (!selected_.removeOne(row))
        selected_.append(row);
    syncSelection();
}

void Grid::setRowColours(std::function<RowColours(int row)> colours)
{
    rowColours_ = std::move(colours);
    if (model_)
        model_->setRowColours(rowColours_);
}

// Selection mode is NoSelection, so this is the only place the selection is set. It shows the Ctrl
// rows plus the current row (row mode) or the current cell. The cell highlight is left off while
// the focused grid is editing. ClearAndSelect replaces the whole previous selection.
void Grid::syncSelection()
{
    QItemSelectionModel *sel = selectionModel();
    if (!sel || !model_)
        return;
    QItemSelection s;
    const int lastCol = model_->columnCount() - 1;
    if (lastCol < 0) {
        sel->clearSelection();
        return;
    }
    auto addRow = [&](int r) {
        if (r >= 0 && r < model_->rowCount())
            s.select(model_->index(r, 0), model_->index(r, lastCol));
    };
    for (int r : std::as_const(selected_))
        addRow(r);
    const QModelIndex cur = currentIndex();
    if (cur.isValid()) {
        if (rowSelect_)
            addRow(cur.row());
        else if (!hasFocus() || state() != EditingState)
            s.select(cur, cur);
    }
    sel->select(s, QItemSelectionModel::ClearAndSelect);
}

// ---------------------------------------------------------------- cursor

void Grid::onBufferRowChanged(int row)
{
    if (syncing_ || !model_)
        return;
    if (row < 0) {
        syncSelection();
        return;
    }
    int col = currentIndex().column();
    if (col < 0 || isColumnHidden(col))
        col = firstVisibleColumn();
    if (col < 0)
        return;
    if (currentIndex().row() != row || currentIndex().column() != col) {
        syncing_ = true;
        setCurrentIndex(model_->index(row, col));
        syncing_ = false;
    }
    syncSelection();
}

// Carries a view move to the buffer. If the buffer stays elsewhere, the cursor returns to that
// row. Example: leaving row 3 for row 5 is refused with focus field qty, so the cursor goes to row
// 3 in the qty column; without a focus field it goes to the column it left.
void Grid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (syncing_ || !buffer_ || !current.isValid()) {
        syncSelection();
        return;
    }
    if (current.row() != buffer_->currentRow()) {
        // Cleared before the move, so only a refusal raised during this setCurrentRow() decides
        // the column.
        refusalField_.clear();
        syncing_ = true;
        buffer_->setCurrentRow(current.row());
        syncing_ = false;
        const int row = buffer_->currentRow();
        if (row != current.row() && row >= 0) {
            // The row being left was refused (or vanished): the cursor goes
            // back to it, on the field the check named.
            int col = refusalField_.isEmpty() ? previous.column() : columnOf(refusalField_);
            if (col < 0)
                col = current.column();
            syncing_ = true;
            setCurrentIndex(model_->index(row, col));
            syncing_ = false;
        }
    }
    syncSelection();
    footerWidget_->update();
}

void Grid::onPostRefused(const PostRefusal &refusal)
{
    if (!refusal.message.isEmpty())
        showInfo(refusal.message);
    // The field is always remembered, so currentChanged() can read it when the refusal came during
    // a cursor move.
    refusalField_ = refusal.focusField;
    // Inside a cursor move the move itself puts the cursor back.
    if (!syncing_ && !refusal.focusField.isEmpty())
        setCurrentField(refusal.focusField);
}

// Writes the open editor's value into the model and closes it, so the value is kept before the row
// changes.
void Grid::commitOpenEditor()
{
    QWidget *editor = delegate_->openEditor();
    if (editor && state() == EditingState) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool Grid::appendRow()
{
    if (!buffer_ || readOnly_)
        return false;
    commitOpenEditor();
    // An untouched new last row is not followed by another.
    if (buffer_->state() == RecordBuffer::State::Insert && !buffer_->isModified()
        && buffer_->currentRow() == buffer_->rowCount() - 1)
        return false;
    // The new row opens in the column the cursor was in.
    const int col = currentIndex().isValid() ? currentIndex().column() : firstVisibleColumn();
    if (!buffer_->append())
        return false;
    syncing_ = true;
    setCurrentIndex(model_->index(buffer_->currentRow(), col < 0 ? 0 : col));
    syncing_ = false;
    syncSelection();
    scrollTo(currentIndex());
    return true;
}

// ---------------------------------------------------------------- keys and mouse

void Grid::scrollOneColumn(int direction)
{
    if (!model_)
        return;
    QScrollBar *bar = horizontalScrollBar();
    const int left = bar->value();
    QHeaderView *h = horizontalHeader();
    // The visual columns in order with their positions.
    int target = -1;
    if (direction > 0) {
        for (int v = 0; v < h->count(); ++v) {
            const int c = h->logicalIndex(v);
            if (isColumnHidden(c))
                continue;
            if (h->sectionPosition(c) > left) {
                target = h->sectionPosition(c);
                break;
            }
        }
    } else {
        for (int v = h->count() - 1; v >= 0; --v) {
            const int c = h->logicalIndex(v);
            if (isColumnHidden(c))
                continue;
            if (h->sectionPosition(c) < left) {
                target = h->sectionPosition(c);
                break;
            }
        }
    }
    if (target >= 0)
        bar->setValue(qMin(target, bar->maximum()));
}

// Returns the full text only when its widest line is wider than the cell minus the focus margins
// and any cell button; otherwise it returns empty.
QString Grid::cutOffText(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return {};
    const QVariant cellFont = index.data(Qt::FontRole);
    const QFontMetrics fm(cellFont.isValid() ? cellFont.value<QFont>() : font());
    const QRect cell = visualRect(index);
    int room = cell.width() - 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const QRect button = delegate_->buttonRect(cell, index);
    if (!button.isEmpty())
        room -= button.width();
    int needed = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        needed = qMax(needed, fm.horizontalAdvance(line));
    return needed > room ? text : QString();
}

bool Grid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString full = cutOffText(index);
        if (full.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), full, viewport(), visualRect(index));
        // The event is consumed even without a tooltip, so cells whose text fits show none.
        return true;
    }
    return QTableView::viewportEvent(event);
}

void Grid::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The keypad modifier is stripped so keypad arrows and Enter behave like the main keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // The checks run in this order, and the first match consumes the key.
    if (horizontalKeysScroll_ && (key == Qt::Key_Left || key == Qt::Key_Right) && mods == Qt::NoModifier) {
        scrollOneColumn(key == Qt::Key_Right ? 1 : -1);
        event->accept();
        return;
    }
    // Enter with no editor open either confirms, or walks the cells when the grid is editable; in
    // a read-only grid without confirm it falls through to the default handling.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && state() != EditingState) {
        if (enterConfirms_) {
            event->accept();
            emit confirmed();
            return;
        }
        if (!readOnly_) {
            if (enterWalksCells_)
                moveToNextEditableCell();
            else
                moveToNextColumn();
            event->accept();
            return;
        }
    }
    // Down on the last row, or in an empty grid, appends instead of moving.
    if (key == Qt::Key_Down && mods == Qt::NoModifier && buffer_ && appendOnDown_ && !readOnly_
        && (buffer_->rowCount() == 0 || currentIndex().row() == buffer_->rowCount() - 1)) {
        appendRow();
        event->accept();
        return;
    }
    // Ctrl+End goes to the last row of the result, not of the rows read so far.
    if (key == Qt::Key_End && (mods & Qt::ControlModifier) && buffer_ && buffer_->canFetchMore())
        buffer_->fetchAll();
    if (multiSelect_ && key == Qt::Key_Space && (mods & Qt::ControlModifier)) {
        toggleRowSelected(currentIndex().row());
        event->accept();
        return;
    }
    // A printable key without Ctrl or Alt, in a field registered by setTypingOpensEllipsis(),
    // opens that field's picker; the typed character is not put in the cell.
    if (!readOnly_ && state() != EditingState && currentIndex().isValid()
        && typingOpens_.contains(currentField().toLower()) && !event->text().isEmpty()
        && event->text().at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        event->accept();
        emit ellipsisClicked(currentIndex().row(), currentField());
        return;
    }
    QTableView::keyPressEvent(event);
}

void Grid::inputMethodEvent(QInputMethodEvent *event)
{
    // Text of an input method (Chinese is typed so) in a cell whose typing
    // opens its picker opens the picker at once, as a key does; no editor
    // collects the text, and it searches no row.
    if (!readOnly_ && state() != EditingState && currentIndex().isValid()
        && typingOpens_.contains(currentField().toLower())
        && (!event->commitString().isEmpty() || !event->preeditString().isEmpty())) {
        event->accept();
        emit ellipsisClicked(currentIndex().row(), currentField());
        return;
    }
    QTableView::inputMethodEvent(event);
}

void Grid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (multiSelect_ && idx.isValid() && event->button() == Qt::LeftButton
        && (event->modifiers() & Qt::ControlModifier)) {
        // The cursor moves first, and the row is toggled only if the move was accepted.
        setCurrentIndex(idx);
        if (currentIndex().row() == idx.row())
            toggleRowSelected(idx.row());
        event->accept();
        return;
    }
    // A plain left click ends the Ctrl selection.
    if (multiSelect_ && event->button() == Qt::LeftButton && !selected_.isEmpty())
        selected_.clear();
    QTableView::mousePressEvent(event);
    syncSelection();
}

void Grid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (!idx.isValid()) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    const QString field = fieldAt(idx.column());
    const int f = columnOf(field);
    // A cell with an ellipsis button answers a double-click as a click on
    // the button, without opening an editor.
    if (f >= 0 && buffer_->field(f).button == CellButton::Ellipsis && !readOnly_) {
        // Emitted only when the cursor actually reached the clicked row, since leaving the old row
        // may be refused.
        if (currentIndex() != idx)
            setCurrentIndex(idx);
        if (currentIndex().row() == idx.row()) {
            emit cellDoubleClicked(idx.row(), field);
            emit ellipsisClicked(idx.row(), field);
        }
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
    emit cellDoubleClicked(idx.row(), field);
}

void Grid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Enter in an editor submits; the other ways out of an editor (Tab,
    // Escape, a click elsewhere) go where they go.
    const bool walk = hint == QAbstractItemDelegate::SubmitModelCache && enterWalksCells_ && !readOnly_ && !keepCell_;
    keepCell_ = false;
    QTableView::closeEditor(editor, hint);
    if (walk)
        moveToNextEditableCell();
}

bool Grid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // AllEditTriggers is what QAbstractItemView::edit(index) passes, so editors opened from code
    // still work in a read-only grid while user triggers are refused.
    if (readOnly_ && trigger != AllEditTriggers)
        return false;

    return QTableView::edit(index, trigger, event);
}

} // namespace castrel
