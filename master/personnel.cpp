/*
 * Edits the single person row kept in UserDoc: a window lists that row in a read-only grid, and a
 * modal card edits it. The window's modify() finds the person for the current row, or makes a new
 * id when there is none. It fills the card with setCard() and runs it modally, and passes the
 * accepted card() to savePerson, reopening the card until the save succeeds or the user cancels.
 * Inside the card, eventFilter screens password keystrokes, moves focus on Enter and runs the
 * duplicate-code check when the code field is left. confirm() runs checkCard before accepting.
 */
#include "personnel.h"

#include "export.h"
#include "fonts.h"
#include "grid.h"
#include "images.h"
#include "messages.h"
#include "qtmessages.h"
#include "recordbuffer.h"
#include "session.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "windows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolBar>
#include <QVBoxLayout>

namespace castrel {

// --------------------------------------------------------------- the card

TFzhycard::TFzhycard(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Fzhycard"));
    applyProgramFont(this);
    setWindowTitle(S(177));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // Every line edit gets the card as its event filter, so eventFilter sees its key presses and
    // the code field's focus-out.
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->installEventFilter(this);
        return e;
    };
    // The buddy lets a mnemonic in the caption move focus to the field beside it.
    auto label = [this](int caption, QWidget *buddy) {
        auto *l = new QLabel(S(caption), this);
        l->setBuddy(buddy);
        return l;
    };
    // The hidden id still travels through card() and is compared with administratorId() in
    // showRights.
    userid_ = edit("EUserId");
    userid_->hide();
    code_ = edit("EUserCode");
    name_ = edit("EUserName");
    password_ = edit("EPassword");
    password_->setEchoMode(QLineEdit::Password);
    // A pasted text with other characters, or longer than the cipher holds,
    // is refused whole rather than cut to something the user did not type.
    password_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9a-z]{0,%1}").arg(kMaxPasswordLength)), password_));
    // Emitted when the validator refuses an edit, such as a paste; both rules are shown because
    // the refusal does not say which one failed.
    connect(password_, &QLineEdit::inputRejected, this, [] {
        QApplication::beep();
        showInfo(S(1202) + QLatin1Char('\n') + S(1203).arg(kMaxPasswordLength));
    });
    relation_ = edit("ERelation");
    birthday_ = edit("EBirthday");
    sex_ = new QComboBox(this);
    sex_->setObjectName(QStringLiteral("CSexid"));
    sex_->addItems({QStringLiteral("男"), QStringLiteral("女")});
    pasask_ = edit("EPasask");
    pasans_ = edit("EPasans");
    for (QLineEdit *e : {name_, relation_, pasask_, pasans_})
        ApplyImeSetting(e);
    admin_ = new QCheckBox(S(184), this);
    admin_->setObjectName(QStringLiteral("CheckBox1"));
    query_ = new QCheckBox(S(902), this);
    query_->setObjectName(QStringLiteral("CheckBox2"));
    // The second right matters only without the first.
    connect(admin_, &QCheckBox::toggled, this, [this](bool on) {
        // While admin_ is explicitly hidden (the edition without rights), query_ stays hidden
        // whatever the toggle.
        if (!admin_->isHidden())
            query_->setVisible(!on);
    });
    note_ = new QLabel(S(185), this);
    note_->setObjectName(QStringLiteral("LblNote"));
    note_->setWordWrap(true);

    // Four columns of caption/field pairs; the secret question and answer rows span the three
    // columns after their caption.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(label(178, code_), 0, 0);
    grid->addWidget(code_, 0, 1);
    grid->addWidget(label(180, name_), 0, 2);
    grid->addWidget(name_, 0, 3);
    grid->addWidget(label(182, password_), 1, 0);
    grid->addWidget(password_, 1, 1);
    grid->addWidget(label(179, relation_), 1, 2);
    grid->addWidget(relation_, 1, 3);
    grid->addWidget(label(181, birthday_), 2, 0);
    grid->addWidget(birthday_, 2, 1);
    grid->addWidget(label(183, sex_), 2, 2);
    grid->addWidget(sex_, 2, 3);
    pasaskLabel_ = label(835, pasask_);
    pasansLabel_ = label(836, pasans_);
    grid->addWidget(pasaskLabel_, 3, 0);
    grid->addWidget(pasask_, 3, 1, 1, 3);
    grid->addWidget(pasansLabel_, 4, 0);
    grid->addWidget(pasans_, 4, 1, 1, 3);
    grid->addWidget(admin_, 5, 0, 1, 2);
    grid->addWidget(query_, 5, 2, 1, 2);
    grid->addWidget(note_, 6, 0, 1, 4);
    grid->setColumnMinimumWidth(1, 130);
    grid->setColumnMinimumWidth(3, 130);

    auto *ok = new QPushButton(S(166), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    auto *cancel = new QPushButton(S(167), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    for (QPushButton *b : {ok, cancel}) {
        // Neither button is auto-default, so Enter in a field is left to eventFilter instead of
        // pressing OK.
        b->setAutoDefault(false);
        b->setMinimumWidth(88);
    }
    connect(ok, &QPushButton::clicked, this, &TFzhycard::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 16, 16, 12);
    lay->addLayout(grid);
    lay->addSpacing(6);
    lay->addLayout(buttons);
}

void TFzhycard::setCard(const PersonCard &c)
{
    // A blank code marks a new person; only then does checkCodeNotTaken query the database.
    newPerson_ = c.userCode.trimmed().isEmpty();
    userid_->setText(c.userid);
    code_->setText(c.userCode);
    name_->setText(c.userName);
    password_->setText(c.password);
    relation_->setText(c.relation);
    birthday_->setText(c.birthday);
    // An unknown or blank sex gives index -1, so nothing is selected and card() returns an empty
    // sexid.
    sex_->setCurrentIndex(sex_->findText(c.sexid.trimmed()));
    pasask_->setText(c.pasask);
    pasans_->setText(c.pasans);
    admin_->setChecked(c.admin);
    query_->setChecked(c.query);
    showRights();
}

// Sets the rights widgets in three passes, where a later pass overrides an earlier one. First
// comes the general state: the boxes are editable only for an administrator user, and query is
// shown only while admin is unchecked. Next, the administrator's own row is forced to admin. Last,
// an edition of level 1 or below forces admin and hides every rights widget.
void TFzhycard::showRights()
{
    const bool administrator = userid_->text() == administratorId();
    admin_->setEnabled(CurrentUser.Admin);
    query_->setEnabled(CurrentUser.Admin);
    admin_->setVisible(true);
    note_->setVisible(true);
    query_->setVisible(!admin_->isChecked());
    if (administrator) {
        admin_->setChecked(true);
        admin_->setEnabled(false);
        query_->setChecked(false);
        query_->setVisible(false);
    }
    // The secret question and answer are offered only on the administrator's row.
    for (QWidget *w : {static_cast<QWidget *>(pasask_), static_cast<QWidget *>(pasans_),
                       static_cast<QWidget *>(pasaskLabel_), static_cast<QWidget *>(pasansLabel_)})
        w->setVisible(administrator);
    if (currentEdition().level <= 1) {
        // This edition offers no rights: everyone keeps full rights.
        admin_->setChecked(true);
        admin_->setVisible(false);
        query_->setChecked(false);
        query_->setVisible(false);
        note_->setVisible(false);
    }
    // Visibility changes alter the needed size, so the dialog is resized to fit.
    adjustSize();
}

PersonCard TFzhycard::card() const
{
    PersonCard c;
    c.userid = userid_->text();
    c.userCode = code_->text();
    c.userName = name_->text();
    c.password = password_->text();
    c.relation = relation_->text();
    c.birthday = birthday_->text();
    c.sexid = sex_->currentIndex() >= 0 ? sex_->currentText() : QString();
    c.admin = admin_->isChecked();
    c.query = query_->isChecked();
    c.pasask = pasask_->text();
    c.pasans = pasans_->text();
    return c;
}

// checkCard names the refused field by object name; when that name matches no QLineEdit, the
// message is still shown but focus stays where it was.
void TFzhycard::confirm()
{
    const CardRefusal r = checkCard(card());
    if (!r.message.isEmpty()) {
        showInfo(r.message);
        if (auto *field = findChild<QLineEdit *>(r.field))
            field->setFocus();
        return;
    }
    accept();
}

// Returns false only when the code is known to be taken. An old person, a blank code or no open
// system skips the check. A database error is reported and then treated as not taken, so the user
// is not locked in the field.
bool TFzhycard::checkCodeNotTaken()
{
    if (!newPerson_ || code_->text().trimmed().isEmpty() || !sysPtr())
        return true;
    bool taken = false;
    try {
        // The card's own userid is passed along with the code being tested.
        taken = isCodeTaken(db(), code_->text(), userid_->text());
    } catch (const DbError &e) {
        showInfo(S(98) + QLatin1Char('\n') + e.message());
        return true;
    }
    if (!taken)
        return true;
    showInfo(S(189));
    code_->setFocus();
    code_->selectAll();
    return false;
}

bool TFzhycard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Only printable typed text in the password field is screened; Enter, Backspace and
        // non-printing keys pass through.
        if (watched == password_ && !enter && key->key() != Qt::Key_Backspace && !key->text().isEmpty()
            && key->text().at(0).isPrint()) {
            for (QChar c : key->text())
                if (!isPasswordCharacter(c)) {
                    QApplication::beep();
                    showInfo(S(1202));
                    return true;
                }
            // Counts the length after the key: selected text will be replaced. With 8 characters,
            // 3 of them selected, typing one character gives 8 - 3 + 1 = 6 to compare with
            // kMaxPasswordLength.
            if (password_->text().size() - password_->selectedText().size() + key->text().size() > kMaxPasswordLength) {
                QApplication::beep();
                showInfo(S(1203).arg(kMaxPasswordLength));
                return true;
            }
        }
        if (enter) {
            // Only the first four fields are matched, so Enter moves
            // code→name→password→relation→birthday; Enter in birthday is not consumed here.
            QLineEdit *const order[] = {code_, name_, password_, relation_, birthday_};
            for (int i = 0; i < 4; ++i)
                if (watched == order[i]) {
                    // Enter is swallowed either way, but focus moves on only once a code has been
                    // typed.
                    if (!code_->text().trimmed().isEmpty())
                        order[i + 1]->setFocus();
                    return true;
                }
        }
    } else if (event->type() == QEvent::FocusOut && watched == code_) {
        // The result is ignored here; the check shows its own message and refocuses the code
        // field, and the focus-out event still goes on to the base class.
        checkCodeNotTaken();
    }
    return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------ the window

TFpersonnel::TFpersonnel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Fpersonnel"));
    // The window is deleted on close; openPersonnelWindow finds it by object name, so a closed
    // window is made again.
    setAttribute(Qt::WA_DeleteOnClose);
    applyProgramFont(this);
    setWindowTitle(S(43));
    setWindowIcon(qApp->windowIcon());
    resize(840, 460);  // every column in view

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("ToolBar1"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(20, 20));
    ImageList images;
    // Icons are matched to the buttons by position in this list; the check at the addAction call
    // below leaves a button without an icon if fewer images load.
    LoadBitmapList(images, QStringLiteral("BMP_SAVE,BMP_MODIF,BMP_DEL,BMP_EXCEL,BMP_EXIT"), false);
    struct Button {
        const char *name;
        int caption;
        std::function<void()> run;
        bool enabled;
    };
    // Add and Delete are created disabled with no handler. Close shuts the MDI sub-window that
    // hosts the widget, or the widget itself when it stands alone.
    const Button buttons[] = {
        {"ActAdd", 87, {}, false},
        {"ActModify", 88, [this] { modify(); }, true},
        {"ActDelete", 89, {}, false},
        {"ActExport", 92, [this] { exportGrid(); }, true},
        {"ActClose", 95, [this] { if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) sub->close(); else close(); }, true},
    };
    int i = 0;
    for (const Button &b : buttons) {
        QAction *a = toolbar_->addAction(i < images.size() ? QIcon(images[i]) : QIcon(), S(b.caption));
        ++i;
        a->setObjectName(QString::fromLatin1(b.name));
        a->setEnabled(b.enabled);
        if (b.run)
            connect(a, &QAction::triggered, this, b.run);
    }

    title_ = new QLabel(S(116), this);
    title_->setObjectName(QStringLiteral("LblTitle"));
    title_->setAlignment(Qt::AlignCenter);
    QFont big = programFont(20);
    big.setBold(true);
    title_->setFont(big);
    title_->setContentsMargins(0, 8, 0, 8);

    auto field = [](const char *name, FieldType type, int caption, int width) {
        FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        f.caption = caption ? S(caption) : QString();
        f.widthChars = width;
        f.visible = caption != 0;  // read, not shown
        return f;
    };
    buffer_ = new RecordBuffer(this);
    // The eleven fields follow the same order as the columns of the select in load().
    buffer_->setFields({
        field("userid", FieldType::Text, 0, 12),
        field("UserCode", FieldType::Text, 117, 16),
        field("UserName", FieldType::Text, 118, 32),
        field("UserPassword", FieldType::Text, 0, 10),
        field("Relation", FieldType::Text, 120, 32),
        field("Birthday", FieldType::Text, 121, 16),
        field("Sexid", FieldType::Text, 122, 10),
        field("admin", FieldType::Bool, 0, 6),
        field("pasask", FieldType::Text, 0, 10),
        field("pasans", FieldType::Text, 0, 10),
        field("query", FieldType::Bool, 0, 6),
    });
    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("DBGridEh1"));
    grid_->setBuffer(buffer_);
    grid_->setReadOnly(true);
    grid_->setRowSelect(true);
    grid_->setMultiSelect(true);
    // Double-clicking a row does the same as the Modify button.
    connect(grid_, &Grid::cellDoubleClicked, this, [this] { modify(); });

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(toolbar_);
    lay->addWidget(title_);
    lay->addWidget(grid_, 1);
    load();
}

// The grid is detached from the buffer before QObject destroys the children, so it keeps no
// pointer to a buffer being deleted.
TFpersonnel::~TFpersonnel() { grid_->setBuffer(nullptr); }

void TFpersonnel::load()
{
    // Without an open system the list is left as it is.
    if (!sysPtr())
        return;
    Statement q = db().prepare(QStringLiteral(
        "select userid,UserCode,UserName,UserPassword,Relation,Birthday,Sexid,admin,pasask,pasans,query "
        "from UserDoc where userid='HRH00000001'"));
    buffer_->load(q);
    buffer_->first();
}

bool TFpersonnel::modify()
{
    if (!sysPtr())
        return false;
    grid_->commitEditor();
    PersonCard card;
    // A blank userid, from an empty grid or a blank cell, leads to a new person below.
    const QString userid = buffer_->isEmpty() ? QString() : buffer_->currentText(QStringLiteral("userid")).trimmed();
    try {
        if (userid.isEmpty() || !loadPerson(db(), userid, card)) {
            card = PersonCard();
            // A person not found is also started fresh, under a newly numbered id with this
            // prefix; an empty id abandons the edit.
            card.userid = NextRecordId(db(), QStringLiteral("HRH"));
            if (card.userid.isEmpty())
                return false;
        }
    } catch (const DbError &e) {
        showInfo(S(98) + QLatin1Char('\n') + e.message());
        return false;
    }
    TFzhycard dialog(window());
    dialog.setCard(card);
    // A save that fails opens the card again with what the user typed.
    while (execModal(&dialog) == QDialog::Accepted) {
        // The same dialog object is reused, so after a failed save it reopens with the user's
        // values still in place.
        const PersonSave saved = savePerson(db(), dialog.card());
        if (saved.ok) {
            load();
            return true;
        }
        // Duplicate errors are shown as they come; other failures get the general save-failure
        // text in front.
        showInfo(saved.duplicate ? saved.error : S(98) + QLatin1Char('\n') + saved.error);
    }
    return false;
}

bool TFpersonnel::exportGrid() { return exportWithDialog(*buffer_, S(116)); }

TFpersonnel *openPersonnelWindow()
{
    // A window already open is brought forward and reloaded, not duplicated.
    if (auto *open = qobject_cast<TFpersonnel *>(FindFormByName(QStringLiteral("Fpersonnel")))) {
        activateForm(open->objectName());
        open->load();
        open->grid()->setFocus();
        return open;
    }
    auto *w = new TFpersonnel;
    const QSize size = w->size();
    if (QMdiSubWindow *sub = showChildWindow(w))
        sub->resize(sub->size().expandedTo(size + (sub->size() - sub->contentsRect().size())));
    w->grid()->setFocus();
    return w;
}

void registerPersonWindows()
{
    // Both arguments the registry passes are ignored.
    RegisterFunction(S(43), [](const QString &, const QString &) { openPersonnelWindow(); });
}

} // namespace castrel
