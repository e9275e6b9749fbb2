/*
 * Shows the rules of an ImportRuleBook in an editable grid and writes them back. The constructor
 * defines the buffer's columns, with pick lists built from the accounts, persons and vehicles in
 * use and captions for fields and kinds. reload() fills one row per rule, turning stored ids into
 * display names. Edits stay in the RecordBuffer: deleteRule() records removed rule numbers in
 * deleted_, and saveRules() turns names back into ids, issues the deletions, writes every row
 * inside one transaction and then reloads. Display names are the only link between grid and book,
 * so for a repeated name the first match wins and an unknown name gives an empty id.
 */
#include "importruleswindow.h"

#include "categorypicker.h"
#include "fonts.h"
#include "grid.h"
#include "importplan.h"
#include "incomeexpensewriter.h"
#include "messages.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "vehicles.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace castrel {

namespace {

// F_NO and F_NODE are hidden columns (caption 0). They carry the rule's stored number and the
// category's id beside the visible category caption.
const QString F_NO = QStringLiteral("RuleNo");
const QString F_KEYWORD = QStringLiteral("Keyword");
const QString F_FIELD = QStringLiteral("FieldName");
const QString F_KIND = QStringLiteral("KindName");
const QString F_CATEGORY = QStringLiteral("Category");
const QString F_NODE = QStringLiteral("TreeNodeID");
const QString F_ACCOUNT = QStringLiteral("Account");
const QString F_OTHER = QStringLiteral("OtherAccount");
const QString F_PERSON = QStringLiteral("Person");
const QString F_CAR = QStringLiteral("Vehicle");
const QString F_LEARNED = QStringLiteral("Learned");

// Order matters. fieldCaption uses a field's position here as an offset into the string table, and
// saveRules matches captions back to values by scanning both arrays.
const ImportRule::Field kFields[] = {ImportRule::Field::Any, ImportRule::Field::Counterparty,
                                     ImportRule::Field::Description, ImportRule::Field::Method};
const BookAs kKinds[] = {BookAs::Keep, BookAs::Expense, BookAs::Income, BookAs::Transfer, BookAs::Skip};

// The caption follows kFields' order: Description is at index 2, so its caption is S(3932).
QString fieldCaption(ImportRule::Field f) { return S(3930 + int(std::find(std::begin(kFields), std::end(kFields), f) - kFields)); }
// Keep has a caption of its own; every other kind uses the shared bookAsCaption.
QString kindCaption(BookAs k) { return k == BookAs::Keep ? S(3934) : bookAsCaption(k); }

struct Named {
    QString id, name;
};
// Column 0 is read as the id and column 1 as the name, both trimmed, so each query must select
// them in that order.
QVector<Named> listOf(const QString &sql)
{
    QVector<Named> out;
    Statement s = db().prepare(sql);
    while (s.next())
        out.push_back({s.text(0).trimmed(), s.text(1).trimmed()});
    return out;
}
// A linear search in which the first match wins. An id that is not listed, such as an empty one,
// gives an empty name and so an empty cell.
QString nameFor(const QVector<Named> &l, const QString &id)
{
    for (const Named &n : l)
        if (n.id == id)
            return n.name;
    return QString();
}
// The reverse of nameFor: the first entry with exactly this name gives its id. An empty cell or an
// unknown name gives an empty id.
QString idFor(const QVector<Named> &l, const QString &name)
{
    for (const Named &n : l)
        if (n.name == name)
            return n.id;
    return QString();
}
QVector<Named> accountList() { return listOf(QStringLiteral("select BankId,ShortName from BankType order by ShortName")); }
QVector<Named> personList() { return listOf(QStringLiteral("select userid,username from UserDoc order by UserCode")); }
// The vehicles in use (a rule names one for its expense rows).
QVector<Named> vehicleList()
{
    QVector<Named> out;
    // Retired vehicles are left out, so a rule that names one shows an empty cell and is saved
    // with an empty vehicle id.
    for (const VehicleChoice &v : vehicleChoices(db()))
        if (!v.retired)
            out.push_back({v.id, v.name});
    return out;
}

} // namespace

// book_ uses the program's database; the rules are read by reload() at the end of the constructor.
TFImportRules::TFImportRules(QWidget *parent) : QDialog(parent), book_(db())
{
    setObjectName(QStringLiteral("FImportRules"));
    applyProgramFont(this);
    setWindowTitle(S(3935));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(980, 480);

    // vehicles and persons begin with an empty entry so that a rule can leave them unset.
    QStringList fields, kinds, accounts, persons, vehicles{QString()};
    for (const Named &v : vehicleList())
        vehicles << v.name;
    for (ImportRule::Field f : kFields)
        fields << fieldCaption(f);
    for (BookAs k : kKinds)
        kinds << kindCaption(k);
    for (const Named &a : accountList())
        accounts << a.name;
    persons << QString();
    for (const Named &p : personList())
        persons << p.name;
    // accounts gets its empty entry only after the loop, at the front, so both account columns
    // offer "none" first.
    accounts.prepend(QString());
    // A caption number of 0 makes a hidden column with no caption.
    auto field = [](const QString &name, int caption, int width, CellButton button = CellButton::None,
                    const QStringList &pick = {}, bool readOnly = false, FieldType type = FieldType::Text) {
        FieldDef d;
        d.name = name;
        d.type = type;
        d.caption = caption ? S(caption) : QString();
        d.widthChars = width;
        d.visible = caption != 0;
        d.button = button;
        d.pickList = pick;
        d.readOnly = readOnly;
        return d;
    };
    // Category is read-only and is changed only through its ellipsis picker, which also fills the
    // hidden TreeNodeID.
    buffer_.setFields({
        field(F_NO, 0, 6, CellButton::None, {}, true, FieldType::Integer),
        field(F_KEYWORD, 3936, 18),
        field(F_FIELD, 3937, 10, CellButton::PickList, fields),
        field(F_KIND, 3881, 8, CellButton::PickList, kinds),
        field(F_CATEGORY, 3882, 12, CellButton::Ellipsis, {}, true),
        field(F_NODE, 0, 10),
        field(F_ACCOUNT, 3883, 12, CellButton::PickList, accounts),
        field(F_OTHER, 3884, 12, CellButton::PickList, accounts),
        field(F_PERSON, 3885, 10, CellButton::PickList, persons),
        field(F_CAR, 3640, 10, CellButton::PickList, vehicles),
        field(F_LEARNED, 3938, 8, CellButton::None, {}, true, FieldType::Bool),
    });
    // This only hides the Vehicle column; its values are still loaded and saved.
    if (!expenseBillNamesVehicles()) {
        FieldDef car = buffer_.field(F_CAR);
        car.visible = false;
        buffer_.updateField(car);
    }
    // Refuses to post a row whose keyword is blank and puts the focus back on the keyword.
    // saveRules repeats the check for every row.
    buffer_.beforePost = [](RecordBuffer &b, PostRefusal &r) {
        if (b.currentText(F_KEYWORD).trimmed().isEmpty()) {
            r.message = S(3939);
            r.focusField = F_KEYWORD;
            return false;
        }
        return true;
    };

    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setBuffer(&buffer_);
    grid_->setFitColumnsToWidth(true, F_KEYWORD);
    // Only the category column has a picker. It offers income categories ("Earning") when the
    // row's kind caption is Income, and expense categories ("Consume") for any other kind,
    // including Keep and Transfer.
    connect(grid_, &Grid::ellipsisClicked, this, [this](int row, const QString &f) {
        if (f != F_CATEGORY)
            return;
        const bool income = buffer_.text(row, F_KIND) == kindCaption(BookAs::Income);
        PickedCategory picked;
        if (!PickCategory(income ? QStringLiteral("Earning") : QStringLiteral("Consume"), picked))
            return;
        // setValue takes no row, so the clicked row is made current first.
        buffer_.setCurrentRow(row);
        buffer_.setValue(F_CATEGORY, picked.caption);
        buffer_.setValue(F_NODE, picked.id);
    });

    auto *add = new QPushButton(S(958), this);
    add->setObjectName(QStringLiteral("BtnAdd"));
    auto *remove = new QPushButton(S(957), this);
    remove->setObjectName(QStringLiteral("BtnDelete"));
    auto *save = new QPushButton(S(231), this);
    save->setObjectName(QStringLiteral("BtnSave"));
    auto *close = new QPushButton(S(95), this);
    close->setObjectName(QStringLiteral("BtnClose"));
    connect(add, &QPushButton::clicked, this, &TFImportRules::addRule);
    connect(remove, &QPushButton::clicked, this, &TFImportRules::deleteRule);
    // The message appears only after a successful save; saveRules reports its own failures.
    connect(save, &QPushButton::clicked, this, [this] {
        if (saveRules())
            showInfo(S(313));
    });
    // Close does not save; edits that were not saved are not written.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto *v = new QVBoxLayout(this);
    v->addWidget(grid_, 1);
    v->addLayout(buttons);
    reload();
}

void TFImportRules::reload()
{
    // Pending deletions are dropped, since the reloaded rows show the book as it is stored.
    deleted_.clear();
    book_.load();
    // The lists are read again on each reload, so names match the current accounts, persons,
    // vehicles and categories.
    const QVector<Named> accounts = accountList(), persons = personList(), cars = vehicleList();
    const QVector<Named> categories = listOf(QStringLiteral("select TreeNodeID,TreeNodeCaption from TreeStruMx"));
    const int n = int(book_.rules().size());
    // The recursive query yields rows 0 to n-1, or none when n is 0, so the buffer gets exactly
    // one row per rule. For example, n = 3 gives RuleNo 0, 1 and 2, which the loop then overwrites
    // with the rules' own numbers.
    Statement rows = db().prepare(QStringLiteral(
        "with recursive n(i) as (select 0 where :c>0 union all select i+1 from n where i+1<:c) select i as RuleNo from n"));
    rows.bind(QStringLiteral("c"), qint64(n));
    buffer_.load(rows);
    for (int r = 0; r < n; ++r) {
        const ImportRule &rule = book_.rules()[r];
        auto put = [&](const QString &f, const QVariant &v) { buffer_.store(r, buffer_.fieldIndex(f), v); };
        put(F_NO, rule.ruleNo);
        put(F_KEYWORD, rule.keyword);
        // A learned rule always shows as Counterparty, whatever field it stores.
        put(F_FIELD, rule.learned ? fieldCaption(ImportRule::Field::Counterparty) : fieldCaption(rule.field));
        put(F_KIND, kindCaption(rule.kind));
        put(F_CATEGORY, nameFor(categories, rule.categoryId));
        put(F_NODE, rule.categoryId);
        put(F_ACCOUNT, nameFor(accounts, rule.accountId));
        put(F_OTHER, nameFor(accounts, rule.otherAccountId));
        put(F_PERSON, nameFor(persons, rule.personId));
        put(F_CAR, nameFor(cars, rule.vehicleId));
        put(F_LEARNED, rule.learned);
    }
    // store() writes cells one by one; the change is announced once, after the bulk fill.
    buffer_.valuesChanged();
    buffer_.first();
}

void TFImportRules::addRule()
{
    // A new row gets the defaults Any and Keep, and its RuleNo is left unset.
    if (buffer_.append()) {
        buffer_.setValue(F_FIELD, fieldCaption(ImportRule::Field::Any));
        buffer_.setValue(F_KIND, kindCaption(BookAs::Keep));
        grid_->setCurrentField(F_KEYWORD);
    }
}

void TFImportRules::deleteRule()
{
    if (buffer_.isEmpty() || !askOkCancel(S(321)))
        return;
    // Only rows with a stored number (above 0) must be removed from the book. Rows added since the
    // last load simply leave the buffer.
    const int no = int(buffer_.integer(buffer_.currentRow(), F_NO));
    if (no > 0)
        deleted_ << no;
    buffer_.deleteCurrent();
}

bool TFImportRules::saveRules()
{
    // The open cell is committed and the current row posted first, so the beforePost refusal stops
    // the save before any rule is written.
    grid_->commitEditor();
    if (buffer_.isEditing() && !buffer_.post())
        return false;
    const QVector<Named> accounts = accountList(), persons = personList(), cars = vehicleList();
    try {
        // commit() is reached only when every row has a keyword and no DbError was thrown.
        Transaction tx(db());
        for (int no : deleted_)
            book_.remove(no);
        for (int r = 0; r < buffer_.rowCount(); ++r) {
            ImportRule rule;
            rule.ruleNo = int(buffer_.integer(r, F_NO));
            rule.keyword = buffer_.text(r, F_KEYWORD).trimmed();
            if (rule.keyword.isEmpty()) {
                buffer_.setCurrentRow(r);
                showInfo(S(3939));
                return false;
            }
            // Captions are matched back to values. A caption that matches none leaves the
            // ImportRule's default value.
            for (ImportRule::Field f : kFields)
                if (fieldCaption(f) == buffer_.text(r, F_FIELD))
                    rule.field = f;
            for (BookAs k : kKinds)
                if (kindCaption(k) == buffer_.text(r, F_KIND))
                    rule.kind = k;
            // The category is taken from the hidden id column, not from the caption on display.
            rule.categoryId = buffer_.text(r, F_NODE).trimmed();
            rule.accountId = idFor(accounts, buffer_.text(r, F_ACCOUNT));
            rule.otherAccountId = idFor(accounts, buffer_.text(r, F_OTHER));
            rule.personId = idFor(persons, buffer_.text(r, F_PERSON));
            rule.vehicleId = idFor(cars, buffer_.text(r, F_CAR));
            // A learned rule the user moved to another field is a typed one now.
            rule.learned = buffer_.boolean(r, F_LEARNED) && rule.field == ImportRule::Field::Counterparty;
            // The row's position becomes its sort value, so the order of the grid is the order
            // that is stored.
            rule.sort = r;
            book_.save(rule);
        }
        tx.commit();
    } catch (const DbError &e) {
        showInfo(S(98) + e.message());
        return false;
    }
    // The reload clears deleted_ and reads the book again, so newly added rows show their stored
    // numbers.
    reload();
    return true;
}

} // namespace castrel
