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
    auto *note = new QLabel(S(1409), this);
    note->setStyleSheet(QStringLiteral("color: gray"));
    grid->addWidget(note, 4, 0, 1, 2);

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
    setFixedSize(sizeHint());
}

bool TFChangePassword::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == old_ || watched == new_ || watched == repeat_)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter moves on; in the last field it confirms.
            if (watched == repeat_)
                confirm();
            else
                focusNextChild();
            return true;
        }
        // As on the person card: only digits and a-z reach the field.
        const QString text = key->text();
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
    try {
        outcome = changeOwnPassword(db(), CurrentUser.UserId, old_->text(), new_->text(), repeat_->text());
    } catch (const DbError &e) {
        showInfo(S(98) + QLatin1Char('\n') + e.message());
        return;
    }
    if (!outcome.ok()) {
        showInfo(outcome.message);
        QLineEdit *at = outcome.field == PasswordChange::Old ? old_
                      : outcome.field == PasswordChange::New ? new_
                                                              : repeat_;
        at->setFocus();
        at->selectAll();
        return;
    }
    showInfo(S(1408));
    accept();
}

void registerPasswordWindow()
{
    RegisterFunction(S(1401), [](const QString &, const QString &) {
        TFChangePassword dialog(mainMdiArea() ? mainMdiArea()->window() : nullptr);
        execModal(&dialog);
    });
}

} // namespace castrel
