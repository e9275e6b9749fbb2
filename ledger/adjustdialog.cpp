// The adjustment dialog (see adjustdialog.h).
#include "adjustdialog.h"


#include "daywrite.h"
#include "fonts.h"
#include "messages.h"
#include "moneyguard.h"
#include "qtmessages.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace castrel {

namespace {
// Makes a named date edit with a yyyy-MM-dd display and a calendar popup, owned by parent.
QDateEdit *datePicker(const char *name, QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
}
} // namespace

// The object names let code outside the dialog find its widgets. The old date and old amount only
// show the stored values; only the new date and new amount can be edited. OK runs confirm and
// Cancel rejects the dialog.
TFadjustDate::TFadjustDate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FadjustDate"));
    applyProgramFont(this);
    setWindowTitle(S(702));

    bank_ = new QLabel(this);
    bank_->setObjectName(QStringLiteral("LblBank"));
    oldDate_ = datePicker("DateOld", this);
    oldDate_->setEnabled(false);
    newDate_ = datePicker("DateNew", this);
    oldAmount_ = new QLineEdit(this);
    oldAmount_->setObjectName(QStringLiteral("EditOld"));
    oldAmount_->setReadOnly(true);
    newAmount_ = new QLineEdit(this);
    newAmount_->setObjectName(QStringLiteral("EditNew"));
    for (QLineEdit *e : {oldAmount_, newAmount_})
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ok_ = new QPushButton(S(670), this);
    ok_->setObjectName(QStringLiteral("BtnOk"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(S(671), this);
    cancel_->setObjectName(QStringLiteral("BtnCancel"));
    connect(ok_, &QPushButton::clicked, this, &TFadjustDate::confirm);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QGridLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    // Four columns: the bank label spans the top row, and each following row pairs an old value
    // with its new value.
    form->addWidget(bank_, 0, 0, 1, 4);
    form->addWidget(new QLabel(S(704), this), 1, 0);
    form->addWidget(oldDate_, 1, 1);
    form->addWidget(new QLabel(S(705), this), 1, 2);
    form->addWidget(newDate_, 1, 3);
    form->addWidget(new QLabel(S(706), this), 2, 0);
    form->addWidget(oldAmount_, 2, 1);
    form->addWidget(new QLabel(S(707), this), 2, 2);
    form->addWidget(newAmount_, 2, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(18, 18, 18, 14);
    all->addLayout(form);
    all->addSpacing(8);
    all->addLayout(buttons);
    // The width is at least 420 and the height comes from the size hint; a hint of 380 by 160
    // becomes 420 by 160.
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

// Call this before showing the dialog: confirm writes to entry_.recordId. Both date fields and
// both amounts start at the stored values, and the new amount is selected and focused so that
// typing replaces it.
void TFadjustDate::setEntry(const AdjustmentEntry &entry)
{
    entry_ = entry;
    bank_->setText(S(703) + entry.bankName);
    oldDate_->setDate(entry.date);
    newDate_->setDate(entry.date);
    // Two decimals at least, as the lists show money; more when stored.
    const QString text = entry.amount.roundedToCents() == entry.amount ? entry.amount.toString() : entry.amount.toPlain();
    oldAmount_->setText(text);
    newAmount_->setText(text);
    newAmount_->selectAll();
    newAmount_->setFocus();
}

// On text that does not parse, on a refused write or on an engine error, the dialog shows a
// message and stays open. Only a successful write stores written_ and accepts the dialog.
void TFadjustDate::confirm()
{
    const std::optional<Money> amount = Money::parse(newAmount_->text());
    if (!amount) {
        showInfo(QLatin1Char('"') + newAmount_->text() + QLatin1Char('"') + S(333));
        newAmount_->setFocus();
        return;
    }
    try {
        written_ = adjustEntry(db(), entry_.recordId, newDate_->date(), *amount);
    } catch (const WriteRefused &r) {
        showInfo(r.message());
        newAmount_->setFocus();
        return;
    } catch (const DbError &e) {
        showInfo(writeFailureMessage(e));
        return;
    }
    accept();
}

// Returns false, with no message, for an id that is not an adjustment id. An adjustment that
// cannot be read shows S(2308) and returns false. Otherwise the dialog runs modally, and the
// result tells whether confirm wrote the change.
bool openAdjustmentForEntry(const QString &entryId, QWidget *parent)
{
    if (!isAdjustmentId(entryId))
        return false;
    const std::optional<AdjustmentEntry> entry = readAdjustment(db(), entryId);
    if (!entry) {
        showInfo(S(2308));
        return false;
    }
    TFadjustDate dialog(parent);
    dialog.setEntry(*entry);
    execModal(&dialog);
    return dialog.written();
}

} // namespace castrel
