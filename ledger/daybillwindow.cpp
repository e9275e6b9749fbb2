// The one bill window: widgets wired to a day bill.
#include "daybillwindow.h"

#include "fonts.h"
#include "grid.h"
#include "griddelegates.h"
#include "images.h"
#include "messages.h"
#include "pickers.h"
#include "qtmessages.h"
#include "recordpicker.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "windows.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace castrel {

namespace {

const QString kMoney = QStringLiteral("Rmoney");
const QString kLinkman = QStringLiteral("Linkman");
const QString kRemark = QStringLiteral("remark");

bool sameField(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The window opened for one entry: an ordinary top-level window, shown
// modally. Escape does not close it (the grid uses Escape to drop an edit).
class EntryDialog : public QDialog {
public:
    explicit EntryDialog(QWidget *parent) : QDialog(parent)
    {
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                       | Qt::WindowCloseButtonHint);
    }

protected:
    // The bill inside decides: rows not saved are asked about first.
    void closeEvent(QCloseEvent *event) override
    {
        auto *bill = findChild<BillWindow *>();
        if (bill && !bill->confirmClose()) {
            event->ignore();
            return;
        }
        QDialog::closeEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

} // namespace

// ---------------------------------------------------------------- set-up

BillWindow::BillWindow(DayBill *bill, QWidget *parent) : QWidget(parent), bill_(bill)
{
    bill_->setParent(this);
    const DayBillKind &k = bill_->dayKind();
    setObjectName(k.windowName);
    applyProgramFont(this);
    setWindowTitle(S(k.title));
    resize(900, 560);
    bill_->afterWrite = [this](DayBill &) { printPrompt(); };
    // The grid tells the user why a row was refused.
    bill_->setReportsRefusals(false);
}

BillWindow::~BillWindow() = default;

void BillWindow::build(const QVector<BillAction> &actions, const QString &footerLabelField)
{
    buildToolbar(actions);
    buildHeader();
    buildGrid();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("PnlHeader"));
    auto *hl = new QVBoxLayout(header);
    hl->setContentsMargins(12, 8, 12, 8);
    hl->setSpacing(6);
    hl->addWidget(title_);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(findChild<QLabel *>(QStringLiteral("LblDate")));
    row->addWidget(day_);
    row->addStretch(1);
    row->addWidget(findChild<QLabel *>(QStringLiteral("LblPerson")));
    row->addWidget(person_);
    hl->addLayout(row);
    layout->addWidget(header);
    layout->addWidget(grid_, 1);

    connect(bill_, &DayBill::rowsLockedChanged, this, [this](bool locked) {
        for (const char *name : {"ActDeleteRow", "ActNewRow"})
            if (QAction *a = action(QString::fromLatin1(name)))
                a->setEnabled(!locked);
    });

    // The person list, the account list and a new bill. A failing query
    // leaves the window without a bill.
    try {
        bill_->setUp();
    } catch (const DbError &e) {
        if (const int text = bill_->dayKind().setUpFailure)
            showMessage(S(text) + QLatin1Char('\r') + e.message(), QString(), MsgIcon::None);
        else
            reportError(e);
    }
    for (const ListEntry &p : bill_->persons())
        person_->addItem(p.name, p.id);
    syncHeader();
    wireGrid(footerLabelField);
    // Without a bill there is nothing to enter.
    grid_->setReadOnly(!bill_->isReady());
}

void BillWindow::buildToolbar(const QVector<BillAction> &actions)
{
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("ToolBar1"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(24, 24));
    toolbar_->setMovable(false);

    // One image list in the order of the actions; a list that does not load
    // (already reported by the loader) leaves the buttons without images.
    QStringList names;
    for (const BillAction &a : actions)
        if (!a.image.isEmpty() && !names.contains(a.image))
            names << a.image;
    ImageList images;
    const bool haveImages = !names.isEmpty() && LoadBitmapList(images, names.join(QLatin1Char(',')), false);
    for (const BillAction &item : actions) {
        if (item.separatorBefore)
            toolbar_->addSeparator();
        QAction *a = toolbar_->addAction(item.caption);
        a->setObjectName(item.objectName);
        const int image = names.indexOf(item.image);
        if (haveImages && image >= 0 && image < images.size())
            a->setIcon(QIcon(images[image]));
        // The toolbar shows the caption without its '&'; the Alt key still
        // reaches the button, inside this window only.
        a->setShortcut(QKeySequence::mnemonic(item.caption));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setToolTip(QString(item.caption).remove(QLatin1Char('&')));
        connect(a, &QAction::triggered, this, item.run);
    }
    addActions(toolbar_->actions());
}

BillAction BillWindow::saveAction()
{
    return {QStringLiteral("ActSave"), S(231), QStringLiteral("BMP_SAVE"), [this] { save(); }};
}
BillAction BillWindow::modifyAction()
{
    return {QStringLiteral("ActModify"), S(88), QStringLiteral("BMP_MODIF"), [this] { modify(); }};
}
BillAction BillWindow::deleteRowAction()
{
    return {QStringLiteral("ActDeleteRow"), S(957), QStringLiteral("BMP_DEL"), [this] { deleteRow(); }};
}
BillAction BillWindow::newRowAction()
{
    return {QStringLiteral("ActNewRow"), S(958), QStringLiteral("BMP_NEW"), [this] { newRow(); }};
}
BillAction BillWindow::calculatorAction()
{
    return {QStringLiteral("ActCalc"), S(94), QStringLiteral("BMP_CALC"), [] { startSystemCalculator(); }};
}
BillAction BillWindow::closeAction()
{
    return {QStringLiteral("ActClose"), S(95), QStringLiteral("BMP_EXIT"), [this] { closeWindow(); }, true};
}

void BillWindow::buildHeader()
{
    const DayBillKind &k = bill_->dayKind();
    title_ = new QLabel(S(k.title), this);
    title_->setObjectName(QStringLiteral("LblTitle"));
    title_->setAlignment(Qt::AlignCenter);
    QFont big = font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    title_->setFont(big);
    QPalette pal = title_->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    title_->setPalette(pal);

    auto *dateLabel = new QLabel(S(365), this);
    dateLabel->setObjectName(QStringLiteral("LblDate"));
    day_ = new QDateEdit(this);
    day_->setObjectName(QStringLiteral("DateRq"));
    day_->setCalendarPopup(true);
    // The long date, in Chinese whatever the desktop's language.
    day_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    day_->setDisplayFormat(QStringLiteral("yyyy年M月d日 dddd"));
    day_->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000年00月00日 星期三")) + 40);
    dateLabel->setBuddy(day_);
    connect(day_, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        bill_->setDay(QDateTime(d, QTime::currentTime()));
    });

    auto *personLabel = new QLabel(S(k.personLabel), this);
    personLabel->setObjectName(QStringLiteral("LblPerson"));
    person_ = new QComboBox(this);
    person_->setObjectName(QStringLiteral("CmbPerson"));
    person_->setEditable(true);
    person_->setInsertPolicy(QComboBox::NoInsert);
    person_->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')) * 16);
    personLabel->setBuddy(person_);
    connect(person_, &QComboBox::editTextChanged, this, [this](const QString &t) { bill_->setHeaderPerson(t); });
    // A person chosen from the list is that entry, even when another has
    // the same name.
    connect(person_, &QComboBox::activated, this, [this](int i) { bill_->chooseHeaderPerson(i); });
    person_->installEventFilter(this);
}

void BillWindow::buildGrid()
{
    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->installEventFilter(this);
    if (bill_->dayKind().hasGridMenu) {
        gridMenu_ = new QMenu(this);
        gridMenu_->setObjectName(QStringLiteral("PopupMenu1"));
        QAction *add = gridMenu_->addAction(QStringLiteral("增加"));
        add->setObjectName(QStringLiteral("MenuAdd"));
        connect(add, &QAction::triggered, this, [this] {
            commitGridEditor();
            if (bill_->appendFromMenu())
                grid_->setFocus();
        });
        QAction *del = gridMenu_->addAction(QStringLiteral("删除"));
        del->setObjectName(QStringLiteral("MenuDelete"));
        connect(del, &QAction::triggered, this, &BillWindow::deleteRow);
        grid_->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
            gridMenu_->popup(grid_->viewport()->mapToGlobal(at));
        });
    } else {
        grid_->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

void BillWindow::wireGrid(const QString &footerLabelField)
{
    RecordBuffer &buf = bill_->buffer();
    grid_->setBuffer(&buf);
    grid_->useBillFonts();
    // Every column in view on a small screen (names and the remark give
    // way); on a large one the remark takes the room that is left.
    grid_->setFitColumnsToWidth(true, kRemark);
    // Enter goes on from cell to cell, row after row.
    grid_->setEnterWalksCells(true);
    grid_->setFooterText(footerLabelField, S(102));
    grid_->setFooterSum(kMoney);
    // An empty date cell's calendar opens on the bill's day.
    grid_->setDefaultDate([this] { return bill_->day().date(); });
    connect(grid_, &Grid::ellipsisClicked, this, [this](int, const QString &field) { ellipsisClicked(field); });
    connect(grid_, &Grid::cellDoubleClicked, this, [this](int, const QString &field) { cellDoubleClicked(field); });

    // Typed text goes to the bill, which takes it or says why not; the grid
    // itself then writes nothing. What the bill did not take keeps the
    // cursor in the cell, to be put right.
    auto onRow = [this](int row) {
        RecordBuffer &b = bill_->buffer();
        if (b.currentRow() != row)
            b.setCurrentRow(row);
        return b.currentRow() == row;
    };
    grid_->setTextCheck(kMoney, [this, onRow](int row, const QString &text, QString &) {
        // A cleared amount is left to the row checks, which ask for one.
        if (text.trimmed().isEmpty())
            return true;
        if (!onRow(row) || !bill_->typeAmount(text))
            grid_->keepCellAfterTypedText();
        return false;
    });
    for (const ListColumn &c : bill_->writer().listColumns()) {
        const QString field = c.nameField;
        const bool account = c.list == ListColumn::List::Accounts;
        // An entry picked from the list is the bill's entry at that position.
        grid_->setPickEntries(
            field, c.idField,
            [this, account] {
                QStringList ids;
                for (const ListEntry &e : account ? bill_->accounts() : bill_->persons())
                    ids << e.id;
                return ids;
            },
            [this, onRow, field, account](int row, int entry) {
                const bool taken = onRow(row) && (account ? bill_->chooseAccount(entry, field) : bill_->choosePerson(entry));
                if (!taken)
                    grid_->keepCellAfterTypedText();
                return taken;
            });
        grid_->setTextCheck(field, [this, onRow, field, account](int row, const QString &text, QString &) {
            const bool taken = onRow(row) && (account ? bill_->typeAccount(text, field) : bill_->typePerson(text));
            if (!taken)
                grid_->keepCellAfterTypedText();
            return false;
        });
    }
    // The kind's own checks: refused text leaves the cell as it was, and the
    // message says why.
    for (const TypedTextCheck &c : bill_->writer().typedTextChecks()) {
        grid_->setTextCheck(c.field, [problem = c.problem](int, const QString &text, QString &message) {
            message = problem(text);
            return message.isEmpty();
        });
    }
    // Text typed into the contact cell starts a contact search with it (after
    // the cell's editor has closed).
    grid_->setTextCheck(kLinkman, [this](int, const QString &text, QString &) {
        // The search moves on once a contact is chosen.
        grid_->keepCellAfterTypedText();
        QTimer::singleShot(0, this, [this, text] { pickContact(text); });
        return false;
    });

    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &cur) {
        if (cur.isValid() && sameField(grid_->fieldAt(cur.column()), kRemark))
            QTimer::singleShot(0, this, &BillWindow::enterRemark);
    });
}

QAction *BillWindow::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

// ---------------------------------------------------------------- helpers

void BillWindow::reportError(const DbError &e)
{
    // An error the window does not handle itself: the engine's own text in
    // an error box, as the application's general error report shows it.
    showMessage(e.message(), S(82), MsgIcon::Error);
}

void BillWindow::syncHeader()
{
    const QSignalBlocker blockDay(day_);
    day_->setDate(bill_->day().date());
    const QSignalBlocker blockPerson(person_);
    int i = person_->findData(bill_->headerPersonId());
    if (i < 0 || person_->itemText(i) != bill_->headerPerson())
        i = person_->findText(bill_->headerPerson(), Qt::MatchExactly);
    person_->setCurrentIndex(i);
    person_->setEditText(i < 0 ? QString() : bill_->headerPerson());
}

void BillWindow::commitGridEditor()
{
    auto *delegate = qobject_cast<GridDelegate *>(grid_->itemDelegate());
    QWidget *editor = delegate ? delegate->openEditor() : nullptr;
    if (editor && grid_->isEditingCell()) {
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void BillWindow::dropUntouchedRow()
{
    RecordBuffer &b = bill_->buffer();
    if (b.state() != RecordBuffer::State::Insert || b.isModified())
        return;
    // Moving off an untouched new row drops it (the buffer's own rule); the
    // only row is dropped directly.
    const int row = b.currentRow();
    if (row > 0)
        b.setCurrentRow(row - 1);
    else if (b.rowCount() > 1)
        b.setCurrentRow(row + 1);
    else
        b.cancel();
}

void BillWindow::offerEmptyRow()
{
    if (!bill_->isReady() || bill_->mode() != DayBill::Mode::New || bill_->rowsLocked()
        || !bill_->buffer().isEmpty())
        return;
    grid_->appendRow();
}

bool BillWindow::gridFocused() const
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == grid_ || grid_->isAncestorOf(focus));
}

void BillWindow::focusGrid()
{
    grid_->setFocus();
    offerEmptyRow();
}

void BillWindow::moveOnAfterPick() { grid_->moveToNextColumn(); }

void BillWindow::enterRemark()
{
    if (!grid_->currentIndex().isValid() || !sameField(grid_->currentField(), kRemark) || grid_->isEditingCell()
        || !gridFocused())
        return;
    grid_->edit(grid_->currentIndex());
    auto *delegate = qobject_cast<GridDelegate *>(grid_->itemDelegate());
    if (QWidget *editor = delegate ? delegate->openEditor() : nullptr)
        ApplyImeSetting(editor);
}

bool BillWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid_ && event->type() == QEvent::FocusIn) {
        offerEmptyRow();
    } else if (watched == person_ && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        const QStringList names = bill_->personNames();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !names.isEmpty()
            && !names.contains(person_->currentText()))
            QTimer::singleShot(0, person_, [this] { person_->setFocus(); });
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- actions

DayBill::SaveResult BillWindow::save()
{
    commitGridEditor();
    // A new row nobody has typed into is no entry: it goes as it goes when
    // the cursor leaves it, and is not checked as one.
    dropUntouchedRow();
    const bool focused = gridFocused();
    const DayBill::SaveResult result = bill_->save();
    if (result == DayBill::SaveResult::Saved) {
        syncHeader();
        if (focused)
            offerEmptyRow();
    }
    return result;
}

DayBill::LoadResult BillWindow::modify()
{
    commitGridEditor();
    dropUntouchedRow();
    DayBill::LoadResult result = DayBill::LoadResult::Cancelled;
    try {
        result = bill_->loadDay();
    } catch (const DbError &e) {
        reportError(e);
        return DayBill::LoadResult::Cancelled;
    }
    if (result == DayBill::LoadResult::Loaded) {
        // The first visible column of the first row.
        for (const FieldDef &f : bill_->buffer().fields())
            if (f.visible) {
                grid_->setCurrentField(f.name);
                break;
            }
    } else if (gridFocused()) {
        offerEmptyRow();
    }
    return result;
}

DayBill::LoadResult BillWindow::openForEntry(const QString &dateText, const QString &personName,
                                             const QString &entryId)
{
    DayBill::LoadResult result = DayBill::LoadResult::Cancelled;
    try {
        result = bill_->openForEntry(dateText, personName, entryId);
    } catch (const DbError &e) {
        reportError(e);
    }
    syncHeader();
    QStringList disabled = disabledForEntry();
    disabled << QStringLiteral("ActModify");
    for (const QString &name : disabled)
        if (QAction *a = action(name))
            a->setEnabled(false);
    return result;
}

void BillWindow::deleteRow()
{
    commitGridEditor();
    RecordBuffer &b = bill_->buffer();
    if (b.state() != RecordBuffer::State::Insert || b.rowCount() < 2) {
        bill_->deleteRow();
        return;
    }
    // Dropping a row still being inserted must not let the view move its
    // cursor onto another row meanwhile (that move would settle the very row
    // being dropped): the view lets go of its cursor first and takes it back
    // on the same field afterwards.
    const QString field = grid_->currentField();
    grid_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    bill_->deleteRow();
    if (b.currentRow() >= 0)
        grid_->setCurrentField(field);
}

void BillWindow::newRow()
{
    // As a Down key in the grid: the next row, or a new one after the last.
    grid_->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(grid_, &down);
}

void BillWindow::closeWindow()
{
    for (QWidget *p = parentWidget(); p; p = p->parentWidget()) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(p)) {
            sub->close();
            return;
        }
    }
    if (isWindow())
        close();
    else
        window()->close();
}

bool BillWindow::confirmClose()
{
    // Text still in a cell's editor is part of the row.
    commitGridEditor();
    if (!hasUnsavedWork())
        return true;
    switch (ask(S(3400).arg(windowTitle()), MsgButtons::YesNoCancel, MsgIcon::Question, MsgAnswer::Yes)) {
    case MsgAnswer::Yes: return save() == DayBill::SaveResult::Saved;
    case MsgAnswer::No: return true;
    default: return false;
    }
}

void BillWindow::closeEvent(QCloseEvent *event)
{
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void BillWindow::ellipsisClicked(const QString &field)
{
    if (sameField(field, kLinkman))
        pickContact(bill_->buffer().currentText(kLinkman));
}

void BillWindow::pickContact(const QString &text)
{
    if (!bill_->isReady() || bill_->buffer().isEmpty())
        return;
    const bool focused = gridFocused();
    RecordBuffer contacts;
    try {
        Statement q = bill_->connection().prepare(DayBill::contactSearchSql());
        const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
        q.bind(QStringLiteral("LinkCode"), pattern);
        q.bind(QStringLiteral("Linkman"), pattern);
        contacts.defineFields(q);
        contacts.load(q);
    } catch (const DbError &e) {
        reportError(e);
        return;
    }
    FieldDef id = contacts.field(QStringLiteral("Linkid"));
    id.visible = false;
    contacts.updateField(id);
    if (!SelectFromList(S(327), contacts, this) || contacts.currentRow() < 0)
        return;
    if (bill_->chooseContact(contacts.currentText(QStringLiteral("Linkid")), contacts.currentText(kLinkman))
        && focused)
        moveOnAfterPick();
}

void BillWindow::printPrompt()
{
    const QString folder = sysPtr() ? sys().programDir() : QCoreApplication::applicationDirPath();
    if (!LoadReportTemplateFrom(folder, bill_->dayKind().reportTemplate, report_)) {
        showInfo(S(313));
        return;
    }
    report_.setDataSet(QStringLiteral("frxDBDataset1"), &bill_->buffer());
    const int answer = AskPrint(S(903), S(82), this);
    if (answer == TFPrintMegBox::Print)
        report_.showPreview(this);
    else if (answer == TFPrintMegBox::DesignPrint)
        report_.design(this);
}

// ---------------------------------------------------------------- openers

BillWindow *openBillWindowNamed(const QString &name, const std::function<BillWindow *()> &make)
{
    if (auto *open = qobject_cast<BillWindow *>(FindFormByName(name))) {
        activateForm(name);
        return open;
    }
    BillWindow *w = make();
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (QMdiSubWindow *sub = showChildWindow(w)) {
        sub->showMaximized();
    } else {
        w->showMaximized();
        w->activateWindow();
    }
    w->focusGrid();
    return w;
}

bool openBillForEntryWith(const std::function<BillWindow *(QWidget *dialog)> &make, const QString &dateText,
                          const QString &personName, const QString &entryId, QWidget *parent)
{
    EntryDialog dialog(parent);
    BillWindow *w = make(&dialog);
    dialog.setObjectName(w->objectName() + QStringLiteral("_entry"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(w);
    dialog.setWindowTitle(w->windowTitle());
    dialog.setFont(w->font());
    dialog.resize(w->size());
    w->openForEntry(dateText, personName, entryId);
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    w->grid()->setFocus();
    execModal(&dialog);
    return true;
}

} // namespace castrel
