/*
 * Imports statement files into the ledger through an ImportPlan, shown as an editable preview
 * grid. A file is read, parsed against the chosen profile and added to the plan with the chosen
 * account, and the plan proposes kind, category, account, person and vehicle for its lines.
 * fillGrid() mirrors the plan's lines into the RecordBuffer, where a hidden idx column ties each
 * grid row to its plan line. User edits reach the plan through rowEdited(); refreshStates() then
 * recomputes states and rewrites the plan-driven cells, while filling_ keeps those writes from
 * being taken as edits. importRows() writes the plan through ImportSaver, undoImport() reverses a
 * chosen batch, and defineProfile() saves a column layout of the user's own before reading the
 * file with it.
 */
#include "importwindow.h"

#include "categorypicker.h"
#include "fonts.h"
#include "grid.h"
#include "images.h"
#include "importruleswindow.h"
#include "importsave.h"
#include "messages.h"
#include "qtmessages.h"
#include "session.h"
#include "statementsource.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "windows.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace castrel {

namespace {

// F_IDX is a hidden column holding each row's index into plan_->lines(). The other names must
// match the names in previewFields().
const QString F_IDX = QStringLiteral("idx");
const QString F_KIND = QStringLiteral("Kind");
const QString F_CATEGORY = QStringLiteral("Category");
const QString F_ACCOUNT = QStringLiteral("Account");
const QString F_OTHER = QStringLiteral("OtherAccount");
const QString F_PERSON = QStringLiteral("Person");
const QString F_CAR = QStringLiteral("Vehicle");
const QString F_STATE = QStringLiteral("State");
const QString F_NOTE = QStringLiteral("Note");

// The preview's columns: previewHeader()'s captions, in its order.
QVector<FieldDef> previewFields()
{
    struct Col { const char *name; FieldType type; int width; bool editable; CellButton button; };
    // Entry i lines up with previewHeader()[i] and with cell i of previewCells(), and it becomes
    // buffer field i+1 because idx comes first. Only the columns from Kind to Vehicle can be
    // edited.
    const Col cols[] = {
        {"FileName", FieldType::Text, 14, false, CellButton::None},
        {"Line", FieldType::Integer, 5, false, CellButton::None},
        {"When", FieldType::Text, 16, false, CellButton::None},
        {"Amount", FieldType::Money, 10, false, CellButton::None},
        {"Counterparty", FieldType::Text, 18, false, CellButton::None},
        {"Description", FieldType::Text, 16, false, CellButton::None},
        {"Kind", FieldType::Text, 8, true, CellButton::PickList},
        {"Category", FieldType::Text, 10, true, CellButton::Ellipsis},
        {"Account", FieldType::Text, 10, true, CellButton::PickList},
        {"OtherAccount", FieldType::Text, 10, true, CellButton::PickList},
        {"Person", FieldType::Text, 8, true, CellButton::PickList},
        {"Vehicle", FieldType::Text, 8, true, CellButton::PickList},
        {"State", FieldType::Text, 12, false, CellButton::None},
        {"Note", FieldType::Text, 22, false, CellButton::None},
    };
    // captions.value(i) gives an empty caption if the header is shorter than the column list.
    const QStringList captions = previewHeader();
    QVector<FieldDef> f;
    FieldDef idx;
    idx.name = F_IDX;
    idx.type = FieldType::Integer;
    idx.visible = false;
    f.push_back(idx);
    for (int i = 0; i < int(std::size(cols)); ++i) {
        FieldDef d;
        d.name = QString::fromLatin1(cols[i].name);
        d.type = cols[i].type;
        d.caption = captions.value(i);
        d.widthChars = cols[i].width;
        d.readOnly = !cols[i].editable;
        d.button = cols[i].button;
        if (d.type == FieldType::Money)
            d.displayFormat = QStringLiteral("0.00");
        f.push_back(d);
    }
    return f;
}

// The first choice with this name gives its id; an unknown or empty name gives an empty id.
QString idOf(const QVector<PlanChoice> &list, const QString &name)
{
    for (const PlanChoice &c : list)
        if (c.name == name)
            return c.id;
    return QString();
}

} // namespace

TFImportBill::TFImportBill(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FImportBill"));
    applyProgramFont(this);
    setWindowTitle(S(3800));
    resize(1000, 560);

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("ToolBar1"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(20, 20));
    ImageList images;
    // The i-th bitmap goes to the i-th action, Close included; an action with no bitmap left gets
    // an empty icon.
    LoadBitmapList(images, QStringLiteral("BMP_NEW,BMP_SAVE,BMP_DEL,BMP_CALC,BMP_MODIF,BMP_CITE,BMP_EXIT"), false);
    struct Button {
        const char *name;
        int caption;
        std::function<void()> run;
    };
    const Button buttons[] = {
        {"ActAddFile", 3890, [this] { addFile(); }},
        {"ActImport", 3891, [this] { importRows(); }},
        {"ActUndo", 3892, [this] { undoImport(); }},
        {"ActClear", 3893, [this] { clearFiles(); }},
        {"ActProfile", 3912, [this] { defineProfile(); }},
        {"ActRules", 3940, [this] {
             TFImportRules rules(this);
             execModal(&rules);
             // With lines already loaded, proposals are made again so that edited rules take
             // effect, and the grid is rebuilt from the plan.
             if (plan_ && !plan_->lines().isEmpty()) {
                 plan_->propose();
                 fillGrid();
             }
         }},
    };
    int image = 0;
    for (const Button &b : buttons) {
        QAction *a = toolbar_->addAction(image < images.size() ? QIcon(images[image]) : QIcon(), S(b.caption));
        ++image;
        a->setObjectName(QString::fromLatin1(b.name));
        connect(a, &QAction::triggered, this, b.run);
    }
    toolbar_->addSeparator();
    QAction *close = toolbar_->addAction(image < images.size() ? QIcon(images[image]) : QIcon(), S(95));
    close->setObjectName(QStringLiteral("ActClose"));
    // Inside an MDI subwindow the subwindow is closed, so its frame goes too; otherwise the widget
    // closes itself.
    connect(close, &QAction::triggered, this, [this] {
        if (QWidget *sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
            sub->close();
        else
            QWidget::close();
    });
    // The Alt letter in each caption becomes a shortcut, active while the focus is anywhere in
    // this window. addActions puts the actions on the window itself, so the shortcuts work even
    // when the toolbar has no focus.
    for (QAction *a : toolbar_->actions()) {
        a->setShortcut(QKeySequence::mnemonic(a->text()));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    addActions(toolbar_->actions());

    auto *title = new QLabel(S(3800), this);
    title->setObjectName(QStringLiteral("LbTitle"));
    QFont big = programFont(18);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(0, 6, 0, 6);

    // A plan exists from the start, bound to the current user; clearFiles replaces it with a fresh
    // one.
    plan_ = std::make_unique<ImportPlan>(db(), CurrentUser.UserId);
    account_ = new QComboBox(this);
    account_->setObjectName(QStringLiteral("CBAccount"));
    // The first item of each box carries empty data and stands for no choice.
    account_->addItem(S(3894), QString());
    profile_ = new QComboBox(this);
    profile_->setObjectName(QStringLiteral("CBProfile"));
    profile_->addItem(S(3894), QString());
    // Accounts are read only from a connected database; profiles() uses the same test to fall back
    // to the built-in profiles.
    if (sysPtr() && sys().isConnected()) {
        Statement a = db().prepare(QStringLiteral("select BankId,ShortName from BankType order by ShortName"));
        while (a.next())
            account_->addItem(a.text(1).trimmed(), a.text(0).trimmed());
    }
    for (const StatementProfile &p : profiles())
        profile_->addItem(p.caption, p.id);
    auto *choose = new QHBoxLayout;
    choose->setContentsMargins(8, 0, 8, 4);
    choose->addWidget(new QLabel(S(3895), this));
    choose->addWidget(account_);
    choose->addSpacing(16);
    choose->addWidget(new QLabel(S(3896), this));
    choose->addWidget(profile_);
    choose->addStretch();

    files_ = new QLabel(this);
    files_->setObjectName(QStringLiteral("LbFiles"));
    files_->setWordWrap(true);
    files_->setContentsMargins(8, 0, 8, 4);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("LbSummary"));
    summary_->setContentsMargins(8, 4, 8, 4);

    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    // The preview gets no new rows from the user: Down does not append and canInsert refuses every
    // insert, so all rows come from the plan.
    grid_->setAppendOnDown(false);
    buffer_.canInsert = [](RecordBuffer &) { return false; };
    buffer_.setFields(previewFields());
    grid_->setBuffer(&buffer_);
    grid_->setFitColumnsToWidth(true, F_NOTE);
    // Typing in the Category column opens the picker instead of editing the text.
    grid_->setTypingOpensEllipsis(F_CATEGORY);
    // Each row is coloured by its plan line's state. New lines are plain, lines needing a category
    // or account get a tinted background, and every other state gets grey text. Rows whose idx
    // falls outside the plan get the default colours.
    grid_->setRowColours([this](int row) {
        const int i = int(buffer_.integer(row, F_IDX));
        if (!plan_ || i < 0 || i >= plan_->lines().size())
            return RowColours{};
        switch (plan_->lines()[i].state) {
        case LineState::New: return RowColours{};
        case LineState::NeedsCategory:
        case LineState::NeedsAccount: return RowColours{QColor(255, 236, 200), QColor()};
        default: return RowColours{QColor(), QColor(Qt::gray)};
        }
    });
    connect(grid_, &Grid::ellipsisClicked, this, [this](int row, const QString &field) {
        // Only expense and income lines get the picker, each with its own category tree. The
        // chosen id goes to the plan, and refreshStates rewrites the visible cells.
        if (field != F_CATEGORY || !plan_)
            return;
        const int i = int(buffer_.integer(row, F_IDX));
        const BookAs kind = plan_->lines()[i].kind;
        if (kind != BookAs::Expense && kind != BookAs::Income)
            return;
        PickedCategory picked;
        if (!PickCategory(kind == BookAs::Expense ? QStringLiteral("Consume") : QStringLiteral("Earning"), picked))
            return;
        plan_->setCategory(i, picked.id);
        refreshStates();
    });
    // Every cell change lands in rowEdited, which ignores the writes made while filling_ is set.
    connect(&buffer_, &RecordBuffer::valueChanged, this, &TFImportBill::rowEdited);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(title);
    layout->addLayout(choose);
    layout->addWidget(files_);
    layout->addWidget(grid_, 1);
    layout->addWidget(summary_);
    // The empty grid is filled once, so the columns and summary exist before any file is added.
    fillGrid();
}

TFImportBill::~TFImportBill() = default;

QVector<StatementProfile> TFImportBill::profiles() const
{
    if (sysPtr() && sys().isConnected())
        return candidateProfiles(db());
    return builtInProfiles();
}

bool TFImportBill::addFile()
{
    FileRequest r;
    r.kind = FileRequest::Open;
    r.title = S(3890);
    r.filter = S(3897);
    const QString path = messages().chooseFile(r);
    // An empty path (the dialog was cancelled) returns false without reading anything.
    return !path.isEmpty() && addFile(path);
}

bool TFImportBill::addFile(const QString &path)
{
    // The open cell is committed, because fillGrid below rebuilds every row.
    grid_->commitEditor();
    SourceTable table;
    try {
        table = readStatementFile(path);
    } catch (const StatementFileError &e) {
        showInfo(e.message());
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    // Parsed with the id of the selected profile, which is empty for the first item.
    const ParsedStatement parsed = parseStatement(table, name, profiles(), profile_->currentData().toString());
    // Any problem rejects the whole file and leaves the plan unchanged. At most 20 messages are
    // shown: with 35 problems, the first 20 appear.
    if (!parsed.problems.isEmpty()) {
        QStringList lines;
        for (const LineProblem &p : parsed.problems)
            lines << p.message;
        showInfo(lines.mid(0, 20).join(QLatin1Char('\n')));
        return false;
    }
    try {
        // The statement is tied to the selected account's id. A DbError here leaves the grid and
        // the file list as they were.
        plan_->addStatement(parsed, account_->currentData().toString());
        plan_->propose();
    } catch (const DbError &e) {
        showInfo(e.message());
        return false;
    }
    // The file list describes every statement in the plan, not just the new one, together with its
    // row count.
    QStringList described;
    for (int f = 0; f < plan_->statements().size(); ++f) {
        const ParsedStatement &s = plan_->statements()[f];
        described << S(3898).arg(s.fileName, s.profile.caption, s.format, plan_->accountName(plan_->statementAccount(f)))
                         .arg(s.rows.size());
    }
    files_->setText(described.join(QStringLiteral("；")));
    fillGrid();
    return true;
}

void TFImportBill::clearFiles()
{
    // Discards every line and edit in the plan; nothing already imported is touched.
    plan_ = std::make_unique<ImportPlan>(db(), CurrentUser.UserId);
    files_->clear();
    fillGrid();
}

void TFImportBill::fillGrid()
{
    // While filling_ is set, rowEdited ignores the bulk stores.
    filling_ = true;
    const int n = plan_ ? int(plan_->lines().size()) : 0;
    // As many rows as the plan has, then every cell stored in bulk.
    Statement rows = db().prepare(QStringLiteral(
        "with recursive n(idx) as (select 0 where :c>0 union all select idx+1 from n where idx+1<:c) select idx from n"));
    rows.bind(QStringLiteral("c"), qint64(n));
    buffer_.load(rows);
    if (plan_) {
        QStringList kinds;
        // Keep is not offered here; the preview's kinds are Expense, Income, Transfer and Skip.
        for (BookAs k : {BookAs::Expense, BookAs::Income, BookAs::Transfer, BookAs::Skip})
            kinds << bookAsCaption(k);
        QStringList accounts, persons, vehicles{QString()};
        for (const PlanChoice &c : plan_->accounts())
            accounts << c.name;
        for (const PlanChoice &c : plan_->persons())
            persons << c.name;
        for (const PlanChoice &c : plan_->vehicles())
            vehicles << c.name;
        // The pick lists come from the plan's current choices, and both account columns share one
        // list.
        for (const auto &[field, list] : {std::pair{F_KIND, kinds}, std::pair{F_ACCOUNT, accounts},
                                          std::pair{F_OTHER, accounts}, std::pair{F_PERSON, persons},
                                          std::pair{F_CAR, vehicles}}) {
            FieldDef d = buffer_.field(field);
            d.pickList = list;
            // Vehicles only where the ledger keeps them.
            if (field == F_CAR)
                d.visible = !plan_->vehicles().isEmpty();
            buffer_.updateField(d);
        }
    }
    // The load query has already filled idx with 0 to n-1, so grid row r maps to plan line r. Cell
    // c then goes to field c+1; Money cells take the line's amount rather than its text, and
    // Integer cells are parsed.
    for (int r = 0; r < n; ++r) {
        const QStringList cells = previewCells(*plan_, plan_->lines()[r]);
        for (int c = 0; c < cells.size(); ++c) {
            const int field = c + 1;
            if (buffer_.field(field).type == FieldType::Money)
                buffer_.storeMoney(r, field, plan_->lines()[r].pay.amount);
            else if (buffer_.field(field).type == FieldType::Integer)
                buffer_.store(r, field, cells[c].toLongLong());
            else
                buffer_.store(r, field, cells[c]);
        }
    }
    buffer_.valuesChanged();
    buffer_.first();
    filling_ = false;
    // The plan-driven cells and the summary are then brought up to date.
    refreshStates();
}

void TFImportBill::refreshStates()
{
    if (!plan_)
        return;
    try {
        // A failed refresh is reported, but the cells are still rewritten from the plan as it
        // stands.
        plan_->refresh();
    } catch (const DbError &e) {
        showInfo(e.message());
    }
    filling_ = true;
    const int kind = buffer_.fieldIndex(F_KIND), cat = buffer_.fieldIndex(F_CATEGORY), acc = buffer_.fieldIndex(F_ACCOUNT),
              other = buffer_.fieldIndex(F_OTHER), person = buffer_.fieldIndex(F_PERSON),
              vehicle = buffer_.fieldIndex(F_CAR), state = buffer_.fieldIndex(F_STATE), note = buffer_.fieldIndex(F_NOTE);
    for (int r = 0; r < buffer_.rowCount(); ++r) {
        const int i = int(buffer_.integer(r, F_IDX));
        const QStringList cells = previewCells(*plan_, plan_->lines()[i]);
        // Cells 6 to 13 of previewCells are the columns from Kind to Note; the fields are looked
        // up by name.
        buffer_.store(r, kind, cells[6]);
        buffer_.store(r, cat, cells[7]);
        buffer_.store(r, acc, cells[8]);
        buffer_.store(r, other, cells[9]);
        buffer_.store(r, person, cells[10]);
        buffer_.store(r, vehicle, cells[11]);
        buffer_.store(r, state, cells[12]);
        buffer_.store(r, note, cells[13]);
    }
    buffer_.valuesChanged();
    filling_ = false;
    // Rows previewed and not yet written are work that closing would lose.
    setProperty("unsavedWork", plan_->count(LineState::New) > 0);
    // The summary shows four counts: New, both duplicate states together, both "needs" states
    // together, and Skipped.
    summary_->setText(S(3899)
                          .arg(plan_->count(LineState::New))
                          .arg(plan_->count(LineState::DuplicateOfEntry) + plan_->count(LineState::DuplicateInFile))
                          .arg(plan_->count(LineState::NeedsCategory) + plan_->count(LineState::NeedsAccount))
                          .arg(plan_->count(LineState::Skipped)));
}

void TFImportBill::rowEdited(int row, int field)
{
    // Ignored while filling, with no plan, or for a row out of range.
    if (filling_ || !plan_ || row < 0 || row >= buffer_.rowCount())
        return;
    const int i = int(buffer_.integer(row, F_IDX));
    const QString name = buffer_.field(field).name;
    const QString text = buffer_.text(row, name);
    // Only Kind, Account, OtherAccount, Person and Vehicle feed the plan; other columns return
    // without a refresh. A kind text that matches no caption leaves the kind unchanged.
    if (name == F_KIND) {
        for (BookAs k : {BookAs::Expense, BookAs::Income, BookAs::Transfer, BookAs::Skip})
            if (bookAsCaption(k) == text)
                plan_->setKind(i, k);
    } else if (name == F_ACCOUNT) {
        // Names become ids through the plan's own lists; an unknown name passes an empty id.
        plan_->setAccount(i, idOf(plan_->accounts(), text));
    } else if (name == F_OTHER) {
        plan_->setOtherAccount(i, idOf(plan_->accounts(), text));
    } else if (name == F_PERSON) {
        plan_->setPerson(i, idOf(plan_->persons(), text));
    } else if (name == F_CAR) {
        plan_->setVehicle(i, idOf(plan_->vehicles(), text));
    } else {
        return;
    }
    refreshStates();
}

bool TFImportBill::importRows()
{
    // The last edit is committed and posted, so it reaches the plan before the checks below. The
    // result of post() is not checked.
    grid_->commitEditor();
    if (buffer_.isEditing())
        buffer_.post();
    if (!plan_ || plan_->lines().isEmpty()) {
        showInfo(S(3851));
        return false;
    }
    // Import is blocked while the plan reports problems or any line lacks a category or account.
    // The first such row, in grid order, becomes current with the cursor on the missing column.
    if (!plan_->problems().isEmpty() || plan_->count(LineState::NeedsCategory) || plan_->count(LineState::NeedsAccount)) {
        for (int r = 0; r < buffer_.rowCount(); ++r) {
            const LineState s = plan_->lines()[int(buffer_.integer(r, F_IDX))].state;
            if (s == LineState::NeedsCategory || s == LineState::NeedsAccount) {
                buffer_.setCurrentRow(r);
                grid_->setCurrentField(s == LineState::NeedsCategory ? F_CATEGORY : F_ACCOUNT);
                break;
            }
        }
        showInfo(S(3900));
        return false;
    }
    // Nothing is marked New, for example when every line is a duplicate or skipped.
    if (plan_->count(LineState::New) == 0) {
        showInfo(S(3851));
        return false;
    }
    // The user confirms with the number of New lines before anything is written.
    if (!askOkCancel(S(3901).arg(plan_->count(LineState::New))))
        return false;
    try {
        const ImportOutcome o = ImportSaver(db(), CurrentUser.UserId, CurrentUser.Admin).save(*plan_);
        // The message reports the batch number, the rows and the entries written.
        showInfo(S(3902).arg(o.batchNo).arg(o.rows).arg(o.entries));
    } catch (const DbError &e) {
        showInfo(e.message());
        return false;
    }
    // The rows just written are duplicates now.
    refreshStates();
    return true;
}

bool TFImportBill::undoImport()
{
    const QVector<ImportBatchInfo> batches = ImportSaver::batches(db());
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("FImportBatches"));
    dialog.setWindowTitle(S(3892));
    applyProgramFont(&dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("LBBatches"));
    for (const ImportBatchInfo &b : batches) {
        // Batches already undone are not listed.
        if (!b.undoneAt.isEmpty())
            continue;
        auto *item = new QListWidgetItem(S(3903).arg(b.batchNo).arg(b.importedAt, b.fileName).arg(b.entries), list);
        item->setData(Qt::UserRole, b.batchNo);
    }
    // Without a batch to undo, the dialog is never shown.
    if (list->count() == 0) {
        showInfo(S(3904));
        return false;
    }
    list->setCurrentRow(0);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(S(670));
    buttons->button(QDialogButtonBox::Cancel)->setText(S(671));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *v = new QVBoxLayout(&dialog);
    v->addWidget(list);
    v->addWidget(buttons);
    dialog.resize(560, 320);
    // Cancel or no selection returns false, and the chosen batch needs a second confirmation
    // before it is undone.
    if (execModal(&dialog) != QDialog::Accepted || !list->currentItem())
        return false;
    const int batch = list->currentItem()->data(Qt::UserRole).toInt();
    if (!askOkCancel(S(3905).arg(batch)))
        return false;
    try {
        const int n = ImportSaver(db(), CurrentUser.UserId, CurrentUser.Admin).undo(batch);
        showInfo(S(3906).arg(batch).arg(n));
    } catch (const DbError &e) {
        showInfo(e.message());
        return false;
    }
    // The states are recomputed against the database after the undo.
    refreshStates();
    return true;
}

bool TFImportBill::defineProfile()
{
    FileRequest r;
    r.kind = FileRequest::Open;
    r.title = S(3912);
    r.filter = S(3897);
    const QString path = messages().chooseFile(r);
    if (path.isEmpty())
        return false;
    SourceTable table;
    try {
        table = readStatementFile(path);
    } catch (const StatementFileError &e) {
        showInfo(e.message());
        return false;
    }
    // likelyHeaderLine gives a line index, or a negative value when no header is found; then each
    // column box offers only its empty item.
    const int header = likelyHeaderLine(table);
    const QStringList headers = header >= 0 ? table.lines[header].cells : QStringList();

    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("FImportProfile"));
    // The title is the caption up to its first '('.
    dialog.setWindowTitle(S(3912).section(QLatin1Char('('), 0, 0));
    applyProgramFont(&dialog);
    auto *form = new QFormLayout;
    auto *name = new QLineEdit(&dialog);
    name->setObjectName(QStringLiteral("EProfileName"));
    name->setMaxLength(50);
    form->addRow(S(3913), name);
    // The columns a layout of one's own maps, with their keys in ColumnMapping's text.
    const std::pair<const char *, int> columns[] = {
        {"date", 3914}, {"time", 3915}, {"amount", 3916}, {"in", 3917}, {"out", 3918},
        {"direction", 3919}, {"counterparty", 3920}, {"description", 3921}, {"reference", 3922},
    };
    QVector<std::pair<QString, QComboBox *>> boxes;
    // In each column box the empty first item means unmapped; the box's object name is CB_ plus
    // the key.
    for (const auto &[key, caption] : columns) {
        auto *box = new QComboBox(&dialog);
        box->setObjectName(QStringLiteral("CB_") + QLatin1String(key));
        box->addItem(QString());
        box->addItems(headers);
        form->addRow(S(caption) + QStringLiteral("："), box);
        boxes.push_back({QLatin1String(key), box});
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(S(670));
    buttons->button(QDialogButtonBox::Cancel)->setText(S(671));
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Joins the boxes that are not empty into text such as "date=Date;amount=Amount". On a DbError
    // the dialog stays open, so the name can be corrected.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        QStringList parts;
        for (const auto &[key, box] : boxes)
            if (!box->currentText().isEmpty())
                parts << key + QLatin1Char('=') + box->currentText();
        try {
            saveUserProfile(db(), name->text(), ColumnMapping::fromText(parts.join(QLatin1Char(';'))));
            dialog.accept();
        } catch (const DbError &e) {
            showInfo(e.message());
        }
    });
    auto *v = new QVBoxLayout(&dialog);
    v->addLayout(form);
    v->addWidget(buttons);
    if (execModal(&dialog) != QDialog::Accepted)
        return false;
    const QString saved = name->text().trimmed();
    // The profile box is rebuilt so it includes the new layout.
    profile_->clear();
    profile_->addItem(S(3894), QString());
    for (const StatementProfile &p : profiles())
        profile_->addItem(p.caption, p.id);
    // Selects the item whose data equals the saved name, or the first item when there is none.
    profile_->setCurrentIndex(std::max(0, profile_->findData(saved)));
    showInfo(S(3923).arg(saved));
    // The chosen file is then read with the new profile, and that result is what this returns.
    return addFile(path);
}

void registerImportWindows()
{
    // The function's arguments are ignored. The menu entry opens at most one window named
    // FImportBill, maximised and with the focus in the grid.
    RegisterFunction(S(3800), [](const QString &, const QString &) {
        openSingleWindow(QStringLiteral("FImportBill"), [] {
            auto *window = new TFImportBill;
            window->grid()->setFocus();
            return window;
        }, WindowShow::Maximized);
    });
}

} // namespace castrel
