/*
 * Builds the monthly table window: a toolbar, a heading row with the person chooser, the
 * owner/customer radio pair, a hidden account chooser and a year box, and a splitter with the grid
 * beside a bar chart and a line chart. runQuery fills the shared buffer data_ through MonthlyQuery
 * for the filter read from the controls, and drawCharts then rebuilds both charts and their value
 * marks from that buffer, so the charts always match the last query. Changes of person, account,
 * owner radio or year text rerun the question. A double-click or ActDetail opens the month detail
 * for the current cell's column.
 */
#include "monthlywindow.h"

#include "export.h"
#include "flowwindow.h"
#include "fonts.h"
#include "grid.h"
#include "gridprint.h"
#include "querywidgets.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "windows.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>

namespace castrel {

namespace {
// Makes a chart view around a new unanimated chart with the given title; the view takes the chart,
// and the object name lets it be found by name.
QChartView *chartView(QWidget *parent, const char *name, const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto *view = new QChartView(chart, parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

// Month keys read shorter on a chart's axis: "2024年03月" -> "03月".
QString shortMonth(const QString &key) { return key.mid(5); }
} // namespace

TFbalance::TFbalance(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Fbalance"));
    setWindowTitle(S(532));
    applyProgramFont(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The six bitmap names are in the same order as the six actions, and each entry's third number
    // counts 0 to 5 along that list.
    layout->addWidget(makeQueryToolbar(this, QStringLiteral("BMP_QUERY,BMP_CALC,BMP_ADJUST,BMP_EXCEL,BMP_PRINT,BMP_EXIT"),
                                       {{"ActRefresh", 90, 0, [this] { runQuery(); }},
                                        {"ActCalc", 94, 1, [] { startSystemCalculator(); }},
                                        {"ActDetail", 97, 2, [this] { showDetails(); }},
                                        {"ActExport", 92, 3, [this] { exportData(); }},
                                        {"ActPrint", 93, 4, [this] { printData(); }},
                                        {"ActClose", 95, 5, [this] { closeQueryWindow(this); }}}));

    auto *head = new QWidget(this);
    head->setObjectName(QStringLiteral("PnlHeading"));
    auto *hl = new QVBoxLayout(head);
    hl->setContentsMargins(10, 6, 10, 6);
    addWindowHeading(head, hl, S(532));
    auto *row = new QHBoxLayout;
    auto *personPanel = new QWidget(head);
    personPanel->setObjectName(QStringLiteral("PnlPerson"));
    auto *pl = new QHBoxLayout(personPanel);
    pl->setContentsMargins(0, 0, 0, 0);
    auto *lp = new QLabel(S(451), personPanel);
    lp->setObjectName(QStringLiteral("LblPerson"));
    person_ = new QComboBox(personPanel);
    person_->setObjectName(QStringLiteral("CmbPerson"));
    person_->setMinimumContentsLength(8);
    byOwner_ = new QRadioButton(S(697), personPanel);
    byOwner_->setObjectName(QStringLiteral("RbOwner"));
    byOwner_->setChecked(true);
    byCustomer_ = new QRadioButton(S(479), personPanel);
    byCustomer_->setObjectName(QStringLiteral("RbCustomer"));
    pl->addWidget(lp);
    pl->addWidget(person_);
    pl->addSpacing(8);
    pl->addWidget(byCustomer_);
    pl->addWidget(byOwner_);
    row->addWidget(personPanel);
    bank_ = new QComboBox(head);
    bank_->setObjectName(QStringLiteral("CmbBank"));
    // Hidden but still filled and read: filter() sends its choice, and runQuery does nothing while
    // it is empty.
    bank_->hide();
    row->addSpacing(16);
    auto *ly = new QLabel(S(1541), head);
    ly->setObjectName(QStringLiteral("LblYear"));
    year_ = new QSpinBox(head);
    year_->setObjectName(QStringLiteral("EdtYear"));
    year_->setRange(kFirstQueryYear, kLastQueryYear);
    // Without a group separator a year reads "2024" rather than "2,024", so cleanText() holds only
    // digits.
    year_->setGroupSeparatorShown(false);
    row->addWidget(ly);
    row->addWidget(year_);
    row->addStretch(1);
    hl->addLayout(row);
    layout->addWidget(head);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    grid_ = new Grid(split);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setReadOnly(true);
    grid_->setRowSelect(false);
    grid_->setToolTip(S(1540));
    data_.setFields(MonthlyQuery::fields());
    grid_->setBuffer(&data_);
    applyFooter(grid_, MonthlyQuery::footer());
    auto *charts = new QSplitter(Qt::Vertical, split);
    charts->setObjectName(QStringLiteral("PnlCharts"));
    bars_ = chartView(charts, "ChartBar", S(533));
    line_ = chartView(charts, "ChartLine", S(534));
    barMarks_ = new ChartValueMarks(bars_->chart());
    lineMarks_ = new ChartValueMarks(line_->chart());
    split->addWidget(grid_);
    split->addWidget(charts);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    // With stretch 2:3 and starting widths 420 and 900, the charts get the larger share of the
    // width.
    split->setSizes({420, 900});
    charts->setSizes({500, 400});
    layout->addWidget(split, 1);
    connect(grid_, &Grid::cellDoubleClicked, this, [this] { showDetails(); });

    // Set-up: the choosers, the user's own person where the rule says so,
    // the current year, then the question.
    Connection &conn = db();
    // The choosers are filled and set before any signal is connected, so filling them runs no
    // query.
    fillChooser(person_, personChoices(conn));
    fillChooser(bank_, accountChoices(conn));
    chooseId(person_, initialPersonId(true));
    person_->setEnabled(!personChooserLocked());
    year_->setValue(QDate::currentDate().year());
    auto rerun = [this] { runQuery(); };
    connect(person_, &QComboBox::currentIndexChanged, this, rerun);
    connect(bank_, &QComboBox::currentIndexChanged, this, rerun);
    // Only the owner radio is connected. Picking the customer radio unchecks the owner radio in
    // the same panel, so each switch emits toggled once and queries once.
    connect(byOwner_, &QRadioButton::toggled, this, rerun);
    // Every change of the box's text, so that the table always shows what
    // the box reads: a year half typed shows no months until it is whole
    // (and the box shows its last whole year again when it is left). The
    // spin box tells of values set, its editor of text typed; a year
    // already shown is not asked for again.
    auto follow = [this] {
        // Both the spin box and its editor may report the same text. The second report finds
        // shownYear_ already equal (for example, 2024) and does not query again.
        if (wholeYear(year_->cleanText()) != shownYear_)
            runQuery();
    };
    connect(year_, &QSpinBox::textChanged, this, follow);
    // This is the spin box's inner editor; if it is not found, only the spin box's own signal is
    // followed.
    if (auto *typed = year_->findChild<QLineEdit *>())
        connect(typed, &QLineEdit::textChanged, this, follow);
    // Cleared before the first runQuery, which would otherwise return at once.
    settingUp_ = false;
    refreshOnLedgerChange(this, grid_, QStringLiteral("yue1"), [this] { runQuery(); });
    runQuery();
    // A current year without entries: the newest year that has some.
    if (data_.isEmpty()) {
        MonthlyFilter all = filter();
        all.yearText.clear();
        RecordBuffer months;
        MonthlyQuery::run(conn, all, months);
        if (!months.isEmpty()) {
            int year = 0, month = 0;
            if (parseMonthKey(months.text(months.rowCount() - 1, QStringLiteral("yue1")), year, month))
                year_->setValue(year);
        }
    }
}

TFbalance::~TFbalance() = default;

MonthlyFilter TFbalance::filter() const
{
    MonthlyFilter f;
    // With no whole year in the box, yearText stays empty; 2024 gives "2024".
    const int year = wholeYear(year_->cleanText());
    f.yearText = year ? QString::number(year) : QString();
    f.personId = chosenId(person_);
    f.byOwner = byOwner_->isChecked();
    f.bankId = chosenId(bank_);
    return f;
}

void TFbalance::runQuery()
{
    // During set-up, or with either chooser empty, nothing changes: the table and charts keep
    // their last content.
    if (settingUp_ || person_->count() == 0 || bank_->count() == 0)
        return;
    // shownYear_ is recorded before querying so follow() can skip a repeat of the same year.
    shownYear_ = wholeYear(year_->cleanText());
    if (shownYear_)
        MonthlyQuery::run(db(), filter(), data_);
    else
        data_.clear();  // no whole year in the box: no months
    drawCharts();
}

void TFbalance::drawCharts()
{
    const MonthlySeries s = MonthlyQuery::series(data_);
    QStringList labels;
    for (const QString &m : s.months)
        labels << shortMonth(m);

    QChart *bc = bars_->chart();
    // removeAxis hands each axis back to the caller, so it is deleted here; otherwise every redraw
    // would stack another pair of axes.
    bc->removeAllSeries();
    for (QAbstractAxis *a : bc->axes()) {
        bc->removeAxis(a);
        delete a;
    }
    auto *income = new QBarSet(S(1542));
    auto *expense = new QBarSet(S(1543));
    income->setColor(QColor(40, 90, 200));
    expense->setColor(QColor(210, 40, 40));
    // low and top start at 0, so the value axis always includes zero. low goes below zero only
    // when an amount is negative.
    double low = 0, top = 0;
    for (int i = 0; i < s.months.size(); ++i) {
        *income << s.income[i];
        *expense << s.expense[i];
        top = qMax(top, qMax(s.income[i], s.expense[i]));
        low = qMin(low, qMin(s.income[i], s.expense[i]));
    }
    auto *bs = new QBarSeries;
    bs->append(income);
    bs->append(expense);
    bc->addSeries(bs);
    auto *cats = new QBarCategoryAxis;
    cats->append(labels);
    bc->addAxis(cats, Qt::AlignBottom);
    bs->attachAxis(cats);
    auto *values = new QValueAxis;
    // Gives 15% headroom: a largest amount of 800 asks for up to 920 before setRoundRange rounds
    // the range.
    setRoundRange(values, low * 1.15, top * 1.15);
    bc->addAxis(values, Qt::AlignLeft);
    bs->attachAxis(values);
    bc->legend()->setAlignment(Qt::AlignTop);
    // Value marks standing upright on the bars' feet (twelve months of two
    // bars keep them apart), with the amounts' two decimals. The two bars
    // of a month share half a category: each is centred a quarter of that
    // away from the month's middle.
    barMarks_->clear();
    // Mark texts come from row i of data_, so the rows line up with the series' months. For the
    // third month (i = 2), the marks sit at x 1.875 and 2.125 on the bars' foot.
    for (int i = 0; i < s.months.size(); ++i) {
        barMarks_->add(bs, QPointF(i - 0.125, 0), data_.money(i, QStringLiteral("shouru")), -90, QPointF(-6, -3));
        barMarks_->add(bs, QPointF(i + 0.125, 0), data_.money(i, QStringLiteral("zhichu")), -90, QPointF(-6, -3));
    }

    QChart *lc = line_->chart();
    lc->removeAllSeries();
    for (QAbstractAxis *a : lc->axes()) {
        lc->removeAxis(a);
        delete a;
    }
    auto *ls = new QLineSeries;
    ls->setName(S(1544));
    ls->setColor(QColor(210, 40, 40));
    ls->setPointsVisible(true);
    double lo = 0, hi = 0;
    for (int i = 0; i < s.months.size(); ++i) {
        // Month i is placed at (i+1)*1000 on an axis from 0 to (n+1)*1000. Twelve months span 1000
        // to 12000 on 0 to 13000, leaving one step of margin on each side; the x labels are hidden
        // because these values mean nothing.
        ls->append((i + 1) * 1000.0, s.balance[i]);
        lo = qMin(lo, s.balance[i]);
        hi = qMax(hi, s.balance[i]);
    }
    lc->addSeries(ls);
    auto *x = new QValueAxis;
    x->setRange(0, (s.months.size() + 1) * 1000.0);
    x->setLabelsVisible(false);
    x->setGridLineVisible(false);
    lc->addAxis(x, Qt::AlignBottom);
    ls->attachAxis(x);
    auto *y = new QValueAxis;
    // Balances from -200 to 800 give a pad of 150 and a range of -350 to 950 before rounding. lo
    // and hi start at 0, so zero is always in range, and flat balances give no pad.
    const double pad = (hi - lo) * 0.15;
    setRoundRange(y, lo - pad, hi + pad);
    lc->addAxis(y, Qt::AlignLeft);
    ls->attachAxis(y);
    lc->legend()->hide();
    lineMarks_->clear();
    for (int i = 0; i < s.months.size(); ++i)
        lineMarks_->add(ls, QPointF((i + 1) * 1000.0, s.balance[i]), data_.money(i, QStringLiteral("jieyu")), 0,
                        QPointF(-12, -16));
}

// Return the mark texts as shown, for reading the charts back.
QStringList TFbalance::barMarks() const { return barMarks_->texts(); }
QStringList TFbalance::lineMarks() const { return lineMarks_->texts(); }

void TFbalance::showDetails()
{
    if (data_.isEmpty())
        return;
    // A column without detail kinds (an empty list) opens nothing.
    const QStringList kinds = MonthlyQuery::detailKinds(grid_->currentField());
    if (kinds.isEmpty())
        return;
    // Sends the current row's month key, the chosen person and the owner flag; the call returns
    // only when the modal detail window closes.
    showMonthDetail(this, data_.currentText(QStringLiteral("yue1")), chosenId(person_), byOwner_->isChecked(), kinds);
}

void TFbalance::exportData()
{
    exportWithDialog(data_);
}

QString TFbalance::printFilterLine() const
{
    // Person and account texts, each after its own caption string.
    return S(468) + person_->currentText() + S(469) + bank_->currentText();
}

void TFbalance::printData()
{
    previewGrid(grid_, windowTitle(), printFilterLine(), this);
}

TFbalance *openMonthlyWindow()
{
    // The name matches the constructor's objectName; the cast yields null if what comes back is
    // not a TFbalance.
    return qobject_cast<TFbalance *>(
        openSingleWindow(QStringLiteral("Fbalance"), [] { return new TFbalance; }, WindowShow::Maximized));
}

} // namespace castrel
