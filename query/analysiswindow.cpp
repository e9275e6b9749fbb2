/*
 * Shows an income or expense analysis: a category tree, a breakdown grid with a pie chart, and
 * monthly bars. The constructor builds the widgets and loads the tree and choosers while
 * settingUp_ is true, so their signals do nothing yet. It then clears the flag and runs the first
 * query. runQuery has BreakdownQuery sum the ledger for the date, person and account filters and
 * redraws the bars. showNode then fills data_ from those held sums for the chosen tree code and
 * redraws the pie, so changing the node or the cross checkbox costs no ledger query.
 */
#include "analysiswindow.h"

#include "detaildialog.h"
#include "export.h"
#include "fonts.h"
#include "grid.h"
#include "gridprint.h"
#include "querywidgets.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "treeview.h"
#include "windows.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPieSeries>
#include <QPieSlice>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QValueAxis>
#include <QVBoxLayout>

namespace castrel {

namespace {
// String-table ids for the caption, the pie title and the bar title of one analysis kind, plus the
// colour of the bars.
struct Variant {
    int caption, pie, bar;
    QColor barColour;
};
Variant variantOf(AnalysisKind k)
{
    // Income gets ids 457, 458 and 459 with green bars. Any other kind takes ids 454, 455 and 456
    // with red bars.
    return k == AnalysisKind::Income ? Variant{457, 458, 459, QColor(30, 150, 60)} : Variant{454, 455, 456, QColor(210, 40, 40)};
}

// Each view is given a fresh chart once. drawPie and drawBars later empty and refill that chart
// rather than replace it.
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

// The start date is read from the first ten characters of the system's QueryStartDate as
// yyyy-MM-dd. If there is no system object, or the text does not parse, it falls back to 1 January
// of the current year.
QDate queryStartDate()
{
    const Tsysvalue *s = sysPtr();
    const QDate d = s ? QDate::fromString(s->QueryStartDate.left(10), QStringLiteral("yyyy-MM-dd")) : QDate();
    return d.isValid() ? d : QDate(QDate::currentDate().year(), 1, 1);
}
} // namespace

TFQuery::TFQuery(AnalysisKind kind, QWidget *parent) : QWidget(parent), query_(kind)
{
    const Variant v = variantOf(kind);
    // The object name is FQuery_1 for income and FQuery_2 for expense. openAnalysisWindow uses
    // this name to find an open window of the same kind.
    setObjectName(QStringLiteral("FQuery_%1").arg(kind == AnalysisKind::Income ? 1 : 2));
    setWindowTitle(S(v.caption));
    applyProgramFont(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Each toolbar entry gives an action name, a string id and the index of its icon in the
    // comma-separated bitmap list.
    layout->addWidget(makeQueryToolbar(this, QStringLiteral("BMP_QUERY,BMP_CALC,BMP_EXCEL,BMP_PRINT,BMP_EXIT"),
                                       {{"ActRefresh", 90, 0, [this] { runQuery(); }},
                                        {"ActCalc", 94, 1, [] { startSystemCalculator(); }},
                                        {"ActExport", 92, 2, [this] { exportData(); }},
                                        {"ActPrint", 93, 3, [this] { printData(); }},
                                        {"ActClose", 95, 4, [this] { closeQueryWindow(this); }}}));

    auto *head = new QWidget(this);
    head->setObjectName(QStringLiteral("PnlHeading"));
    auto *hl = new QVBoxLayout(head);
    hl->setContentsMargins(10, 6, 10, 6);
    addWindowHeading(head, hl, S(v.caption));
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    auto addLabel = [&](const char *name, int text) {
        auto *l = new QLabel(S(text), head);
        l->setObjectName(QString::fromLatin1(name));
        row->addWidget(l);
    };
    start_ = new QDateEdit(head);
    start_->setObjectName(QStringLiteral("DateStart"));
    end_ = new QDateEdit(head);
    end_->setObjectName(QStringLiteral("DateEnd"));
    // Both date edits are held to the years 1900 through 2100. Each is widened to fit a full date
    // plus room for the calendar button.
    for (QDateEdit *d : {start_, end_}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setDateRange(QDate(1900, 1, 1), QDate(2100, 12, 31));
        d->setMinimumWidth(d->fontMetrics().horizontalAdvance(QStringLiteral("2000-00-00")) + 40);
    }
    person_ = new QComboBox(head);
    person_->setObjectName(QStringLiteral("CmbPerson"));
    person_->setMinimumContentsLength(8);
    bank_ = new QComboBox(head);
    bank_->setObjectName(QStringLiteral("CmbBank"));
    bank_->setMinimumContentsLength(10);
    addLabel("LblStart", 449);
    row->addWidget(start_);
    addLabel("LblEnd", 450);
    row->addWidget(end_);
    row->addSpacing(12);
    addLabel("LblPerson", 451);
    row->addWidget(person_);
    addLabel("LblBank", 452);
    row->addWidget(bank_);
    row->addStretch(1);
    hl->addLayout(row);
    layout->addWidget(head);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    auto *left = new QSplitter(Qt::Vertical, split);
    left->setObjectName(QStringLiteral("Splitter2"));
    tree_ = new QTreeWidget(left);
    tree_->setObjectName(QStringLiteral("TreeView1"));
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *lower = new QWidget(left);
    auto *ll = new QVBoxLayout(lower);
    ll->setContentsMargins(0, 2, 0, 0);
    cross_ = new QCheckBox(S(453), lower);
    cross_->setObjectName(QStringLiteral("ChkCross"));
    ll->addWidget(cross_);
    grid_ = new Grid(lower);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setReadOnly(true);
    grid_->setRowSelect(true);
    grid_->setToolTip(S(1540));
    // The grid's fields depend on the kind and its footer is the breakdown's footer. The grid
    // reads from data_, which showNode refills.
    data_.setFields(BreakdownQuery::fields(kind));
    grid_->setBuffer(&data_);
    applyFooter(grid_, BreakdownQuery::footer());
    ll->addWidget(grid_, 1);
    left->setStretchFactor(0, 2);
    left->setStretchFactor(1, 3);
    auto *charts = new QSplitter(Qt::Vertical, split);
    charts->setObjectName(QStringLiteral("PnlCharts"));
    pie_ = chartView(charts, "ChartPie", S(v.pie));
    bars_ = chartView(charts, "ChartBar", S(v.bar));
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    // The initial sizes split the window about 520 to 800 between the tree and grid side and the
    // charts. The 2 to 3 stretch factors decide how extra space is shared on resize.
    split->setSizes({520, 800});
    left->setSizes({300, 400});
    charts->setSizes({450, 350});
    layout->addWidget(split, 1);

    // Set-up: the tree (opened down to its second level), the dates, the
    // choosers, then the first node chosen, which shows its breakdown.
    Connection &conn = db();
    const QString treeSql = QStringLiteral(
        "select TreeNodeId as Id,TreeNodeCode as bh,TreeNodeCaption as Mch   from TreeStruMx where TreeCode='%1'"
        " order by TreeNodeCode ").arg(query_.treeCode());
    // The tree widget is filled from TreeStruMx for this kind's tree code, and query_ loads the
    // tree separately through its own call.
    LoadTypeTree(tree_, treeSql, QString());
    query_.loadTree(conn);
    // The whole tree under one node of its own, which is chosen first: the
    // split among the top-level categories ("where did the money go") with
    // the total over all of them. Its code is empty, the prefix of every
    // code.
    if (tree_->topLevelItemCount() > 0) {
        TtreeRec all;
        all.mch = S(kind == AnalysisKind::Income ? 3301 : 3302);
        all.imageIndex = 0;
        auto *root = new TypeTreeItem(all);
        setTreeItemImage(root, 0);
        // takeChildren detaches every top-level node and the new root adopts them all, so the tree
        // is left with exactly one top-level item.
        root->addChildren(tree_->invisibleRootItem()->takeChildren());
        tree_->addTopLevelItem(root);
        root->setExpanded(true);
    }
    // The dates and choosers are set before the connections below exist, so these assignments
    // start no query.
    end_->setDate(QDate::currentDate());
    start_->setDate(queryStartDate());
    fillChooser(person_, personChoices(conn));
    fillChooser(bank_, accountChoices(conn));
    // The person chooser starts on the initial person and is disabled while the chooser is locked.
    // The account chooser starts on the "all" entry.
    chooseId(person_, initialPersonId(true));
    person_->setEnabled(!personChooserLocked());
    chooseId(bank_, allId());

    // Changes to the dates, person or account sum the ledger again. The cross checkbox and the
    // tree selection only redisplay the held sums.
    auto rerun = [this] { runQuery(); };
    connect(start_, &QDateEdit::dateChanged, this, rerun);
    connect(end_, &QDateEdit::dateChanged, this, rerun);
    connect(person_, &QComboBox::currentIndexChanged, this, rerun);
    connect(bank_, &QComboBox::currentIndexChanged, this, rerun);
    connect(cross_, &QCheckBox::toggled, this, [this] { showNode(); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { showNode(); });
    connect(grid_, &Grid::cellDoubleClicked, this, [this] { openCurrentRow(); });
    // The flag must be cleared before the first runQuery, because both runQuery and showNode
    // return at once while it is set.
    settingUp_ = false;
    refreshOnLedgerChange(this, grid_, QStringLiteral("typeid"), [this] { runQuery(); });
    // The first runQuery sums the ledger and draws the bars. Making the first top-level item
    // current afterwards fires currentItemChanged, which fills the grid and the pie through
    // showNode.
    runQuery();
    if (QTreeWidgetItem *first = tree_->topLevelItem(0))
        tree_->setCurrentItem(first);
    tree_->setFocus();
}

TFQuery::~TFQuery() = default;

// Returns the tree code (bh) of the current node, or an empty string when no node is current or
// the node carries no record.
QString TFQuery::chosenCode() const
{
    const TtreeRec *r = treeRec(tree_->currentItem());
    return r ? r->bh : QString();
}

void TFQuery::runQuery()
{
    // Nothing is summed during set-up or when the tree is empty, since there is then no node to
    // break down.
    if (settingUp_ || tree_->topLevelItemCount() == 0)
        return;
    // The filter is rebuilt from the widgets on every call and kept by the query. openCurrentRow
    // later passes query_.filter() to the detail dialog, so the details use the same filters as
    // the sums on screen.
    query_.run(db(), AnalysisFilter{start_->date(), end_->date(), chosenId(person_), chosenId(bank_)});
    drawBars();
    showNode();
}

void TFQuery::showNode()
{
    // A current item is also required, because the breakdown is always for the chosen code.
    if (settingUp_ || tree_->topLevelItemCount() == 0 || !tree_->currentItem())
        return;
    query_.fill(data_, chosenCode(), cross_->isChecked());
    drawPie();
}

void TFQuery::drawPie()
{
    QChart *c = pie_->chart();
    // The old series is removed before a new one is built; addSeries hands the new series to the
    // chart.
    c->removeAllSeries();
    auto *s = new QPieSeries;
    for (int r = 0; r < data_.rowCount(); ++r) {
        // Each row becomes one slice sized by Rmoney. Its label is the category followed by the
        // display text of moneyPercent, for example "Food 35.2%".
        QPieSlice *slice = s->append(data_.text(r, QStringLiteral("recordtype")), data_.money(r, QStringLiteral("Rmoney")).toDouble());
        slice->setLabel(QStringLiteral("%1 %2%").arg(data_.text(r, QStringLiteral("recordtype")),
                                                      data_.displayText(r, data_.fieldIndex(QStringLiteral("moneyPercent")))));
        // Slice labels are shown only when there are at most 12 slices. With more slices, only the
        // legend names them.
        slice->setLabelVisible(data_.rowCount() <= 12);
    }
    s->setPieSize(0.62);
    c->addSeries(s);
    c->legend()->setAlignment(Qt::AlignRight);
}

void TFQuery::drawBars()
{
    QChart *c = bars_->chart();
    c->removeAllSeries();
    // Removing the series does not remove the axes. Each old axis is therefore removed and deleted
    // before new ones are made, so that axes do not pile up over repeated redraws.
    for (QAbstractAxis *a : c->axes()) {
        c->removeAxis(a);
        delete a;
    }
    // Each month entry pairs a label with an amount. top tracks the largest amount so that the y
    // axis can be sized to it.
    const auto months = query_.months();
    auto *set = new QBarSet(windowTitle());
    set->setColor(variantOf(query_.kind()).barColour);
    QStringList labels;
    double top = 0;
    for (const auto &m : months) {
        *set << m.second.toDouble();
        // mid(2) drops the first two characters of each month label before it is placed under the
        // axis.
        labels << m.first.mid(2);  // "24年03月"
        top = qMax(top, m.second.toDouble());
    }
    auto *s = new QBarSeries;
    s->append(set);
    // Value marks upright on the bars' feet, so that two years of months
    // keep them apart.
    QFont small = font();
    small.setPointSize(7);
    // Value marks are shown only for up to 36 months. A precision of 9 significant digits keeps
    // large whole amounts from being shortened.
    s->setLabelsVisible(months.size() <= 36);
    s->setLabelsPosition(QAbstractBarSeries::LabelsInsideBase);
    s->setLabelsAngle(-90);
    s->setLabelsPrecision(9);
    set->setLabelFont(small);
    set->setLabelColor(Qt::black);
    c->addSeries(s);
    // Years of months do not fit a label under every bar: at most twelve
    // labels, on every n-th month.
    auto *x = new QCategoryAxis;
    // Bars sit at integer positions 0 to n-1, so the range extends half a bar on either side. With
    // no months, the range is still -0.5 to 0.5.
    x->setRange(-0.5, qMax<qsizetype>(1, months.size()) - 0.5);
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setLabelsFont(small);
    x->setGridLineVisible(false);
    // step = ceil(n/12), which keeps the labels to at most twelve. For 30 months, (30+11)/12 = 3,
    // giving labels at months 0, 3, …, 27, which is ten labels. For 12 or fewer months the step is
    // 1.
    const int step = int(qMax<qsizetype>(1, (months.size() + 11) / 12));
    for (int i = 0; i < labels.size(); i += step)
        x->append(labels[i], i);
    c->addAxis(x, Qt::AlignBottom);
    s->attachAxis(x);
    auto *y = new QValueAxis;
    // 15% headroom is left above the tallest bar. When there is no positive total, the axis runs
    // from 0 to 1 so that the range is never empty. applyNiceNumbers then rounds the ends of the
    // range.
    y->setRange(0, top > 0 ? top * 1.15 : 1);
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->applyNiceNumbers();
    c->addAxis(y, Qt::AlignLeft);
    s->attachAxis(y);
    c->legend()->hide();
}

void TFQuery::openCurrentRow()
{
    // A row with no current index or an empty recordtype opens nothing.
    const int row = data_.currentRow();
    if (row < 0 || data_.text(row, QStringLiteral("recordtype")).isEmpty())
        return;
    const QString typeId = data_.text(row, QStringLiteral("typeid"));
    // The query builds the detail scope from the chosen code, the cross setting, and the row's
    // type id, tree code and category name.
    const DetailScope scope = query_.detailScope(chosenCode(), cross_->isChecked(), typeId,
                                                 data_.text(row, QStringLiteral("TreeNodeCode")),
                                                 data_.text(row, QStringLiteral("recordtype")));
    // If the detail dialog finds entries, it is shown modally and this method ends. Otherwise the
    // tree moves to the row's category, and currentItemChanged then refills the grid with that
    // category's breakdown.
    if (showCategoryDetail(this, query_.kind(), scope, query_.filter()))
        return;
    if (QTreeWidgetItem *node = FindNodeById(tree_, typeId))
        tree_->setCurrentItem(node);
}

void TFQuery::exportData()
{
    exportWithDialog(data_);
}

// The print header line joins the start date, end date, person and account, each introduced by a
// label from the string table.
QString TFQuery::printFilterLine() const
{
    return S(466) + start_->date().toString(QStringLiteral("yyyy-MM-dd")) + S(467)
           + end_->date().toString(QStringLiteral("yyyy-MM-dd")) + S(468) + person_->currentText() + S(469)
           + bank_->currentText();
}

void TFQuery::printData()
{
    previewGrid(grid_, windowTitle(), printFilterLine(), this);
}

TFQuery *openAnalysisWindow(const QString &hint)
{
    // Only the hint "Earning", in any letter case, opens the income window; every other hint opens
    // the expense window.
    const bool income = hint.compare(QLatin1String("Earning"), Qt::CaseInsensitive) == 0;
    // An open window named FQuery_1 or FQuery_2 is reused; the factory runs only when no such
    // window is open. The cast yields null if the window found is not a TFQuery.
    return qobject_cast<TFQuery *>(openSingleWindow(
        QStringLiteral("FQuery_%1").arg(income ? 1 : 2),
        [income] { return new TFQuery(income ? AnalysisKind::Income : AnalysisKind::Expense); }, WindowShow::Maximized));
}

} // namespace castrel
