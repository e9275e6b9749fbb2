/*
 * Lists the vehicles and edits them one at a time. TFVehicleDoc loads VehicleBook's list query
 * into its RecordBuffer, which a read-only Grid shows. It fills the fuel name and the tank-size
 * text from hidden numeric columns and offers add, change, delete, export and print. Add and
 * change open TFVehicleCard, which gathers the fields as typed into a VehicleInput and lets
 * VehicleBook::save check and store them; a refused field is reported and focused while the card
 * stays open. After a card is accepted, the list reloads with that vehicle selected.
 */
#include "vehicledoc.h"

#include "export.h"
#include "fonts.h"
#include "grid.h"
#include "gridprint.h"
#include "images.h"
#include "listwindow.h"
#include "messages.h"
#include "qtmessages.h"
#include "querycommon.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace castrel {

namespace {

QVector<FieldDef> listFields()
{
    // VehicleId, FuelKind and TankSize are loaded but hidden; reload fills FuelName and TankText
    // from FuelKind and TankSize.
    return {
        resultField("VehicleId", FieldType::Text, 0, 12, false),
        resultField("VehicleName", FieldType::Text, 3621, 14, true),
        resultField("Plate", FieldType::Text, 3622, 10, true),
        resultField("FuelName", FieldType::Text, 3623, 8, true),
        resultField("TankText", FieldType::Text, 3624, 15, true),
        resultField("StartKm", FieldType::Integer, 3625, 15, true),
        resultField("BuyDate", FieldType::Text, 3626, 10, true),
        resultField("BuyPrice", FieldType::Money, 3627, 11, true, "0.00"),
        resultField("SoldDate", FieldType::Text, 3628, 10, true),
        resultField("SoldPrice", FieldType::Money, 3629, 11, true, "0.00"),
        resultField("Retired", FieldType::Bool, 3630, 6, true),
        resultField("Remark", FieldType::Text, 109, 16, true),
        resultField("FuelKind", FieldType::Integer, 0, 4, false),
        resultField("TankSize", FieldType::Integer, 0, 4, false),
    };
}

// The blank first value of a date box stands for "no date".
const QDate kNoDate(2000, 1, 1);

// A date that is invalid or not after kNoDate shows as the minimum, and the special value text
// displays the minimum as blank. Example: an invalid sold date leaves DTSold blank, and dateOf
// then gives back an invalid QDate.
QDateEdit *dateBox(const QDate &value, const char *name, QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    d->setMinimumDate(kNoDate);
    d->setSpecialValueText(QStringLiteral(" "));
    d->setDate(value.isValid() && value > kNoDate ? value : kNoDate);
    return d;
}

// The minimum reads back as an invalid QDate, so a blank box means no date.
QDate dateOf(const QDateEdit *d) { return d->date() == kNoDate ? QDate() : d->date(); }

} // namespace

// ---------------------------------------------------------------- the card

TFVehicleCard::TFVehicleCard(VehicleBook &book, const VehicleRecord &rec, QWidget *parent)
    : QDialog(parent), book_(book), rec_(rec)
{
    setObjectName(QStringLiteral("FVehicleCard"));
    applyProgramFont(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(S(3631));

    auto line = [this](const QString &text, const char *name, int maxLength = 50) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        return e;
    };
    name_ = line(rec_.name, "EName");
    name_->setMinimumWidth(220);
    plate_ = line(rec_.plate, "EPlate");
    fuel_ = new QComboBox(this);
    fuel_->setObjectName(QStringLiteral("CBFuel"));
    fuel_->addItems(fuelKindNames());
    // The combo's row is the FuelKind number, the same mapping confirm and reload use.
    fuel_->setCurrentIndex(int(rec_.fuel));
    // A zero tank size, an unset start km and zero prices show as empty boxes rather than 0. The
    // tank size goes through quantityText, the same text the list shows.
    tank_ = line(rec_.tankSize ? quantityText(rec_.tankSize) : QString(), "ETank", 12);
    startKm_ = line(rec_.startKm ? QString::number(*rec_.startKm) : QString(), "EStartKm", 12);
    bought_ = dateBox(rec_.bought, "DTBought", this);
    buyPrice_ = line(rec_.buyPrice.isZero() ? QString() : rec_.buyPrice.toString(), "EBuyPrice", 20);
    sold_ = dateBox(rec_.sold, "DTSold", this);
    soldPrice_ = line(rec_.soldPrice.isZero() ? QString() : rec_.soldPrice.toString(), "ESoldPrice", 20);
    for (QLineEdit *e : {tank_, startKm_, buyPrice_, soldPrice_})
        e->setAlignment(Qt::AlignRight);
    retired_ = new QCheckBox(S(3632), this);
    retired_->setObjectName(QStringLiteral("CKRetired"));
    retired_->setChecked(rec_.retired);
    remark_ = line(rec_.remark, "ERemark");

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    auto label = [](int s) { return S(s) + QStringLiteral("："); };
    form->addRow(label(3621), name_);
    form->addRow(label(3622), plate_);
    form->addRow(label(3623), fuel_);
    form->addRow(label(3624), tank_);
    form->addRow(label(3625), startKm_);
    form->addRow(label(3626), bought_);
    form->addRow(label(3627), buyPrice_);
    form->addRow(label(3628), sold_);
    form->addRow(label(3629), soldPrice_);
    form->addRow(QString(), retired_);
    form->addRow(S(109) + QStringLiteral("："), remark_);

    auto *ok = new QPushButton(S(670), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(S(671), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(ok, &QPushButton::clicked, this, &TFVehicleCard::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 14, 18, 12);
    outer->addLayout(form);
    outer->addSpacing(6);
    outer->addLayout(buttons);
    // The card keeps the size its layout asks for and cannot be resized.
    setFixedSize(sizeHint());
}

void TFVehicleCard::confirm()
{
    // The fields go to the book as typed; save checks the numbers and dates and reports a problem
    // as a VehicleFault.
    VehicleInput in;
    in.name = name_->text();
    in.plate = plate_->text();
    in.remark = remark_->text();
    // The index is clamped to 0..3, so a combo with no selection (-1) is saved as kind 0.
    in.fuel = FuelKind(qBound(0, fuel_->currentIndex(), 3));
    in.tankSize = tank_->text();
    in.startKm = startKm_->text();
    in.buyPrice = buyPrice_->text();
    in.soldPrice = soldPrice_->text();
    in.bought = dateOf(bought_);
    in.sold = dateOf(sold_);
    in.retired = retired_->isChecked();
    VehicleFault fault;
    VehicleRecord stored;
    try {
        fault = book_.save(rec_.id, in, &stored);
    } catch (const DbError &e) {
        showInfo(S(98) + QLatin1Char('\n') + e.message());
        return;
    }
    if (!fault.ok()) {
        showInfo(fault.message);
        // A fault on the vehicle as a whole closes the card as cancelled, so the list is not
        // reloaded.
        if (fault.field == VehicleFault::Vehicle) {
            reject();
            return;
        }
        // Each of the other fault fields focuses its own box, and any field not named here falls
        // to the name box. sold_ is a date box, so only line edits get their text selected.
        QWidget *at = fault.field == VehicleFault::TankSize    ? static_cast<QWidget *>(tank_)
                      : fault.field == VehicleFault::StartKm   ? static_cast<QWidget *>(startKm_)
                      : fault.field == VehicleFault::BuyPrice  ? static_cast<QWidget *>(buyPrice_)
                      : fault.field == VehicleFault::SoldPrice ? static_cast<QWidget *>(soldPrice_)
                      : fault.field == VehicleFault::Sold      ? static_cast<QWidget *>(sold_)
                                                               : static_cast<QWidget *>(name_);
        at->setFocus();
        if (auto *edit = qobject_cast<QLineEdit *>(at))
            edit->selectAll();
        return;
    }
    // record() then returns what save stored, and openCard selects the row by that record's id
    // after reloading.
    rec_ = stored;
    accept();
}

// ---------------------------------------------------------------- the window

TFVehicleDoc::TFVehicleDoc(QWidget *parent) : QWidget(parent), book_(db())
{
    setObjectName(QStringLiteral("FVehicleDoc"));
    applyProgramFont(this);
    setWindowTitle(S(3620));
    resize(900, 460);

    toolbar_ = makeListToolbar(this, {
        {"ActAdd", S(87), [this] { addVehicle(); }},
        {"ActModify", S(88), [this] { changeVehicle(); }},
        {"ActDelete", S(89), [this] { deleteVehicle(); }},
        {"ActExport", S(92), [this] { exportList(); }},
        {"ActPrint", S(93), [this] { printList(); }},
    });

    QLabel *title = makeWindowHeading(this, S(3620), 8);

    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    // The grid only displays; every change goes through the card.
    grid_->setReadOnly(true);
    grid_->setRowSelect(true);
    buffer_.setFields(listFields());
    grid_->setBuffer(&buffer_);
    // The colour is looked up per row from the buffer's Retired column, so it follows each reload.
    grid_->setRowColours([this](int row) {
        // Retired vehicles in grey: still listed, no longer offered.
        return RowColours{QColor(), buffer_.boolean(row, QStringLiteral("Retired")) ? QColor(Qt::gray) : QColor()};
    });
    connect(grid_, &Grid::cellDoubleClicked, this, [this] { changeVehicle(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(title);
    layout->addWidget(grid_, 1);
    reload();
}

void TFVehicleDoc::reload(const QString &id)
{
    Statement q = db().prepare(VehicleBook::listSql());
    buffer_.load(q);
    // The fuel's name from its number, the size in litres (kWh) from its
    // thousandths.
    const QStringList fuels = fuelKindNames();
    const int fuelName = buffer_.fieldIndex(QStringLiteral("FuelName"));
    const int tankText = buffer_.fieldIndex(QStringLiteral("TankText"));
    for (int row = 0; row < buffer_.rowCount(); ++row) {
        // fuels.value gives an empty string for a number outside the list, so an unknown kind
        // shows no name. Example: FuelKind 1 shows fuels[1].
        buffer_.store(row, fuelName, fuels.value(int(buffer_.integer(row, QStringLiteral("FuelKind")))));
        // A zero tank size leaves TankText as loaded.
        if (const qint64 tank = buffer_.integer(row, QStringLiteral("TankSize")))
            buffer_.store(row, tankText, quantityText(tank));
    }
    // The stores above change cells in place, and valuesChanged announces them once, after all
    // rows are done.
    buffer_.valuesChanged();
    // With an empty id no row is picked here, and the current row stays where load left it.
    for (int row = 0; row < buffer_.rowCount(); ++row)
        if (!id.isEmpty() && buffer_.text(row, QStringLiteral("VehicleId")) == id) {
            buffer_.setCurrentRow(row);
            break;
        }
    // The footer sums BuyPrice over the rows loaded and puts string 102 under the name column.
    grid_->setFooterText(QStringLiteral("VehicleName"), S(102));
    grid_->setFooterSum(QStringLiteral("BuyPrice"));
}

bool TFVehicleDoc::openCard(const VehicleRecord &rec)
{
    TFVehicleCard card(book_, rec, this);
    // Only an accepted card reloads; a cancelled one leaves the grid and its current row as they
    // were.
    if (execModal(&card) != QDialog::Accepted)
        return false;
    reload(card.record().id);
    return true;
}

// The new card starts from an empty record, so its id passes to save empty.
void TFVehicleDoc::addVehicle() { openCard(VehicleRecord()); }

void TFVehicleDoc::changeVehicle()
{
    const QString id = buffer_.currentText(QStringLiteral("VehicleId"));
    if (id.isEmpty())
        return;
    // The card starts from the stored record, not from the grid's row. An empty id from load means
    // the vehicle is no longer stored, so the list is reloaded.
    const VehicleRecord rec = book_.load(id);
    if (rec.id.isEmpty()) {
        showInfo(S(3613));
        reload();
        return;
    }
    openCard(rec);
}

void TFVehicleDoc::deleteVehicle()
{
    const QString id = buffer_.currentText(QStringLiteral("VehicleId"));
    // With no current row the id is empty and nothing is asked. The question puts the vehicle's
    // name into string 3633.
    if (id.isEmpty() || !askOkCancel(S(3633).arg(buffer_.currentText(QStringLiteral("VehicleName")))))
        return;
    try {
        // remove can refuse and give the reason in its fault instead of throwing. The list is
        // reloaded in every case, including after a database error.
        const VehicleFault fault = book_.remove(id);
        if (!fault.ok())
            showInfo(fault.message);
    } catch (const DbError &e) {
        showInfo(S(98) + QLatin1Char('\n') + e.message());
    }
    reload();
}

void TFVehicleDoc::exportList() { exportWithDialog(buffer_, S(3620)); }

void TFVehicleDoc::printList() { previewGrid(grid_, S(3620), QString(), this); }

void registerVehicleDocWindows()
{
    RegisterFunction(S(3620), [](const QString &, const QString &) {
        // FVehicleDoc, the key used here, is the object name the constructor sets.
        openSingleWindow(QStringLiteral("FVehicleDoc"), [] {
            auto *window = new TFVehicleDoc;
            // The grid gets focus so the arrow keys move through the list at once.
            window->grid()->setFocus();
            return window;
        });
    });
}

} // namespace castrel
