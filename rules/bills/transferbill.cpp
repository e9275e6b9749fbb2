// The transfer bill (see transferbill.h).
#include "transferbill.h"

#include "session.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QTime>

namespace castrel {

namespace {

// The buffer field names; each must match a column alias in dayQuery's select, or the loaded day
// leaves that column empty.
const QString F_FROM = QStringLiteral("frombank");
const QString F_TO = QStringLiteral("tobank");
const QString F_FROMID = QStringLiteral("frombankid");
const QString F_TOID = QStringLiteral("tobankid");
const QString F_TYPE = QStringLiteral("RecordType");
const QString F_MONEY = QStringLiteral("Rmoney");
const QString F_DATE = QStringLiteral("Rdate");
const QString F_USER = QStringLiteral("UserId");
const QString F_PERSON = QStringLiteral("Customer");
const QString F_REMARK = QStringLiteral("remark");
const QString F_PERSONID = QStringLiteral("PersonId");

// Whitespace alone counts as blank, so a name of spaces is refused like an empty one.
bool blank(const QString &s) { return s.trimmed().isEmpty(); }

// The day-bill core's hooks for transfers: prepareSave turns the grid into rows_, then the core
// calls takeBack (modify mode) and writeRows, which writes rows_ through the save's posting.
class TransferWriter : public DayBillWriter {
public:
    const DayBillKind &kind() const override { return transferKind(); }

    QVector<ListColumn> listColumns() const override
    {
        return {{.nameField = F_FROM, .idField = F_FROMID, .list = ListColumn::List::Accounts},
                {.nameField = F_TO, .idField = F_TOID, .list = ListColumn::List::Accounts},
                {.nameField = F_PERSON, .idField = F_PERSONID, .list = ListColumn::List::Persons}};
    }

    // Builds the grid's columns in buffer order; a caption of 0 makes a column hidden, which is
    // how the ids, type, user and person id travel with a row unseen.
    QVector<FieldDef> fields(const DayBill &bill, int) const override
    {
        QVector<FieldDef> out;
        // The returned reference points into out, so each caller sets its field's extras before
        // the next add, whose push_back may reallocate out.
        auto add = [&](const QString &name, FieldType type, int caption, int width) -> FieldDef & {
            FieldDef f;
            f.name = name;
            f.type = type;
            f.visible = caption != 0;
            f.caption = caption ? S(caption) : QString();
            f.widthChars = width;
            out.push_back(f);
            return out.back();
        };
        FieldDef &from = add(F_FROM, FieldType::Text, 382, 18);
        from.button = CellButton::PickList;
        from.pickList = bill.accountNames();
        FieldDef &to = add(F_TO, FieldType::Text, 383, 18);
        to.button = CellButton::PickList;
        to.pickList = bill.accountNames();
        add(F_FROMID, FieldType::Text, 0, 0);
        add(F_TOID, FieldType::Text, 0, 0);
        add(F_TYPE, FieldType::Text, 0, 0);
        FieldDef &money = add(F_MONEY, FieldType::Money, 384, 14);
        money.displayFormat = QStringLiteral("0.00");
        money.button = CellButton::Calculator;
        FieldDef &date = add(F_DATE, FieldType::Date, 386, 14);
        date.displayFormat = QStringLiteral("yyyy-mm-dd");
        date.button = CellButton::Calendar;
        add(F_USER, FieldType::Text, 0, 0);
        FieldDef &person = add(F_PERSON, FieldType::Text, 385, 16);
        person.button = CellButton::PickList;
        person.pickList = bill.personNames();
        add(F_REMARK, FieldType::Text, 109, 40);
        add(F_PERSONID, FieldType::Text, 0, 0);
        return out;
    }

    QString dayQuery(const DayScope &scope) const override
    {
        // The in leg of each pair stands for the transfer; its TreeNodeID
        // names the source. Left joins: a transfer whose account or person is
        // gone is still shown before a save replaces it.
        return QStringLiteral(
            "select d.ShortName as frombank,b.ShortName as tobank,a.TreeNodeID as frombankid,a.BankId as tobankid,"
            "a.RecordType,a.Rmoney,a.Rdate,a.userid as UserId,c.username as Customer,a.remark,a.Customer as PersonId"
            " from consume_record a left join BankType b on a.BankId=b.BankId"
            " left join BankType d on a.TreeNodeID=d.BankId left join UserDoc c on a.Customer=c.userid"
            " where a.Rmoney>0 and ") + scope.where(QStringLiteral("a")) + QStringLiteral(" order by +a.recordid");
    }

    // Checks only the current row; the first failing test wins, in the order source, target,
    // amount, amount range, date, person. For example, a row with both account ids but no amount
    // is refused on the amount with message 389, and a typed 0 is refused the same way.
    bool checkRow(const DayBill &, const RecordBuffer &b, PostRefusal &r) const override
    {
        const int row = b.currentRow();
        const bool hasAmount = !b.current(F_MONEY).isNull();
        const Money amount = b.money(row, F_MONEY);
        auto refuse = [&](int message, const QString &field) {
            r.message = S(message);
            r.focusField = field;
            return false;
        };
        if (blank(b.currentText(F_FROM)) && hasAmount)
            return refuse(387, F_FROM);
        if (blank(b.currentText(F_TO)) && hasAmount)
            return refuse(388, F_TO);
        // Account ids without an amount mean a half-filled transfer, so the amount is asked for
        // even though the names passed.
        if (((!blank(b.currentText(F_FROMID)) || !blank(b.currentText(F_TOID))) && !hasAmount)
            || (hasAmount && amount.isZero()))
            return refuse(389, F_MONEY);
        // rowAmountProblem gives a message number, 0 meaning none; it runs only when an amount was
        // typed, so an empty amount on a row without accounts passes.
        if (const int problem = hasAmount ? rowAmountProblem(amount, true) : 0)
            return refuse(problem, F_MONEY);
        if (!b.date(row, F_DATE).isValid())
            return refuse(331, F_DATE);
        if (blank(b.currentText(F_PERSON)))
            return refuse(332, F_PERSON);
        return true;
    }

    // Only the two account names decide blankness; a row with just an amount or a person still
    // counts as filled.
    bool isBlankRow(const RecordBuffer &b, int row) const override
    {
        return blank(b.text(row, F_FROM)) && blank(b.text(row, F_TO));
    }

    // Choosing either account resets the row's user, person and date to the
    // header's.
    void accountChosen(DayBill &bill, const QString &) override
    {
        RecordBuffer &b = bill.buffer();
        b.setValue(F_USER, bill.userId());
        b.setValue(F_PERSON, bill.headerPerson());
        b.setValue(F_PERSONID, bill.headerPersonId());
        b.setValue(F_DATE, bill.day().date());
    }

    // With fewer than two accounts no transfer can be entered, so message 380 is shown; the new
    // bill still starts.
    void newBillStarted(DayBill &bill) override
    {
        if (bill.accounts().size() < 2)
            showInfo(S(380));
    }

    // rows_ is cleared first and rebuilt from every buffer row; a WriteRefused from any row stops
    // the loop, moves the cursor to that row when it names one, shows the message and returns
    // false so nothing is written.
    bool prepareSave(DayBill &bill) override
    {
        RecordBuffer &b = bill.buffer();
        rows_.clear();
        try {
            for (int r = 0; r < b.rowCount(); ++r) {
                TransferRow t;
                t.amount = b.money(r, F_MONEY);
                requireRowAmount(t.amount, true, r, F_MONEY);
                t.fromBankId = bill.accountIdOrThrow(r, F_FROM);
                t.fromName = b.text(r, F_FROM);
                t.toBankId = bill.accountIdOrThrow(r, F_TO);
                t.toName = b.text(r, F_TO);
                t.date = b.date(r, F_DATE);
                t.personId = bill.personIdOrThrow(r);
                t.remark = b.text(r, F_REMARK);
                rows_.push_back(t);
            }
        } catch (const WriteRefused &e) {
            if (e.row() >= 0)
                b.setCurrentRow(e.row());
            showInfo(e.message());
            return false;
        }
        return true;
    }

    // Reverses both legs of every loaded pair before the rows are written again.
    void takeBack(DayWrite &w) override { takeBackTransfers(w.posting, w.loaded); }

    // Only the in leg's id of each pair is returned, one per row in row order, matching the legs
    // that dayQuery shows.
    QStringList writeRows(DayWrite &w) override
    {
        QStringList ids;
        for (const auto &pair : writeTransferRows(w.posting, w.userId, rows_))
            ids << pair.second;
        return ids;
    }

private:
    QVector<TransferRow> rows_;
};

} // namespace

// Built once on first call and shared by every transfer bill.
const DayBillKind &transferKind()
{
    static const DayBillKind k{.windowName = QStringLiteral("FBankCount"),
                               .registryCaption = 16,
                               .prefix = QStringLiteral("BCK"),
                               .title = 379,
                               .personLabel = 378,
                               .accountQuery = QStringLiteral("select Bankid,ShortName from BankType order by ShortName collate PINYIN"),
                               .emptyDayMessage = 390,
                               .emptyDayIcon = MsgIcon::Question,
                               .deleteQuestion = 368,
                               .asksBeforeLoad = false,
                               .newRowsInModify = true,
                               .filterMatchesPartner = true};
    return k;
}

// Both legs of every pair summed by account: each source account gets its
// amounts back and each target account gives them up.
void takeBackTransfers(Posting &posting, const LoadedDay &day)
{
    // The check runs before any balance is moved, so a day changed since loading is refused with
    // nothing taken back.
    requireUnchangedDay(posting.connection(), day);
    posting.takeBack(day.scope);
}

QVector<QPair<QString, QString>> writeTransferRows(Posting &posting, const QString &userId,
                                                  const QVector<TransferRow> &rows)
{
    Connection &conn = posting.connection();
    // All amounts are checked before the first insert, so one bad row refuses the whole save with
    // nothing written.
    for (int r = 0; r < rows.size(); ++r)
        requireRowAmount(rows[r].amount, true, r, F_MONEY);
    Statement ins = conn.prepare(QStringLiteral(
        "insert into consume_record(recordid,BankId,TreeNodeID,RecordType,Rmoney,Rdate,Rtime,UserId,Customer,TypeId,"
        "remark) values(:recordid,:BankId,:TreeNodeID,:RecordType,:Rmoney,:Rdate,:Rtime,:UserId,:Customer,:TypeId,"
        ":remark) "));
    QVector<QPair<QString, QString>> ids;
    ids.reserve(rows.size());
    for (const TransferRow &r : rows) {
        // Two fresh BCK ids per row: x for the out leg, y for the in leg; each leg stores the
        // other's id in TypeId.
        const QString x = NextRecordIdOrThrow(conn, transferKind().prefix);
        const QString y = NextRecordIdOrThrow(conn, transferKind().prefix);
        const QString text = r.fromName + S(381) + r.toName;
        const QString rdate = r.date.toString(QStringLiteral("yyyy-MM-dd"));
        // Read once per row, so both legs carry the same time as well as the same date.
        const QString rtime = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        // The out leg, then the in leg; each moves its own account.
        for (const bool out : {true, false}) {
            const QString &account = out ? r.fromBankId : r.toBankId;
            const Money amount = out ? -r.amount : r.amount;
            // Clears the previous leg's bindings before the statement is reused.
            ins.reset();
            ins.bind(QStringLiteral("recordid"), out ? x : y)
                .bind(QStringLiteral("BankId"), account)
                .bind(QStringLiteral("TreeNodeID"), out ? r.toBankId : r.fromBankId)
                .bind(QStringLiteral("RecordType"), text)
                .bind(QStringLiteral("Rmoney"), amount)
                .bind(QStringLiteral("Rdate"), rdate)
                .bind(QStringLiteral("Rtime"), rtime)
                .bind(QStringLiteral("UserId"), userId)
                .bind(QStringLiteral("Customer"), r.personId)
                .bind(QStringLiteral("TypeId"), out ? y : x)
                .bind(QStringLiteral("remark"), r.remark + QLatin1Char(' '));
            ins.exec();
            // Each leg moves its own account's balance by its signed amount, so A loses 100 and B
            // gains 100.
            posting.apply({.recordId = out ? x : y, .amount = amount, .bankId = account, .personId = r.personId,
                           .date = r.date});
        }
        ids.push_back({x, y});
    }
    return ids;
}

// Takes back only in modify mode; posting.finish runs before commit so the balances are settled
// inside the transaction, and any throw leaves tx uncommitted.
QVector<QPair<QString, QString>> writeTransfers(Connection &conn, const QString &userId, const LoadedDay *day,
                                               const QVector<TransferRow> &rows)
{
    Transaction tx(conn);
    Posting posting(conn);
    if (day)
        takeBackTransfers(posting, *day);
    const auto ids = writeTransferRows(posting, userId, rows);
    posting.finish();
    tx.commit();
    return ids;
}

// The core takes ownership of the writer through the unique_ptr.
TransferBill::TransferBill(Connection &conn, const QString &userId, bool admin, QObject *parent)
    : DayBill(std::make_unique<TransferWriter>(), conn, userId, admin, parent)
{
}

// Uses the shared connection and the logged-in user's id and admin flag.
TransferBill *TransferBill::forCurrentUser(QObject *parent)
{
    return new TransferBill(db(), CurrentUser.UserId, CurrentUser.Admin, parent);
}

} // namespace castrel
