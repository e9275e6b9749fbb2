/*
 * Lists budgets filtered by year, month and person, and adds, changes or deletes one budget
 * through a card, with BudgetBook doing the checks and writes. A budget is keyed by year, month (0
 * for the whole year), category and person. The list shows each row's month text and hides the
 * category and person ids, which changeBudget and deleteBudget read back from the row. reload
 * binds the three filters into BudgetBook::listSql and then moves the cursor to a given key when
 * it is listed. Every filter change reloads the list, and rows whose Rest is negative are coloured
 * red.
 */
#include "budgetwindow.h"

#include "export.h"
#include "fonts.h"
#include "grid.h"
#include "gridprint.h"
#include "images.h"
#include "listwindow.h"
#include "messages.h"
#include "qtmessages.h"
#include "querycommon.h"
#include "session.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "windows.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace castrel {

namespace {

// BdgType and BdgMan carry the ids behind TypeName and ManName, and BdgMonth is the month text
// that readBudgetMonth turns back into year and month.
QVector<FieldDef> listFields()
{
    return {
        resultField("BdgMonth", FieldType::Text, 3411, 12, true),
        resultField("BdgType", FieldType::Text, 0, 12, false),
        resultField("TypeName", FieldType::Text, 322, 18, true),
        resultField("BdgMan", FieldType::Text, 0, 12, false),
        resultField("ManName", FieldType::Text, 326, 10, true),
        resultField("BdgJe", FieldType::Money, 3412, 14, true, "0.00"),
        resultField("UseJe", FieldType::Money, 3413, 14, true, "0.00"),
        resultField("Rest", FieldType::Money, 3414, 14, true, "0.00"),
        resultField("Action", FieldType::Text, 3415, 8, true),
    };
}

QSpinBox *yearSpin(QWidget *parent, const char *name, int year)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Years 1900 to 9999; the group separator is off so 2024 is not shown as 2,024.
    box->setRange(1900, 9999);
    box->setValue(year);
    box->setGroupSeparatorShown(false);
    return box;
}

// Months 1..12, after a first item for the whole year (data 0).
QComboBox *monthCombo(QWidget *parent, const char *name, const QString &whole)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Item index equals the month number, since index 0 (data 0) is the whole year; month 3, for
    // example, is index 3, shown as "3" followed by S(310).
    box->addItem(whole, 0);
    for (int m = 1; m <= 12; ++m)
        box->addItem(QString::number(m) + S(310), m);
    return box;
}

void fillPersons(QComboBox *box)
{
    // Does nothing without a connected system, leaving only the items the caller added. Each
    // person is added with UserName as text and userid as data, ordered by UserCode.
    if (!sysPtr() || !sys().isConnected())
        return;
    Statement people = db().prepare(QStringLiteral("select userid,UserName from UserDoc order by UserCode"));
    while (people.next())
        box->addItem(people.text(1), people.text(0));
}

} // namespace

// ---------------------------------------------------------------- the card

TFBudgetCard::TFBudgetCard(BudgetBook &book, const Key &key, bool existing, const QString &amountText,
                           const QString &action, QWidget *parent)
    : QDialog(parent), book_(book), key_(key)
{
    setObjectName(QStringLiteral("FBudgetCard"));
    applyProgramFont(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(S(3426));

    // A year of 0 in the key means the current year.
    year_ = yearSpin(this, "SEYear", key.year ? key.year : QDate::currentDate().year());
    month_ = monthCombo(this, "CBMonth", S(3422));
    // An unmatched month, category, person or action falls to index 0 through qMax. The category
    // and person boxes have no blank item, so their first entry is selected. For example,
    // addBudget passes the "all persons" data "%", which matches no userid and so selects the
    // first person.
    month_->setCurrentIndex(qMax(0, month_->findData(key.month)));
    category_ = new QComboBox(this);
    category_->setObjectName(QStringLiteral("CBType"));
    category_->setMinimumWidth(220);
    for (const BudgetCategory &c : book_.categories())
        category_->addItem(c.path, c.id);
    category_->setCurrentIndex(qMax(0, category_->findData(key.categoryId)));
    person_ = new QComboBox(this);
    person_->setObjectName(QStringLiteral("CBMan"));
    fillPersons(person_);
    person_->setCurrentIndex(qMax(0, person_->findData(key.personId)));
    amount_ = new QLineEdit(amountText, this);
    amount_->setObjectName(QStringLiteral("EAmount"));
    amount_->setAlignment(Qt::AlignRight);
    action_ = new QComboBox(this);
    action_->setObjectName(QStringLiteral("CBAction"));
    action_->addItems(budgetActions());
    action_->setCurrentIndex(qMax(0, action_->findText(action)));
    // A stored budget keeps its month, category and person.
    for (QWidget *w : {static_cast<QWidget *>(year_), static_cast<QWidget *>(month_),
                       static_cast<QWidget *>(category_), static_cast<QWidget *>(person_)})
        w->setEnabled(!existing);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(S(1453), year_);
    form->addRow(S(3420), month_);
    form->addRow(S(3423), category_);
    form->addRow(S(1455), person_);
    form->addRow(S(3424), amount_);
    form->addRow(S(3425), action_);
    auto *note = new QLabel(S(3428), this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: gray"));
    form->addRow(note);

    auto *ok = new QPushButton(S(670), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(S(671), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(ok, &QPushButton::clicked, this, &TFBudgetCard::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 14, 18, 12);
    outer->addLayout(form);
    outer->addSpacing(6);
    outer->addLayout(buttons);
    setFixedSize(sizeHint());
    // For a stored budget the only editable fields are the amount and action, so the amount gets
    // the focus.
    if (existing)
        amount_->setFocus();
}

void TFBudgetCard::confirm()
{
    // The key comes from the widgets, with month data 0 standing for the whole year.
    Key next{year_->value(), month_->currentData().toInt(), category_->currentData().toString(),
             person_->currentData().toString()};
    BudgetFault fault;
    try {
        // An engine error is shown with S(98) and the card stays open.
        fault = book_.set(next.year, next.month, next.categoryId, next.personId, amount_->text(),
                          action_->currentText());
    } catch (const DbError &e) {
        showInfo(S(98) + QLatin1Char('\n') + e.message());
        return;
    }
    if (!fault.ok()) {
        showInfo(fault.message);
        // Category, Person, Month and Action have their own widgets; any other field falls to the
        // amount, which is the only one whose text gets selected.
        QWidget *at = fault.field == BudgetFault::Category ? static_cast<QWidget *>(category_)
                    : fault.field == BudgetFault::Person   ? static_cast<QWidget *>(person_)
                    : fault.field == BudgetFault::Month    ? static_cast<QWidget *>(month_)
                    : fault.field == BudgetFault::Action   ? static_cast<QWidget *>(action_)
                                                           : static_cast<QWidget *>(amount_);
        at->setFocus();
        if (at == amount_)
            amount_->selectAll();
        return;
    }
    // key_ changes only after a successful set, so key() gives the stored budget's key.
    key_ = next;
    accept();
}

// ---------------------------------------------------------------- the window

TFBudget::TFBudget(QWidget *parent) : QWidget(parent), book_(db(), CurrentUser.UserId)
{
    setObjectName(QStringLiteral("FBudget"));
    applyProgramFont(this);
    setWindowTitle(S(3410));
    resize(900, 520);

    toolbar_ = makeListToolbar(this, {
        {"ActAdd", S(87), [this] { addBudget(); }},
        {"ActModify", S(88), [this] { changeBudget(); }},
        {"ActDelete", S(89), [this] { deleteBudget(); }},
        {"ActExport", S(92), [this] { exportList(); }},
        {"ActPrint", S(93), [this] { printList(); }},
    });

    QLabel *title = makeWindowHeading(this, S(3410), 4);

    year_ = yearSpin(this, "SEYear", QDate::currentDate().year());
    month_ = monthCombo(this, "CBMonth", S(3421));
    person_ = new QComboBox(this);
    person_->setObjectName(QStringLiteral("CBMan"));
    // Its data "%" is what reload binds as man when all persons are shown.
    person_->addItem(S(460), QStringLiteral("%"));
    fillPersons(person_);
    auto *filters = new QHBoxLayout;
    filters->setContentsMargins(12, 4, 12, 8);
    // Each caption is the buddy label of its filter widget.
    for (auto [caption, box] : {std::pair<int, QWidget *>{1453, year_}, {3420, month_}, {1455, person_}}) {
        auto *label = new QLabel(S(caption), this);
        label->setBuddy(box);
        filters->addWidget(label);
        filters->addWidget(box);
        filters->addSpacing(12);
    }
    filters->addStretch(1);
    // Each filter change reloads without a position to keep.
    connect(year_, &QSpinBox::valueChanged, this, [this] { reload(); });
    connect(month_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(person_, &QComboBox::currentIndexChanged, this, [this] { reload(); });

    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setReadOnly(true);
    grid_->setRowSelect(true);
    buffer_.setFields(listFields());
    grid_->setBuffer(&buffer_);
    grid_->setFitColumnsToWidth(true, QStringLiteral("TypeName"));
    grid_->setRowColours([this](int row) {
        // Over budget: what is left is below nothing.
        return RowColours{QColor(), buffer_.money(row, QStringLiteral("Rest")) < Money() ? QColor(Qt::red) : QColor()};
    });
    connect(grid_, &Grid::cellDoubleClicked, this, [this] { changeBudget(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(title);
    layout->addLayout(filters);
    layout->addWidget(grid_, 1);
    reload();
}

// On an engine error the message is shown and the buffer and footers are left as they were. A
// non-empty monthText moves the cursor only to a row that matches all three key parts.
void TFBudget::reload(const QString &monthText, const QString &categoryId, const QString &personId)
{
    try {
        Statement q = db().prepare(BudgetBook::listSql());
        q.bind(QStringLiteral("y"), year_->value());
        q.bind(QStringLiteral("m"), month_->currentData().toInt());
        // The month filter's data is 0 for the whole year.
        q.bind(QStringLiteral("man"), person_->currentData().toString());
        buffer_.load(q);
    } catch (const DbError &e) {
        showMessage(e.message(), S(82), MsgIcon::Error);
        return;
    }
    for (int row = 0; row < buffer_.rowCount(); ++row)
        if (!monthText.isEmpty() && buffer_.text(row, QStringLiteral("BdgMonth")) == monthText
            && buffer_.text(row, QStringLiteral("BdgType")) == categoryId
            && buffer_.text(row, QStringLiteral("BdgMan")) == personId) {
            buffer_.setCurrentRow(row);
            break;
        }
    grid_->setFooterText(QStringLiteral("BdgMonth"), S(102));
    // Footers give the planned, used and remaining totals.
    for (const char *f : {"BdgJe", "UseJe", "Rest"})
        grid_->setFooterSum(QString::fromLatin1(f));
}

void TFBudget::addBudget()
{
    // Seeds the card from the filters: the shown year and month, no category, and the filtered
    // person; the action defaults to S(314).
    TFBudgetCard::Key key{year_->value(), month_->currentData().toInt(), QString(),
                          person_->currentData().toString()};
    TFBudgetCard card(book_, key, false, QString(), S(314), this);
    if (execModal(&card) != QDialog::Accepted)
        return;
    const TFBudgetCard::Key &k = card.key();
    // setValue reloads through valueChanged, so the list is on the new year before the positioned
    // reload. A whole-year budget (month 0) is looked for under month 1. The cursor moves only
    // when the stored budget passes the current month and person filters.
    if (k.year != year_->value())
        year_->setValue(k.year);  // reloads
    reload(budgetMonthText(k.year, k.month ? k.month : 1), k.categoryId, k.personId);
}

void TFBudget::changeBudget()
{
    const int row = buffer_.currentRow();
    if (row < 0)
        return;
    TFBudgetCard::Key key;
    const QString month = buffer_.text(row, QStringLiteral("BdgMonth"));
    // A month text that readBudgetMonth cannot read ends the action silently.
    if (!readBudgetMonth(month, key.year, key.month))
        return;
    key.categoryId = buffer_.text(row, QStringLiteral("BdgType"));
    key.personId = buffer_.text(row, QStringLiteral("BdgMan"));
    // The card starts from the row's amount as text and its Action text; because the key fields
    // are locked, reloading on the same key finds the changed row.
    TFBudgetCard card(book_, key, true, buffer_.money(row, QStringLiteral("BdgJe")).toString(),
                      buffer_.text(row, QStringLiteral("Action")), this);
    if (execModal(&card) == QDialog::Accepted)
        reload(month, key.categoryId, key.personId);
}

void TFBudget::deleteBudget()
{
    const int row = buffer_.currentRow();
    // Nothing happens with no current row or when the user declines S(3427).
    if (row < 0 || !askOkCancel(S(3427)))
        return;
    try {
        // Deletes by the row's month text, category id and person id as listed.
        book_.remove(buffer_.text(row, QStringLiteral("BdgMonth")), buffer_.text(row, QStringLiteral("BdgType")),
                     buffer_.text(row, QStringLiteral("BdgMan")));
    } catch (const DbError &e) {
        showInfo(S(98) + QLatin1Char('\n') + e.message());
    }
    // Reloads after success or an engine error alike; the cursor is not kept.
    reload();
}

void TFBudget::exportList() { exportWithDialog(buffer_, S(3410)); }

void TFBudget::printList() { previewGrid(grid_, S(3410), QString(), this); }

void registerBudgetWindow()
{
    RegisterFunction(S(3410), [](const QString &, const QString &) {
        // Keyed by "FBudget", the object name the constructor sets; this window opens maximized
        // and its grid gets the focus.
        openSingleWindow(QStringLiteral("FBudget"), [] {
            auto *window = new TFBudget;
            window->grid()->setFocus();
            return window;
        }, WindowShow::Maximized);
    });
}

} // namespace castrel
