// The income and expense bill's rules; the saving is in billsave.cpp.
#include "bill.h"

#include "messages.h"
#include "session.h"
#include "stringtable.h"
#include "sysutil.h"
#include "sysvalue.h"
#include "billfields.h"

namespace castrel {

using namespace billfields;

namespace {


// Text of spaces only counts as empty.
bool blank(const QString &s) { return s.trimmed().isEmpty(); }

// Only these four fields get a non-text type; every other field, ids and names included, is text.
FieldType typeOf(const QString &name)
{
    if (name == F_MONEY)
        return FieldType::Money;
    if (name == F_DATE)
        return FieldType::Date;
    if (name == F_MLV)
        return FieldType::Integer;
    if (name == F_ADVANCE)
        return FieldType::Bool;
    return FieldType::Text;
}

} // namespace

// Two function-local statics built on first call: the reference stays valid for the program's
// life, which is why Bill keeps a pointer in kind_. Any kind other than Expense gets the income
// entry. The income entry reads S(364) when it is built, so the string table must be loaded before
// the first call.
const BillKindInfo &billKindInfo(BillKind kind)
{
    static const BillKindInfo expense{
        BillKind::Expense, QStringLiteral("FConsume"), 1015, QStringLiteral("XFH"), 307, 672,
        QStringLiteral("Consume"), QStringLiteral("consume_type"),
        QStringLiteral("select Bankid,ShortName from BankType where Iskzf=-1 order by ShortName"), -1,
        QStringLiteral("yfye"), QStringLiteral("ufye"), QStringLiteral("UFH"), QStringLiteral("YFH"),
        QStringLiteral("提取应付款(&T)"), true, QStringLiteral("Payout.fr3"), 335, 321, 328, 329, 337, true,
        322, 323, 324, 325, 326, 802};
    static const BillKindInfo income{
        BillKind::Income, QStringLiteral("Fearning"), 1014, QStringLiteral("SRH"), 363, 673,
        QStringLiteral("Earning"), QStringLiteral("earning_type"),
        QStringLiteral("select Bankid,ShortName from BankType order by ShortName"), 1,
        QStringLiteral("ysye"), QStringLiteral("usye"), QStringLiteral("USH"), QStringLiteral("YSH"),
        S(364), false, QStringLiteral("Income.fr3"), 376, 368, 373, 374, 336, false,
        369, 370, 371, 674, 372, 798};
    return kind == BillKind::Expense ? expense : income;
}

Bill::Bill(BillKind kind, Connection &conn, const QString &userId, bool admin, QObject *parent)
    : QObject(parent), kind_(&billKindInfo(kind)), conn_(conn), userId_(userId), admin_(admin)
{
    // checkRow decides every store attempt; on false it has filled r with the message and the
    // field to focus.
    buffer_.beforePost = [this](RecordBuffer &b, PostRefusal &r) { return checkRow(b, r); };
    // A row stored with neither category nor amount is dropped at once.
    buffer_.afterPost = [](RecordBuffer &b) {
        // Only the caption field F_TYPE is tested here, on the row just stored.
        if (b.currentRow() >= 0 && b.currentText(F_TYPE).isEmpty())
            b.deleteCurrent();
    };
    // New rows are allowed only outside Modify mode and while no goods-bill entry locks the rows,
    // the same rule newRow keeps.
    buffer_.canInsert = [this](RecordBuffer &) { return mode_ != Mode::Modify && !rowsLocked_; };
    // The bill is the one place that tells the user why a row was refused,
    // whoever tried to store it; the window only moves the focus.
    connect(&buffer_, &RecordBuffer::postRefused, this, [this](const PostRefusal &r) {
        // reportsRefusals_ can silence the message, and a refusal without a message is never
        // shown.
        if (reportsRefusals_ && !r.message.isEmpty())
            showInfo(r.message);
    });
    day_ = QDateTime::currentDateTime();
}

Bill::~Bill() = default;

Bill *Bill::forCurrentUser(BillKind kind, QObject *parent)
{
    // The bill uses the application connection and the session's current user and admin flag; it
    // belongs to parent.
    return new Bill(kind, db(), CurrentUser.UserId, CurrentUser.Admin, parent);
}

bool Bill::setUp()
{
    // Both lists are cleared first so setUp can run again without doubling entries.
    persons_.clear();
    accounts_.clear();
    Statement people = conn_.prepare(
        QStringLiteral("select userid,username from userdoc where userid like :userid order by UserCode"));
    // An administrator gets every user through the "%" pattern; anyone else only the rows matching
    // their own id.
    people.bind(QStringLiteral("userid"), admin_ ? QStringLiteral("%") : userId_);
    while (people.next()) {
        persons_.push_back({people.text(0), people.text(1)});
        // headerPerson_ becomes the name of the logged-in user's row, compared without case; when
        // no row matches it keeps its earlier value.
        if (people.text(0).compare(userId_, Qt::CaseInsensitive) == 0)
            headerPerson_ = people.text(1);
    }
    // The query depends on the kind: the expense one keeps only banks with Iskzf=-1, the income
    // one lists every bank.
    Statement banks = conn_.prepare(kind_->accountQuery);
    while (banks.next())
        accounts_.push_back({banks.text(0), banks.text(1)});
    // Without an account chooseCategory would have no first account to take, so setUp stops with
    // ready_ false, and most entering and loading methods then return at once.
    if (accounts_.isEmpty()) {
        showInfo(S(669));
        ready_ = false;
        return false;
    }
    ready_ = true;
    startNewBill();
    return true;
}

void Bill::startNewBill()
{
    // The mode and the lock flag are reset before the fields are rebuilt, and recordFilter_ is
    // cleared so a later loadDay reads the whole day again.
    setMode(Mode::New);
    recordFilter_.clear();
    setRowsLocked(false);
    openBuffer(Source::NewBill);
    day_ = QDateTime::currentDateTime();
}

void Bill::setMode(Mode m)
{
    // No signal when the mode is unchanged, so listeners react only to real switches;
    // setRowsLocked follows the same rule.
    if (m == mode_)
        return;
    mode_ = m;
    emit modeChanged(m);
}

void Bill::setRowsLocked(bool locked)
{
    if (locked == rowsLocked_)
        return;
    rowsLocked_ = locked;
    emit rowsLockedChanged(locked);
}

bool Bill::setHeaderPerson(const QString &name)
{
    // The name is kept even when unknown; the return tells whether it is in persons_, and
    // chooseCategory then stores an empty person id for an unknown name.
    headerPerson_ = name;
    return indexOfName(persons_, name) >= 0;
}

QStringList Bill::accountNames() const
{
    QStringList l;
    for (const ListEntry &e : accounts_)
        l << e.name;
    return l;
}

QStringList Bill::personNames() const
{
    QStringList l;
    for (const ListEntry &e : persons_)
        l << e.name;
    return l;
}

// Drawing fixed entries needs an edition level above 1.
bool Bill::drawAvailable() { return currentEdition().level > 1; }

int Bill::indexOfName(const QVector<ListEntry> &list, const QString &name)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return i;
    return -1;
}

// The stored id wins when its entry (id compared without case) still carries the row's name, so
// two persons of the same name keep their own ids; else the first entry of that name is used, or
// an empty id. E.g. persons {A1, Li}, {A2, Li}: name Li with id a2 gives A2, with no id A1.
QString Bill::idOfRow(const QVector<ListEntry> &list, const QString &name, const QString &id)
{
    if (!id.isEmpty())
        for (const ListEntry &e : list)
            if (e.id.compare(id, Qt::CaseInsensitive) == 0 && e.name == name)
                return e.id;
    const int i = indexOfName(list, name);
    return i < 0 ? QString() : list[i].id;
}

QString Bill::accountIdOfRow(int row) const
{
    return idOfRow(accounts_, buffer_.text(row, F_BANK), buffer_.text(row, F_ACCOUNTID));
}

QString Bill::personIdOfRow(int row) const
{
    return idOfRow(persons_, buffer_.text(row, F_PERSON), buffer_.text(row, F_PERSONID));
}

// ---------------------------------------------------------------- buffer

QVector<FieldDef> Bill::fieldsFor(Source source) const
{
    // Field order follows the query that fills the buffer; the grid shows
    // the visible fields in this order.
    static const QStringList newBill = {F_RECORDID, F_TYPE, F_TYPEID, F_MONEY, F_BANK, F_DATE, F_USER, F_PERSON,
                                        F_LINKMAN, F_NODE, F_REMARK, F_STOCK, F_MLV, F_LINKID, F_VOUCHER,
                                        F_ADVANCE, F_GOODS};
    static const QStringList day = {F_RECORDID, F_TYPE, F_TYPEID, F_MONEY, F_BANK, F_DATE, F_USER, F_PERSON,
                                    F_NODE, F_STOCK, F_MLV, F_LINKMAN, F_LINKID, F_REMARK, F_VOUCHER, F_ADVANCE,
                                    F_GOODS};
    static const QStringList draw = {F_RECORDID, F_TYPE, F_TYPEID, F_MONEY, F_BANK, F_STOCK, F_MLV, F_LINKMAN,
                                     F_LINKID, F_DATE, F_USER, F_PERSON, F_NODE, F_REMARK, F_VOUCHER, F_ADVANCE,
                                     F_GOODS};
    // Each list must follow its source's column order: the day query selects Linkman after mlv,
    // the draw query selects Stockid and mlv before the date.
    QStringList names = source == Source::NewBill ? newBill : source == Source::Day ? day : draw;
    // Both ids go at the end of every list, matching the last two columns, AccountId and PersonId,
    // of both queries.
    names << F_ACCOUNTID << F_PERSONID;

    // Hidden fields keep ids and bookkeeping values in the buffer without grid columns.
    static const QStringList hidden = {F_GOODS, F_RECORDID, F_TYPEID, F_STOCK, F_MLV, F_USER, F_LINKID, F_NODE,
                                       F_ACCOUNTID, F_PERSONID};
    const QString edition = currentEdition().code;
    const bool expense = kind_->kind == BillKind::Expense;
    QVector<FieldDef> fields;
    for (const QString &n : names) {
        FieldDef f;
        f.name = n;
        f.type = typeOf(n);
        f.visible = !hidden.contains(n);
        if (n == F_TYPE) {
            f.caption = S(kind_->captionCategory);
            f.widthChars = 20;
            f.button = CellButton::Ellipsis;
        } else if (n == F_MONEY) {
            f.caption = S(kind_->captionAmount);
            f.widthChars = 12;
            f.displayFormat = QStringLiteral("0.00");
            f.button = CellButton::Calculator;
        } else if (n == F_BANK) {
            f.caption = S(kind_->captionAccount);
            f.widthChars = 14;
            f.button = CellButton::PickList;
            // The pick lists copy the names as they are when the fields are built; setUp fills the
            // lists before its startNewBill opens the buffer.
            f.pickList = accountNames();
        } else if (n == F_DATE) {
            f.caption = S(kind_->captionDate);
            f.widthChars = 12;
            f.displayFormat = QStringLiteral("yyyy-mm-dd");
            f.button = CellButton::Calendar;
        } else if (n == F_PERSON) {
            f.caption = S(kind_->captionPerson);
            f.widthChars = 12;
            f.button = CellButton::PickList;
            f.pickList = personNames();
        } else if (n == F_REMARK) {
            f.caption = S(109);
            f.widthChars = 22;
        } else if (n == F_LINKMAN || n == F_VOUCHER || n == F_ADVANCE) {
            if (n == F_ADVANCE)
                f.readOnly = true;
            if (edition == QLatin1String("Orvanel")) {
                f.visible = false;
            } else if (edition == QLatin1String("Tesmira") && expense) {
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
                f.caption = S(kind_->captionAdvance);
                f.widthChars = 10;
            }
            // Drawn rows never carry the advance flag.
            if (n == F_ADVANCE && source == Source::Draw)
                f.visible = false;
        }
        fields.push_back(f);
    }
    return fields;
}

void Bill::openBuffer(Source source)
{
    // Replacing the field list clears the rows of the previous source; loadDay and loadDrawn load
    // their rows right after.
    buffer_.setFields(fieldsFor(source));
}

QStringList Bill::visibleCaptions() const
{
    QStringList l;
    for (const FieldDef &f : buffer_.fields())
        if (f.visible)
            l << (f.caption.isEmpty() ? f.name : f.caption);
    return l;
}

bool Bill::checkRow(RecordBuffer &b, PostRefusal &r)
{
    // The category is judged by its node id F_NODE, not its caption; the amount by whether the
    // field is null.
    const bool hasCategory = !blank(b.currentText(F_NODE));
    const bool hasAmount = !b.current(F_MONEY).isNull();
    const bool zeroAmount = hasAmount && b.money(b.currentRow(), F_MONEY).isZero();
    auto refuse = [&](const QString &message, const QString &field) {
        r.message = message;
        r.focusField = field;
        return false;
    };
    // Worked cases: amount 5 without a node is refused with focus on F_TYPE, the column the user
    // edits; a node with amount 0, or with no amount, is refused with focus on F_MONEY.
    if (!hasCategory && hasAmount)
        return refuse(S(kind_->missingCategory), F_TYPE);
    if ((hasCategory && !hasAmount) || zeroAmount)
        return refuse(S(kind_->missingAmount), F_MONEY);
    // A row with neither category nor amount still needs an account, a date
    // and a person; one that has them is stored and then dropped (afterPost).
    if (blank(b.currentText(F_BANK)))
        return refuse(S(330), F_BANK);
    // An empty or unparsable date is refused like a missing one.
    if (!b.date(b.currentRow(), F_DATE).isValid())
        return refuse(S(331), F_DATE);
    if (blank(b.currentText(F_PERSON)))
        return refuse(S(332), F_PERSON);
    return true;
}

// ---------------------------------------------------------------- entering

bool Bill::ensureRow()
{
    if (!ready_)
        return false;
    // An empty buffer gets a row first; otherwise the values go into the current row.
    if (buffer_.isEmpty())
        return buffer_.append();
    return true;
}

bool Bill::chooseCategory(const CategoryChoice &c)
{
    if (!ensureRow())
        return false;
    // Choosing a category fills the row's defaults too: the first account, the logged-in user, the
    // header person, the bill's day and a cleared advance flag, overwriting an account or person
    // chosen earlier on that row.
    buffer_.setValue(F_TYPE, c.caption);
    buffer_.setValue(F_NODE, c.id);
    buffer_.setValue(F_STOCK, c.stockId);
    buffer_.setValue(F_MLV, c.mlv);
    buffer_.setValue(F_BANK, accounts_.first().name);
    buffer_.setValue(F_ACCOUNTID, accounts_.first().id);
    buffer_.setValue(F_USER, userId_);
    buffer_.setValue(F_PERSON, headerPerson_);
    const int p = indexOfName(persons_, headerPerson_);
    // An unknown header person leaves the person id empty.
    buffer_.setValue(F_PERSONID, p < 0 ? QString() : persons_[p].id);
    buffer_.setValue(F_DATE, day_.date());
    buffer_.setValue(F_ADVANCE, false);
    return true;
}

bool Bill::typeAmount(const QString &text)
{
    if (!ensureRow())
        return false;
    // Only text that is an exact amount (at most four decimals, no
    // exponent) is taken; the grid refuses the same texts.
    const std::optional<Money> m = Money::parse(text);
    // The refused text is shown in quotes before the message.
    if (!m) {
        showInfo(QLatin1Char('"') + text + QLatin1Char('"') + S(333));
        return false;
    }
    buffer_.setMoney(F_MONEY, *m);
    return true;
}

// An unknown name gives index -1, so nothing changes and false is returned.
bool Bill::typeAccount(const QString &text) { return chooseAccount(indexOfName(accounts_, text)); }

bool Bill::chooseAccount(int index)
{
    if (index < 0 || index >= accounts_.size() || !ensureRow())
        return false;
    buffer_.setValue(F_BANK, accounts_[index].name);
    buffer_.setValue(F_ACCOUNTID, accounts_[index].id);
    return true;
}

bool Bill::typePerson(const QString &text) { return choosePerson(indexOfName(persons_, text)); }

bool Bill::choosePerson(int index)
{
    if (index < 0 || index >= persons_.size() || !ensureRow())
        return false;
    buffer_.setValue(F_PERSON, persons_[index].name);
    buffer_.setValue(F_PERSONID, persons_[index].id);
    return true;
}

bool Bill::chooseContact(const QString &linkId, const QString &linkman)
{
    if (!ensureRow())
        return false;
    buffer_.setValue(F_LINKID, linkId);
    buffer_.setValue(F_LINKMAN, linkman);
    return true;
}

bool Bill::toggleAdvance()
{
    if (buffer_.isEmpty())
        return false;
    // The advance flag can be set only on a row that has a contact.
    if (blank(buffer_.currentText(F_LINKID))) {
        showInfo(S(828));
        return false;
    }
    buffer_.setValue(F_ADVANCE, !buffer_.boolean(buffer_.currentRow(), F_ADVANCE));
    return true;
}

QString Bill::contactSearchSql()
{
    // Both pattern parameters are named and must both be bound by the caller.
    return QStringLiteral(
        "select Linkid,LinkCode,Linkman,Linkadd,Linkphone,Email,QQMSN from AddressList "
        " where beactive<>0 and (LinkCode like :LinkCode or Linkman like :Linkman) order by LinkCode");
}

bool Bill::newRow()
{
    // No new rows in Modify mode or while goods-bill entries lock the day.
    if (!ready_ || mode_ == Mode::Modify || rowsLocked_)
        return false;
    if (buffer_.isEmpty())
        return buffer_.append();
    const int row = buffer_.currentRow();
    // Not on the last row: move down one; the return reports whether the buffer really moved.
    if (row + 1 < buffer_.rowCount()) {
        buffer_.setCurrentRow(row + 1);
        return buffer_.currentRow() == row + 1;
    }
    // On the last row: a fresh row that holds nothing yet stays the new row.
    if (buffer_.state() == RecordBuffer::State::Insert && buffer_.currentText(F_TYPE).isEmpty()
        && buffer_.current(F_MONEY).isNull())
        return false;
    return buffer_.append();
}

bool Bill::appendFromMenu()
{
    // Unlike newRow it checks neither mode_ nor rowsLocked_ itself, and needs a row already in the
    // buffer.
    if (!ready_ || buffer_.isEmpty())
        return false;
    return buffer_.append();
}

bool Bill::deleteRow()
{
    if (!ready_ || buffer_.isEmpty() || rowsLocked_)
        return false;
    // Any answer other than Ok keeps the row.
    if (ask(S(kind_->deleteQuestion), MsgButtons::OkCancel, MsgIcon::Information, MsgAnswer::Ok, S(82))
        != MsgAnswer::Ok)
        return false;
    return buffer_.deleteCurrent();
}

// ---------------------------------------------------------------- loading

Bill::LoadResult Bill::loadDay()
{
    if (!ready_)
        return LoadResult::Cancelled;
    // Rows already in the buffer are discarded only after the user confirms.
    if (!buffer_.isEmpty()
        && ask(S(334), MsgButtons::OkCancel, MsgIcon::Information, MsgAnswer::Ok, S(82)) != MsgAnswer::Ok)
        return LoadResult::Cancelled;
    // loadedDay_ records the day actually loaded, apart from day_, which the user may change
    // afterwards.
    loadedDay_ = day_.date();
    // "+" keeps the engine on the date index (neither the id prefix, which
    // matches a whole kind, nor the order by id may pull it onto the id
    // index): a day is a few rows of a ledger of millions.
    const QString sql = QStringLiteral(
        "select a.recordid,a.recordtype,a.TypeId,a.Rmoney,b.ShortName as BankId,a.Rdate,a.userid,"
        " c.username as Customer,a.TreeNodeID,a.Stockid,a.mlv,d.Linkman,a.Linkid,a.remark,a.piaohao,a.usuf,"
        "a.djbh,a.BankId as AccountId,a.Customer as PersonId"
        " from consume_record a left join AddressList d on a.Linkid=d.Linkid"
        " left join BankType b on a.BankId=b.BankId left join UserDoc c on a.Customer=c.userid"
        " where +a.RecordId like '%1%' and a.Rdate=:rq and a.userid like :userid %2 order by +a.recordid")
        .arg(kind_->prefix, recordFilter_.isEmpty() ? QString() : QStringLiteral(" and a.RecordId = :filter"));
    try {
        openBuffer(Source::Day);
        Statement q = conn_.prepare(sql);
        q.bind(QStringLiteral("rq"), loadedDay_.toString(QStringLiteral("yyyy-MM-dd")));
        q.bind(QStringLiteral("userid"), userPattern());
        if (!recordFilter_.isEmpty())
            q.bind(QStringLiteral("filter"), recordFilter_);
        buffer_.load(q);
    } catch (const DbError &e) {
        // Only the income bill catches the error: it empties the fields, shows the message and
        // cancels.
        if (kind_->kind == BillKind::Expense)
            throw;  // the application's general error report
        buffer_.setFields({});
        showMessage(S(375) + QLatin1Char('\r') + e.message(), QString(), MsgIcon::None);
        return LoadResult::Cancelled;
    }
    // Goods-bill entries are changed only by their goods bill: any of them
    // in the day locks the rows (and saving refuses the day).
    bool goods = false;
    // The scan stops at the first row that names a goods bill.
    for (int r = 0; r < buffer_.rowCount() && !goods; ++r)
        goods = !blank(buffer_.text(r, F_GOODS));
    setRowsLocked(goods);
    // An empty day leaves the mode as it was and the buffer with the day's fields and no rows.
    if (buffer_.isEmpty()) {
        showInfo(loadedDay_.toString(QStringLiteral("yyyy-MM-dd")) + S(kind_->emptyDayMessage));
        return LoadResult::Empty;
    }
    // The first row becomes current, and Modify mode then blocks new rows and drawing.
    buffer_.first();
    setMode(Mode::Modify);
    return LoadResult::Loaded;
}

Bill::LoadResult Bill::openForEntry(const QString &dateText, const QString &personName, const QString &entryId)
{
    // Only the first ten characters are parsed, so a text with a time after the date still works;
    // an unparsable text gives an invalid date.
    setDay(QDate::fromString(dateText.left(10), QStringLiteral("yyyy-MM-dd")));
    // An unknown person name clears headerPerson_.
    headerPerson_ = indexOfName(persons_, personName) >= 0 ? personName : QString();
    // The entry id narrows loadDay to that one record; recordFilter_ stays set until startNewBill
    // clears it.
    recordFilter_ = entryId;
    return loadDay();
}

bool Bill::prepareDraw()
{
    if (!ready_)
        return false;
    if (!buffer_.isEmpty()
        && ask(S(334), MsgButtons::OkCancel, MsgIcon::Information, MsgAnswer::Ok, S(82)) != MsgAnswer::Ok)
        return false;
    // Drawing is refused in Modify mode, checked after the discard question.
    if (mode_ == Mode::Modify) {
        showInfo(S(kind_->drawRefused));
        return false;
    }
    return true;
}

void Bill::loadDrawn(const QStringList &fixedIds)
{
    if (!ready_ || fixedIds.isEmpty())
        return;
    // The chosen ids are bound one by one, never spliced into the text.
    QStringList marks;
    // One placeholder per id, e.g. three ids give ":id0,:id1,:id2".
    for (int i = 0; i < fixedIds.size(); ++i)
        marks << QStringLiteral(":id%1").arg(i);
    const QString sql = QStringLiteral(
        "select a.fixedid as recordid,a.fixedtype as recordtype,a.fixedid as TypeId,a.Rye as Rmoney,'' as BankId,"
        "a.Stockid,a.mlv,d.Linkman,d.Linkid,:rq as rdate,a.userid,c.username as Customer,a.TreeNodeID,a.remark,"
        "'' as piaohao,0 as usuf,a.djbh,'' as AccountId,a.Customer as PersonId"
        " from fixedsz a,UserDoc c,AddressList d"
        " where a.Customer=c.userid and a.Linkid=d.Linkid and a.Rye<>0 and a.fixedid like '%1%'"
        " and a.fixedid in (%2) order by a.fixedid")
        .arg(kind_->drawKind, marks.join(QLatin1Char(',')));
    openBuffer(Source::Draw);
    Statement q = conn_.prepare(sql);
    // Every drawn row takes the bill's day as its date through :rq.
    q.bind(QStringLiteral("rq"), day_.date().toString(QStringLiteral("yyyy-MM-dd")));
    for (int i = 0; i < fixedIds.size(); ++i) {
        QString id = fixedIds[i].trimmed();
        // A surrounding pair of single quotes is stripped, so 'X' and X bind the same id.
        if (id.size() >= 2 && id.startsWith(QLatin1Char('\'')) && id.endsWith(QLatin1Char('\'')))
            id = id.mid(1, id.size() - 2);
        q.bind(marks[i], id);
    }
    buffer_.load(q);
    buffer_.first();
}

} // namespace castrel
