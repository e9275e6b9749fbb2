// "概览": the year at a glance (overview.h's figures): a table of the
// vehicles, one chart of their costs split into five parts, the year's
// income and expenses and the accounts' balances. Opened after login and
// from the menu.
#pragma once

#include "overview.h"
#include "recordbuffer.h"

#include <QWidget>

class QLabel;

namespace castrel {

class Grid;

class TFOverview : public QWidget {
    Q_OBJECT
public:
    explicit TFOverview(QWidget *parent = nullptr);
    RecordBuffer &vehicles() { return vehicles_; }
    RecordBuffer &balances() { return balances_; }
    QLabel *totalsLabel() const { return totals_; }
    QWidget *chartView() const { return chartView_; }
    // The chart's bars: "part: amount amount ..." per part, vehicles in order.
    QStringList chartLines() const;
    // Shows another year or day (for tests; today by default).
    void showYear(int year, const QDate &today);

private:
    void drawChart();

    Overview data_;
    RecordBuffer vehicles_, balances_;
    Grid *vehicleGrid_, *balanceGrid_;
    QLabel *title_, *totals_;
    QWidget *chartView_;
};

void registerOverviewWindow();
// Opens 概览 (at login).
void openOverview();

} // namespace castrel
