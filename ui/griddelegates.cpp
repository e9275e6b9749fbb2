// The grid's cell editors and the drop-down calculator.
#include "griddelegates.h"

#include "grid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace castrel {

// ---------------------------------------------------------------- calculator

CalculatorPopup::CalculatorPopup(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    // The popup is its own top-level Qt::Popup window, so Qt closes it when the user clicks
    // outside it. Its screen label spans all five columns of row 0, and the keys below fill rows 1
    // to 4.
    setObjectName(QStringLiteral("GridCalculator"));
    setFrameShape(QFrame::Box);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    screen_ = new QLabel(QStringLiteral("0"), this);
    screen_->setObjectName(QStringLiteral("calcScreen"));
    screen_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    screen_->setFrameShape(QFrame::Panel);
    screen_->setFrameShadow(QFrame::Sunken);
    screen_->setMinimumHeight(24);
    // QLabel does not paint a background unless it is told to, so auto-fill together with a white
    // Window colour gives the screen its white panel.
    screen_->setAutoFillBackground(true);
    QPalette pal = screen_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    screen_->setPalette(pal);
    layout->addWidget(screen_, 0, 0, 1, 5);
    // Key, label, row, column, column span.
    struct Key { QChar key; const char16_t *label; int row, col, span; };
    // The key character is what press() receives, and the label is only what the button shows. The
    // '0' key spans two columns, which leaves row 4, column 4 free for the confirm button.
    static const Key keys[] = {
        {u'7', u"7", 1, 0, 1}, {u'8', u"8", 1, 1, 1}, {u'9', u"9", 1, 2, 1}, {u'/', u"÷", 1, 3, 1}, {u'C', u"C", 1, 4, 1},
        {u'4', u"4", 2, 0, 1}, {u'5', u"5", 2, 1, 1}, {u'6', u"6", 2, 2, 1}, {u'*', u"×", 2, 3, 1}, {u'<', u"←", 2, 4, 1},
        {u'1', u"1", 3, 0, 1}, {u'2', u"2", 3, 1, 1}, {u'3', u"3", 3, 2, 1}, {u'-', u"-", 3, 3, 1}, {u'=', u"=", 3, 4, 1},
        {u'0', u"0", 4, 0, 2}, {u'.', u".", 4, 2, 1}, {u'+', u"+", 4, 3, 1},
    };
    for (const Key &k : keys) {
        auto *b = new QToolButton(this);
        b->setText(QString::fromUtf16(k.label));
        b->setMinimumSize(30, 26);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // With no focus on the buttons, keyboard focus stays on the popup after a click, so
        // keyPressEvent keeps receiving typed digits and operators.
        b->setFocusPolicy(Qt::NoFocus);
        const QChar key = k.key;
        // Each button captures its own key by value and feeds it to press(), the same path that
        // typed keys take.
        connect(b, &QToolButton::clicked, this, [this, key] { press(key); });
        layout->addWidget(b, k.row, k.col, 1, k.span);
    }
    auto *ok = new QToolButton(this);
    ok->setObjectName(QStringLiteral("calcOk"));
    ok->setText(QStringLiteral("确定"));
    ok->setMinimumSize(30, 26);
    ok->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ok->setFocusPolicy(Qt::NoFocus);
    connect(ok, &QToolButton::clicked, this, &CalculatorPopup::accept);
    // Accepting goes through accept(), which finishes any pending operation before the result is
    // emitted.
    layout->addWidget(ok, 4, 4);
}

// Starts a new calculation from a cell's text. Any earlier accumulator and operator are dropped.
// Text that does not parse leaves the entry empty, and the screen then shows 0.
void CalculatorPopup::setValue(const QString &text)
{
    accumulator_ = 0;
    pending_ = QChar();
    // The cell's text read by the one amount parser: what a cell would refuse
    // is no start value either.
    const std::optional<Money> v = Money::parse(text);
    entry_ = v ? v->toPlain() : QString();
    fresh_ = true;  // typing replaces the start value
    screen_->setText(entry_.isEmpty() ? QStringLiteral("0") : entry_);
}

// This is the screen's text, which after a division by zero is the error message rather than a
// number.
QString CalculatorPopup::display() const
{
    return screen_->text();
}

// Rounds through Money, so the screen shows the same four-decimal plain form that a cell holds.
void CalculatorPopup::showNumber(double v)
{
    screen_->setText(Money::fromDouble(v).toPlain());
}

// Folds the current entry into the accumulator using the pending operator. An empty entry stands
// for the accumulator itself. For example, 5 * = gives 5 then 25: the '*' stores 5, and '=' finds
// an empty entry and multiplies 5 by 5.
void CalculatorPopup::apply()
{
    const double v = entry_.isEmpty() ? accumulator_ : entry_.toDouble();
    // With no operator pending (the first operand, or the first step after '='), the entry simply
    // becomes the accumulator.
    if (pending_.isNull()) {
        accumulator_ = v;
    } else if (pending_ == u'+') {
        accumulator_ += v;
    } else if (pending_ == u'-') {
        accumulator_ -= v;
    } else if (pending_ == u'*') {
        accumulator_ *= v;
    } else if (pending_ == u'/') {
        // Dividing by zero resets the whole state and shows a message instead of a number. Because
        // fresh_ is set, the next digit replaces the message, and accept() then emits an empty
        // value, so the cell keeps its text.
        if (v == 0) {
            accumulator_ = 0;
            pending_ = QChar();
            entry_.clear();
            screen_->setText(QStringLiteral("除数不能为零"));
            fresh_ = true;
            return;
        }
        accumulator_ /= v;
    }
    // Amounts have four decimals; so does every intermediate result.
    accumulator_ = Money::fromDouble(accumulator_).toDouble();
    showNumber(accumulator_);
}

// Digits and the point extend the entry being typed. While fresh_ is set, the first digit starts a
// new entry instead of appending to a start value or result.
void CalculatorPopup::press(QChar key)
{
    if (key.isDigit() || key == u'.') {
        if (fresh_) {
            entry_.clear();
            fresh_ = false;
        }
        // A second decimal point is ignored.
        if (key == u'.' && entry_.contains(u'.'))
            return;
        // A lone leading zero is replaced by the next digit: "0" then "5" gives "5", but "0" then
        // "." gives "0.".
        if (entry_ == QLatin1String("0") && key != u'.')
            entry_.clear();
        // A leading point gets a zero in front, so "." becomes "0.".
        if (entry_.isEmpty() && key == u'.')
            entry_ = QStringLiteral("0");
        entry_ += key;
        screen_->setText(entry_);
        return;
    }
    switch (key.unicode()) {
    case u'+': case u'-': case u'*': case u'/':
        // The pending operation is applied only when a number was typed since the last operator,
        // or when nothing is pending. So 2 + 3 - applies 2+3=5, while + followed directly by -
        // only swaps the operator.
        if (!fresh_ || pending_.isNull())
            apply();
        entry_.clear();
        pending_ = key;
        fresh_ = true;
        return;
    // After '=', the entry holds the rounded result and fresh_ is set. A following operator
    // continues from the result, and a digit starts a new number.
    case u'=':
        apply();
        pending_ = QChar();
        entry_ = Money::fromDouble(accumulator_).toPlain();
        fresh_ = true;
        return;
    case u'C':
        accumulator_ = 0;
        pending_ = QChar();
        entry_.clear();
        fresh_ = true;
        screen_->setText(QStringLiteral("0"));
        return;
    // Backspace only shortens a number being typed. A start value or a result stays whole, and an
    // emptied entry shows 0.
    case u'<':
        if (!fresh_ && !entry_.isEmpty()) {
            entry_.chop(1);
            screen_->setText(entry_.isEmpty() ? QStringLiteral("0") : entry_);
        }
        return;
    // Any other key character does nothing.
    default:
        return;
    }
}

// Finishes the calculation when an operator is pending or a number was typed, so 100 + 5 followed
// by OK emits 105. A value that was opened and confirmed untouched is emitted as shown. A screen
// that does not read as a number (the division message) gives an empty value.
void CalculatorPopup::accept()
{
    if (!pending_.isNull() || !fresh_)
        press(u'=');
    bool ok = false;
    screen_->text().toDouble(&ok);
    const QString value = ok ? screen_->text() : QString();
    // The popup is hidden before the signal is emitted, so the receiver can move focus back to the
    // editor.
    hide();
    emit accepted(value);
}

// Escape hides the popup without emitting accepted, so the editor keeps its text. Backspace and
// Delete map to the '<' and 'C' keys. Only the characters listed are taken from typed text;
// everything else goes to QFrame.
void CalculatorPopup::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        accept();
        return;
    }
    if (key == Qt::Key_Escape) {
        hide();
        return;
    }
    if (key == Qt::Key_Backspace) {
        press(u'<');
        return;
    }
    if (key == Qt::Key_Delete) {
        press(u'C');
        return;
    }
    const QString t = event->text();
    if (t.size() == 1 && QStringLiteral("0123456789.+-*/=").contains(t.at(0))) {
        press(t.at(0));
        return;
    }
    QFrame::keyPressEvent(event);
}

// The popup is a child of the edit, so it is destroyed together with the editor that opens it.
CalculatorEdit::CalculatorEdit(QWidget *parent)
    : QLineEdit(parent), button_(new QToolButton(this)), popup_(new CalculatorPopup(this))
{
    button_->setArrowType(Qt::DownArrow);
    button_->setCursor(Qt::ArrowCursor);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setObjectName(QStringLiteral("calcButton"));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(button_, &QToolButton::clicked, this, &CalculatorEdit::showCalculator);
    // An empty value (no number, or the division message) leaves the edit's text as it was. Focus
    // returns to the edit in either case.
    connect(popup_, &CalculatorPopup::accepted, this, [this](const QString &value) {
        if (!value.isEmpty())
            setText(value);
        setFocus();
    });
}

// The popup starts from the edit's current text. adjustSize comes before the position is computed,
// so that the popup's width is known. The popup's right edge lines up with the edit's right edge,
// just below it, and is clamped at global x 0.
void CalculatorEdit::showCalculator()
{
    popup_->setValue(text());
    popup_->adjustSize();
    QPoint at = mapToGlobal(QPoint(width() - popup_->width(), height()));
    if (at.x() < 0)
        at.setX(0);
    popup_->move(at);
    popup_->show();
    popup_->setFocus();
}

void CalculatorEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    // The button is at most 18 pixels wide and never wider than half the edit; a 30-pixel-wide
    // edit gets a 15-pixel button. The right text margin keeps typed text from running under the
    // button.
    const int w = qMin(18, width() / 2);
    button_->setGeometry(width() - w, 0, w, height());
    setTextMargins(0, 0, w, 0);
}

void CalculatorEdit::keyPressEvent(QKeyEvent *event)
{
    // F4 or Alt+Down opens the calculator. Every other key, Down included, keeps the line edit's
    // behaviour.
    if (event->key() == Qt::Key_F4
        || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        showCalculator();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- delegate

namespace {

// Presses the drop-down arrow of a date edit, which opens its calendar.
void openCalendar(QDateEdit *edit)
{
    // Sends a left press and release 6 pixels inside the right edge, at half height, where the
    // date edit's drop-down arrow is drawn. That opens the calendar without any other way to reach
    // it.
    const QPointF at(edit->width() - 6, edit->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, edit->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, edit->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &release);
}

// These buttons are painted in the cell even when no editor is open. A calculator button appears
// only on its open editor.
bool buttonAlwaysShown(CellButton b)
{
    return b == CellButton::PickList || b == CellButton::Ellipsis || b == CellButton::Calendar;
}

} // namespace

// Parented to the grid. The grid is also how the delegate reaches the buffer and the grid's own
// checks.
GridDelegate::GridDelegate(Grid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

// Column n shows the buffer's field n. The result is null when there is no buffer, the index is
// invalid, or the column lies beyond the fields.
const FieldDef *GridDelegate::fieldOf(const QModelIndex &index) const
{
    RecordBuffer *buf = grid_->buffer();
    if (!buf || !index.isValid() || index.column() >= buf->fieldCount())
        return nullptr;
    return &buf->field(index.column());
}

// Empty when the field has no always-shown button, or when the field or the whole grid is
// read-only; the button is then neither painted nor clickable. Otherwise it takes up to 18 pixels
// at the cell's right edge, inset one pixel at top and bottom.
QRect GridDelegate::buttonRect(const QRect &cell, const QModelIndex &index) const
{
    const FieldDef *def = fieldOf(index);
    if (!def || !buttonAlwaysShown(def->button) || def->readOnly || grid_->isReadOnly())
        return QRect();
    const int w = qMin(18, cell.width() / 2);
    return QRect(cell.right() - w, cell.top() + 1, w, cell.height() - 2);
}

// Cells without a button get the default painting.
void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect button = buttonRect(option.rect, index);
    if (button.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The whole cell's background first, then the text beside the button.
    QStyleOptionViewItem full(option);
    initStyleOption(&full, index);
    // The background and selection are drawn over the full cell without text. The text is then
    // drawn in a rectangle that ends just left of the button, so it never runs under it.
    full.text.clear();
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &full, painter, option.widget);
    QStyleOptionViewItem narrow(option);
    narrow.rect.setRight(button.left() - 1);
    QStyledItemDelegate::paint(painter, narrow, index);

    QStyleOptionButton b;
    b.rect = button;
    b.state = QStyle::State_Enabled | QStyle::State_Raised;
    b.palette = option.palette;
    style->drawControl(QStyle::CE_PushButtonBevel, &b, painter, option.widget);
    const FieldDef *def = fieldOf(index);
    // The field is known to exist here because buttonRect was not empty. An ellipsis button shows
    // bold dots, while pick-list and calendar buttons show a down arrow inset 3 pixels.
    if (def->button == CellButton::Ellipsis) {
        painter->save();
        painter->setPen(option.palette.color(QPalette::ButtonText));
        QFont f = painter->font();
        f.setBold(true);
        painter->setFont(f);
        painter->drawText(button, Qt::AlignCenter, QStringLiteral("..."));
        painter->restore();
    } else {
        QStyleOption arrow;
        arrow.rect = button.adjusted(3, 3, -3, -3);
        arrow.palette = option.palette;
        arrow.state = QStyle::State_Enabled;
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, option.widget);
    }
}

// A left press on a cell button first makes that cell current, since leaving the old row stores
// it. Returning true keeps the press away from the view's own handling.
bool GridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        const QRect button = buttonRect(option.rect, index);
        if (me->button() == Qt::LeftButton && !button.isEmpty() && button.contains(me->position().toPoint())) {
            const FieldDef *def = fieldOf(index);
            grid_->setCurrentIndex(index);
            if (grid_->currentIndex().row() != index.row())
                return true;  // the row being left was refused
            if (def->button == CellButton::Ellipsis) {
                emit grid_->ellipsisClicked(index.row(), def->name);
            } else {
                // popupNext_ is set only for this edit() call. createEditor reads and clears it,
                // so only an editor opened by the button drops its list or calendar at once. The
                // flag is cleared again in case no editor was created.
                popupNext_ = true;
                grid_->edit(index);
                popupNext_ = false;
            }
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Editors are chosen in this order: a pick list; a calendar button or a Date field gets a date
// edit; a calculator button on a Money or Real field; Bool gets Qt's default editor; anything else
// gets a frameless line edit.
QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const FieldDef *def = fieldOf(index);
    if (!def)
        return nullptr;
    const bool popup = popupNext_;
    popupNext_ = false;
    QWidget *editor = nullptr;
    if (def->button == CellButton::PickList) {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        // NoInsert means text typed that is no entry is never added to the list; it goes the way
        // of typed text instead.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Enter keeps the entry chosen, not the first entry of its name.
        combo->setDuplicatesEnabled(true);
        combo->addItems(def->pickList);
        combo->setMaxVisibleItems(16);
        if (popup)
            QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
        editor = combo;
    } else if (def->button == CellButton::Calendar || def->type == FieldType::Date) {
        auto *date = new QDateEdit(parent);
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        if (popup)
            QTimer::singleShot(0, date, [date] { openCalendar(date); });
        editor = date;
    } else if (def->button == CellButton::Calculator
               && (def->type == FieldType::Money || def->type == FieldType::Real)) {
        // A calculator button on a field of another type falls through to the later cases.
        editor = new CalculatorEdit(parent);
    } else if (def->type == FieldType::Bool) {
        editor = QStyledItemDelegate::createEditor(parent, option, index);
    } else {
        auto *line = new QLineEdit(parent);
        line->setFrame(false);
        if (def->type != FieldType::Text)
            line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        editor = line;
    }
    if (editor) {
        // The editor takes the grid's font, so its text matches the cells (for example the bill
        // fonts).
        editor->setFont(grid_->font());
        editor->setAutoFillBackground(true);
    }
    // editor_ tracks the editor currently open. destroyEditor clears it only when that same editor
    // goes away.
    editor_ = editor;
    return editor;
}

// Each branch records the cell's starting text, so that setModelData can tell an untouched editor
// from a changed one.
void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor); combo && combo->isEditable()) {
        editorStartText_ = index.data(Qt::EditRole).toString();
        // On the row's own record, not merely the first entry of its name.
        const FieldDef *def = fieldOf(index);
        editorStartEntry_ = def ? grid_->pickedEntryOfRow(index.row(), def->name) : -1;
        // The row's own entry is used only when its text still equals the cell's text. For
        // example, with two entries of one name at positions 2 and 5 and the row's id matching 5,
        // the list opens on 5, not on 2.
        if (editorStartEntry_ >= 0 && editorStartEntry_ < combo->count()
            && combo->itemText(editorStartEntry_) == editorStartText_) {
            combo->setCurrentIndex(editorStartEntry_);
        } else {
            editorStartEntry_ = -1;
            combo->setEditText(editorStartText_);
        }
        return;
    }
    if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        // An empty date cell records an empty start text but shows the default date. Committing it
        // without a change therefore writes that date, because its ISO text differs from "".
        const QDate d = index.data(Qt::EditRole).toDate();
        editorStartText_ = d.isValid() ? d.toString(Qt::ISODate) : QString();
        date->setDate(d.isValid() ? d : grid_->defaultDate());
        return;
    }
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        editorStartText_ = index.data(Qt::EditRole).toString();
        line->setText(editorStartText_);
        return;
    }
    // Other editors, such as the Bool editor, use the default transfer.
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const FieldDef *def = fieldOf(index);
    if (!def)
        return;
    QString text;
    if (auto *combo = qobject_cast<QComboBox *>(editor); combo && combo->isEditable()) {
        text = combo->currentText();
        // An entry of a list of records: handed over by its position.
        const int entry = combo->currentIndex();
        // An entry is handed over by position only when the field has record entries and the text
        // is still that entry's text. An unchanged entry writes nothing. Edited text that is no
        // entry falls through to the typed-text path below.
        if (grid_->hasPickEntries(def->name) && entry >= 0 && combo->itemText(entry) == text) {
            if (entry != editorStartEntry_ || text != editorStartText_)
                grid_->acceptPickedEntry(index.row(), def->name, entry);
            return;
        }
    } else if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        const QDate d = date->date();
        if (d.toString(Qt::ISODate) != editorStartText_)
            model->setData(index, d);
        return;
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        text = line->text();
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Passing through a cell changes nothing (and opens no row for editing).
    if (text == editorStartText_)
        return;
    // The model checks the text, reads it as the field's type and writes
    // it; the grid says why when it refuses.
    grid_->keepCell_ = false;
    // keepCell_ was cleared just before, so only a check run by this write can set it. A refusal
    // leaves the cell's value unchanged, and the grid shows the reason and keeps the cursor there.
    if (!model->setData(index, text, RecordModel::TypedTextRole))
        grid_->typedTextRefused();
}

// A newer editor may already be tracked when an older one is destroyed, so editor_ is cleared only
// when it is this one.
void GridDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    if (editor_ == editor)
        editor_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

} // namespace castrel
