/*
 * Runs the login dialog. All widgets sit at fixed positions, and the window's fixed height decides
 * whether the recovery area below the buttons can be seen. prepare sets the texts, the hint and
 * the login height. logIn counts each attempt, runs the optional start-up wait, then checks the
 * code and password, showing errors briefly in the red label before the timer restores the hint.
 * From the third attempt the forgot button appears. toggleRecovery loads the stored question, and
 * confirmAnswer fills in the stored code and password. RunLogin wraps all of this in a modal run.
 */
#include "login.h"

#include "fonts.h"
#include "images.h"
#include "messages.h"
#include "qtmessages.h"
#include "skins.h"
#include "startup.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace castrel {

namespace {
// Null until setBeforeFirstQuery is called. When set, logIn and toggleRecovery call it before
// their query, and a false result rejects the dialog.
bool (*g_beforeFirstQuery)() = nullptr;

// Draws a 48×48 rounded blue tile with a radial gradient and centres menu image 18 on it, scaled
// into 32×32 with an 8-pixel margin on each side.
QPixmap keyPicture()
{
    QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(18, 16), 30);
    g.setColorAt(0, QColor(110, 170, 240));
    g.setColorAt(1, QColor(30, 80, 160));
    p.setPen(QPen(QColor(20, 50, 110), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 9, 9);
    p.drawPixmap(8, 8, menuImage(18).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return QPixmap::fromImage(img);
}
} // namespace

void setBeforeFirstQuery(bool (*wait)()) { g_beforeFirstQuery = wait; }

TFUserLogIn::TFUserLogIn(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FUserLogIn"));
    applyProgramFont(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    // Creates a label owned by the dialog and gives it an object name.
    auto make = [this](const char *name, QLabel *&label) {
        label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
    };
    image_ = new QLabel(this);
    image_->setObjectName(QStringLiteral("Image1"));
    image_->setPixmap(keyPicture());
    // No layout is used; each widget gets absolute coordinates within the fixed size that prepare
    // sets.
    image_->setGeometry(16, 16, 48, 48);

    make("LbCode", lbCode_);
    make("LbPass", lbPass_);
    make("Label1", label1_);
    make("Label2", label2_);
    make("Label3", label3_);
    lbCode_->setGeometry(80, 14, 80, 24);
    lbPass_->setGeometry(80, 44, 80, 24);

    userCode_ = new QLineEdit(this);
    userCode_->setObjectName(QStringLiteral("EUserCode"));
    userCode_->setGeometry(160, 14, 180, 24);
    userPass_ = new QLineEdit(this);
    userPass_->setObjectName(QStringLiteral("EUserPass"));
    userPass_->setEchoMode(QLineEdit::Password);
    userPass_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // typed characters show as "*"
    userPass_->setGeometry(160, 44, 180, 24);
    lbCode_->setBuddy(userCode_);
    lbPass_->setBuddy(userPass_);

    QPalette red = label1_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    label1_->setPalette(red);
    label1_->setProperty("warning", true);  // red under every skin too
    label1_->setWordWrap(true);
    label1_->setGeometry(80, 72, 260, 36);
    label1_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    forgot_ = new QToolButton(this);
    forgot_->setObjectName(QStringLiteral("SpeedButton1"));
    forgot_->setAutoRaise(true);
    forgot_->setPalette(red);
    forgot_->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
    forgot_->setGeometry(8, 116, 84, 26);
    // Hidden until a failed attempt leaves the count above two.
    forgot_->hide();

    logIn_ = new QPushButton(this);
    logIn_->setObjectName(QStringLiteral("SBtnLogIn"));
    // Neither button is auto-default, so Return does not press one by itself; the event filter
    // decides what Return does in the two fields.
    logIn_->setAutoDefault(false);
    logIn_->setGeometry(160, 114, 86, 28);
    exit_ = new QPushButton(this);
    exit_->setObjectName(QStringLiteral("SBtnExit"));
    exit_->setAutoDefault(false);
    exit_->setGeometry(254, 114, 86, 28);

    // The recovery area, below the login part.
    label2_->setGeometry(16, 152, 330, 20);
    // The recovery rows start at y 152, below the 153-pixel login height, so they stay cut off
    // until the dialog grows to 203.
    label3_->setGeometry(16, 175, 100, 22);
    answer_ = new QLineEdit(this);
    answer_->setObjectName(QStringLiteral("Edit1"));
    answer_->setGeometry(116, 175, 160, 22);
    confirm_ = new QToolButton(this);
    confirm_->setObjectName(QStringLiteral("SpeedButton2"));
    confirm_->setGeometry(284, 174, 56, 24);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    // Repeats every second, but restoreHint stops it on its first timeout, so an error shows for
    // about one second.
    timer_->setInterval(1000);
    timer_->setSingleShot(false);

    connect(logIn_, &QPushButton::clicked, this, &TFUserLogIn::logIn);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
    connect(timer_, &QTimer::timeout, this, &TFUserLogIn::restoreHint);
    connect(forgot_, &QToolButton::clicked, this, &TFUserLogIn::toggleRecovery);
    connect(confirm_, &QToolButton::clicked, this, &TFUserLogIn::confirmAnswer);
    userCode_->installEventFilter(this);
    userPass_->installEventFilter(this);

    // RunLogin calls prepare a second time after applying the skin.
    prepare();
}

QString TFUserLogIn::hintText() const { return hint_; }

void TFUserLogIn::prepare()
{
    // The shipped code and password stay on show only while they still open
    // the administrator's account.
    hint_ = S(611) + QLatin1Char('\n') + S(612);
    // The dialog shows at once; while start-up's check of the database still
    // runs, the hint waits for its answer (databaseAnswered).
    if (!upgradeWorkerExists())
        readHint();
    // Resetting to the login height also hides the recovery area.
    setFixedSize(kWidth, kLoginHeight);
    attempts_ = 0;
    setWindowTitle(S(608));
    lbCode_->setText(S(178));
    lbPass_->setText(S(607));
    logIn_->setText(S(609));
    exit_->setText(S(610));
    label1_->setText(hintText());
    forgot_->setText(S(837));
    label2_->setText(S(835));
    label3_->setText(S(836));
    confirm_->setText(S(841));
}

bool TFUserLogIn::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return or Enter in the code field moves focus to the password; in the password field it
        // clicks the login button. Every other key goes on to QDialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == userCode_) {
                userPass_->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (watched == userPass_) {
                logIn_->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFUserLogIn::readHint()
{
    try {
        // The hint is cleared only when a connection exists and the initial credentials no longer
        // work. A DbError leaves the hint as it was.
        if (sysPtr() && sys().isConnected() && !initialCredentialsInUse(db()))
            hint_.clear();
    } catch (const DbError &) {
        // The hint stays; the login reports the engine's trouble itself.
    }
}

void TFUserLogIn::databaseAnswered(bool goOn)
{
    if (!goOn) {
        reject();
        return;
    }
    // Checked before readHint, so an error that is on show is not replaced by the hint.
    const bool showingHint = label1_->text() == hintText();
    readHint();
    if (showingHint)
        label1_->setText(hintText());
}

void TFUserLogIn::showError(const QString &text)
{
    label1_->setText(text);
    // The repeating timer brings the hint back through restoreHint.
    timer_->start();
}

void TFUserLogIn::logIn()
{
    // Counted first, so failed checks and database errors count too. Only a successful login or a
    // false wait returns before the check that shows the forgot button.
    ++attempts_;
    try {
        // A false result from the start-up wait closes the dialog as rejected without running the
        // query.
        if (g_beforeFirstQuery && !g_beforeFirstQuery()) {
            reject();
            return;
        }
        const LoginOutcome outcome = checkLogin(db(), userCode_->text(), userPass_->text());
        switch (outcome.kind) {
        case LoginOutcome::UnknownUser: showError(S(613)); break;
        case LoginOutcome::WrongPassword: showError(S(614)); break;
        case LoginOutcome::LoggedIn:
            CurrentUser = outcome.user;
            accept();
            return;
        }
    } catch (const DbError &e) {
        // After the error box, control falls through to the attempt check below.
        showMessage(e.message(), S(82), MsgIcon::Error);
    }
    if (attempts_ > 2)
        forgot_->show();
}

void TFUserLogIn::restoreHint()
{
    label1_->setText(hintText());
    timer_->stop();
}

void TFUserLogIn::toggleRecovery()
{
    // The height is switched first: from the recovery height back to the login height, otherwise
    // open. recoveryShown below therefore reads the new state, and the query runs in either case.
    setFixedSize(kWidth, recoveryShown() ? kLoginHeight : kRecoveryHeight);
    try {
        if (g_beforeFirstQuery && !g_beforeFirstQuery()) {
            reject();
            return;
        }
        // The lookup uses whatever code is typed; the stored code and password are kept only when
        // the data has a password.
        const RecoveryData r = loadRecoveryData(db(), userCode_->text());
        if (r.hasPassword) {
            adminCode_ = r.userCode;
            adminPassword_ = r.password;
        }
        // Without a stored question the expected answer is cleared, so confirmAnswer can never
        // match.
        if (r.rowFound && !r.question.isEmpty()) {
            adminAnswer_ = r.answer;
            label2_->setText(S(835) + r.question);
            label3_->setText(S(836));
        } else {
            // Recovery works only through a stored question.
            adminAnswer_.clear();
            label2_->setText(S(835) + S(3405));
        }
    } catch (const DbError &e) {
        showMessage(e.message(), S(82), MsgIcon::Error);
    }
    // The answer field takes focus only when the area has just opened.
    if (recoveryShown())
        answer_->setFocus();
}

void TFUserLogIn::confirmAnswer()
{
    const QString given = answer_->text();
    // An empty answer does nothing.
    if (given.isEmpty())
        return;
    // The match must be exact and case-sensitive. On success the fields are filled and the dialog
    // shrinks back, but the user still has to press the login button.
    if (!adminAnswer_.isEmpty() && given == adminAnswer_) {
        userCode_->setText(adminCode_);
        userPass_->setText(adminPassword_);
        setFixedSize(kWidth, kLoginHeight);
        forgot_->hide();
        showMessage(S(843), S(82), MsgIcon::Information);
        logIn_->setFocus();
        return;
    }
    // On a wrong answer the message joins the question label's text with string 842.
    showMessage(label3_->text() + S(842), S(82), MsgIcon::Information);
}

bool RunLogin()
{
    TFUserLogIn dialog;
    applyConfiguredSkin(&dialog);
    // Runs again after the skin, resetting the height, the attempt count and every text.
    dialog.prepare();
    // Only logIn's LoggedIn branch accepts, so true means CurrentUser was set.
    return execModal(&dialog) == QDialog::Accepted;
}

} // namespace castrel
