/*
 * Lets the logged-in user change their password and their password question and answer. It also
 * offers once at startup to set a question, and registers the dialog as a runnable function. The
 * constructor builds the fields and preloads the question and answer from the database. The event
 * filter installed on every field turns Enter into moving on or confirming, and refuses characters
 * the password rule rejects. confirm passes all five texts to changeOwnLogin, then either reports
 * the failure on the field it names or closes the dialog.
 */
#include "passworddialog.h"

#include "fonts.h"
#include "messages.h"
#include "qtmessages.h"
#include "session.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "windows.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>

namespace castrel {

TFChangePassword::TFChangePassword(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FChangePassword"));
    applyProgramFont(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(S(1401));

    auto *grid = new QGridLayout;
    // Each call puts a right-aligned label and a masked, length-limited edit on one grid row, and
    // installs the dialog as the edit's event filter, which eventFilter relies on.
    auto field = [&](int row, const char *name, int caption) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(kMaxPasswordLength);
        edit->setMinimumWidth(180);
        edit->installEventFilter(this);
        auto *label = new QLabel(S(caption), this);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    auto *who = new QLabel(S(78) + CurrentUser.UserName, this);
    who->setObjectName(QStringLiteral("LbUser"));
    grid->addWidget(who, 0, 0, 1, 2);
    old_ = field(1, "EOldPass", 1402);
    new_ = field(2, "ENewPass", 1403);
    repeat_ = field(3, "ERepeatPass", 1404);
    auto *note = new QLabel(S(1409) + QLatin1Char('\n') + S(3407), this);
    note->setStyleSheet(QStringLiteral("color: gray"));
    grid->addWidget(note, 4, 0, 1, 2);
    question_ = field(5, "EPasask", 835);
    answer_ = field(6, "EPasans", 836);
    // The question and answer reuse the helper but show their text and take a different length
    // limit.
    for (QLineEdit *e : {question_, answer_}) {
        e->setEchoMode(QLineEdit::Normal);
        e->setMaxLength(kMaxQuestionLength);
    }
    // A database error only leaves these two fields empty; the dialog still opens.
    try {
        const auto [question, answer] = passwordQuestion(db(), CurrentUser.UserId);
        question_->setText(question);
        answer_->setText(answer);
    } catch (const DbError &) {
        // Empty fields; saving reports the engine's trouble.
    }

    ok_ = new QPushButton(S(670), this);
    ok_->setObjectName(QStringLiteral("BtnOk"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(S(671), this);
    cancel_->setObjectName(QStringLiteral("BtnCancel"));
    connect(ok_, &QPushButton::clicked, this, &TFChangePassword::confirm);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 14, 18, 12);
    outer->setSpacing(10);
    outer->addLayout(grid);
    outer->addLayout(buttons);
    // The size is fixed at what the layout asks for, so the dialog cannot be resized.
    setFixedSize(sizeHint());
}

bool TFChangePassword::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the question moves on, and Enter in the answer confirms; returning true keeps the
    // key from reaching the field.
    if (event->type() == QEvent::KeyPress && (watched == question_ || watched == answer_)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == answer_)
                confirm();
            else
                focusNextChild();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && (watched == old_ || watched == new_ || watched == repeat_)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter moves on; after the new password typed twice it confirms.
            if (watched == repeat_)
                confirm();
            else
                focusNextChild();
            return true;
        }
        // As on the person card: only digits and a-z reach the field.
        const QString text = key->text();
        // A printable character typed without Ctrl or Alt is refused with a beep and the rule
        // message unless every character passes isPasswordCharacter. Editing keys, navigation and
        // shortcuts pass through.
        if (!text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            && !std::all_of(text.begin(), text.end(), isPasswordCharacter)) {
            QApplication::beep();
            showInfo(S(1409));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFChangePassword::confirm()
{
    PasswordChange outcome;
    // This only picks the success message: S(1408) when either new-password field has text,
    // otherwise S(3408).
    const bool newPassword = !new_->text().isEmpty() || !repeat_->text().isEmpty();
    try {
        outcome = changeOwnLogin(db(), CurrentUser.UserId,
                                 {old_->text(), new_->text(), repeat_->text(), question_->text(), answer_->text()});
    } catch (const DbError &e) {
        showInfo(S(98) + QLatin1Char('\n') + e.message());
        return;
    }
    if (!outcome.ok()) {
        showInfo(outcome.message);
        // The field named by the outcome gets focus with its text selected; any other value falls
        // to the repeat field.
        QLineEdit *at = outcome.field == PasswordChange::Old      ? old_
                      : outcome.field == PasswordChange::New      ? new_
                      : outcome.field == PasswordChange::Question ? question_
                      : outcome.field == PasswordChange::Answer   ? answer_
                                                                  : repeat_;
        at->setFocus();
        at->selectAll();
        return;
    }
    showInfo(newPassword ? S(1408) : S(3408));
    accept();
}

void suggestPasswordQuestion(QWidget *parent)
{
    // Nothing is offered without a live, writable connection and a logged-in user.
    if (!sysPtr() || !sys().isConnected() || sys().isReadOnly() || CurrentUser.UserId.isEmpty())
        return;
    const QString section = QStringLiteral("PasswordQuestion");
    IniFile &ini = sys().config();
    try {
        // The offer is skipped when the user already has a question, when the configuration
        // already marks the user with "1", or on a database error.
        if (!passwordQuestion(db(), CurrentUser.UserId).first.isEmpty()
            || ini.readString(section, CurrentUser.UserId) == QLatin1String("1"))
            return;
    } catch (const DbError &) {
        return;
    }
    // The mark is written before asking, so answering No also stops every later offer.
    ini.writeString(section, CurrentUser.UserId, QStringLiteral("1"));
    if (ask(S(3406), MsgButtons::YesNo, MsgIcon::Question, MsgAnswer::Yes) != MsgAnswer::Yes)
        return;
    TFChangePassword dialog(parent);
    dialog.questionEdit()->setFocus();
    execModal(&dialog);
}

void registerPasswordWindow()
{
    // The function is registered under the dialog's title and ignores both arguments. The dialog's
    // parent is the MDI area's window when there is one.
    RegisterFunction(S(1401), [](const QString &, const QString &) {
        TFChangePassword dialog(mainMdiArea() ? mainMdiArea()->window() : nullptr);
        execModal(&dialog);
    });
}

} // namespace castrel
