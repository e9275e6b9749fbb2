// The income and expense bills: their kinds table and what only they enter.
#include "bill.h"

#include "billfields.h"
#include "incomeexpensewriter.h"
#include "session.h"
#include "stringtable.h"
#include "sysvalue.h"

namespace castrel {

using namespace billfields;

namespace {
// True for empty text and for text of only whitespace, so a contact id made of spaces counts as no
// contact.
bool blank(const QString &s) { return s.trimmed().isEmpty(); }
} // namespace

// Each kind's table is a function-local static built on first call and kept for the program's
// life, so callers (the constructor keeps a pointer) may hold the reference; any kind other than
// Expense gets the income table.
const BillKindInfo &billKindInfo(BillKind kind)
{
    // Expense offers only accounts with Iskzf nonzero, sorted by short name in pinyin order, and
    // moves a written row's account by -1 times its amount, so an expense of 50 lowers the balance
    // by 50.
    static const BillKindInfo expense{
        .kind = BillKind::Expense,
        .day = {.windowName = QStringLiteral("FConsume"),
                .registryCaption = 1015,
                .prefix = QStringLiteral("XFH"),
                .title = 307,
                .personLabel = 672,
                .accountQuery = QStringLiteral("select Bankid,ShortName,Beactive from BankType where Iskzf<>0 "
                                              "order by ShortName collate PINYIN"),
                .noAccounts = 669,
                .reportTemplate = QStringLiteral("Payout.fr3"),
                .emptyDayMessage = 335,
                .deleteQuestion = 321,
                .hasGridMenu = true},
        .pickerKind = QStringLiteral("Consume"),
        .treeCode = QStringLiteral("consume_type"),
        .accountSign = -1,
        .settledBalance = QStringLiteral("yfye"),
        .advanceBalance = QStringLiteral("ufye"),
        .advancePrefix = QStringLiteral("UFH"),
        .drawKind = QStringLiteral("YFH"),
        .drawCaption = QStringLiteral("提取应付款(&T)"),
        .usesBudget = true,
        .missingCategory = 328,
        .missingAmount = 329,
        .drawRefused = 337,
        .captionCategory = 322, .captionAmount = 323, .captionAccount = 324, .captionDate = 325,
        .captionPerson = 326,
        .captionAdvance = 802};
    // Income offers every account and moves it by +1 times the amount, so an income of 50 raises
    // the balance by 50; it has no budget check.
    static const BillKindInfo income{
        .kind = BillKind::Income,
        .day = {.windowName = QStringLiteral("Fearning"),
                .registryCaption = 1014,
                .prefix = QStringLiteral("SRH"),
                .title = 363,
                .personLabel = 673,
                .accountQuery = QStringLiteral("select Bankid,ShortName,Beactive from BankType order by ShortName collate PINYIN"),
                .noAccounts = 669,
                .reportTemplate = QStringLiteral("Income.fr3"),
                .emptyDayMessage = 376,
                .deleteQuestion = 368,
                .loadFailure = 375,
                .setUpFailure = 367},
        .pickerKind = QStringLiteral("Earning"),
        .treeCode = QStringLiteral("earning_type"),
        .accountSign = 1,
        .settledBalance = QStringLiteral("ysye"),
        .advanceBalance = QStringLiteral("usye"),
        .advancePrefix = QStringLiteral("USH"),
        .drawKind = QStringLiteral("YSH"),
        .drawCaption = S(364),
        .usesBudget = false,
        .missingCategory = 373,
        .missingAmount = 374,
        .drawRefused = 336,
        .captionCategory = 369, .captionAmount = 370, .captionAccount = 371, .captionDate = 674,
        .captionPerson = 372,
        .captionAdvance = 798};
    return kind == BillKind::Expense ? expense : income;
}

// The writer is built from the same kind table that kind_ points to, so both see the same prefix
// and balances.
Bill::Bill(BillKind kind, Connection &conn, const QString &userId, bool admin, QObject *parent)
    : DayBill(std::make_unique<IncomeExpenseWriter>(billKindInfo(kind)), conn, userId, admin, parent),
      kind_(&billKindInfo(kind))
{
    // The cast relies on the base holding the IncomeExpenseWriter created in the initializer list
    // above.
    auto *writer = static_cast<IncomeExpenseWriter *>(&this->writer());
    // Only a writer that keeps an odometer gets the following cells; every other bill returns with
    // no connection made.
    if (!writer->keepsOdometer())
        return;
    // The cells that follow others in the car-costs expense bill: the
    // vehicle follows the driver (their last vehicle, or the only one), the
    // vehicle's hidden id its name, the price per litre the amount and the
    // quantity.
    connect(&buffer(), &RecordBuffer::valueChanged, this, [this, writer](int row, int field) {
        RecordBuffer &b = buffer();
        // The setValue calls below emit valueChanged again; while following_ is set those nested
        // calls return at once, so one edit is followed through one step only. Rows out of range
        // are ignored.
        if (following_ || row < 0 || row >= b.rowCount())
            return;
        const QString name = b.fields().at(field).name;
        following_ = true;
        if (name == F_PERSONID) {
            // A failing look-up leaves the vehicle to the user.
            QString id;
            try {
                id = defaultVehicleFor(connection(), b.text(row, F_PERSONID));
            } catch (const DbError &) {
            }
            // Only a vehicle the writer knows is written; otherwise both vehicle cells keep their
            // values.
            if (const VehicleChoice *v = writer->vehicle(id)) {
                b.setValue(row, b.fieldIndex(F_VEHICLE), v->name);
                b.setValue(row, b.fieldIndex(F_VEHICLEID), v->id);
            }
        } else if (name == F_VEHICLE) {
            b.setValue(row, b.fieldIndex(F_VEHICLEID), writer->vehicleIdOfName(b.text(row, F_VEHICLE)));
        } else if (name == F_MONEY || name == F_FUELQTY) {
            const std::optional<double> price = IncomeExpenseWriter::unitPrice(b, row);
            // With no price to derive, the unit-price cell is cleared with a null value rather
            // than keeping a stale one.
            b.setValue(row, b.fieldIndex(F_UNITPRICE), price ? QVariant(*price) : QVariant());
        }
        following_ = false;
    });
}

Bill::~Bill() = default;

Bill *Bill::forCurrentUser(BillKind kind, QObject *parent)
{
    return new Bill(kind, db(), CurrentUser.UserId, CurrentUser.Admin, parent);
}

// Editions at level 0 or 1 get no draw button.
bool Bill::drawAvailable() { return currentEdition().level > 1; }

bool Bill::chooseCategory(const CategoryChoice &c)
{
    if (!ensureRow())
        return false;
    RecordBuffer &b = buffer();
    b.setValue(F_TYPE, c.caption);
    b.setValue(F_NODE, c.id);
    b.setValue(F_STOCK, c.stockId);
    b.setValue(F_MLV, c.mlv);
    // The account reset takes the name and the id from the same first list entry, so the hidden id
    // matches the shown name.
    b.setValue(F_BANK, accounts().first().name);
    b.setValue(F_ACCOUNTID, accounts().first().id);
    b.setValue(F_USER, userId());
    b.setValue(F_PERSON, headerPerson());
    b.setValue(F_PERSONID, headerPersonId());
    b.setValue(F_DATE, day().date());
    b.setValue(F_ADVANCE, false);
    return true;
}

bool Bill::toggleAdvance()
{
    RecordBuffer &b = buffer();
    if (b.isEmpty())
        return false;
    // The advance flag needs a contact, so a row with a blank hidden contact id gets string 828
    // and keeps its flag.
    if (blank(b.currentText(F_LINKID))) {
        showInfo(S(828));
        return false;
    }
    b.setValue(F_ADVANCE, !b.boolean(b.currentRow(), F_ADVANCE));
    return true;
}

bool Bill::prepareDraw()
{
    // The question about dropping unsaved rows comes before the modify-mode check, so in modify
    // mode the user may be asked and then refused with the kind's drawRefused string.
    if (!isReady() || !mayDropRows())
        return false;
    if (mode() == Mode::Modify) {
        showInfo(S(kind_->drawRefused));
        return false;
    }
    return true;
}

void Bill::loadDrawn(const QStringList &fixedIds)
{
    // An unready bill or an empty choice leaves the buffer as it is.
    if (!isReady() || fixedIds.isEmpty())
        return;
    // The chosen ids are bound one by one, never spliced into the text.
    QStringList marks;
    // One placeholder per chosen id: three ids give "in (:id0,:id1,:id2)".
    for (int i = 0; i < fixedIds.size(); ++i)
        marks << QStringLiteral(":id%1").arg(i);
    // The query shapes fixedsz rows into bill rows: the remaining balance Rye becomes the amount
    // and the day picker's date the row date, account and account id stay blank, zero balances are
    // skipped, and the kind's draw prefix keeps only ids of that kind.
    const QString sql = QStringLiteral(
        "select a.fixedid as recordid,a.fixedtype as recordtype,a.fixedid as TypeId,a.Rye as Rmoney,'' as BankId,"
        "a.Stockid,a.mlv,d.Linkman,d.Linkid,:rq as rdate,a.userid,c.username as Customer,a.TreeNodeID,a.remark,"
        "'' as piaohao,0 as usuf,a.djbh,'' as AccountId,a.Customer as PersonId"
        " from fixedsz a,UserDoc c,AddressList d"
        " where a.Customer=c.userid and a.Linkid=d.Linkid and a.Rye<>0 and a.fixedid like '%1%'"
        " and a.fixedid in (%2) order by a.fixedid")
        .arg(kind_->drawKind, marks.join(QLatin1Char(',')));
    Statement q = connection().prepare(sql);
    q.bind(QStringLiteral("rq"), day().date().toString(QStringLiteral("yyyy-MM-dd")));
    for (int i = 0; i < fixedIds.size(); ++i) {
        QString id = fixedIds[i].trimmed();
        // An id wrapped in single quotes is bound without them, so 'YFH001' becomes YFH001; a lone
        // quote is too short and stays as it is.
        if (id.size() >= 2 && id.startsWith(QLatin1Char('\'')) && id.endsWith(QLatin1Char('\'')))
            id = id.mid(1, id.size() - 2);
        q.bind(marks[i], id);
    }
    replaceRows(q, Drawn);
}

} // namespace castrel
