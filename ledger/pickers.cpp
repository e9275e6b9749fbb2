// The bill picker (open loans, receivables, payables) and the print prompt.
#include "pickers.h"

#include "db.h"
#include "grid.h"
#include "qtmessages.h"
#include "session.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace castrel {

namespace {

// Open loans of a kind: their rest Rye is not 0.
const char *kLoanQuery =
    "select a.recordid,a.Rdate,a.recordtype,a.TypeId,a.Rye as Rmoney,b.ShortName as BankId, a.userid,"
    "c.username as Customer,a.TreeNodeID,a.remark  from consume_record a,BankType b,UserDoc c  "
    "where a.BankId=b.BankId and a.Customer=c.userid  and a.RecordId like :kind and a.Rye<>0 "
    "and a.userid like :userid  order by a.recordid";

// Open receivables or payables of a kind.
const char *kFixedQuery =
    "select a.fixedid as recordid,a.lastdate as rdate,a.fixedtype as recordtype,a.Rye as Rmoney, a.userid,"
    "c.username as Customer,a.TreeNodeID,d.Linkman,a.remark  from fixedsz a, UserDoc c, AddressList d  "
    "where a.Customer=c.userid and a.Linkid=d.Linkid and a.Rye<>0  and a.fixedid like :kind  "
    "and a.userid like :userid  order by a.fixedid";

// Does nothing when the buffer has no such field. Callers can therefore name columns that only one
// of the two queries returns, such as BankId or Linkman. Otherwise the field definition is copied,
// changed and written back.
void setField(RecordBuffer &buf, const QString &name, const std::function<void(FieldDef &)> &change)
{
    if (buf.fieldIndex(name) < 0)
        return;
    FieldDef def = buf.field(name);
    change(def);
    buf.updateField(def);
}

// Sets a field's caption from the string table; only a positive width replaces the field's width.
void caption(RecordBuffer &buf, const QString &name, int string, int width = -1)
{
    setField(buf, name, [&](FieldDef &f) {
        f.caption = S(string);
        if (width > 0)
            f.widthChars = width;
    });
}

// For example, abc'1 becomes 'abc''1', so the doubled quote stays inside the literal.
QString quoted(const QString &id)
{
    // The list is spliced into an in-condition: a quote inside an id must
    // not end the literal.
    return QLatin1Char('\'') + QString(id).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

} // namespace

// ---------------------------------------------------------------- bill picker

TFsel_dj::TFsel_dj(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Fsel_dj"));
    // The second table entry is read as a point size; toInt gives 0 when it is not a number.
    setFont(QFont(S(774), S(775).toInt()));
    setWindowTitle(S(338));

    auto *header = new QLabel(S(339), this);
    header->setObjectName(QStringLiteral("Label1"));
    QFont big = font();
    big.setPointSize(16);
    big.setBold(true);
    header->setFont(big);
    QPalette blue = header->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    header->setPalette(blue);
    header->setContentsMargins(10, 8, 10, 8);

    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("DBGridEh1"));
    // The grid is read-only with whole-row, multiple selection. Enter on the grid emits confirmed,
    // which accepts the dialog. The grid is bound to items_ before load fills it.
    grid_->setReadOnly(true);
    grid_->setRowSelect(true);
    grid_->setMultiSelect(true);
    grid_->setEnterConfirms(true);
    grid_->setBuffer(&items_);

    auto *hint = new QLabel(S(356), this);
    hint->setObjectName(QStringLiteral("Label2"));
    hint->setPalette(blue);
    ok_ = new QPushButton(S(670), this);
    ok_->setObjectName(QStringLiteral("BtnOk"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(S(671), this);
    cancel_->setObjectName(QStringLiteral("BtnCancel"));
    // Enter on the focused Cancel button cancels; elsewhere it confirms.
    cancel_->setAutoDefault(true);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(10, 6, 10, 8);
    bottom->addWidget(hint);
    bottom->addStretch();
    bottom->addWidget(ok_);
    bottom->addSpacing(10);
    bottom->addWidget(cancel_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(grid_, 1);
    layout->addLayout(bottom);
    // This is only the starting size; load resizes the width once the columns are known.
    resize(760, 420);

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &Grid::confirmed, this, &QDialog::accept);
    // A double-click accepts at once. chosenIds then takes the selected rows, or the current row
    // when none is selected.
    connect(grid_, &Grid::cellDoubleClicked, this, [this] { accept(); });
}

bool TFsel_dj::load(Connection &conn, const QString &kind, const QString &userPattern)
{
    // Only these four prefixes are served. Any other kind empties the list and returns false, so
    // PickBills shows nothing.
    const bool loans = kind == QLatin1String("JRH") || kind == QLatin1String("JCH");
    const bool fixed = kind == QLatin1String("YSH") || kind == QLatin1String("YFH");
    if (!loans && !fixed) {
        items_.clear();
        return false;
    }
    Statement q = conn.prepare(QString::fromLatin1(loans ? kLoanQuery : kFixedQuery));
    // The kind is used as a LIKE prefix: "JRH" becomes "JRH%". The user pattern is bound as given,
    // so PickBills' "%%" matches every user.
    q.bind(QStringLiteral(":kind"), kind + QLatin1Char('%'));
    q.bind(QStringLiteral(":userid"), userPattern);
    FieldDef money;
    money.name = QStringLiteral("Rmoney");
    money.type = FieldType::Money;
    FieldDef date;
    date.name = QStringLiteral("rdate");
    date.type = FieldType::Date;
    // Rmoney and rdate are declared as money and date fields instead of the types the query would
    // give them.
    items_.defineFields(q, {money, date});
    items_.load(q);
    // No open bills means false, and PickBills then shows no dialog.
    if (items_.isEmpty())
        return false;
    // The columns are set up before the width is summed, because setUpColumns sets their widths
    // and visibility. first() makes row 0 current, so Enter with no selection picks the first
    // bill.
    setUpColumns();
    items_.first();
    // Wide enough for the visible columns, within the screen.
    int width = 2 * grid_->frameWidth() + 24;
    for (int c = 0; c < items_.fieldCount(); ++c)
        if (!grid_->isColumnHidden(c))
            width += grid_->columnWidth(c);
    // The result is clamped to at least 560 and at most the screen width minus 40. On a 1920-wide
    // screen, 1026 stays 1026 and 2000 becomes 1880. On a 500-wide screen the upper bound is also
    // 560. Without a screen, 1024 is assumed.
    const int screenWidth = screen() ? screen()->availableGeometry().width() : 1024;
    resize(qBound(560, width, qMax(560, screenWidth - 40)), 420);
    return true;
}

void TFsel_dj::setUpColumns()
{
    RecordBuffer &b = items_;
    // Columns that one query lacks are skipped by setField.
    for (const char *hidden : {"recordtype", "TypeId", "userid", "TreeNodeID"})
        setField(b, QString::fromLatin1(hidden), [](FieldDef &f) { f.visible = false; });
    const struct { const char *name; int width; } widths[] = {
        {"recordid", 12}, {"Rmoney", 14}, {"BankId", 16}, {"rdate", 14}, {"Customer", 16},
    };
    for (const auto &w : widths)
        setField(b, QString::fromLatin1(w.name), [&](FieldDef &f) { f.widthChars = w.width; });
    // Display formats only; the stored values are unchanged.
    setField(b, QStringLiteral("Rmoney"), [](FieldDef &f) { f.displayFormat = QStringLiteral("0.00"); });
    setField(b, QStringLiteral("rdate"), [](FieldDef &f) { f.displayFormat = QStringLiteral("yyyy-mm-dd"); });
    caption(b, QStringLiteral("remark"), 109, 48);

    // The caption set is chosen from the first three characters of the first row's recordid,
    // upper-cased.
    const QString prefix = b.text(0, QStringLiteral("recordid")).left(3).toUpper();
    if (prefix == QLatin1String("JRH") || prefix == QLatin1String("JCH")) {
        caption(b, QStringLiteral("recordid"), 340);
        caption(b, QStringLiteral("Rmoney"), 341);
        caption(b, QStringLiteral("BankId"), 342);
        caption(b, QStringLiteral("Rdate"), 343);
        caption(b, QStringLiteral("Customer"), 344);
    } else if (prefix == QLatin1String("YSH") || prefix == QLatin1String("YFH")) {
        // Receivables and payables each use five consecutive strings. For example, YFH gives
        // recordtype 350, recordid 351, Rmoney 352, rdate 353 and Customer 354.
        const int base = prefix == QLatin1String("YSH") ? 345 : 350;
        // recordtype, hidden above, is shown again for these kinds.
        setField(b, QStringLiteral("recordtype"), [](FieldDef &f) { f.visible = true; });
        caption(b, QStringLiteral("recordtype"), base, 22);
        caption(b, QStringLiteral("recordid"), base + 1);
        caption(b, QStringLiteral("Rmoney"), base + 2);
        caption(b, QStringLiteral("rdate"), base + 3);
        caption(b, QStringLiteral("Customer"), base + 4);
        caption(b, QStringLiteral("Linkman"), 283, 18);
        // This width replaces the 48 set for remark above.
        setField(b, QStringLiteral("remark"), [](FieldDef &f) { f.widthChars = 38; });
    }
}

QString TFsel_dj::chosenIds() const
{
    // With no selected rows, the current row alone is chosen. When there is no current row, the
    // result is empty.
    const QList<int> rows = grid_->selectedRows();
    if (rows.isEmpty()) {
        const int row = items_.currentRow();
        return row < 0 ? QString() : quoted(items_.text(row, QStringLiteral("recordid")));
    }
    QStringList ids;
    for (int row : rows)
        ids << quoted(items_.text(row, QStringLiteral("recordid")));
    // For example, JRH001 and JRH002 give 'JRH001','JRH002', ready for an in-condition.
    return ids.join(QLatin1Char(','));
}

bool PickBills(const QString &kind, const QString &userId, bool isAdmin, QString &ids, QWidget *parent)
{
    TFsel_dj dialog(parent);
    // An admin sees every user's bills; anyone else sees only bills whose userid matches their own
    // id.
    if (!dialog.load(db(), kind, isAdmin ? QStringLiteral("%%") : userId))
        return false;
    if (execModal(&dialog) != QDialog::Accepted)
        return false;
    const QString chosen = dialog.chosenIds();
    if (chosen.isEmpty())
        return false;
    // ids is changed only when the result is true.
    ids = chosen;
    return true;
}

bool PickBills(const QString &kind, QString &ids, QWidget *parent)
{
    // Uses the session's current user and admin flag.
    return PickBills(kind, CurrentUser.UserId, CurrentUser.Admin, ids, parent);
}

// ---------------------------------------------------------------- print prompt

TFPrintMegBox::TFPrintMegBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FPrintMegBox"));
    setFont(QFont(S(774), S(775).toInt()));
    // A fixed-size dialog without the context-help button.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    auto *picture = new QLabel(panel);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(40, 40));
    text_ = new QLabel(panel);
    text_->setObjectName(QStringLiteral("Label1"));
    text_->setWordWrap(true);
    text_->setMinimumWidth(240);
    auto *pl = new QHBoxLayout(panel);
    pl->setContentsMargins(16, 16, 16, 16);
    pl->setSpacing(14);
    pl->addWidget(picture, 0, Qt::AlignTop);
    pl->addWidget(text_, 1);

    // Each button ends the dialog with its own result code through done.
    auto button = [this](const QString &name, const QString &text, const QIcon &icon, int result) {
        auto *b = new QPushButton(icon, text, this);
        b->setObjectName(name);
        // Enter presses the button that holds the focus.
        b->setAutoDefault(true);
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        return b;
    };
    QStyle *st = style();
    QPushButton *print = button(QStringLiteral("BtnPrint"), QStringLiteral("打印"),
                                QIcon::fromTheme(QStringLiteral("document-print"),
                                                 st->standardIcon(QStyle::SP_DialogApplyButton)),
                                Print);
    QPushButton *design = button(QStringLiteral("BtnDesign"), QStringLiteral("设计打印"),
                                 QIcon::fromTheme(QStringLiteral("document-page-setup"),
                                                  st->standardIcon(QStyle::SP_FileDialogDetailedView)),
                                 DesignPrint);
    cancel_ = button(QStringLiteral("BtnCancel"), QStringLiteral("取消"),
                     st->standardIcon(QStyle::SP_DialogCancelButton), Cancel);
    // Enter answers "取消": it is the default button and holds the focus.
    cancel_->setAutoDefault(true);
    cancel_->setDefault(true);
    cancel_->setFocus();

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 10, 12, 12);
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(design);
    buttons->addWidget(cancel_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);
    // The dialog keeps the size its layout asks for and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFPrintMegBox::setPrompt(const QString &text, const QString &caption)
{
    setWindowTitle(caption);
    text_->setText(text);
}

void TFPrintMegBox::reject()
{
    // Esc and the close button end the dialog with Closed instead of QDialog::Rejected.
    done(Closed);
}

void TFPrintMegBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    // The focus is set again on every show, so Enter answers 取消 each time.
    cancel_->setFocus();
}

int AskPrint(const QString &text, const QString &caption, QWidget *parent)
{
    TFPrintMegBox dialog(parent);
    dialog.setPrompt(text, caption);
    // Passes on execModal's result for the dialog. The buttons end it with Print, DesignPrint or
    // Cancel, and closing ends it with Closed.
    return execModal(&dialog);
}

} // namespace castrel
