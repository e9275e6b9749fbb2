// The category analysis TFQuery ("收入统计分析" / "支出统计分析"): the kind's
// category tree on the left, under a node of its own that stands for the
// whole tree (chosen first: the split among the top-level categories with
// the total over all); for the chosen node the split of its amount
// among its children (or, with "跨类统计", among the categories the entries
// are booked on) with shares, footer totals and a pie chart; the kind's
// monthly totals as bars. Choosing a node or switching "跨类统计" asks the
// ledger nothing: BreakdownQuery (rules) sums the entries once per change of
// dates, person or account. A double-clicked row opens exactly the entries
// its amount sums (TFDataQueryMx: a child's row with the categories below
// it), or moves into the category when there are none.
//
// Named parts: ToolBar1 with ActRefresh, ActCalc, ActExport, ActPrint,
// ActClose; LblHeading; DateStart, DateEnd, CmbPerson, CmbBank; TreeView1;
// ChkCross; DBGrid1; ChartPie, ChartBar.
#pragma once

#include "breakdownquery.h"

#include <QWidget>

class QChartView;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace castrel {

class Grid;

class TFQuery : public QWidget {
    Q_OBJECT
public:
    explicit TFQuery(AnalysisKind kind, QWidget *parent = nullptr);
    ~TFQuery() override;

    Grid *grid() const { return grid_; }
    QTreeWidget *tree() const { return tree_; }
    RecordBuffer &data() { return data_; }
    const BreakdownQuery &query() const { return query_; }

    // Sums the ledger for the filters, then shows the chosen node.
    void runQuery();
    // Shows the chosen node's breakdown from the sums held.
    void showNode();
    // The current row's entries, or the row's category when it has none.
    void openCurrentRow();
    void exportData();
    void printData();
    QString printFilterLine() const;

private:
    void drawPie();
    void drawBars();
    QString chosenCode() const;

    BreakdownQuery query_;
    RecordBuffer data_;
    Grid *grid_ = nullptr;
    QTreeWidget *tree_ = nullptr;
    QCheckBox *cross_ = nullptr;
    QDateEdit *start_ = nullptr, *end_ = nullptr;
    QComboBox *person_ = nullptr, *bank_ = nullptr;
    QChartView *pie_ = nullptr, *bars_ = nullptr;
    bool settingUp_ = true;
};

// The menu's opener for hint "Earning" (income, FQuery_1) or "Consume"
// (expense, FQuery_2): the open window brought forward, or a new one.
TFQuery *openAnalysisWindow(const QString &hint);

} // namespace castrel
