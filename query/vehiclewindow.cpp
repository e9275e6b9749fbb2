/*
 * Shows cost per kilometre in a grid above a line chart, filtered by a vehicle chooser and a year
 * chooser. The constructor builds the toolbar, the choosers, a hidden label for readings that went
 * back, the grid bound to buffer_, the chart view and a hidden note, then fills the choosers and
 * connects them and ledger notices to refresh(). refresh() asks vehicleCost() for report_ with the
 * chosen vehicle, year and person filter, fills buffer_ from it, redraws the chart from report_'s
 * month rows and shows each label only when the report calls for it. Export and print work on
 * buffer_ and the grid.
 */
#include "vehiclewindow.h"

#include "querywidgets.h"

#include "entrykinds.h"
#include "export.h"
#include "fonts.h"
#include "grid.h"
#include "gridprint.h"
#include "images.h"
#include "messages.h"
#include "session.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "windows.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>
#include <map>

namespace castrel {


TFVehicleCost::TFVehicleCost(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FVehicleCost"));
    applyProgramFont(this);
    setWindowTitle(S(1440));
    resize(980, 620);

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("ToolBar1"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(20, 20));
    ImageList images;
    // The images are indexed 0 to 3 in this name order; the add lambda gives no icon when the list
    // loaded fewer images.
    LoadBitmapList(images, QStringLiteral("BMP_QUERY,BMP_EXCEL,BMP_PRINT,BMP_EXIT"), false);
    auto add = [&](const char *name, int caption, int image, auto slot) {
        QAction *a = toolbar_->addAction(image < images.size() ? QIcon(images[image]) : QIcon(), S(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(QKeySequence::mnemonic(a->text()));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Adding the action to the window itself makes its Alt shortcut work wherever the focus is
        // inside the window.
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("ActRefresh", 90, 0, &TFVehicleCost::refresh);
    add("ActExport", 92, 1, &TFVehicleCost::exportTable);
    add("ActPrint", 93, 2, &TFVehicleCost::printTable);
    toolbar_->addSeparator();
    // In an MDI area the subwindow frame is closed; a standalone window closes itself.
    add("ActClose", 95, 3, [this] {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
    });

    vehicle_ = new QComboBox(this);
    vehicle_->setObjectName(QStringLiteral("CBVehicle"));
    vehicle_->setMinimumWidth(140);
    year_ = new QComboBox(this);
    year_->setObjectName(QStringLiteral("CBYear"));
    year_->setMinimumWidth(100);
    auto *filters = new QHBoxLayout;
    filters->setContentsMargins(8, 6, 8, 6);
    filters->addWidget(new QLabel(S(3617), this));
    filters->addWidget(vehicle_);
    filters->addSpacing(16);
    filters->addWidget(new QLabel(S(1453), this));
    filters->addWidget(year_);
    filters->addStretch();

    back_ = new QLabel(this);
    back_->setObjectName(QStringLiteral("LbReadingsBack"));
    back_->setStyleSheet(QStringLiteral("color: #b00000"));
    back_->setContentsMargins(8, 0, 8, 4);
    back_->setWordWrap(true);
    back_->hide();

    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setReadOnly(true);
    grid_->setRowSelect(true);
    grid_->setBuffer(&buffer_);
    // RowKind is read from buffer_ for each painted row, so the colours follow the rows after
    // every refresh; the second colour is left at its default.
    grid_->setRowColours([this](int row) {
        // Totals and averages stand out from the months.
        return RowColours{buffer_.integer(row, QStringLiteral("RowKind")) != int(VehicleCostRow::Kind::Month)
                              ? QColor(255, 244, 214)
                              : QColor(),
                          QColor()};
    });
    note_ = new QLabel(S(3675), this);
    note_->setObjectName(QStringLiteral("LbEstimated"));
    note_->setContentsMargins(8, 2, 8, 2);
    note_->hide();

    // The chart is created without a parent; QChartView takes ownership of it.
    auto *chart = new QChart;
    chart->setTitle(S(1452));
    chart->legend()->setAlignment(Qt::AlignRight);
    auto *view = new QChartView(chart, this);
    view->setObjectName(QStringLiteral("ChartView"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(180);
    // Kept as a plain QWidget and cast back to QChartView in drawChart and chartLines.
    chartView_ = view;

    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->addWidget(grid_);
    split->addWidget(view);
    // The grid gets three parts of the height to the chart's two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addLayout(filters);
    layout->addWidget(back_);
    layout->addWidget(split, 1);
    layout->addWidget(note_);

    // The choosers are filled before their signals are connected, so filling them (selecting the
    // newest year included) does not trigger refresh; the explicit refresh at the end draws the
    // first view.
    fillChoosers();
    connect(vehicle_, &QComboBox::currentIndexChanged, this, &TFVehicleCost::refresh);
    connect(year_, &QComboBox::currentIndexChanged, this, &TFVehicleCost::refresh);
    // With an empty key field the grid goes back to the same row position after a ledger change,
    // not to the same vehicle.
    refreshOnLedgerChange(this, grid_, QString(), [this] { refresh(); });
    refresh();
}

void TFVehicleCost::fillChoosers()
{
    // The first entry's id "%" is passed unchanged by refresh as vehicleId.
    vehicle_->addItem(S(460), QStringLiteral("%"));
    for (const VehicleChoice &v : vehicleChoices(db()))
        vehicle_->addItem(v.name, v.id);

    // Year 0 is the first entry, and refresh passes it as options.year.
    year_->addItem(S(1454), 0);
    // The years from the first entry to the last, read from the date
    // index's two ends rather than from every entry.
    Statement years = db().prepare(QStringLiteral("select min(Rdate),max(Rdate) from consume_record"));
    if (years.next()) {
        // The first four characters of each end are taken as the year; an empty table gives null
        // texts that parse to 0, so no year is added.
        const int first = years.text(0).left(4).toInt(), last = years.text(1).left(4).toInt();
        if (first > 0 && last >= first)
            for (int y = last; y >= first; --y)
                year_->addItem(QString::number(y), y);
    }
    // The latest year first: what a user looks at most.
    if (year_->count() > 1)
        year_->setCurrentIndex(1);
}

void TFVehicleCost::refresh()
{
    VehicleCostOptions options;
    // Either "%" from the first entry or a vehicle id.
    options.vehicleId = vehicle_->currentData().toString();
    // Those who may not see others' entries see the costs they entered
    // for themselves.
    options.personId = CurrentUser.Admin || CurrentUser.query ? QStringLiteral("%") : CurrentUser.UserId;
    options.year = year_->currentData().toInt();
    // report_ is kept as a member so drawChart, chartLines and report() all read the same figures.
    report_ = vehicleCost(db(), options);
    fillVehicleCostTable(buffer_, report_);
    drawChart();
    QStringList skipped;
    for (const SkippedReading &s : report_.skipped)
        skipped << skippedReadingText(s);
    // The skipped readings are joined with a full-width semicolon after the S(3677) prefix; with
    // none, the label is emptied and hidden.
    back_->setText(skipped.isEmpty() ? QString() : S(3677) + skipped.join(QStringLiteral("；")));
    back_->setVisible(!skipped.isEmpty());
    // The note appears only while at least one row has kmEstimated set.
    note_->setVisible(std::any_of(report_.rows.begin(), report_.rows.end(),
                                  [](const VehicleCostRow &r) { return r.kmEstimated; }));
}

void TFVehicleCost::drawChart()
{
    auto *view = static_cast<QChartView *>(chartView_);
    QChart *chart = view->chart();
    // Everything from the previous refresh is removed so the chart shows only report_'s current
    // months.
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis);

    // One line per car over every month shown; a month without kilometres
    // has no point.
    std::map<std::pair<int, int>, int> monthIndex;
    // std::map keeps the (year, month) keys sorted, so each month's x index follows time across
    // all cars and years.
    for (const VehicleCostRow &row : report_.rows)
        if (row.kind == VehicleCostRow::Kind::Month)
            monthIndex[{row.year, row.month}] = 0;
    // Months all in one year are labelled like "3月"; spanning years they read year-MM with the
    // month padded to two digits.
    const bool oneYear = monthIndex.empty() || monthIndex.begin()->first.first == monthIndex.rbegin()->first.first;
    QStringList keys;
    for (auto &[ym, index] : monthIndex) {
        index = int(keys.size());
        keys << (oneYear ? QStringLiteral("%1月").arg(ym.second)
                         : QStringLiteral("%1-%2").arg(ym.first).arg(ym.second, 2, 10, QLatin1Char('0')));
    }
    // Whole labels, never cut: at most twelve of them, evenly spaced.
    auto *x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // step = ceil(n / 12): 12 months give 1, 13 to 24 give 2, 30 give 3 (labels at 0, 3, ..., 27).
    const int step = qMax(1, int((keys.size() + 11) / 12));
    for (int i = 0; i < keys.size(); i += step)
        x->append(keys[i], i);
    // With one month or none the range still spans 0 to 1.
    x->setRange(0, qMax(1, int(keys.size()) - 1));
    x->setGridLineVisible(false);
    auto *y = new QValueAxis;
    y->setTitleText(S(1456));
    y->setLabelFormat(QStringLiteral("%.2f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    double top = 0;
    QLineSeries *series = nullptr;
    QString car;
    // A new series starts whenever row.car differs from the previous month row's car, so each
    // car's rows are expected to be grouped together.
    for (const VehicleCostRow &row : report_.rows) {
        if (row.kind != VehicleCostRow::Kind::Month)
            continue;
        if (!series || row.car != car) {
            series = new QLineSeries;
            series->setName(row.car);
            series->setPointsVisible(true);
            chart->addSeries(series);
            series->attachAxis(x);
            series->attachAxis(y);
            car = row.car;
        }
        // perKm(2) is optional; only a present value adds a point at the month's x index and can
        // raise top.
        if (const auto per = row.perKm(2)) {
            const double v = per->toDouble();
            series->append(monthIndex[{row.year, row.month}], v);
            top = qMax(top, v);
        }
    }
    // Fifteen percent headroom above the highest cost, e.g. 0.80 gives 0.92 before
    // applyNiceNumbers rounds the range; with no points the axis runs 0 to 1.
    y->setRange(0, top > 0 ? top * 1.15 : 1.0);
    y->applyNiceNumbers();
    // A legend is shown only when more than one car has a line.
    chart->legend()->setVisible(chart->series().size() > 1);
}

QStringList TFVehicleCost::chartLines() const
{
    QStringList out;
    auto *view = static_cast<QChartView *>(chartView_);
    for (QAbstractSeries *s : view->chart()->series()) {
        QStringList points;
        // Each point is written "x:y" with x the month index, e.g. "0:1.25 1:1.4".
        for (const QPointF &p : static_cast<QLineSeries *>(s)->points())
            points << QStringLiteral("%1:%2").arg(p.x()).arg(p.y());
        out << s->name() + QLatin1Char(' ') + points.join(QLatin1Char(' '));
    }
    return out;
}

QString TFVehicleCost::filterLine() const
{
    // The line under the printed title repeats both chooser captions with their current texts,
    // four spaces apart.
    return S(3617) + vehicle_->currentText() + QStringLiteral("    ") + S(1453) + year_->currentText();
}

void TFVehicleCost::exportTable() { exportWithDialog(buffer_, S(1440)); }

void TFVehicleCost::printTable() { previewGrid(grid_, S(1440), filterLine(), this); }

void registerVehicleWindows()
{
    RegisterFunction(S(1440), [](const QString &, const QString &) {
        // The key is the same name the constructor sets as the window's object name.
        openSingleWindow(QStringLiteral("FVehicleCost"), [] {
            auto *window = new TFVehicleCost;
            window->grid()->setFocus();
            return window;
        });
    });
}

} // namespace castrel
