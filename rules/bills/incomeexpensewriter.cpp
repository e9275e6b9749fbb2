// The income and expense bills' writer: buffer, checks, writing, take-back.
#include "incomeexpensewriter.h"

#include "amountrule.h"
#include "billfields.h"
#include "messages.h"
#include "moneyguard.h"
#include "posting.h"
#include "sysutil.h"
#include "sysvalue.h"
#include "stringtable.h"
#include "vehiclecost.h"

#include <cmath>

#include <QTime>

namespace castrel {

using namespace billfields;

namespace {

// Whitespace-only text counts as blank, so a cell of spaces is treated like an empty one in every
// check below.
bool blank(const QString &s) { return s.trimmed().isEmpty(); }
// A missing reference is stored as one space.
QString orSpace(const QString &s) { return blank(s) ? QStringLiteral(" ") : s; }

// One code is handed to both checkedNeg and checkedAdd in checkBudget.
constexpr int kBudgetUse = 1106;

// The general number format of the budget messages: at most 15 significant
// digits, no trailing zeros ("10.5", "100", "123456789012.346").
QString generalNumber(Money m) { return QString::number(m.toDouble(), 'g', 15); }

// Any name not listed, including the ids, names and remarks, is text.
FieldType typeOf(const QString &name)
{
    if (name == F_MONEY)
        return FieldType::Money;
    if (name == F_DATE)
        return FieldType::Date;
    if (name == F_MLV)
        return FieldType::Integer;
    if (name == F_ADVANCE || name == F_FULL || name == F_MISSED)
        return FieldType::Bool;
    if (name == F_FUELQTY || name == F_UNITPRICE)
        return FieldType::Real;
    return FieldType::Text;
}

} // namespace

// For each row, looks up the budget of the row's month, category (treeNodeId) and person. The
// available amount is BdgJe minus UseJe. With no budget row, available keeps its default value and
// action stays empty.
bool checkBudget(Connection &conn, const QVector<BillRow> &rows)
{
    Statement q = conn.prepare(QStringLiteral(
        " select BdgType,BdgMan,BdgJe,UseJe,Action from ZCbudget "
        " where BdgMonth=:BdgMonth and BdgType=:BdgType and BdgMan=:BdgMan "));
    bool ok = true;
    for (const BillRow &r : rows) {
        // Resetting before rebinding lets every row reuse the one prepared query.
        q.reset();
        q.bind(QStringLiteral("BdgMonth"), budgetMonth(r.date));
        q.bind(QStringLiteral("BdgType"), r.treeNodeId);
        q.bind(QStringLiteral("BdgMan"), r.personId);
        Money available;
        QString action;
        if (q.next()) {
            available = checkedAdd(q.money(QStringLiteral("BdgJe")),
                                   checkedNeg(q.money(QStringLiteral("UseJe")), kBudgetUse), kBudgetUse);
            action = q.text(QStringLiteral("Action"));
        }
        // An amount equal to what is available passes. With BdgJe 500 and UseJe 300, 200 is
        // available: a row of 200 passes, and one of 200.01 goes on to the action.
        if (r.amount <= available)
            continue;
        const QString text = S(315) + r.recordType + S(316) + r.personName + S(317) + QLatin1Char('\r') + S(318)
                             + generalNumber(available);
        // One action asks, and a No answer only sets the result false. The loop still goes on, so
        // every over-budget row is asked about or reported. The other action informs and refuses.
        // Any other action lets the row through.
        if (action == S(314)) {
            if (ask(text + S(319), MsgButtons::YesNo, MsgIcon::Information, MsgAnswer::Yes, S(82)) != MsgAnswer::Yes)
                ok = false;
        } else if (action == S(247)) {
            showInfo(text + S(320));
            ok = false;
        }
    }
    // False if any row was refused; nothing has been written yet.
    return ok;
}

// ---------------------------------------------------------------- buffer

QVector<FieldDef> IncomeExpenseWriter::fields(const DayBill &bill, int source) const
{
    // Field order follows the query that fills the buffer; the grid shows
    // the visible fields in this order.
    static const QStringList newBill = {F_RECORDID, F_TYPE, F_TYPEID, F_MONEY, F_BANK, F_DATE, F_USER, F_PERSON,
                                        F_VEHICLE, F_LINKMAN, F_NODE, F_REMARK, F_STOCK, F_MLV, F_LINKID,
                                        F_VOUCHER, F_FUELQTY, F_UNITPRICE, F_FULL, F_MISSED, F_ADVANCE, F_GOODS};
    static const QStringList day = {F_RECORDID, F_TYPE, F_TYPEID, F_MONEY, F_BANK, F_DATE, F_USER, F_PERSON,
                                    F_VEHICLE, F_NODE, F_STOCK, F_MLV, F_LINKMAN, F_LINKID, F_REMARK, F_VOUCHER,
                                    F_FUELQTY, F_UNITPRICE, F_FULL, F_MISSED, F_ADVANCE, F_GOODS};
    static const QStringList draw = {F_RECORDID, F_TYPE, F_TYPEID, F_MONEY, F_BANK, F_STOCK, F_MLV, F_LINKMAN,
                                     F_LINKID, F_DATE, F_USER, F_PERSON, F_VEHICLE, F_NODE, F_REMARK, F_VOUCHER,
                                     F_FUELQTY, F_UNITPRICE, F_FULL, F_MISSED, F_ADVANCE, F_GOODS};
    // Any source other than NewBill and Day gets the draw order.
    QStringList names = source == DayBill::NewBill ? newBill : source == DayBill::Day ? day : draw;
    // The id columns come last; all three are in the hidden list below.
    names << F_ACCOUNTID << F_PERSONID << F_VEHICLEID;
    // The vehicles are read once, with the bill's first fields (at its
    // set-up), like its accounts and persons.
    if (!vehiclesRead_) {
        // Later calls reuse vehicles_, which vehicleNames, vehicleIdOfName and vehicle all read.
        vehicles_ = vehicleChoices(bill.connection());
        vehiclesRead_ = true;
    }

    // Visibility starts from this list. The car and link branches below then set it again for
    // their own fields.
    static const QStringList hidden = {F_GOODS, F_RECORDID, F_TYPEID, F_STOCK, F_MLV, F_USER, F_LINKID, F_NODE,
                                       F_ACCOUNTID, F_PERSONID, F_VEHICLEID};
    // Only the car-costs edition's expense bill names vehicles and fuel.
    static const QStringList carFields = {F_VEHICLE, F_FUELQTY, F_UNITPRICE, F_FULL, F_MISSED};
    const QString edition = currentEdition().code;
    QVector<FieldDef> fields;
    for (const QString &n : names) {
        FieldDef f;
        f.name = n;
        f.type = typeOf(n);
        f.visible = !hidden.contains(n);
        if (n == F_TYPE) {
            f.caption = S(k_.captionCategory);
            f.widthChars = 20;
            f.button = CellButton::Ellipsis;
        } else if (n == F_MONEY) {
            f.caption = S(k_.captionAmount);
            f.widthChars = 12;
            f.displayFormat = QStringLiteral("0.00");
            f.button = CellButton::Calculator;
        } else if (n == F_BANK) {
            f.caption = S(k_.captionAccount);
            f.widthChars = 14;
            f.button = CellButton::PickList;
            f.pickList = bill.accountNames();
        } else if (n == F_DATE) {
            f.caption = S(k_.captionDate);
            f.widthChars = 12;
            f.displayFormat = QStringLiteral("yyyy-mm-dd");
            f.button = CellButton::Calendar;
        } else if (n == F_PERSON) {
            f.caption = S(k_.captionPerson);
            f.widthChars = 12;
            f.button = CellButton::PickList;
            f.pickList = bill.personNames();
        } else if (n == F_REMARK) {
            f.caption = S(109);
            f.widthChars = 22;
        } else if (carFields.contains(n)) {
            // Car columns are shown only on a bill that keepsOdometer.
            f.visible = keepsOdometer();
            if (n == F_VEHICLE) {
                f.caption = S(3640);
                f.widthChars = 12;
                f.button = CellButton::PickList;
                f.pickList = vehicleNames();
            } else if (n == F_FUELQTY) {
                f.caption = S(3641);
                f.widthChars = 5;
                f.displayFormat = QStringLiteral("0.00");
            } else if (n == F_UNITPRICE) {
                f.caption = S(3644);
                f.widthChars = 5;
                f.displayFormat = QStringLiteral("0.00");
                // The unit price is derived from amount and quantity (see unitPrice and
                // dayLoaded), so it is not typed.
                f.readOnly = true;
            } else {
                // The full and missed flags share this branch and differ only in caption.
                f.caption = S(n == F_FULL ? 3642 : 3643);
                f.widthChars = 4;
            }
        } else if (n == F_LINKMAN || n == F_VOUCHER || n == F_ADVANCE) {
            // The advance flag is never editable in the grid, whatever shows it.
            if (n == F_ADVANCE)
                f.readOnly = true;
            // Precedence: the named edition hides all three fields. Otherwise an odometer-keeping
            // bill shows only the voucher, with its own caption, because readings go there (see
            // typedTextChecks). Otherwise each field gets its usual caption.
            if (edition == QLatin1String("Orvanel")) {
                f.visible = false;
            } else if (keepsOdometer()) {
                f.visible = n == F_VOUCHER;
                if (n == F_VOUCHER) {
                    f.caption = S(834);
                    f.widthChars = 18;
                }
            } else if (n == F_LINKMAN) {
                f.caption = S(283);
                f.widthChars = 18;
                f.button = CellButton::Ellipsis;
            } else if (n == F_VOUCHER) {
                f.caption = S(486);
                f.widthChars = 14;
            } else {
                f.caption = S(k_.captionAdvance);
                f.widthChars = 10;
            }
            // Drawn rows never carry the advance flag.
            if (n == F_ADVANCE && source == Bill::Drawn)
                f.visible = false;
        }
        fields.push_back(f);
    }
    return fields;
}

// The caller binds the scope's parameters. FuelQty is stored in thousandths and divided here, so
// 42500 loads as 42.5. The joins are left joins, so a row whose account, person, vehicle or
// contact is missing still loads, with null names.
QString IncomeExpenseWriter::dayQuery(const DayScope &scope) const
{
    // "+" (in the scope) keeps the engine on the date index; the order by
    // id must not pull it onto the id index either.
    return QStringLiteral(
        "select a.recordid,a.recordtype,a.TypeId,a.Rmoney,b.ShortName as BankId,a.Rdate,a.userid,"
        " c.username as Customer,v.VehicleName,a.TreeNodeID,a.Stockid,a.mlv,d.Linkman,a.Linkid,a.remark,a.piaohao,"
        "a.FuelQty/1000.0 as FuelQty,a.FullFill,a.MissedFill,a.usuf,a.djbh,a.BankId as AccountId,"
        "a.Customer as PersonId,a.VehicleId"
        " from consume_record a left join AddressList d on a.Linkid=d.Linkid"
        " left join Vehicle v on v.VehicleId=a.VehicleId"
        " left join BankType b on a.BankId=b.BankId left join UserDoc c on a.Customer=c.userid"
        " where %1 order by +a.recordid")
        .arg(scope.where(QStringLiteral("a")));
}

// Refusals come in a fixed order. A category without an amount, or an amount of zero, is refused
// on the amount. An amount without a category is refused on the category.
bool IncomeExpenseWriter::checkRow(const DayBill &, const RecordBuffer &b, PostRefusal &r) const
{
    const bool hasCategory = !blank(b.currentText(F_NODE));
    const bool hasAmount = !b.current(F_MONEY).isNull();
    const bool zeroAmount = hasAmount && b.money(b.currentRow(), F_MONEY).isZero();
    auto refuse = [&](const QString &message, const QString &field) {
        r.message = message;
        r.focusField = field;
        return false;
    };
    if (!hasCategory && hasAmount)
        return refuse(S(k_.missingCategory), F_TYPE);
    if ((hasCategory && !hasAmount) || zeroAmount)
        return refuse(S(k_.missingAmount), F_MONEY);
    // A row with neither category nor amount still needs an account, a date
    // and a person; one that has them is stored and then dropped.
    if (blank(b.currentText(F_BANK)))
        return refuse(S(330), F_BANK);
    // The date is checked for validity, not just blankness, since the buffer reads it as a date.
    if (!b.date(b.currentRow(), F_DATE).isValid())
        return refuse(S(331), F_DATE);
    if (blank(b.currentText(F_PERSON)))
        return refuse(S(332), F_PERSON);
    // Readings and fuel belong to a vehicle.
    if (keepsOdometer() && blank(b.currentText(F_VEHICLE))
        && (!blank(b.currentText(F_VOUCHER)) || b.real(b.currentRow(), F_FUELQTY) != 0))
        return refuse(S(3645), F_VEHICLE);
    return true;
}

// Retired vehicles are left out of the pick list and the typed check. vehicleIdOfName and vehicle
// still find them, so a stored row naming one still resolves.
QStringList IncomeExpenseWriter::vehicleNames() const
{
    QStringList names;
    for (const VehicleChoice &v : vehicles_)
        if (!v.retired)
            names << v.name;
    return names;
}

// Names are compared case-insensitively with the input trimmed, and the first match wins.
QString IncomeExpenseWriter::vehicleIdOfName(const QString &name) const
{
    for (const VehicleChoice &v : vehicles_)
        if (v.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return v.id;
    return {};
}

// Exact id match. The pointer refers into vehicles_ and lasts as long as that list is unchanged.
const VehicleChoice *IncomeExpenseWriter::vehicle(const QString &id) const
{
    for (const VehicleChoice &v : vehicles_)
        if (v.id == id)
            return &v;
    return nullptr;
}

bool expenseBillNamesVehicles() { return currentEdition().code == QLatin1String("Tesmira"); }

// Only the expense bill, and only in the edition that names vehicles.
bool IncomeExpenseWriter::keepsOdometer() const
{
    return k_.kind == BillKind::Expense && expenseBillNamesVehicles();
}

// Each check gives empty text for accepted input and a message otherwise. A bill without odometers
// checks nothing here.
QVector<TypedTextCheck> IncomeExpenseWriter::typedTextChecks() const
{
    if (!keepsOdometer())
        return {};
    return {
        {F_VOUCHER, [](const QString &text) { return odometerTextProblem(text); }},
        // Only a vehicle in use is taken; a blank cell names none.
        {F_VEHICLE, [this](const QString &text) {
             return text.trimmed().isEmpty() || vehicleNames().contains(text.trimmed(), Qt::CaseInsensitive)
                        ? QString()
                        : QLatin1Char('"') + text.trimmed() + QLatin1Char('"') + S(3646);
         }},
        {F_FUELQTY, [](const QString &text) { return parseQuantity(text).ok ? QString() : S(3647); }},
    };
}

// Gathers each row's vehicle, date and reading text. In modify mode, the ids of the stored entries
// this save replaces are passed so they are not compared against. If the user declines, the first
// doubtful row becomes current and the save stops.
bool IncomeExpenseWriter::confirmDoubtfulReadings(DayBill &bill) const
{
    const RecordBuffer &b = bill.buffer();
    QVector<BillReading> readings;
    for (int r = 0; r < b.rowCount(); ++r)
        readings.push_back({r, vehicleIdOfRow(b, r), b.date(r, F_DATE), b.text(r, F_VOUCHER)});
    // In modify mode the loaded day is replaced: its stored readings are
    // the ones being changed, not earlier ones.
    QStringList replaced;
    if (bill.mode() == DayBill::Mode::Modify) {
        const DayScope s = bill.scope();
        Statement q = bill.connection().prepare(
            QStringLiteral("select RecordId from consume_record where %1").arg(s.where()));
        s.bind(q);
        while (q.next())
            replaced << q.text(0);
    }
    const QVector<DoubtfulReading> back = doubtfulReadings(bill.connection(), readings, replaced);
    if (back.isEmpty())
        return true;
    QStringList lines;
    for (const DoubtfulReading &r : back)
        lines << doubtfulReadingText(r);
    lines << S(1532);
    if (ask(lines.join(QLatin1Char('\n')), MsgButtons::YesNo, MsgIcon::Warning, MsgAnswer::Yes, S(82))
        == MsgAnswer::Yes)
        return true;
    // Back to the first of them, to put it right.
    bill.buffer().setCurrentRow(back.first().row);
    return false;
}

// isEmpty, not blank, is used here, so a category of spaces makes the row non-blank. Account and
// person are not considered.
bool IncomeExpenseWriter::isBlankRow(const RecordBuffer &b, int row) const
{
    return b.text(row, F_TYPE).isEmpty() && b.value(row, F_MONEY).isNull();
}

// The stored VehicleId is kept while its name still matches the cell, so the row keeps its own
// vehicle if another shares the name. After the name is edited, the lookup goes by name. Empty if
// no vehicle carries the name.
QString IncomeExpenseWriter::vehicleIdOfRow(const RecordBuffer &b, int row) const
{
    const QString name = b.text(row, F_VEHICLE).trimmed();
    if (name.isEmpty())
        return {};
    // The row's own vehicle while its name still names it, else the vehicle
    // of that name.
    const QString own = b.text(row, F_VEHICLEID);
    if (const VehicleChoice *v = vehicle(own); v && v->name.compare(name, Qt::CaseInsensitive) == 0)
        return own;
    return vehicleIdOfName(name);
}

// Rounded to cents: an amount of 100 with quantity 3 gives 33.33. A quantity of zero or less, or a
// null amount, gives no price and so avoids the division.
std::optional<double> IncomeExpenseWriter::unitPrice(const RecordBuffer &b, int row)
{
    const double qty = b.real(row, F_FUELQTY);
    if (qty <= 0 || b.isNull(row, F_MONEY))
        return std::nullopt;
    return std::round(b.money(row, F_MONEY).toDouble() / qty * 100.0) / 100.0;
}

void IncomeExpenseWriter::dayLoaded(DayBill &bill)
{
    if (keepsOdometer()) {
        RecordBuffer &w = bill.buffer();
        const int price = w.fieldIndex(F_UNITPRICE);
        for (int r = 0; r < w.rowCount(); ++r)
            if (const std::optional<double> p = unitPrice(w, r))
                w.store(r, price, *p);
        // Called once after all rows are stored, not once per row.
        w.valuesChanged();
    }
    // Goods-bill entries are changed only by their goods bill: any of them
    // in the day locks the rows (and saving refuses the day).
    const RecordBuffer &b = bill.buffer();
    bool goods = false;
    // Stops at the first row that carries a goods reference.
    for (int r = 0; r < b.rowCount() && !goods; ++r)
        goods = !blank(b.text(r, F_GOODS));
    bill.setRowsLocked(goods);
}

// ---------------------------------------------------------------- saving

bool IncomeExpenseWriter::checkBeforeSave(DayBill &bill)
{
    // Only a save that replaces a loaded day can touch existing goods entries.
    if (bill.mode() != DayBill::Mode::Modify)
        return true;
    // Entries made by a goods bill are changed only there: no row of the
    // buffer, nor any entry the take-back would remove, may carry one.
    const RecordBuffer &b = bill.buffer();
    bool goods = false;
    for (int r = 0; r < b.rowCount() && !goods; ++r)
        goods = !blank(b.text(r, F_GOODS));
    // When the buffer shows none, the stored entries of the scope are counted too. This catches
    // any the buffer does not hold.
    if (!goods) {
        const DayScope s = bill.scope();
        Statement q = bill.connection().prepare(
            QStringLiteral("select count(*) from consume_record where %1 and trim(coalesce(djbh,''))<>''")
                .arg(s.where()));
        s.bind(q);
        goods = q.next() && q.integer(0) > 0;
    }
    if (goods) {
        showInfo(S(977));
        return false;
    }
    return true;
}

// Steps in order: account and person on every row, building rows_, the amount rule, readings,
// budget, then name-to-id resolution. Each refusal makes the offending row current where it has
// one, and returns false before anything is written.
bool IncomeExpenseWriter::prepareSave(DayBill &bill)
{
    RecordBuffer &b = bill.buffer();
    // Every row needs an account and a person.
    for (int r = 0; r < b.rowCount(); ++r) {
        if (blank(b.text(r, F_BANK))) {
            b.setCurrentRow(r);
            showInfo(S(311));
            return false;
        }
        if (blank(b.text(r, F_PERSON))) {
            b.setCurrentRow(r);
            showInfo(S(312));
            return false;
        }
    }
    rows_.clear();
    rows_.reserve(b.rowCount());
    const bool modify = bill.mode() == DayBill::Mode::Modify;
    for (int r = 0; r < b.rowCount(); ++r) {
        BillRow w;
        // A new bill carries no ids, so writeRows draws new ones. Modify keeps each row's id.
        w.recordId = modify ? b.text(r, F_RECORDID) : QString();
        w.recordType = b.text(r, F_TYPE);
        w.typeId = b.text(r, F_TYPEID);
        w.amount = b.money(r, F_MONEY);
        w.bankId = bill.accountIdOfRow(r);
        w.remark = b.text(r, F_REMARK);
        w.personId = bill.personIdOfRow(r);
        w.personName = b.text(r, F_PERSON);
        w.date = b.date(r, F_DATE);
        w.treeNodeId = b.text(r, F_NODE);
        w.stockId = b.text(r, F_STOCK);
        w.mlv = int(b.integer(r, F_MLV));
        w.linkId = b.text(r, F_LINKID);
        w.voucher = b.text(r, F_VOUCHER);
        w.advance = b.boolean(r, F_ADVANCE);
        if (keepsOdometer()) {
            w.vehicleId = vehicleIdOfRow(b, r);
            // A typed name that matches no vehicle is refused with the same message as the
            // typed-text check.
            if (!blank(b.text(r, F_VEHICLE)) && w.vehicleId.isEmpty()) {
                b.setCurrentRow(r);
                showInfo(QLatin1Char('"') + b.text(r, F_VEHICLE).trimmed() + QLatin1Char('"') + S(3646));
                return false;
            }
            // Goes through text with three decimals to get thousandths: 42.5 becomes "42.500",
            // then 42500. A quantity that does not parse stores 0.
            w.fuelQty = parseQuantity(QString::number(b.real(r, F_FUELQTY), 'f', 3)).thousandths.value_or(0);
            w.fullFill = b.boolean(r, F_FULL);
            w.missedFill = b.boolean(r, F_MISSED);
        }
        rows_.push_back(w);
    }
    // The one amount rule of every bill row.
    for (int r = 0; r < rows_.size(); ++r) {
        // A nonzero result is the string number of the message to show.
        if (const int problem = rowAmountProblem(rows_[r].amount, false)) {
            b.setCurrentRow(r);
            showInfo(S(problem));
            return false;
        }
    }
    // Readings are confirmed before the budget, so declining them asks no budget question.
    if (keepsOdometer() && !confirmDoubtfulReadings(bill))
        return false;
    // The budget, before anything is written.
    if (k_.usesBudget && !checkBudget(bill.connection(), rows_))
        return false;
    // A name that no list entry carries cannot be written: the save fails
    // like any other error of the writing.
    for (int r = 0; r < rows_.size(); ++r) {
        // An empty id means the name matched no list entry. The OrThrow lookup is called only to
        // make the save fail; its value is not used.
        if (rows_[r].bankId.isEmpty())
            bill.accountIdOrThrow(r);
        if (rows_[r].personId.isEmpty())
            bill.personIdOrThrow(r);
    }
    return true;
}

// Hands the whole loaded scope to posting, which removes those entries and their balance moves.
void IncomeExpenseWriter::takeBack(DayWrite &w) { w.posting.takeBack(w.scope); }

QStringList IncomeExpenseWriter::writeRows(DayWrite &w)
{
    QStringList ids;
    for (const BillRow &r : rows_) {
        // Kept ids let rewritten entries keep them. New ids are drawn inside the save's
        // transaction.
        const QString id = r.recordId.isEmpty() ? w.newId(k_.day.prefix) : r.recordId;
        const QString rdate = r.date.toString(QStringLiteral("yyyy-MM-dd"));
        // One time per row, used for both the insert and the posting.
        const QString rtime = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        // The remark and voucher are stored with a trailing space, and posting gets the same
        // padded remark.
        const QString remark = r.remark + QLatin1Char(' ');

        // The first row prepares the insert; later rows reset and rebind it through statement().
        Statement &ins = w.statement("insert", QStringLiteral(
            "insert into consume_record(recordid,recordtype,rmoney,BankId,remark,userid,Customer,rdate,rtime,"
            "TreeNodeID,TypeId,Stockid,mlv,Linkid,piaohao,usuf,VehicleId,FuelQty,FullFill,MissedFill)"
            " values(:recordid,:recordtype,:rmoney,:BankId,:remark,:userid,:Customer,:rdate,:rtime,:TreeNodeID,"
            ":TypeId,:Stockid,:mlv,:Linkid,:piaohao,:usuf,:VehicleId,:FuelQty,:FullFill,:MissedFill) "));
        ins.bind(QStringLiteral("recordid"), id)
            .bind(QStringLiteral("recordtype"), r.recordType)
            .bind(QStringLiteral("rmoney"), r.amount)
            .bind(QStringLiteral("BankId"), r.bankId)
            .bind(QStringLiteral("remark"), remark)
            .bind(QStringLiteral("userid"), w.userId)
            .bind(QStringLiteral("Customer"), r.personId)
            .bind(QStringLiteral("rdate"), rdate)
            .bind(QStringLiteral("rtime"), rtime)
            .bind(QStringLiteral("TreeNodeID"), r.treeNodeId)
            .bind(QStringLiteral("TypeId"), orSpace(r.typeId))
            .bind(QStringLiteral("Stockid"), orSpace(r.stockId))
            .bind(QStringLiteral("mlv"), r.mlv)
            .bind(QStringLiteral("Linkid"), orSpace(r.linkId))
            .bind(QStringLiteral("piaohao"), r.voucher + QLatin1Char(' '))
            .bind(QStringLiteral("usuf"), r.advance)
            // An entry that names no vehicle stays out of the vehicles' index.
            .bind(QStringLiteral("VehicleId"), r.vehicleId.isEmpty() ? QVariant() : QVariant(r.vehicleId))
            .bind(QStringLiteral("FuelQty"), r.fuelQty)
            .bind(QStringLiteral("FullFill"), r.fullFill)
            .bind(QStringLiteral("MissedFill"), r.missedFill);
        ins.exec();

        // Each entry's balance move follows its insert. The type id goes to posting as settledId
        // unpadded, while the insert pads it with orSpace.
        w.posting.apply({.recordId = id,
                         .amount = r.amount,
                         .bankId = r.bankId,
                         .personId = r.personId,
                         .linkId = r.linkId,
                         .categoryId = r.treeNodeId,
                         .settledId = r.typeId,
                         .date = r.date,
                         .advance = r.advance,
                         .stockId = r.stockId,
                         .margin = r.mlv,
                         .text = r.recordType,
                         .remark = remark,
                         .userId = w.userId,
                         .time = rtime});
        // Ids are returned in row order, new and kept alike.
        ids << id;
    }
    return ids;
}

} // namespace castrel
