/*
 * Shows the bank accounts in a list window and adds, changes or deletes one account through an
 * account card, with every check and write left to AccountBook. TFBankDoc builds an AccountBook on
 * the open connection and the logged-in user's id and loads AccountBook::listSql into buffer_,
 * which the grid displays. Add and change open TFBankCard modally on that same book, and the card
 * calls add or change with the amount text and date. After the card is accepted, the list reloads
 * with the cursor on the stored account. Delete asks for confirmation, calls remove and reloads
 * whatever the outcome.
 */
#include "accountwindow.h"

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

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace castrel {

namespace {

// The list columns; BankId is the key that reload, changeAccount and deleteAccount read from the
// current row.
QVector<FieldDef> listFields()
{
    return {
        resultField("BankId", FieldType::Text, 0, 12, false),
        resultField("ShortName", FieldType::Text, 1411, 16, true),
        resultField("BankName", FieldType::Text, 1412, 28, true),
        resultField("OwnerName", FieldType::Text, 1432, 12, true),
        resultField("RMoney", FieldType::Money, 1416, 16, true, "0.00"),
        resultField("Iskzf", FieldType::Bool, 1430, 8, true),
        resultField("Beactive", FieldType::Bool, 1431, 8, true),
        resultField("Owner", FieldType::Text, 0, 12, false),
    };
}

} // namespace

// ---------------------------------------------------------------- the card

TFBankCard::TFBankCard(AccountBook &book, const AccountRecord &rec, QWidget *parent)
    : QDialog(parent), book_(book), rec_(rec)
{
    setObjectName(QStringLiteral("FBankCard"));
    applyProgramFont(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(S(1425));
    // An empty bankId marks a new account, which decides the amount's starting text, that row's
    // caption (1426 or 1427) and, in confirm, add versus change.
    const bool adding = rec_.bankId.isEmpty();

    shortName_ = new QLineEdit(rec_.shortName, this);
    shortName_->setObjectName(QStringLiteral("EShortName"));
    shortName_->setMaxLength(50);
    bankName_ = new QLineEdit(rec_.bankName, this);
    bankName_->setObjectName(QStringLiteral("EBankName"));
    bankName_->setMaxLength(50);
    bankName_->setMinimumWidth(240);
    owner_ = new QComboBox(this);
    owner_->setObjectName(QStringLiteral("CBOwner"));
    // A blank first item with empty data stands for no owner. qMax below also falls back to it
    // when findData returns -1 because the stored owner is not in UserDoc.
    owner_->addItem(QString(), QString());
    // Without a connected system only the blank owner item is offered.
    if (sysPtr() && sys().isConnected()) {
        Statement people = db().prepare(QStringLiteral("select userid,UserName from UserDoc order by UserName collate PINYIN"));
        while (people.next())
            owner_->addItem(people.text(1), people.text(0));
    }
    owner_->setCurrentIndex(qMax(0, owner_->findData(rec_.ownerId)));
    mayPay_ = new QCheckBox(S(1414), this);
    mayPay_->setObjectName(QStringLiteral("CKMayPay"));
    mayPay_->setChecked(rec_.mayPay);
    active_ = new QCheckBox(S(1415), this);
    active_->setObjectName(QStringLiteral("CKActive"));
    active_->setChecked(rec_.active);
    // A new account starts with an empty opening balance; a changed one shows its current balance,
    // which the user edits into the balance it should have.
    amount_ = new QLineEdit(adding ? QString() : rec_.balance.toString(), this);
    amount_->setObjectName(QStringLiteral("EAmount"));
    amount_->setAlignment(Qt::AlignRight);
    date_ = new QDateEdit(QDate::currentDate(), this);
    date_->setObjectName(QStringLiteral("DTDate"));
    date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date_->setCalendarPopup(true);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(S(1411) + QStringLiteral("："), shortName_);
    form->addRow(S(1412) + QStringLiteral("："), bankName_);
    form->addRow(S(1413) + QStringLiteral("："), owner_);
    form->addRow(QString(), mayPay_);
    form->addRow(QString(), active_);
    form->addRow(adding ? S(1426) : S(1427), amount_);
    form->addRow(S(1428), date_);

    auto *ok = new QPushButton(S(670), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(S(671), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(ok, &QPushButton::clicked, this, &TFBankCard::confirm);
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
}

void TFBankCard::confirm()
{
    // Works on a copy so rec_ keeps its old values when the book reports a fault or throws; only a
    // successful store replaces rec_, which openCard then reads through record().
    AccountRecord next = rec_;
    next.shortName = shortName_->text();
    next.bankName = bankName_->text();
    next.ownerId = owner_->currentData().toString();
    next.mayPay = mayPay_->isChecked();
    next.active = active_->isChecked();
    AccountFault fault;
    // An engine error is shown with S(98) and returns before accept, so the card stays open with
    // the user's input.
    try {
        fault = next.bankId.isEmpty() ? book_.add(next, amount_->text(), date_->date())
                                      : book_.change(next, amount_->text(), date_->date());
    } catch (const DbError &e) {
        showInfo(S(98) + QLatin1Char('\n') + e.message());
        return;
    }
    if (!fault.ok()) {
        showInfo(fault.message);
        // Picks the widget for the faulty field: BankName and Amount have their own edits, and
        // every other field, Account included, falls back to the short name.
        QWidget *at = fault.field == AccountFault::BankName ? static_cast<QWidget *>(bankName_)
                    : fault.field == AccountFault::Amount   ? static_cast<QWidget *>(amount_)
                                                            : static_cast<QWidget *>(shortName_);
        at->setFocus();
        if (auto *edit = qobject_cast<QLineEdit *>(at))
            edit->selectAll();
        // An Account fault closes the card as rejected, so openCard returns false and the list is
        // not reloaded.
        if (fault.field == AccountFault::Account)
            reject();
        return;
    }
    rec_ = next;
    accept();
}

// ---------------------------------------------------------------- the window

TFBankDoc::TFBankDoc(QWidget *parent)
    : QWidget(parent), book_(db(), CurrentUser.UserId)
{
    setObjectName(QStringLiteral("FBankDoc"));
    applyProgramFont(this);
    setWindowTitle(S(44));
    resize(760, 460);

    toolbar_ = makeListToolbar(this, {
        {"ActAdd", S(87), [this] { addAccount(); }},
        {"ActModify", S(88), [this] { changeAccount(); }},
        {"ActDelete", S(89), [this] { deleteAccount(); }},
        {"ActExport", S(92), [this] { exportList(); }},
        {"ActPrint", S(93), [this] { printList(); }},
    });

    QLabel *title = makeWindowHeading(this, S(44), 8);

    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setReadOnly(true);
    grid_->setRowSelect(true);
    buffer_.setFields(listFields());
    grid_->setBuffer(&buffer_);
    // Only rows whose Beactive is false get the grey colour.
    grid_->setRowColours([this](int row) {
        // Retired accounts in grey: still listed, no longer offered.
        return RowColours{QColor(), buffer_.boolean(row, QStringLiteral("Beactive")) ? QColor() : QColor(Qt::gray)};
    });
    connect(grid_, &Grid::cellDoubleClicked, this, [this] { changeAccount(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(title);
    layout->addWidget(grid_, 1);
    // Loads only after the grid is bound to buffer_, so the first rows and footers reach the grid.
    reload();
}

void TFBankDoc::reload(const QString &bankId)
{
    Statement q = db().prepare(AccountBook::listSql());
    buffer_.load(q);
    // With an empty bankId no row matches, and the cursor stays where load put it.
    for (int row = 0; row < buffer_.rowCount(); ++row)
        if (!bankId.isEmpty() && buffer_.text(row, QStringLiteral("BankId")) == bankId) {
            buffer_.setCurrentRow(row);
            break;
        }
    // Footers are set after every load: caption S(102) under ShortName and the RMoney total.
    grid_->setFooterText(QStringLiteral("ShortName"), S(102));
    grid_->setFooterSum(QStringLiteral("RMoney"));
}

// Returns false and leaves the list unchanged when the card is cancelled or rejected; otherwise
// reloads and places the cursor on the record the card kept.
bool TFBankDoc::openCard(const AccountRecord &rec)
{
    TFBankCard card(book_, rec, this);
    if (execModal(&card) != QDialog::Accepted)
        return false;
    reload(card.record().bankId);
    return true;
}

void TFBankDoc::addAccount()
{
    AccountRecord rec;
    openCard(rec);
}

void TFBankDoc::changeAccount()
{
    const QString id = buffer_.currentText(QStringLiteral("BankId"));
    if (id.isEmpty())
        return;
    // Reads the account fresh from the book rather than from the list row; an empty bankId back
    // means it is gone, so the stale list is reloaded after the message.
    const AccountRecord rec = book_.load(id);
    if (rec.bankId.isEmpty()) {
        showInfo(S(1433));
        reload();
        return;
    }
    openCard(rec);
}

void TFBankDoc::deleteAccount()
{
    const QString id = buffer_.currentText(QStringLiteral("BankId"));
    // Nothing happens on an empty list or when the user declines S(1429).
    if (id.isEmpty() || !askOkCancel(S(1429)))
        return;
    try {
        const AccountFault fault = book_.remove(id);
        if (!fault.ok())
            showInfo(fault.message);
    } catch (const DbError &e) {
        showInfo(S(98) + QLatin1Char('\n') + e.message());
    }
    // Reloads after success, fault or engine error alike, so the list matches what is stored; the
    // cursor is not kept.
    reload();
}

void TFBankDoc::exportList() { exportWithDialog(buffer_, S(44)); }

void TFBankDoc::printList() { previewGrid(grid_, S(44), QString(), this); }

void registerAccountWindows()
{
    // Both arguments of the registered function are ignored.
    RegisterFunction(S(44), [](const QString &, const QString &) {
        // Keyed by "FBankDoc", the object name the constructor gives the window; the factory
        // focuses the grid before handing the window back.
        openSingleWindow(QStringLiteral("FBankDoc"), [] {
            auto *window = new TFBankDoc;
            window->grid()->setFocus();
            return window;
        });
    });
}

} // namespace castrel
