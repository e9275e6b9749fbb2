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

#include <QBarCategoryAxis>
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

namespace {

FieldDef field(const QString &name, FieldType type, const QString &caption, int width)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.caption = caption;
    f.widthChars = width;
    f.readOnly = true;
    if (type == FieldType::Money)
        f.displayFormat = QStringLiteral("0.00");
    return f;
}

QString categoryField(int i) { return QStringLiteral("c%1").arg(i); }

} // namespace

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
    LoadBitmapList(images, QStringLiteral("BMP_QUERY,BMP_EXCEL,BMP_PRINT,BMP_EXIT"), false);
    auto add = [&](const char *name, int caption, int image, auto slot) {
        QAction *a = toolbar_->addAction(image < images.size() ? QIcon(images[image]) : QIcon(), S(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(QKeySequence::mnemonic(a->text()));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("ActRefresh", 90, 0, &TFVehicleCost::refresh);
    add("ActExport", 92, 1, &TFVehicleCost::exportTable);
    add("ActPrint", 93, 2, &TFVehicleCost::printTable);
    toolbar_->addSeparator();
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
    grid_->setRowColours([this](int row) {
        // A year's total stands out from its months.
        return RowColours{buffer_.integer(row, QStringLiteral("MonthNo")) == 0 ? QColor(255, 244, 214) : QColor(),
                          QColor()};
    });

    auto *chart = new QChart;
    chart->setTitle(S(1452));
    chart->legend()->setAlignment(Qt::AlignRight);
    auto *view = new QChartView(chart, this);
    view->setObjectName(QStringLiteral("ChartView"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(180);
    chartView_ = view;

    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->addWidget(grid_);
    split->addWidget(view);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addLayout(filters);
    layout->addWidget(back_);
    layout->addWidget(split, 1);

    fillChoosers();
    connect(vehicle_, &QComboBox::currentIndexChanged, this, &TFVehicleCost::refresh);
    connect(year_, &QComboBox::currentIndexChanged, this, &TFVehicleCost::refresh);
    refreshOnLedgerChange(this, grid_, QString(), [this] { refresh(); });
    refresh();
}

void TFVehicleCost::fillChoosers()
{
    vehicle_->addItem(S(460), QStringLiteral("%"));
    for (const VehicleChoice &v : vehicleChoices(db()))
        vehicle_->addItem(v.name, v.id);

    year_->addItem(S(1454), 0);
    Statement years = db().prepare(QStringLiteral(
        "select distinct substr(Rdate,1,4) from consume_record where substr(RecordId,1,3)=:kind order by 1 desc"));
    years.bind(QStringLiteral("kind"), entryKindOf(EntryRole::Expense).prefix);
    while (years.next())
        if (const int y = years.text(0).toInt(); y > 0)
            year_->addItem(QString::number(y), y);
    // The latest year first: what a user looks at most.
    if (year_->count() > 1)
        year_->setCurrentIndex(1);
}

void TFVehicleCost::refresh()
{
    VehicleCostOptions options;
    options.vehicleId = vehicle_->currentData().toString();
    // Those who may not see others' entries see the costs they entered
    // for themselves.
    options.personId = CurrentUser.Admin || CurrentUser.query ? QStringLiteral("%") : CurrentUser.UserId;
    options.year = year_->currentData().toInt();
    report_ = vehicleCost(db(), options);
    fillTable();
    drawChart();
    QStringList back;
    for (const ReadingBack &b : report_.readingsBack)
        back << S(1458).arg(b.car, b.date.toString(QStringLiteral("yyyy-MM-dd")), QString::number(b.reading),
                            b.highestDate.toString(QStringLiteral("yyyy-MM-dd")), QString::number(b.highest));
    back_->setText(back.isEmpty() ? QString() : S(1457) + back.join(QStringLiteral("；")));
    back_->setVisible(!back.isEmpty());
}

void TFVehicleCost::fillTable()
{
    QVector<FieldDef> fields = {
        field(QStringLiteral("Car"), FieldType::Text, S(1441), 12),
        field(QStringLiteral("MonthKey"), FieldType::Text, S(1442), 12),
        field(QStringLiteral("Km"), FieldType::Integer, S(1443), 10),
    };
    // What each kilometre cost comes first, the costs by category after it,
    // so that a narrow screen still shows the answer.
    fields << field(QStringLiteral("Total"), FieldType::Money, S(1444), 11)
           << field(QStringLiteral("PerKm"), FieldType::Money, S(1445), 10)
           << field(QStringLiteral("FuelPer100"), FieldType::Money, S(1446), 10);
    if (report_.fuelCategory < 0)
        fields.last().visible = false;
    for (int i = 0; i < report_.categories.size(); ++i)
        fields << field(categoryField(i), FieldType::Money, report_.categories[i], 9);
    FieldDef monthNo = field(QStringLiteral("MonthNo"), FieldType::Integer, QString(), 4);
    monthNo.visible = false;
    fields << monthNo;
    buffer_.setFields(fields);
    for (const VehicleCostRow &row : report_.rows) {
        buffer_.append();
        buffer_.setValue(QStringLiteral("Car"), row.car);
        buffer_.setValue(QStringLiteral("MonthKey"), row.monthKey());
        buffer_.setValue(QStringLiteral("Km"), row.km);
        for (int i = 0; i < row.costs.size(); ++i)
            if (!row.costs[i].isZero())  // an empty cell reads faster than a column of 0.00
                buffer_.setMoney(categoryField(i), row.costs[i]);
        buffer_.setMoney(QStringLiteral("Total"), row.total);
        if (const auto per = row.perKm(2))
            buffer_.setMoney(QStringLiteral("PerKm"), *per);
        if (const auto fuel = row.fuelPer100Km(2))
            buffer_.setMoney(QStringLiteral("FuelPer100"), *fuel);
        buffer_.setValue(QStringLiteral("MonthNo"), row.month);
        buffer_.post();
    }
    if (!buffer_.isEmpty())
        buffer_.setCurrentRow(0);
}

void TFVehicleCost::drawChart()
{
    auto *view = static_cast<QChartView *>(chartView_);
    QChart *chart = view->chart();
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis);

    // One line per car over every month shown; a month without kilometres
    // has no point.
    std::map<std::pair<int, int>, int> monthIndex;
    for (const VehicleCostRow &row : report_.rows)
        if (row.month)
            monthIndex[{row.year, row.month}] = 0;
    QStringList keys;
    for (auto &[ym, index] : monthIndex) {
        index = int(keys.size());
        keys << QStringLiteral("%1-%2").arg(ym.first).arg(ym.second, 2, 10, QLatin1Char('0'));
    }
    auto *x = new QBarCategoryAxis;
    x->append(keys.isEmpty() ? QStringList{QString()} : keys);
    auto *y = new QValueAxis;
    y->setTitleText(S(1456));
    y->setLabelFormat(QStringLiteral("%.2f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    double top = 0;
    QLineSeries *series = nullptr;
    QString car;
    for (const VehicleCostRow &row : report_.rows) {
        if (!row.month)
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
        if (const auto per = row.perKm(2)) {
            const double v = per->toDouble();
            series->append(monthIndex[{row.year, row.month}], v);
            top = qMax(top, v);
        }
    }
    y->setRange(0, top > 0 ? top * 1.15 : 1.0);
    y->applyNiceNumbers();
    chart->legend()->setVisible(chart->series().size() > 1);
}

QStringList TFVehicleCost::chartLines() const
{
    QStringList out;
    auto *view = static_cast<QChartView *>(chartView_);
    for (QAbstractSeries *s : view->chart()->series()) {
        QStringList points;
        for (const QPointF &p : static_cast<QLineSeries *>(s)->points())
            points << QStringLiteral("%1:%2").arg(p.x()).arg(p.y());
        out << s->name() + QLatin1Char(' ') + points.join(QLatin1Char(' '));
    }
    return out;
}

QString TFVehicleCost::filterLine() const
{
    return S(3617) + vehicle_->currentText() + QStringLiteral("    ") + S(1453) + year_->currentText();
}

void TFVehicleCost::exportTable() { exportWithDialog(buffer_, S(1440)); }

void TFVehicleCost::printTable() { previewGrid(grid_, S(1440), filterLine(), this); }

void registerVehicleWindows()
{
    RegisterFunction(S(1440), [](const QString &, const QString &) {
        openSingleWindow(QStringLiteral("FVehicleCost"), [] {
            auto *window = new TFVehicleCost;
            window->grid()->setFocus();
            return window;
        });
    });
}

} // namespace castrel
