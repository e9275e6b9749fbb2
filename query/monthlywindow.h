// The monthly table TFbalance ("每月结余表", in this edition the menu's
// "每月费用"): one row per month of the chosen year with income, expense,
// balance and transfers (this edition shows the month and the expense),
// a bar chart of income against expense and a line chart of the balance,
// and the month's entries behind a double-clicked amount. The question
// itself is MonthlyQuery (rules).
//
// Named parts: ToolBar1 with ActRefresh, ActCalc, ActDetail, ActExport,
// ActPrint, ActClose; LblHeading; PnlPerson (LblPerson, CmbPerson, RbOwner,
// RbCustomer); CmbBank (hidden, on "所有"); LblYear, EdtYear; DBGrid1;
// ChartBar, ChartLine.
#pragma once

#include "monthlyquery.h"

#include <QWidget>

class QChartView;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace castrel {

class ChartValueMarks;
class Grid;

class TFbalance : public QWidget {
    Q_OBJECT
public:
    explicit TFbalance(QWidget *parent = nullptr);
    ~TFbalance() override;

    Grid *grid() const { return grid_; }
    RecordBuffer &data() { return data_; }
    MonthlyFilter filter() const;

    void runQuery();
    // The month's entries behind the current cell's column, modally.
    void showDetails();
    void exportData();
    void printData();
    QString printFilterLine() const;
    // The value marks shown on the bar and the line chart.
    QStringList barMarks() const;
    QStringList lineMarks() const;

private:
    void drawCharts();

    RecordBuffer data_;
    Grid *grid_ = nullptr;
    QComboBox *person_ = nullptr, *bank_ = nullptr;
    QRadioButton *byOwner_ = nullptr, *byCustomer_ = nullptr;
    QSpinBox *year_ = nullptr;
    QChartView *bars_ = nullptr, *line_ = nullptr;
    ChartValueMarks *barMarks_ = nullptr, *lineMarks_ = nullptr;  // Owned by the charts.
    bool settingUp_ = true;
    int shownYear_ = 0;  // the year the table shows; 0: none
};

// The menu's opener (strings 37 and 833): the open window, or a new one.
TFbalance *openMonthlyWindow();

} // namespace castrel
