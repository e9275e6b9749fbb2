// The login dialog TFUserLogIn and RunLogin.
//
// The user types a code and a password; a successful check fills CurrentUser
// and closes the dialog with the OK result. After the third attempt the red
// "忘记密码？" button offers the password question of the person whose code is
// typed (the administrator's when that person has none); the right answer
// fills in that person's code and password.
#pragma once

#include "session.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace castrel {

class TFUserLogIn : public QDialog {
    Q_OBJECT
public:
    explicit TFUserLogIn(QWidget *parent = nullptr);

    static constexpr int kLoginHeight = 153;
    static constexpr int kRecoveryHeight = 203;
    static constexpr int kWidth = 360;

    // Height 153, attempt count 0, every text from the string table.
    void prepare();
    int attempts() const { return attempts_; }
    bool recoveryShown() const { return height() == kRecoveryHeight; }
    // Start-up's check of the database has answered: the dialog closes as if
    // left when the start must end (goOn false); otherwise the hint shows
    // the shipped code and password only while they still open the
    // administrator's account.
    void databaseAnswered(bool goOn);

public slots:
    void logIn();           // SBtnLogIn
    void restoreHint();     // Timer1
    void toggleRecovery();  // SpeedButton1
    void confirmAnswer();   // SpeedButton2

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showError(const QString &text);
    void readHint();
    QString hintText() const;

    QLabel *image_;
    QLabel *lbCode_, *lbPass_, *label1_, *label2_, *label3_;
    QLineEdit *userCode_, *userPass_, *answer_;
    QPushButton *logIn_, *exit_;
    QToolButton *forgot_, *confirm_;
    QTimer *timer_;
    int attempts_ = 0;
    QString adminCode_, adminPassword_, adminAnswer_;
    QString hint_;  // the initial code and password, while they are in use
};

// Shows the login dialog modally (through execModal); true when a user logged
// in. The configured skin, when its file exists, styles the dialog.
bool RunLogin();

// Start-up installs the wait for its upgrade worker here; the login's first
// query calls it so that no query interleaves with the upgrade (nor reads a
// file found damaged). When it returns false the start ends: the dialog
// closes as if the user had left it.
void setBeforeFirstQuery(bool (*wait)());

} // namespace castrel
