// "用车成本": the cost per kilometre window. The figures are vehicleCost()'s
// (rules); this window chooses the driver, the year and whether everyone
// shares one car, shows the table with its chart of the monthly cost per
// kilometre, lists readings that went back, and exports and prints the table
// like every grid.
#pragma once

#include "recordbuffer.h"
#include "vehiclecost.h"
#include "vehicles.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QToolBar;

namespace castrel {

class Grid;

class TFVehicleCost : public QWidget {
    Q_OBJECT
public:
    explicit TFVehicleCost(QWidget *parent = nullptr);

    RecordBuffer &buffer() { return buffer_; }
    Grid *grid() const { return grid_; }
    QComboBox *vehicleBox() const { return vehicle_; }
    QComboBox *yearBox() const { return year_; }
    const VehicleCostReport &report() const { return report_; }
    // The chart's lines: per car, the month keys and costs per km plotted.
    QWidget *chartView() const { return chartView_; }
    QStringList chartLines() const;

public slots:
    void refresh();
    void exportTable();
    void printTable();

private:
    void fillChoosers();
    void drawChart();
    QString filterLine() const;

    RecordBuffer buffer_;
    VehicleCostReport report_;
    QToolBar *toolbar_;
    QComboBox *vehicle_, *year_;
    QLabel *back_, *note_;
    Grid *grid_;
    QWidget *chartView_;
};

void registerVehicleWindows();

} // namespace castrel
