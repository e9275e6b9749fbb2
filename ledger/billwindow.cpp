// The income and expense bill windows: widgets wired to one Bill.
#include "billwindow.h"

#include "billfields.h"

#include "categorypicker.h"
#include "fonts.h"
#include "grid.h"
#include "griddelegates.h"
#include "images.h"
#include "messages.h"
#include "pickers.h"
#include "qtmessages.h"
#include "recordpicker.h"
#include "session.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "windows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace castrel {

using namespace billfields;

namespace {


bool sameField(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// An error the window does not handle itself: the engine's own text in an
// error box, as the application's general error report shows it.
void reportError(const DbError &e)
{
    showMessage(e.message(), S(82), MsgIcon::Error);
}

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
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

QMdiArea *findMdiArea()
{
    if (QMdiArea *area = mainMdiArea())
        return area;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QMdiArea *area = top->findChild<QMdiArea *>())
            return area;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- set-up

TFBill::TFBill(BillKind kind, QWidget *parent) : QWidget(parent), kind_(kind)
{
    const BillKindInfo &k = billKindInfo(kind);
    setObjectName(k.day.windowName);
    applyProgramFont(this);
    setWindowTitle(S(k.day.title));
    resize(900, 560);

    bill_ = new Bill(kind, db(), CurrentUser.UserId, CurrentUser.Admin, this);
    bill_->afterWrite = [this](DayBill &) { afterWrite(*bill_); };
    // The grid tells the user why a row was refused.
    bill_->setReportsRefusals(false);

    buildToolbar();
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

    connect(bill_, &Bill::rowsLockedChanged, this, [this](bool locked) {
        deleteRow_->setEnabled(!locked);
        newRow_->setEnabled(!locked);
    });

    // The person list, the account list and a new bill. A failing query
    // leaves the window without a bill.
    try {
        bill_->setUp();
    } catch (const DbError &e) {
        if (kind_ == BillKind::Income)
            showMessage(S(367) + QLatin1Char('\r') + e.message(), QString(), MsgIcon::None);
        else
            reportError(e);
    }
    person_->addItems(bill_->personNames());
    syncHeader();
    draw_->setVisible(Bill::drawAvailable());
    wireGrid();
    // Without a bill there is nothing to enter.
    grid_->setReadOnly(!bill_->isReady());
}

TFBill::~TFBill() = default;

void TFBill::buildToolbar()
{
    const BillKindInfo &k = billKindInfo(kind_);
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("ToolBar1"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(24, 24));
    toolbar_->setMovable(false);

    // The images in the order of this list; a list that does not load
    // (already reported by the loader) leaves the buttons without images.
    ImageList images;
    const bool haveImages =
        LoadBitmapList(images, QStringLiteral("BMP_SAVE,BMP_MODIF,BMP_DEL,BMP_CITE,BMP_CALC,BMP_EXIT,BMP_NEW"), false);
    enum { ImgSave, ImgModify, ImgDel, ImgCite, ImgCalc, ImgExit, ImgNew };
    auto add = [&](const char *name, const QString &caption, int image, void (TFBill::*slot)()) {
        QAction *a = toolbar_->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        if (haveImages && image < images.size())
            a->setIcon(QIcon(images[image]));
        // The toolbar shows the caption without its '&'; the Alt key still
        // reaches the button, inside this window only.
        a->setShortcut(QKeySequence::mnemonic(caption));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setToolTip(QString(caption).remove(QLatin1Char('&')));
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        return a;
    };
    save_ = add("ActSave", S(231), ImgSave, &TFBill::saveAction);
    modify_ = add("ActModify", S(88), ImgModify, &TFBill::modifyAction);
    deleteRow_ = add("ActDeleteRow", S(957), ImgDel, &TFBill::deleteRow);
    newRow_ = add("ActNewRow", S(958), ImgNew, &TFBill::newRow);
    draw_ = add("ActDraw", k.drawCaption, ImgCite, &TFBill::draw);
    calc_ = add("ActCalc", S(94), ImgCalc, &TFBill::calculator);
    toolbar_->addSeparator();
    close_ = add("ActClose", S(95), ImgExit, &TFBill::closeWindow);
    addActions(toolbar_->actions());
}

void TFBill::buildHeader()
{
    const BillKindInfo &k = billKindInfo(kind_);
    title_ = new QLabel(S(k.day.title), this);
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

    auto *personLabel = new QLabel(S(k.day.personLabel), this);
    personLabel->setObjectName(QStringLiteral("LblPerson"));
    person_ = new QComboBox(this);
    person_->setObjectName(QStringLiteral("CmbPerson"));
    person_->setEditable(true);
    person_->setInsertPolicy(QComboBox::NoInsert);
    person_->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')) * 16);
    personLabel->setBuddy(person_);
    connect(person_, &QComboBox::editTextChanged, this, [this](const QString &t) { bill_->setHeaderPerson(t); });
    person_->installEventFilter(this);
}

void TFBill::buildGrid()
{
    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->installEventFilter(this);
    if (billKindInfo(kind_).day.hasGridMenu) {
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
        connect(del, &QAction::triggered, this, &TFBill::deleteRow);
        grid_->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
            gridMenu_->popup(grid_->viewport()->mapToGlobal(at));
        });
    } else {
        grid_->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

void TFBill::wireGrid()
{
    RecordBuffer &buf = bill_->buffer();
    grid_->setBuffer(&buf);
    grid_->useBillFonts();
    grid_->setFooterText(F_TYPE, S(102));
    grid_->setFooterSum(F_MONEY);
    // Typing into the category cell opens the picker; the typed text is
    // discarded.
    grid_->setTypingOpensEllipsis(F_TYPE);
    connect(grid_, &Grid::ellipsisClicked, this, [this](int, const QString &field) {
        if (sameField(field, F_TYPE))
            pickCategory();
        else if (sameField(field, F_LINKMAN))
            pickContact(bill_->buffer().currentText(F_LINKMAN));
    });
    connect(grid_, &Grid::cellDoubleClicked, this, [this](int, const QString &field) {
        if (sameField(field, F_ADVANCE))
            bill_->toggleAdvance();
    });

    // Typed text goes to the bill, which takes it or says why not; the grid
    // itself then writes nothing.
    auto onRow = [this](int row) {
        RecordBuffer &b = bill_->buffer();
        if (b.currentRow() != row)
            b.setCurrentRow(row);
        return b.currentRow() == row;
    };
    grid_->setTextCheck(F_MONEY, [this, onRow](int row, const QString &text, QString &) {
        // A cleared amount is left to the row checks, which ask for one.
        if (text.trimmed().isEmpty())
            return true;
        if (onRow(row))
            bill_->typeAmount(text);
        return false;
    });
    grid_->setTextCheck(F_BANK, [this, onRow](int row, const QString &text, QString &) {
        if (onRow(row))
            bill_->typeAccount(text);
        return false;
    });
    grid_->setTextCheck(F_PERSON, [this, onRow](int row, const QString &text, QString &) {
        if (onRow(row))
            bill_->typePerson(text);
        return false;
    });
    // The category comes from the picker only: text typed into its cell
    // (through any editor) is discarded and the picker opens.
    grid_->setTextCheck(F_TYPE, [this](int, const QString &, QString &) {
        QTimer::singleShot(0, this, &TFBill::pickCategory);
        return false;
    });
    // Text typed into the contact cell starts a contact search with it (after
    // the cell's editor has closed).
    grid_->setTextCheck(F_LINKMAN, [this](int, const QString &text, QString &) {
        QTimer::singleShot(0, this, [this, text] { pickContact(text); });
        return false;
    });

    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &cur) {
        if (cur.isValid() && sameField(grid_->fieldAt(cur.column()), F_REMARK))
            QTimer::singleShot(0, this, &TFBill::enterRemark);
    });
}

QAction *TFBill::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

// ---------------------------------------------------------------- helpers

void TFBill::syncHeader()
{
    const QSignalBlocker blockDay(day_);
    day_->setDate(bill_->day().date());
    const QSignalBlocker blockPerson(person_);
    const int i = person_->findText(bill_->headerPerson(), Qt::MatchExactly);
    person_->setCurrentIndex(i);
    person_->setEditText(i < 0 ? QString() : bill_->headerPerson());
}

void TFBill::commitGridEditor()
{
    auto *delegate = qobject_cast<GridDelegate *>(grid_->itemDelegate());
    QWidget *editor = delegate ? delegate->openEditor() : nullptr;
    if (editor && grid_->isEditingCell()) {
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TFBill::dropUntouchedRow()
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

void TFBill::offerEmptyRow()
{
    if (!bill_->isReady() || bill_->mode() != Bill::Mode::New || bill_->rowsLocked() || !bill_->buffer().isEmpty())
        return;
    grid_->appendRow();
}

bool TFBill::gridFocused() const
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == grid_ || grid_->isAncestorOf(focus));
}

void TFBill::focusGrid()
{
    grid_->setFocus();
    offerEmptyRow();
}

void TFBill::moveOnAfterPick()
{
    grid_->moveToNextColumn();
}

void TFBill::enterRemark()
{
    if (!grid_->currentIndex().isValid() || !sameField(grid_->currentField(), F_REMARK) || grid_->isEditingCell()
        || !gridFocused())
        return;
    grid_->edit(grid_->currentIndex());
    auto *delegate = qobject_cast<GridDelegate *>(grid_->itemDelegate());
    if (QWidget *editor = delegate ? delegate->openEditor() : nullptr)
        ApplyImeSetting(editor);
}

bool TFBill::eventFilter(QObject *watched, QEvent *event)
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

void TFBill::saveAction() { save(); }
void TFBill::modifyAction() { modify(); }
void TFBill::calculator() { startSystemCalculator(); }

Bill::SaveResult TFBill::save()
{
    commitGridEditor();
    // A new row nobody has typed into is no entry: it goes as it goes when
    // the cursor leaves it, and is not checked as one.
    dropUntouchedRow();
    const bool focused = gridFocused();
    const Bill::SaveResult result = bill_->save();
    if (result == Bill::SaveResult::Saved) {
        syncHeader();
        if (focused)
            offerEmptyRow();
    }
    return result;
}

Bill::LoadResult TFBill::modify()
{
    commitGridEditor();
    dropUntouchedRow();
    Bill::LoadResult result = Bill::LoadResult::Cancelled;
    try {
        result = bill_->loadDay();
    } catch (const DbError &e) {
        reportError(e);
        return Bill::LoadResult::Cancelled;
    }
    if (result == Bill::LoadResult::Loaded) {
        grid_->setCurrentField(F_TYPE);
    } else if (gridFocused()) {
        offerEmptyRow();
    }
    return result;
}

Bill::LoadResult TFBill::openForEntry(const QString &dateText, const QString &personName, const QString &entryId)
{
    Bill::LoadResult result = Bill::LoadResult::Cancelled;
    try {
        result = bill_->openForEntry(dateText, personName, entryId);
    } catch (const DbError &e) {
        reportError(e);
    }
    syncHeader();
    modify_->setEnabled(false);
    draw_->setEnabled(false);
    return result;
}

void TFBill::deleteRow()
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

void TFBill::newRow()
{
    // As a Down key in the grid: the next row, or a new one after the last.
    grid_->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(grid_, &down);
}

void TFBill::draw()
{
    commitGridEditor();
    dropUntouchedRow();
    if (!bill_->prepareDraw())
        return;
    const BillKindInfo &k = billKindInfo(kind_);
    try {
        QString chosen;
        if (!PickBills(k.drawKind, bill_->userId(), bill_->isAdmin(), chosen, this))
            return;
        QStringList ids;
        for (const QString &id : chosen.split(QLatin1Char(','), Qt::SkipEmptyParts))
            ids << id.trimmed();
        bill_->loadDrawn(ids);
    } catch (const DbError &e) {
        reportError(e);
    }
    grid_->setFocus();
}

void TFBill::closeWindow()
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

void TFBill::pickCategory()
{
    if (!bill_->isReady())
        return;
    commitGridEditor();
    const bool focused = gridFocused();
    PickedCategory picked;
    try {
        if (!PickCategory(billKindInfo(kind_).pickerKind, picked))
            return;
    } catch (const DbError &e) {
        reportError(e);
        return;
    }
    CategoryChoice choice;
    choice.id = picked.id;
    choice.caption = picked.caption;
    choice.stockId = picked.stockId;
    choice.mlv = picked.mlv;
    if (bill_->chooseCategory(choice) && focused)
        moveOnAfterPick();
}

void TFBill::pickContact(const QString &text)
{
    if (!bill_->isReady() || bill_->buffer().isEmpty())
        return;
    const bool focused = gridFocused();
    RecordBuffer contacts;
    try {
        Statement q = bill_->connection().prepare(Bill::contactSearchSql());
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
    if (bill_->chooseContact(contacts.currentText(QStringLiteral("Linkid")), contacts.currentText(F_LINKMAN))
        && focused)
        moveOnAfterPick();
}

void TFBill::afterWrite(Bill &bill)
{
    const BillKindInfo &k = bill.kind();
    const QString folder = sysPtr() ? sys().programDir() : QCoreApplication::applicationDirPath();
    if (!LoadReportTemplateFrom(folder, k.day.reportTemplate, report_)) {
        showInfo(S(313));
        return;
    }
    report_.setDataSet(QStringLiteral("frxDBDataset1"), &bill.buffer());
    const int answer = AskPrint(S(903), S(82), this);
    if (answer == TFPrintMegBox::Print)
        report_.showPreview(this);
    else if (answer == TFPrintMegBox::DesignPrint)
        report_.design(this);
}

// ---------------------------------------------------------------- openers

TFBill *openBillWindow(BillKind kind)
{
    const QString name = billKindInfo(kind).day.windowName;
    if (auto *open = qobject_cast<TFBill *>(FindFormByName(name))) {
        activateForm(name);
        return open;
    }
    TFBill *w = kind == BillKind::Expense ? static_cast<TFBill *>(new TFConsume) : new TFearning;
    if (QMdiArea *area = findMdiArea()) {
        QMdiSubWindow *sub = area->addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowIcon(w->windowIcon());
        sub->showMaximized();
        area->setActiveSubWindow(sub);
    } else {
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->showMaximized();
        w->activateWindow();
    }
    w->focusGrid();
    return w;
}

bool openBillForEntry(BillKind kind, const QString &dateText, const QString &personName, const QString &entryId,
                      QWidget *parent)
{
    EntryDialog dialog(parent);
    dialog.setObjectName(billKindInfo(kind).day.windowName + QStringLiteral("_entry"));
    TFBill *w = kind == BillKind::Expense ? static_cast<TFBill *>(new TFConsume(&dialog)) : new TFearning(&dialog);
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

bool startSystemCalculator()
{
    static const char *const candidates[] = {"gnome-calculator", "kcalc", "mate-calc", "galculator",
                                             "qalculate-gtk", "qalculate-qt", "xcalc", "calc.exe"};
    for (const char *c : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(c));
        if (!path.isEmpty() && QProcess::startDetached(path, {}))
            return true;
    }
    showInfo(QStringLiteral("没有找到计算器程序，请先安装一个计算器（例如 gnome-calculator）。"));
    return false;
}

void registerBillWindows()
{
    RegisterFunction(S(billKindInfo(BillKind::Expense).day.registryCaption),
                     [](const QString &, const QString &) { openBillWindow(BillKind::Expense); });
    RegisterFunction(S(billKindInfo(BillKind::Income).day.registryCaption),
                     [](const QString &, const QString &) { openBillWindow(BillKind::Income); });
}

} // namespace castrel
