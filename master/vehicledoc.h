// "车辆资料": the vehicles window (list, add, change, delete, export, print)
// and the card in which one vehicle is added or changed. The rules are
// VehicleBook's (rules/vehicles/vehicles.h); these windows only carry them
// to the screen.
#pragma once

#include "recordbuffer.h"
#include "vehicles.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QToolBar;

namespace castrel {

class Grid;

// The card: name, plate, fuel, tank or battery size, odometer at purchase,
// purchase date and price, sale date and price, retired, remark. A date
// left at its blank first value is no date.
class TFVehicleCard : public QDialog {
    Q_OBJECT
public:
    // An empty rec.id makes the card one for a new vehicle.
    TFVehicleCard(VehicleBook &book, const VehicleRecord &rec, QWidget *parent = nullptr);
    const VehicleRecord &record() const { return rec_; }
    QLineEdit *nameEdit() const { return name_; }
    QLineEdit *plateEdit() const { return plate_; }
    QComboBox *fuelBox() const { return fuel_; }
    QLineEdit *tankEdit() const { return tank_; }
    QLineEdit *startKmEdit() const { return startKm_; }
    QDateEdit *boughtEdit() const { return bought_; }
    QLineEdit *buyPriceEdit() const { return buyPrice_; }
    QDateEdit *soldEdit() const { return sold_; }
    QLineEdit *soldPriceEdit() const { return soldPrice_; }
    QCheckBox *retiredBox() const { return retired_; }

public slots:
    // Stores through the book; a fault is shown, its field focused, the card
    // stays open. An engine error shows "保存失败..." and changes nothing.
    void confirm();

private:
    VehicleBook &book_;  // Not owned.
    VehicleRecord rec_;
    QLineEdit *name_, *plate_, *tank_, *startKm_, *buyPrice_, *soldPrice_, *remark_;
    QComboBox *fuel_;
    QDateEdit *bought_, *sold_;
    QCheckBox *retired_;
};

class TFVehicleDoc : public QWidget {
    Q_OBJECT
public:
    explicit TFVehicleDoc(QWidget *parent = nullptr);
    RecordBuffer &buffer() { return buffer_; }
    Grid *grid() const { return grid_; }

    // Reloads the list, keeping the cursor on id when it is listed.
    void reload(const QString &id = QString());

public slots:
    void addVehicle();
    void changeVehicle();
    void deleteVehicle();
    void exportList();
    void printList();

private:
    bool openCard(const VehicleRecord &rec);

    VehicleBook book_;
    RecordBuffer buffer_;
    QToolBar *toolbar_;
    Grid *grid_;
};

// Registers "车辆资料" with the function registry.
void registerVehicleDocWindows();

} // namespace castrel
