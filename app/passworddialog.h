// "修改口令": the person logged in changes their own password (old one, new
// one twice, under the person card's character rules) and sets or changes
// the password question and answer through which the login recovers it.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace castrel {

class TFChangePassword : public QDialog {
    Q_OBJECT
public:
    explicit TFChangePassword(QWidget *parent = nullptr);
    QLineEdit *oldEdit() const { return old_; }
    QLineEdit *newEdit() const { return new_; }
    QLineEdit *repeatEdit() const { return repeat_; }
    QLineEdit *questionEdit() const { return question_; }
    QLineEdit *answerEdit() const { return answer_; }

public slots:
    // Checks and stores; a fault is shown and its field gets the focus, the
    // dialog stays open. Success is confirmed and closes it.
    void confirm();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *old_, *new_, *repeat_, *question_, *answer_;
    QPushButton *ok_, *cancel_;
};

// Registers "修改口令" with the function registry.
void registerPasswordWindow();

// After a login: a person without a password question is offered, once
// (remembered in the ini file per person), to set one in "修改口令".
void suggestPasswordQuestion(QWidget *parent);

} // namespace castrel
