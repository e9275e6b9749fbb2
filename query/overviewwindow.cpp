/*
 * Builds a one-year overview: a bold title, a vehicle table, a horizontal stacked bar chart of
 * each vehicle's cost parts, and the year's income and expense beside a table of account balances.
 * showYear takes a single overview() result into data_, refills both record buffers from it and
 * redraws the chart, so the tables and chart always show the same year. The constructor shows the
 * current year. chartLines reads the chart's bar sets back as text lines. registerOverviewWindow
 * registers the opener under string 3740, and openOverview runs it only where that registration
 * exists.
 */
#include "overviewwindow.h"

#include "fonts.h"
#include "grid.h"
#include "querycommon.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "vehicles.h"
#include "windows.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>

namespace castrel {

namespace {

// Columns of the vehicle table; showYear sets them again before each fill.
QVector<FieldDef> vehicleFields()
{
    return {
        resultField("Car", FieldType::Text, 1441, 12, true),
        resultField("Km", FieldType::Integer, 1443, 8, true),
        resultField("KmEstimated", FieldType::Text, 3670, 4, true),
        resultField("Economy", FieldType::Real, 3671, 9, true, "0.00"),
        resultField("PerKm", FieldType::Money, 1445, 9, true, "0.00"),
        resultField("Total", FieldType::Money, 1444, 10, true, "0.00"),
        resultField("Next", FieldType::Text, 3742, 40, true),
    };
}

// Two columns: the account name and its balance, shown with two decimals.
QVector<FieldDef> balanceFields()
{
    return {
        resultField("Account", FieldType::Text, 3751, 10, true),
        resultField("Balance", FieldType::Money, 3752, 12, true, "0.00"),
    };
}

} // namespace

TFOverview::TFOverview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FOverview"));
    applyProgramFont(this);
    setWindowTitle(S(3740));
    resize(980, 600);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("LbTitle"));
    QFont big = programFont(16);
    big.setBold(true);
    title_->setFont(big);
    title_->setAlignment(Qt::AlignCenter);
    title_->setContentsMargins(0, 6, 0, 6);

    vehicleGrid_ = new Grid(this);
    vehicleGrid_->setObjectName(QStringLiteral("DBGridVehicles"));
    vehicleGrid_->setReadOnly(true);
    vehicleGrid_->setRowSelect(true);
    vehicles_.setFields(vehicleFields());
    vehicleGrid_->setBuffer(&vehicles_);

    auto *chart = new QChart;
    chart->setTitle(S(3750));
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto *view = new QChartView(chart, this);
    view->setObjectName(QStringLiteral("ChartView"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(160);
    chartView_ = view;

    totals_ = new QLabel(this);
    totals_->setObjectName(QStringLiteral("LbTotals"));
    totals_->setContentsMargins(8, 4, 8, 4);
    balanceGrid_ = new Grid(this);
    balanceGrid_->setObjectName(QStringLiteral("DBGridBalances"));
    balanceGrid_->setReadOnly(true);
    balances_.setFields(balanceFields());
    balanceGrid_->setBuffer(&balances_);
    auto *money = new QWidget(this);
    auto *moneyLayout = new QVBoxLayout(money);
    moneyLayout->setContentsMargins(0, 0, 0, 0);
    moneyLayout->addWidget(totals_);
    moneyLayout->addWidget(balanceGrid_, 1);

    // The chart takes what the table and the accounts leave.
    money->setMaximumWidth(340);
    // With the vehicle table capped at 180 high and the money panel at 340 wide, the chart gets
    // the remaining space.
    vehicleGrid_->setMaximumHeight(180);
    auto *bottom = new QSplitter(Qt::Horizontal, this);
    bottom->addWidget(view);
    bottom->addWidget(money);
    bottom->setStretchFactor(0, 3);
    bottom->setStretchFactor(1, 2);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(vehicleGrid_);
    split->addWidget(bottom);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title_);
    layout->addWidget(split, 1);
    // Today's date is passed separately so showYear can show any year against a given day.
    showYear(QDate::currentDate().year(), QDate::currentDate());
}

void TFOverview::showYear(int year, const QDate &today)
{
    data_ = overview(db(), year, today);
    title_->setText(S(3741).arg(year));
    vehicles_.setFields(vehicleFields());
    for (const OverviewVehicle &v : data_.vehicles) {
        vehicles_.append();
        vehicles_.setValue(QStringLiteral("Car"), v.name);
        vehicles_.setValue(QStringLiteral("Km"), v.km);
        // An estimated distance gets a marker text; economy and cost per km are left empty when
        // overview() has no value for them.
        if (v.kmEstimated)
            vehicles_.setValue(QStringLiteral("KmEstimated"), S(3674));
        if (v.economy)
            vehicles_.setValue(QStringLiteral("Economy"), *v.economy);
        if (v.perKm)
            vehicles_.setMoney(QStringLiteral("PerKm"), *v.perKm);
        vehicles_.setMoney(QStringLiteral("Total"), v.total);
        QStringList next;
        for (const ReminderStatus &s : v.next)
            next << s.line().section(QLatin1Char(' '), 1);  // the vehicle's name is the row's
        vehicles_.setValue(QStringLiteral("Next"), next.join(QStringLiteral("；")));
        vehicles_.post();
    }
    // Income and expense are each formatted to two decimals.
    totals_->setText(S(3743).arg(data_.income.format(2), data_.expense.format(2)));
    balances_.setFields(balanceFields());
    for (const auto &[name, balance] : data_.balances) {
        balances_.append();
        balances_.setValue(QStringLiteral("Account"), name);
        balances_.setMoney(QStringLiteral("Balance"), balance);
        balances_.post();
    }
    drawChart();
}

void TFOverview::drawChart()
{
    QChart *chart = static_cast<QChartView *>(chartView_)->chart();
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis);
    auto *series = new QHorizontalStackedBarSeries;
    QStringList names;
    for (const OverviewVehicle &v : data_.vehicles)
        names << v.name;
    // One bar set per cost part, labelled from string 3745 on. Each set holds one value per
    // vehicle in the order of names, so stack i belongs to vehicle i.
    for (int part = 0; part < kCostParts; ++part) {
        auto *set = new QBarSet(S(3745 + part));
        for (const OverviewVehicle &v : data_.vehicles)
            *set << v.parts[size_t(part)].toDouble();
        series->append(set);
    }
    chart->addSeries(series);
    auto *y = new QBarCategoryAxis;
    // With no vehicles, a single empty category keeps the axis from having no categories.
    y->append(names.isEmpty() ? QStringList{QString()} : names);
    auto *x = new QValueAxis;
    x->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(y);
    series->attachAxis(x);
    // Called after the series is attached, so the range is rounded from the data.
    x->applyNiceNumbers();
}

// A set labelled X with values 120 and 80.5 gives the line "X: 120.00 80.50". With no series,
// value(0) is null and the list comes back empty.
QStringList TFOverview::chartLines() const
{
    QStringList out;
    auto *series = static_cast<QHorizontalStackedBarSeries *>(
        static_cast<QChartView *>(chartView_)->chart()->series().value(0));
    if (!series)
        return out;
    for (QBarSet *set : series->barSets()) {
        QStringList values;
        for (int i = 0; i < set->count(); ++i)
            values << QString::number(set->at(i), 'f', 2);
        out << set->label() + QStringLiteral(": ") + values.join(QLatin1Char(' '));
    }
    return out;
}

// Runs the registered function only when registration has taken place.
void openOverview()
{
    // Only where the window is part of the program (not in a bare start-up).
    if (isFunctionRegistered(S(3740)))
        RunFunction(S(3740), QString());
}

void registerOverviewWindow()
{
    // The callback ignores both strings; the name "FOverview" matches the objectName set in the
    // constructor.
    RegisterFunction(S(3740), [](const QString &, const QString &) {
        openSingleWindow(QStringLiteral("FOverview"), [] { return new TFOverview; });
    });
}

} // namespace castrel
