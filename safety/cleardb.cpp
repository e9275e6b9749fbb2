/*
 * Builds the clear dialog from the choices cleardata provides, lays out its boxes by edition, and
 * on confirmation passes the names of the ticked boxes to clearData. Each box is kept in boxes_
 * under its object name. That name is how the group boxes tick their members, how the layout
 * places boxes, and how clearData learns what to clear. prepare applies the edition's hidden and
 * unticked boxes again on every showing.
 */
#include "cleardb.h"

#include "cleardata.h"
#include "closing.h"
#include "longwork.h"
#include "messages.h"
#include "safetydialog.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QVBoxLayout>

namespace castrel {

TFClearDB::TFClearDB(QWidget *parent) : QDialog(parent)
{
    setUpSafetyDialog(this, QStringLiteral("FClearDB"), QStringLiteral("数据库初始化清空"));

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    memo_->setProperty("warning", true);
    memo_->setPlainText(S(190) + QLatin1Char('\n') + S(191) + QLatin1Char('\n') + S(192));
    QPalette red = memo_->palette();
    red.setColor(QPalette::Text, QColor(255, 0, 0));
    memo_->setPalette(red);
    // The three lines whole, without scroll bars.
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sizes the memo to its three warning lines: three line spacings high and as wide as the
    // widest line, plus the frame and document margins on both sides and 8 pixels of slack.
    const QFontMetrics fm = memo_->fontMetrics();
    int widest = 0;
    for (int line : {190, 191, 192})
        widest = qMax(widest, fm.horizontalAdvance(S(line)));
    const int margins = 2 * (memo_->frameWidth() + int(memo_->document()->documentMargin())) + 8;
    memo_->setFixedHeight(fm.lineSpacing() * 3 + margins);
    memo_->setMinimumWidth(widest + margins);

    for (const ClearChoice &c : clearChoices())
        addBox(c.box, c.caption, c.ticked);
    // The two group boxes and the system box are added after clearChoices; a name repeating one of
    // those would replace that entry in boxes_.
    QCheckBox *all = addBox(QStringLiteral("CheckBox9"), 193, true);
    QCheckBox *business = addBox(QStringLiteral("CheckBox10"), 200, true);
    QCheckBox *system = addBox(QStringLiteral("CheckBox14"), 205, false);
    // The system box is shown but can never be ticked by the user.
    system->setEnabled(false);
    for (QCheckBox *group : {all, business}) {
        QFont f = group->font();
        f.setBold(true);
        group->setFont(f);
    }
    // Toggling a group box sets each of its members to the same state. Each member name must
    // already be in boxes_, since value() is called on it directly.
    auto follow = [this](QCheckBox *group, const QStringList &members) {
        connect(group, &QCheckBox::toggled, this, [this, members](bool on) {
            for (const QString &m : members)
                boxes_.value(m)->setChecked(on);
        });
    };
    follow(all, masterDataGroup());
    follow(business, businessGroup());

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    const ClearLayout layout = clearLayoutFor(currentEdition());
    if (layout.expenseTreeBesideEntries) {
        // This edition shows two boxes: the expense-tree box moves up beside
        // the entries box.
        grid->addWidget(box(entriesBox()), 0, 0);
        grid->addWidget(box(QStringLiteral("CheckBox5")), 0, 1);
        int row = 1;
        // Every other box goes down column 2, in the order boxes_ iterates.
        for (QCheckBox *b : boxes_)
            if (b != box(entriesBox()) && b != box(QStringLiteral("CheckBox5")))
                grid->addWidget(b, row++, 2);
    } else {
        // Otherwise there are three fixed columns: each group box heads its members, and the third
        // column begins with the system box.
        const QStringList columns[3] = {
            QStringList{QStringLiteral("CheckBox9")} + masterDataGroup(),
            QStringList{QStringLiteral("CheckBox10")} + businessGroup(),
            {QStringLiteral("CheckBox14"), QStringLiteral("CheckBox17"), QStringLiteral("CheckBox15"), QStringLiteral("CheckBox16")}};
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < columns[c].size(); ++r)
                grid->addWidget(box(columns[c][r]), r, c);
    }
    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("GroupBox1"));
    frame->setLayout(grid);

    auto *ok = new QPushButton(S(210), this);
    ok->setObjectName(QStringLiteral("BtnClear"));
    auto *cancel = new QPushButton(S(167), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    for (QPushButton *b : {ok, cancel}) {
        b->setMinimumWidth(88);
        b->setAutoDefault(false);
    }
    connect(ok, &QPushButton::clicked, this, [this] { clear(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(14, 14, 14, 12);
    lay->setSpacing(10);
    lay->addWidget(memo_);
    lay->addWidget(frame);
    lay->addLayout(buttons);
    // prepare runs before the size is fixed, so boxes hidden for this edition take no room; the
    // width is at least 420.
    prepare();
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

QCheckBox *TFClearDB::addBox(const QString &name, int caption, bool ticked)
{
    auto *b = new QCheckBox(S(caption), this);
    b->setObjectName(name);
    b->setChecked(ticked);
    boxes_.insert(name, b);
    return b;
}

void TFClearDB::showEvent(QShowEvent *event)
{
    prepare();
    QDialog::showEvent(event);
}

void TFClearDB::prepare()
{
    const ClearLayout layout = clearLayoutFor(currentEdition());
    // Visibility is set for every box each time, so a box hidden for one edition can reappear for
    // another. Only the listed boxes are unticked; the others keep whatever the user left.
    for (auto it = boxes_.begin(); it != boxes_.end(); ++it)
        it.value()->setVisible(!layout.hidden.contains(it.key()));
    for (const QString &name : layout.unticked)
        if (QCheckBox *b = box(name))
            b->setChecked(false);
}

bool TFClearDB::clear()
{
    // The same order as a restore: the question, unsaved work, then closing the child windows,
    // before any data is touched.
    if (ask(S(211), MsgButtons::OkCancel, MsgIcon::Information) != MsgAnswer::Ok)
        return false;
    if (!sysPtr() || !confirmLosingUnsavedWork())
        return false;
    // An open bill would save its old ids again once the counters are reset.
    destroyChildWindows();
    // The set holds the object names of every ticked box, including hidden ones and the group
    // boxes themselves.
    QSet<QString> ticked;
    for (auto it = boxes_.cbegin(); it != boxes_.cend(); ++it)
        if (it.value()->isChecked())
            ticked.insert(it.key());
    // Deleting a large ledger takes a while: beside the windows, which stay
    // painted (no other window is open on the data by now).
    Connection &conn = sys().connection();
    const Edition edition = currentEdition();
    const ClearResult r = runBesideWindows<ClearResult>(this, S(4203), [&conn, ticked, edition] {
        return clearData(conn, ticked, edition);
    });
    // A refusal shows only its message; a failure shows its message after the failure text.
    if (r.refused)
        showInfo(r.message);
    else if (r.ok)
        showInfo(S(213));
    else
        showInfo(S(214) + QLatin1Char('\n') + r.message);
    return r.ok;
}

TFClearDB *openClearDialog() { return showSafetyDialog<TFClearDB>(QStringLiteral("FClearDB")); }

} // namespace castrel
