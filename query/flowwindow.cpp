/*
 * Lists ledger entries as a flow in one of three modes: per person, per account, or one month's
 * entries for a person opened from a monthly table. build creates the widgets; setUp fills the
 * choosers, hides the controls the mode does not use, connects the filters and runs the first
 * query. runQuery opens the first page of FlowQuery into data_ and applies the legend and find
 * view. A single-shot timer then defers finishQuery, which reads the total and may offer to
 * correct a balance, until the grid has painted once or a bounded wait has passed. Legend toggles
 * and the find box change only the view of the rows already loaded.
 */
#include "flowwindow.h"

#include "entrykinds.h"
#include "entryopeners.h"
#include "export.h"
#include "fonts.h"
#include "grid.h"
#include "gridprint.h"
#include "messages.h"
#include "qtmessages.h"
#include "querywidgets.h"
#include "session.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace castrel {

namespace {
QColor kindColour(const EntryKind &k) { return QColor(k.red, k.green, k.blue); }

// This is the same fallback as in the analysis window: QueryStartDate's first ten characters as
// yyyy-MM-dd, otherwise 1 January of the current year. It is used only when the date range is
// switched on.
QDate queryStartDate()
{
    const Tsysvalue *s = sysPtr();
    const QDate d = s ? QDate::fromString(s->QueryStartDate.left(10), QStringLiteral("yyyy-MM-dd")) : QDate();
    return d.isValid() ? d : QDate(QDate::currentDate().year(), 1, 1);
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}
} // namespace

TFbalanced::TFbalanced(Mode mode, QWidget *parent) : QWidget(parent), mode_(mode)
{
    // The object name is Fbalanced_1 in person mode and Fbalanced_0 otherwise; openFlowWindow
    // looks windows up by this name.
    setObjectName(QStringLiteral("Fbalanced_%1").arg(mode == PersonMode ? 1 : 0));
    build();
    setUp();
}

TFbalanced::TFbalanced(const QString &monthKey, const QString &personId, bool byOwner, const QStringList &kinds,
                       QWidget *parent)
    : QWidget(parent), mode_(MonthMode), monthKey_(monthKey), monthPerson_(personId), kinds_(kinds)
{
    // All month windows share one name; showMonthDetail embeds this widget in a dialog of its own.
    setObjectName(QStringLiteral("Fbalanced"));
    build();
    // The month, the person and the condition come from the monthly table
    // and stay as they were given.
    byOwner_->setChecked(byOwner);
    byCustomer_->setChecked(!byOwner);
    setUp();
}

TFbalanced::~TFbalanced() = default;

void TFbalanced::build()
{
    setWindowTitle(S(477));
    applyProgramFont(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeQueryToolbar(this, QStringLiteral("BMP_QUERY,BMP_MODIF,BMP_CALC,BMP_EXCEL,BMP_PRINT,BMP_EXIT"),
                                       {{"ActRefresh", 90, 0, [this] { runQuery(); }},
                                        {"ActModify", 88, 1, [this] { openCurrentEntry(); }},
                                        {"ActCalc", 94, 2, [] { startSystemCalculator(); }},
                                        {"ActExport", 92, 3, [this] { exportData(); }},
                                        {"ActPrint", 93, 4, [this] { printData(); }},
                                        {"ActClose", 95, 5, [this] { closeQueryWindow(this); }}}));

    auto *filters = new QWidget(this);
    filters->setObjectName(QStringLiteral("PnlFilter"));
    auto *fl = new QVBoxLayout(filters);
    fl->setContentsMargins(10, 6, 10, 6);
    fl->setSpacing(6);
    heading_ = addWindowHeading(filters, fl, S(477));

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    personPanel_ = new QWidget(filters);
    personPanel_->setObjectName(QStringLiteral("PnlPerson"));
    auto *pl = new QHBoxLayout(personPanel_);
    pl->setContentsMargins(0, 0, 0, 0);
    person_ = new QComboBox(personPanel_);
    person_->setObjectName(QStringLiteral("CmbPerson"));
    person_->setMinimumContentsLength(8);
    // RbOwner starts checked. Both radio buttons have personPanel_ as their parent, so choosing
    // one clears the other.
    byOwner_ = new QRadioButton(S(697), personPanel_);
    byOwner_->setObjectName(QStringLiteral("RbOwner"));
    byOwner_->setChecked(true);
    byCustomer_ = new QRadioButton(S(479), personPanel_);
    byCustomer_->setObjectName(QStringLiteral("RbCustomer"));
    pl->addWidget(label(personPanel_, "LblPerson", S(451)));
    pl->addWidget(person_);
    pl->addSpacing(8);
    pl->addWidget(byOwner_);
    pl->addWidget(byCustomer_);
    row->addWidget(personPanel_);

    bankPanel_ = new QWidget(filters);
    bankPanel_->setObjectName(QStringLiteral("PnlBank"));
    auto *bl = new QHBoxLayout(bankPanel_);
    bl->setContentsMargins(0, 0, 0, 0);
    bank_ = new QComboBox(bankPanel_);
    bank_->setObjectName(QStringLiteral("CmbBank"));
    bank_->setMinimumContentsLength(10);
    bl->addWidget(label(bankPanel_, "LblBank", S(452)));
    bl->addWidget(bank_);
    row->addWidget(bankPanel_);
    row->addSpacing(12);

    // The date range starts switched off. Its handler in setUp sets the dates and enables the date
    // panel.
    dateRange_ = new QCheckBox(S(778), filters);
    dateRange_->setObjectName(QStringLiteral("ChkDateRange"));
    row->addWidget(dateRange_);
    datePanel_ = new QWidget(filters);
    datePanel_->setObjectName(QStringLiteral("PnlDates"));
    auto *dl = new QHBoxLayout(datePanel_);
    dl->setContentsMargins(0, 0, 0, 0);
    start_ = new QDateEdit(datePanel_);
    start_->setObjectName(QStringLiteral("DateStart"));
    end_ = new QDateEdit(datePanel_);
    end_->setObjectName(QStringLiteral("DateEnd"));
    for (QDateEdit *d : {start_, end_}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setDateRange(QDate(1900, 1, 1), QDate(2100, 12, 31));
        d->setMinimumWidth(d->fontMetrics().horizontalAdvance(QStringLiteral("2000-00-00")) + 40);
    }
    dl->addWidget(label(datePanel_, "LblStart", S(779)));
    dl->addWidget(start_);
    dl->addWidget(label(datePanel_, "LblEnd", S(780)));
    dl->addWidget(end_);
    row->addWidget(datePanel_);
    row->addStretch(1);
    fl->addLayout(row);

    // The legend: one toggle per kind in its colour; a pressed toggle hides
    // the kind's rows.
    auto *legend = new QHBoxLayout;
    legend->setSpacing(4);
    const QVector<EntryKind> &kinds = entryKinds();
    // Toggles are created in entryKinds() order, so toggles_[i] matches entryKinds()[i] in
    // applyView, finishQuery and legendToggle.
    for (int i = 0; i < kinds.size(); ++i) {
        auto *t = new QToolButton(filters);
        t->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
        t->setText(S(kinds[i].legendCaption));
        t->setCheckable(true);
        t->setAutoRaise(false);
        t->setMinimumWidth(72);
        t->setToolTip(S(kinds[i].kindName));
        const QColor c = kindColour(kinds[i]);
        // An unpressed button shows the kind's colour. The checked style greys and dashes the
        // button to mark the kind as hidden.
        t->setStyleSheet(QStringLiteral(
            "QToolButton { background: %1; color: black; border: 1px solid #9a9a9a; padding: 2px 6px; }"
            "QToolButton:checked { background: #f4f4f4; color: #a0a0a0; border-style: dashed; }").arg(c.name()));
        connect(t, &QToolButton::toggled, this, [this] { applyView(); });
        toggles_ << t;
        legend->addWidget(t);
    }
    legend->addSpacing(16);
    legend->addWidget(label(filters, "LblFind", S(830)));
    find_ = new QLineEdit(filters);
    find_->setObjectName(QStringLiteral("EdtFind"));
    find_->setClearButtonEnabled(true);
    ApplyImeSetting(find_);
    legend->addWidget(find_, 1);
    fl->addLayout(legend);
    layout->addWidget(filters);

    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setReadOnly(true);
    grid_->setRowSelect(true);
    data_.setFields(FlowQuery::fields());
    grid_->setBuffer(&data_);
    applyFooter(grid_, FlowQuery::footer());
    const int kindField = data_.fieldIndex(QStringLiteral("RecordId"));
    // Each row's colour is looked up from its RecordId through entryKindOf. Rows of no known kind
    // get the default colours.
    grid_->setRowColours([this, kindField](int r) {
        const EntryKind *k = entryKindOf(data_.value(r, kindField).toString());
        return k ? RowColours{kindColour(*k), QColor(Qt::black)} : RowColours{};
    });
    layout->addWidget(grid_, 1);

    finishTimer_ = new QTimer(this);
    finishTimer_->setSingleShot(true);
    // finishQuery waits for a paint. While the window is visible and the grid has not painted
    // since the query, the timer restarts at 8 ms, up to 24 times (about 200 ms), and then
    // finishes anyway. A hidden window finishes at once.
    connect(finishTimer_, &QTimer::timeout, this, [this] {
        // A shown window waits (a little) for its first screen to be painted.
        if (isVisible() && !paintedSinceQuery_ && ++finishWaits_ < 25) {
            finishTimer_->start(8);
            return;
        }
        finishQuery();
    });
    // The event filter on the viewport records paints for the wait above.
    grid_->viewport()->installEventFilter(this);

    findTimer_ = new QTimer(this);
    findTimer_->setSingleShot(true);
    findTimer_->setInterval(250);
    connect(findTimer_, &QTimer::timeout, this, [this] { applyView(); });
    // Each keystroke restarts the 250 ms timer, so the view is reapplied once, after typing
    // pauses.
    connect(find_, &QLineEdit::textChanged, findTimer_, qOverload<>(&QTimer::start));
    connect(grid_, &Grid::cellDoubleClicked, this, [this] { openCurrentEntry(); });
}

void TFbalanced::setUp()
{
    Connection &conn = db();
    fillChooser(person_, personChoices(conn));
    fillChooser(bank_, accountChoices(conn));
    // Month mode keeps the person given by the monthly table, disables the person panel, and hides
    // the account and date controls.
    if (mode_ == MonthMode) {
        chooseId(person_, monthPerson_);
        personPanel_->setEnabled(false);
        bankPanel_->hide();
        dateRange_->hide();
        datePanel_->hide();
    } else {
        // In the other modes, person mode shows only the person panel and account mode only the
        // account panel. The person chooser is disabled while the chooser is locked.
        chooseId(person_, initialPersonId(mode_ == PersonMode));
        person_->setEnabled(!personChooserLocked());
        personPanel_->setVisible(mode_ == PersonMode);
        bankPanel_->setVisible(mode_ == AccountMode);
    }
    chooseId(bank_, allId());
    // With no date range, the dates hold the wide 1900 to 2100 span and the date panel stays
    // disabled.
    start_->setDate(QDate(1900, 1, 1));
    end_->setDate(QDate(2100, 1, 1));
    datePanel_->setEnabled(false);

    auto rerun = [this] { runQuery(); };
    connect(person_, &QComboBox::currentIndexChanged, this, rerun);
    connect(bank_, &QComboBox::currentIndexChanged, this, rerun);
    connect(byOwner_, &QRadioButton::toggled, this, rerun);
    connect(start_, &QDateEdit::dateChanged, this, rerun);
    connect(end_, &QDateEdit::dateChanged, this, rerun);
    connect(dateRange_, &QCheckBox::toggled, this, [this](bool on) {
        // The signal blockers stop the two setDate calls from each starting a query; a single
        // runQuery follows once both dates are set.
        const QSignalBlocker a(start_), b(end_);
        if (on) {
            end_->setDate(QDate::currentDate());
            start_->setDate(queryStartDate());
        } else {
            end_->setDate(QDate(2100, 1, 1));
            start_->setDate(QDate(1900, 1, 1));
        }
        datePanel_->setEnabled(on);
        runQuery();
    });
    // The flag is cleared only after every connection is made, so the query below runs once.
    settingUp_ = false;
    refreshOnLedgerChange(this, grid_, QStringLiteral("RecordId"), [this] { runQuery(); });
    runQuery();
}

FlowFilter TFbalanced::filter() const
{
    FlowFilter f;
    f.mode = mode_ == AccountMode ? FlowFilter::Mode::Account
           : mode_ == PersonMode  ? FlowFilter::Mode::Person
                                  : FlowFilter::Mode::Month;
    f.personId = chosenId(person_);
    f.byOwner = byOwner_->isChecked();
    f.bankId = chosenId(bank_);
    // Month mode never filters by the date widgets; its rows are chosen by the month key and the
    // kinds.
    f.dateRange = mode_ != MonthMode && dateRange_->isChecked();
    f.start = start_->date();
    f.end = end_->date();
    f.monthKey = monthKey_;
    f.kinds = kinds_;
    return f;
}

bool TFbalanced::eventFilter(QObject *watched, QEvent *event)
{
    // Any paint of the grid viewport counts. The event is passed on, not consumed.
    if (event->type() == QEvent::Paint && watched == grid_->viewport())
        paintedSinceQuery_ = true;
    return QWidget::eventFilter(watched, event);
}

void TFbalanced::runQuery()
{
    if (settingUp_)
        return;
    // A screenful and some: the grid asks for more as it scrolls.
    constexpr int kFirstPage = 200;
    // Only kFirstPage rows are read here. exportData and printData call fetchAll before they work
    // on the whole list.
    FlowQuery::open(db(), filter(), data_, kFirstPage);
    applyView();
    // finishPending_ makes finishQuery act once per query. A start(0) lets the event loop run, and
    // so paint, before the first check.
    finishPending_ = true;
    paintedSinceQuery_ = false;
    finishWaits_ = 0;
    finishTimer_->start(0);
}

void TFbalanced::finishQuery()
{
    // A timeout that arrives after finishing does nothing.
    if (!finishPending_)
        return;
    finishPending_ = false;
    finishTimer_->stop();
    const FlowFilter f = filter();
    QSet<QString> hidden;
    for (int i = 0; i < toggles_.size(); ++i)
        if (toggles_[i]->isChecked())
            hidden << entryKinds()[i].prefix;
    // The hidden kinds and the find text decide whether the balance check applies. If it does not,
    // only the total is read. Otherwise the total is read and a balance mismatch, if one is found,
    // is returned as m.
    if (!FlowQuery::balanceCheckApplies(f, hidden, find_->text())) {
        FlowQuery::readTotal(data_);
        return;
    }
    if (const auto m = FlowQuery::readTotalAndCheckBalance(db(), data_, f)) {
        // The question defaults to Cancel; only Ok makes the correction.
        if (ask(FlowQuery::balanceQuestion(*m), MsgButtons::OkCancel, MsgIcon::Information, MsgAnswer::Cancel, S(82))
            == MsgAnswer::Ok)
            FlowQuery::correctBalance(db(), *m);
    }
}

void TFbalanced::applyView()
{
    // Stopping the find timer prevents a second pass for text that is already applied.
    findTimer_->stop();
    QSet<QString> hidden;
    for (int i = 0; i < toggles_.size(); ++i)
        if (toggles_[i]->isChecked())
            hidden << entryKinds()[i].prefix;
    FlowQuery::setView(data_, hidden, find_->text());
}

void TFbalanced::openCurrentEntry()
{
    const int row = data_.currentRow();
    if (row < 0)
        return;
    // The person is compared by id: names need not be unique.
    if (!CurrentUser.Admin && FlowQuery::personIdOf(db(), data_, row) != CurrentUser.UserId) {
        showInfo(S(515));
        return;
    }
    EntryRef ref;
    ref.recordId = data_.text(row, QStringLiteral("RecordId"));
    // TypeId is trimmed; the other fields are passed as read.
    ref.typeId = data_.text(row, QStringLiteral("TypeId")).trimmed();
    ref.date = data_.date(row, QStringLiteral("Rdate")).toString(QStringLiteral("yyyy-MM-dd"));
    ref.userName = data_.text(row, QStringLiteral("UserName"));
    ref.bankId = data_.text(row, QStringLiteral("BankId"));
    openEntry(this, ref);
    // The list is queried again after the entry window returns, so that it reflects any change
    // made to the entry.
    runQuery();
}

void TFbalanced::exportData()
{
    data_.fetchAll();
    exportWithDialog(data_);
}

QString TFbalanced::printFilterLine() const
{
    // Account mode shows the account in the print header; person and month modes show the person.
    // isVisibleTo tests the panel relative to this window, so the result holds even when the
    // window itself is not shown.
    return bankPanel_->isVisibleTo(const_cast<TFbalanced *>(this)) ? S(469) + bank_->currentText()
                                                                   : S(468) + person_->currentText();
}

void TFbalanced::printData()
{
    data_.fetchAll();
    previewGrid(grid_, windowTitle(), printFilterLine(), this);
}

// Returns null for an index out of range.
QToolButton *TFbalanced::legendToggle(int index) const { return toggles_.value(index); }

TFbalanced *openFlowWindow(const QString &hint)
{
    // Only the hint "user", in any letter case, opens person mode; every other hint opens account
    // mode.
    const bool person = hint.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0;
    const QString name = QStringLiteral("Fbalanced_%1").arg(person ? 1 : 0);
    // The grid gets focus only when the window is newly created, so bringing an open window
    // forward leaves its focus as it was.
    const bool wasOpen = FindFormByName(name) != nullptr;
    auto *w = qobject_cast<TFbalanced *>(openSingleWindow(
        name, [person] { return new TFbalanced(person ? TFbalanced::PersonMode : TFbalanced::AccountMode); },
        WindowShow::Maximized));
    if (w && !wasOpen)
        w->grid()->setFocus();
    return w;
}

void showMonthDetail(QWidget *owner, const QString &monthKey, const QString &personId, bool byOwner,
                     const QStringList &kinds)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("Fbalanced_month"));
    dialog.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint);
    // The month view is a TFbalanced in month mode, placed inside a resizable, maximised modal
    // dialog. The dialog owns the widget, and both are destroyed when the function returns.
    auto *w = new TFbalanced(monthKey, personId, byOwner, kinds, &dialog);
    auto *l = new QVBoxLayout(&dialog);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(w);
    dialog.setWindowTitle(w->windowTitle());
    dialog.resize(1000, 640);
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    w->grid()->setFocus();
    execModal(&dialog);
}

} // namespace castrel
