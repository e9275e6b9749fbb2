// The loan and repayment bills (see loanbill.h).
#include "loanbill.h"

#include "session.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QHash>
#include <QSet>
#include <QTime>

namespace castrel {

namespace {

// The column names the buffer and the statements share. Both day queries alias the joined names to
// them, so one buffer layout serves both loading and saving: for example, b.ShortName is returned
// as BankId and c.username as Customer.
const QString F_RECORDID = QStringLiteral("recordid");
const QString F_TYPE = QStringLiteral("recordtype");
const QString F_TYPEID = QStringLiteral("TypeId");
const QString F_MONEY = QStringLiteral("Rmoney");
// The meaning of Rye in the buffer depends on the bill. In the loan query it holds Rmoney minus
// Rye, which is the part already repaid. In chooseLoans it holds the chosen loan's stored rest.
const QString F_REST = QStringLiteral("Rye");
const QString F_BANK = QStringLiteral("BankId");
const QString F_DATE = QStringLiteral("Rdate");
const QString F_PAYDATE = QStringLiteral("Paydate");
const QString F_USER = QStringLiteral("userid");
const QString F_PERSON = QStringLiteral("Customer");
const QString F_LINKMAN = QStringLiteral("Linkman");
const QString F_NODE = QStringLiteral("TreeNodeID");
const QString F_LINKID = QStringLiteral("Linkid");
const QString F_REMARK = QStringLiteral("remark");
const QString F_ACCOUNTID = QStringLiteral("AccountId");
const QString F_PERSONID = QStringLiteral("PersonId");
// The account as loaded stays here while AccountId may change. checkRow compares the two when the
// loan already has repayments.
const QString F_ORIGBANK = QStringLiteral("OrigBankId");  // a loaded loan's stored account

// Whitespace counts as blank, so the single space written for a missing contact reads back as no
// contact.
bool blank(const QString &s) { return s.trimmed().isEmpty(); }
// Absolute value, measured against Money(), the zero amount. Signed stored amounts and rests are
// compared through it.
Money magnitude(Money m) { return m < Money() ? -m : m; }
// The date format every statement here writes for Rdate and Paydate, and binds for the chosen day.
QString dateText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
// Only the time of day of the save, written to rtime beside the row's own date.
QString nowText() { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")); }

// Precondition: the prefix must name a known entry kind. The assert catches an unknown one only in
// debug builds.
const EntryKind &entryKind(const QString &prefix)
{
    const EntryKind *k = entryKindByPrefix(prefix);
    Q_ASSERT(k);
    return *k;
}

// The kind of the loans, whichever of a loan or repayment kind is given.
const EntryKind &loanKindOf(const EntryKind &k) { return k.isLoan ? k : entryKind(k.repays); }

// An exact prefix test that keeps the engine off the id index (the other
// conditions of the statement choose the rows).
QString prefixIs(const QString &column, const QString &prefix)
{
    // Compares the first three characters of the column. For example, column RecordId and prefix
    // JRH give " substr(RecordId,1,3)='JRH' ". The surrounding spaces let callers append it
    // straight after "and".
    return QStringLiteral(" substr(%1,1,3)='%2' ").arg(column, prefix);
}

// Every field starts hidden. Only those passed through show become visible columns; the hidden
// ones still carry ids and rests in the buffer.
FieldDef field(const QString &name, FieldType type = FieldType::Text)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.visible = false;
    return f;
}

// Makes a field visible with its caption looked up by number and its width in characters.
void show(FieldDef &f, int caption, int width)
{
    f.visible = true;
    f.caption = S(caption);
    f.widthChars = width;
}

// The contact column is shown only at edition level 2 and above. Below that it stays in the buffer
// hidden.
bool contactsShown() { return currentEdition().level >= 2; }

// A refused row as the bill tells it: that row current, the message shown.
bool tell(DayBill &bill, const WriteRefused &e)
{
    // A refusal whose row is -1, or outside the buffer, leaves the current row alone. Returning
    // false lets prepareSave return the result directly.
    if (e.row() >= 0 && e.row() < bill.buffer().rowCount())
        bill.buffer().setCurrentRow(e.row());
    showInfo(e.message());
    return false;
}

// The values every loan and repayment entry carries as it is written.
struct EntryValues {
    // Repayments fill the account, person and contact from the loan and set id and stored only
    // after the rest check passes.
    QString id{};
    Money stored{};            // signed as the kind stores it
    QString bankId{}, bankName{};
    QString personId{};
    QString linkId{};          // contact, blank for none
    QDate date{};
    QString remark{};
};

// The insert of loan or repayment entries of a kind: the columns common to
// both (the caller binds its own and runs it). Their moves go through the
// posting.
class EntryStatements {
public:
    // The insert is prepared once and rebound for each row. The caller adds the binds of its own
    // columns and runs ins.
    EntryStatements(Connection &conn, const EntryKind &k, const QString &userId, const QString &insertSql)
        : ins(conn.prepare(insertSql)), k_(k), userId_(userId)
    {
    }

    Statement &bindEntry(const EntryValues &e)
    {
        // The reset comes first so that nothing from the previous row's execution stays on the
        // statement.
        ins.reset();
        // The entry text is the kind's text around the account name. The remark gets a trailing
        // space. A missing contact is written as a single space, which blank treats as empty
        // again.
        ins.bind(QStringLiteral("recordid"), e.id)
            .bind(QStringLiteral("recordtype"), loanEntryText(k_, e.bankName))
            .bind(QStringLiteral("rmoney"), e.stored)
            .bind(QStringLiteral("BankId"), e.bankId)
            .bind(QStringLiteral("remark"), e.remark + QLatin1Char(' '))
            .bind(QStringLiteral("userid"), userId_)
            .bind(QStringLiteral("Customer"), e.personId)
            .bind(QStringLiteral("rdate"), dateText(e.date))
            .bind(QStringLiteral("rtime"), nowText())
            .bind(QStringLiteral("Linkid"), blank(e.linkId) ? QStringLiteral(" ") : e.linkId);
        return ins;
    }

    Statement ins;

private:
    const EntryKind &k_;
    QString userId_;
};

// The statements of a save of loans or of repayments: the rows checked
// against what is stored, the loaded day taken back, the rows written.
template <typename Row>
struct SaveSteps {
    // Function pointers tie each row type to its three steps. The writer's two-phase save and
    // saveWhole run the same functions in the same order.
    void (*check)(Connection &, const EntryKind &, const LoadedDay *, const QVector<Row> &);
    void (*takeBack)(Posting &, const EntryKind &, const LoadedDay &);
    QStringList (*write)(Posting &, const EntryKind &, const QString &, bool, const QVector<Row> &);
};

template <typename Row>
QStringList saveWhole(const SaveSteps<Row> &steps, Connection &conn, const EntryKind &k, const QString &userId,
                      const LoadedDay *day, const QVector<Row> &rows)
{
    // One transaction holds the whole save: check, take back the loaded day, write, finish the
    // posting, commit. If any step throws, the commit is never reached. The take-back runs before
    // the write so the loaded entries are undone before rows with their ids are written again.
    Transaction tx(conn);
    Posting posting(conn);
    steps.check(conn, k, day, rows);
    if (day)
        steps.takeBack(posting, k, *day);
    const QStringList ids = steps.write(posting, k, userId, day != nullptr, rows);
    posting.finish();
    tx.commit();
    return ids;
}

// What the loan and the repayment writers share: the loaded day, and a save
// that reads the buffer into rows, checks them before the transaction and
// again inside it, takes the day back and writes them.
template <typename Row>
class LoanSideWriter : public DayBillWriter {
public:
    // k_ is the entry kind named by the bill's prefix. The steps are copied, so the writer keeps
    // no reference to the tables.
    LoanSideWriter(const LoanKindInfo &info, const QString &prefix, const SaveSteps<Row> &steps)
        : info_(info), k_(entryKind(prefix)), steps_(steps)
    {
    }

    bool prepareSave(DayBill &bill) override
    {
        // The clear comes first so a refused read cannot leave an earlier save's rows for
        // writeRows. The check here runs outside the transaction, so a bad row is named and
        // focused before any write starts. Only a modify passes the loaded rows.
        rows_.clear();
        const bool modify = bill.mode() == DayBill::Mode::Modify;
        try {
            rows_ = readRows(bill, modify);
            steps_.check(bill.connection(), k_, modify ? &bill.loadedRows() : nullptr, rows_);
        } catch (const WriteRefused &e) {
            return tell(bill, e);
        }
        return true;
    }

    void takeBack(DayWrite &w) override
    {
        // The check runs again inside the transaction, because the store may have changed since
        // prepareSave. A WriteRefused here is not caught, so it leaves the write.
        steps_.check(w.conn, k_, &w.loaded, rows_);
        steps_.takeBack(w.posting, k_, w.loaded);
    }

    // Writes the rows prepareSave collected, so prepareSave must have succeeded first. w.modify
    // decides whether stored ids are reused.
    QStringList writeRows(DayWrite &w) override { return steps_.write(w.posting, k_, w.userId, w.modify, rows_); }

protected:
    // The buffer's rows as the save writes them (modify: with their stored
    // ids). Throws WriteRefused.
    virtual QVector<Row> readRows(DayBill &bill, bool modify) const = 0;

    const LoanKindInfo &info_;
    const EntryKind &k_;

private:
    // The steps are held by value. rows_ lives from prepareSave until the next one.
    const SaveSteps<Row> steps_;
    QVector<Row> rows_;
};

// Each row type gets its check, take-back and write. The bill writers and the direct writeLoans
// and writeRepayments share these tables.
const SaveSteps<LoanRow> kLoanSteps{checkLoanRows, takeBackLoans, writeLoanRows};
const SaveSteps<RepaymentRow> kRepaymentSteps{checkRepaymentRows, takeBackRepayments, writeRepaymentRows};

// ---------------------------------------------------------------- loans

class LoanWriter : public LoanSideWriter<LoanRow> {
public:
    // The loan kind comes from the loan bill's prefix.
    explicit LoanWriter(const LoanKindInfo &info) : LoanSideWriter(info, info.loanBill.prefix, kLoanSteps) {}
    const DayBillKind &kind() const override { return info_.loanBill; }

    // The order appended here is the buffer's column order. Rest, ids and the original account
    // stay hidden. Paydate's caption number is fixed rather than taken from the kind's captions.
    // Linkman is always added, but shown only when contactsShown.
    QVector<FieldDef> fields(const DayBill &bill, int) const override
    {
        QVector<FieldDef> out;
        for (const QString &n : {F_RECORDID, F_TYPE, F_TYPEID}) out << field(n);
        FieldDef money = field(F_MONEY, FieldType::Money);
        show(money, info_.loanCaptions[0], 16);
        money.displayFormat = QStringLiteral("0.00");
        money.button = CellButton::Calculator;
        out << money << field(F_REST, FieldType::Money);
        FieldDef bank = field(F_BANK);
        show(bank, info_.loanCaptions[1], 16);
        bank.button = CellButton::PickList;
        bank.pickList = bill.accountNames();
        FieldDef date = field(F_DATE, FieldType::Date);
        show(date, info_.loanCaptions[2], 14);
        date.displayFormat = QStringLiteral("yyyy-mm-dd");
        date.button = CellButton::Calendar;
        FieldDef pay = field(F_PAYDATE, FieldType::Date);
        show(pay, 408, 14);
        pay.displayFormat = QStringLiteral("yyyy-mm-dd");
        pay.button = CellButton::Calendar;
        FieldDef person = field(F_PERSON);
        show(person, info_.loanCaptions[3], 12);
        person.button = CellButton::PickList;
        person.pickList = bill.personNames();
        FieldDef linkman = field(F_LINKMAN);
        if (contactsShown()) {
            show(linkman, info_.contactCaption, 18);
            linkman.button = CellButton::Ellipsis;
        }
        FieldDef remark = field(F_REMARK);
        show(remark, 109, 40);
        out << bank << date << pay << field(F_USER) << person << linkman << field(F_NODE) << field(F_LINKID) << remark
            << field(F_ACCOUNTID) << field(F_PERSONID) << field(F_ORIGBANK);
        return out;
    }

    QString dayQuery(const DayScope &scope) const override
    {
        // The amount without its sign, in Rye the part already repaid (signed
        // like the loan). Left joins: a loan whose account, person or contact
        // is gone is still shown before a save replaces it.
        return QStringLiteral(
            "select a.recordid,a.recordtype,a.TypeId,abs(a.Rmoney) as Rmoney,a.Rmoney-a.Rye as Rye,"
            "b.ShortName as BankId,a.Rdate,a.Paydate,a.userid,c.username as Customer,d.Linkman,a.TreeNodeID,"
            "a.Linkid,a.remark,a.BankId as AccountId,a.Customer as PersonId,a.BankId as OrigBankId"
            " from consume_record a left join BankType b on a.BankId=b.BankId"
            " left join UserDoc c on a.Customer=c.userid left join AddressList d on a.Linkid=d.Linkid"
            " where ") + scope.where(QStringLiteral("a")) + QStringLiteral(" order by +a.recordid");
    }

    bool checkRow(const DayBill &, const RecordBuffer &b, PostRefusal &r) const override
    {
        // The checks run in order and the first failure refuses, focusing its field. For example,
        // an amount of 500 on a loan whose repaid part is 600 (taken as a magnitude) is refused on
        // the amount.
        const int row = b.currentRow();
        const Money amount = b.money(row, F_MONEY);
        const Money repaid = magnitude(b.money(row, F_REST));
        auto refuse = [&](int message, const QString &focus) {
            r.message = S(message);
            r.focusField = focus;
            return false;
        };
        // An empty cell and an amount of zero are both refused with the same message.
        if (b.current(F_MONEY).isNull() || amount.isZero())
            return refuse(410, F_MONEY);
        if (const int problem = rowAmountProblem(amount, true))
            return refuse(problem, F_MONEY);
        if (amount < repaid)
            return refuse(2303, F_MONEY);
        if (blank(b.currentText(F_BANK)))
            return refuse(330, F_BANK);
        // A change of account is refused only when something is already repaid and the row has a
        // loaded account. A new row has a blank OrigBankId, so it passes. The ids compare
        // case-insensitively.
        if (!repaid.isZero() && !blank(b.currentText(F_ORIGBANK))
            && b.currentText(F_ACCOUNTID).compare(b.currentText(F_ORIGBANK), Qt::CaseInsensitive) != 0)
            return refuse(2305, F_BANK);
        if (!b.date(row, F_DATE).isValid())
            return refuse(331, F_DATE);
        if (!b.date(row, F_PAYDATE).isValid())
            return refuse(411, F_PAYDATE);
        if (blank(b.currentText(F_PERSON)))
            return refuse(332, F_PERSON);
        return true;
    }

    // A date alone does not make a row count; only an amount, an account or a person does.
    bool isBlankRow(const RecordBuffer &b, int row) const override
    {
        return b.value(row, F_MONEY).isNull() && blank(b.text(row, F_BANK)) && blank(b.text(row, F_PERSON));
    }

    // A loan that has repayments stays: they would be orphaned.
    bool mayDeleteRow(DayBill &bill, int row) override
    {
        // A row of -1 means there is no row, so the delete goes ahead. Otherwise a nonzero repaid
        // part shows the message and keeps the row.
        if (row < 0 || magnitude(bill.buffer().money(row, F_REST)).isZero())
            return true;
        showInfo(S(2304));
        return false;
    }

protected:
    // Every buffer row is read. A row whose account or person name has no id throws WriteRefused
    // from the bill's lookup. A new bill drops the ids so the write draws fresh ones.
    QVector<LoanRow> readRows(DayBill &bill, bool modify) const override
    {
        const RecordBuffer &b = bill.buffer();
        QVector<LoanRow> rows;
        for (int r = 0; r < b.rowCount(); ++r) {
            LoanRow l;
            l.recordId = modify ? b.text(r, F_RECORDID) : QString();
            l.amount = b.money(r, F_MONEY);
            l.bankId = bill.accountIdOrThrow(r);
            l.bankName = b.text(r, F_BANK);
            l.date = b.date(r, F_DATE);
            l.payDate = b.date(r, F_PAYDATE);
            l.personId = bill.personIdOrThrow(r);
            l.linkId = b.text(r, F_LINKID);
            l.remark = b.text(r, F_REMARK);
            rows.push_back(l);
        }
        return rows;
    }
};

// ---------------------------------------------------------------- repayments

class RepaymentWriter : public LoanSideWriter<RepaymentRow> {
public:
    // The repayment kind comes from the repayment bill's prefix.
    explicit RepaymentWriter(const LoanKindInfo &info) : LoanSideWriter(info, info.repayBill.prefix, kRepaymentSteps) {}
    const DayBillKind &kind() const override { return info_.repayBill; }

    // The recordtype column here shows the loan a repayment names, chosen through its ellipsis.
    // Account, person and contact are read-only because the write takes them from the loan. Rest
    // stays hidden.
    QVector<FieldDef> fields(const DayBill &, int) const override
    {
        QVector<FieldDef> out;
        FieldDef loan = field(F_TYPE);
        show(loan, 421, 22);
        loan.button = CellButton::Ellipsis;
        FieldDef money = field(F_MONEY, FieldType::Money);
        show(money, info_.repayCaptions[0], 16);
        money.displayFormat = QStringLiteral("0.00");
        money.button = CellButton::Calculator;
        // Account, person and contact are the loan's.
        FieldDef bank = field(F_BANK);
        show(bank, info_.repayCaptions[1], 16);
        bank.readOnly = true;
        FieldDef date = field(F_DATE, FieldType::Date);
        show(date, info_.repayCaptions[2], 14);
        date.displayFormat = QStringLiteral("yyyy-mm-dd");
        date.button = CellButton::Calendar;
        FieldDef person = field(F_PERSON);
        show(person, info_.repayCaptions[3], 12);
        person.readOnly = true;
        FieldDef linkman = field(F_LINKMAN);
        linkman.readOnly = true;
        if (contactsShown())
            show(linkman, info_.contactCaption, 18);
        FieldDef remark = field(F_REMARK);
        show(remark, 109, 36);
        out << field(F_RECORDID) << loan << field(F_TYPEID) << money << field(F_REST, FieldType::Money) << bank << date
            << field(F_USER) << person << field(F_NODE) << field(F_LINKID) << linkman << remark << field(F_ACCOUNTID)
            << field(F_PERSONID);
        return out;
    }

    // recordtype is filled from TreeNodeID, the repaid loan's id. Rye is loaded as stored, and
    // there is no Paydate column.
    QString dayQuery(const DayScope &scope) const override
    {
        return QStringLiteral(
            "select a.recordid,a.TreeNodeID as recordtype,a.TypeId,abs(a.Rmoney) as Rmoney,a.Rye,"
            "b.ShortName as BankId,a.Rdate,a.userid,c.username as Customer,a.TreeNodeID,a.Linkid,d.Linkman,a.remark,"
            "a.BankId as AccountId,a.Customer as PersonId"
            " from consume_record a left join BankType b on a.BankId=b.BankId"
            " left join UserDoc c on a.Customer=c.userid left join AddressList d on a.Linkid=d.Linkid"
            " where ") + scope.where(QStringLiteral("a")) + QStringLiteral(" order by +a.recordid");
    }

    // No loan with an amount is refused on the loan column. No loan and no amount passes. Once a
    // loan is named, the amount must be present, nonzero and pass rowAmountProblem.
    bool checkRow(const DayBill &, const RecordBuffer &b, PostRefusal &r) const override
    {
        const int row = b.currentRow();
        const bool hasAmount = !b.current(F_MONEY).isNull();
        const Money amount = b.money(row, F_MONEY);
        auto refuse = [&](int message, const QString &focus) {
            r.message = S(message);
            r.focusField = focus;
            return false;
        };
        if (blank(b.currentText(F_NODE))) {
            if (hasAmount)
                return refuse(431, F_TYPE);
            return true;  // no loan and no amount: dropped at once
        }
        if (!hasAmount || amount.isZero())
            return refuse(432, F_MONEY);
        if (const int problem = rowAmountProblem(amount, true))
            return refuse(problem, F_MONEY);
        return true;
    }

    // A row is blank by its loan alone. An amount without a loan is refused by checkRow instead.
    bool isBlankRow(const RecordBuffer &b, int row) const override { return blank(b.text(row, F_NODE)); }

    // A new bill takes no more than the chosen loan's rest.
    bool acceptsAmount(const DayBill &bill, Money m) const override
    {
        // A modify accepts any amount here; checkRepaymentRows limits it at the save. In a new
        // bill, with a rest stored as -300, 300 is accepted and 300.01 is not. With no current
        // row, any amount is accepted.
        if (bill.mode() == DayBill::Mode::Modify)
            return true;
        const RecordBuffer &b = bill.buffer();
        return b.currentRow() < 0 || m <= magnitude(b.money(b.currentRow(), F_REST));
    }

protected:
    // Unlike loan rows, nothing is looked up here: only the trimmed loan id, amount, date and
    // remark are taken. The write reads account and person from the loan.
    QVector<RepaymentRow> readRows(DayBill &bill, bool modify) const override
    {
        const RecordBuffer &b = bill.buffer();
        QVector<RepaymentRow> rows;
        for (int r = 0; r < b.rowCount(); ++r)
            rows.push_back({modify ? b.text(r, F_RECORDID) : QString(), b.text(r, F_NODE).trimmed(),
                            b.money(r, F_MONEY), b.date(r, F_DATE), b.text(r, F_REMARK)});
        return rows;
    }
};

// Only loans whose rest is not zero belong to a loaded day, and a loaded loan day may gain new
// rows. The message numbers are passed on as given.
DayBillKind loanDayKind(const char *window, int caption, const char *prefix, int title, int label)
{
    return {.windowName = QString::fromLatin1(window),
            .registryCaption = caption,
            .prefix = QString::fromLatin1(prefix),
            .title = title,
            .personLabel = label,
            .accountQuery = QStringLiteral("select Bankid,ShortName from BankType order by ShortName collate PINYIN"),
            .emptyDayMessage = 412,
            .deleteQuestion = 368,
            .asksBeforeLoad = false,
            .newRowsInModify = true,
            .dayCondition = QStringLiteral("%1Rye<>0"),
            .hasGridMenu = true};
}

// Unlike the loan kind, no day condition is set, and the empty-day message asks with a question
// icon.
DayBillKind repayDayKind(const char *window, int caption, const char *prefix, int title, int label)
{
    return {.windowName = QString::fromLatin1(window),
            .registryCaption = caption,
            .prefix = QString::fromLatin1(prefix),
            .title = title,
            .personLabel = label,
            .accountQuery = QStringLiteral("select Bankid,ShortName from BankType order by ShortName collate PINYIN"),
            .emptyDayMessage = 675,
            .emptyDayIcon = MsgIcon::Question,
            .deleteQuestion = 368,
            .asksBeforeLoad = false,
            .hasGridMenu = true};
}

} // namespace

// ---------------------------------------------------------------- kinds

const LoanKindInfo &loanKindInfo(int number)
{
    // Both kinds are built once, on first call. Any number other than 1 gives lending, including 0
    // from loanKindNumber.
    static const LoanKindInfo borrowing{
        .number = 1,
        .hint = QStringLiteral("borrow"),
        .loanBill = loanDayKind("Fborrowloan_1", 19, "JRH", 393, 394),
        .repayBill = repayDayKind("Fpayoff_1", 20, "HJR", 414, 415),
        .loanCaptions = {400, 401, 402, 403},
        .repayCaptions = {422, 423, 424, 425},
        .contactCaption = 409};
    static const LoanKindInfo lending{
        .number = 2,
        .hint = QStringLiteral("loan"),
        .loanBill = loanDayKind("Fborrowloan_2", 17, "JCH", 395, 396),
        .repayBill = repayDayKind("Fpayoff_2", 18, "HJC", 416, 417),
        .loanCaptions = {404, 405, 406, 407},
        .repayCaptions = {426, 427, 428, 429},
        .contactCaption = 430};
    return number == 1 ? borrowing : lending;
}

int loanKindNumber(const QString &hint)
{
    // Case-insensitive, so "Borrow" gives 1. An unknown hint gives 0.
    for (int n : {1, 2})
        if (loanKindInfo(n).hint.compare(hint, Qt::CaseInsensitive) == 0)
            return n;
    return 0;
}

QString loanEntryText(const EntryKind &kind, const QString &accountName)
{
    // The text before and after the account name is added only when the kind has a nonzero message
    // number for it.
    return (kind.entryTextBefore ? S(kind.entryTextBefore) : QString()) + accountName
           + (kind.entryTextAfter ? S(kind.entryTextAfter) : QString());
}

// ---------------------------------------------------------------- loan statements

void checkLoanRows(Connection &conn, const EntryKind &k, const LoadedDay *day, const QVector<LoanRow> &rows)
{
    // The amounts are checked for every row. A new bill has no loaded day, so this is all its
    // check does.
    for (int r = 0; r < rows.size(); ++r)
        requireRowAmount(rows[r].amount, true, r, F_MONEY);
    if (!day)
        return;
    requireUnchangedDay(conn, *day);
    const EntryKind *repay = repaymentKindOf(k.prefix);
    Q_ASSERT(repay);
    // What the stored repayments of a loan add up to (signed against it).
    Statement repaid = conn.prepare(QStringLiteral("select count(*),coalesce(sum(RMoney),0) from consume_record"
                                                   " where TreeNodeID=:id and")
                                    + prefixIs(QStringLiteral("RecordId"), repay->prefix));
    // Gives the number of repayments naming the loan and their signed sum. The count, not the sum,
    // decides whether the loan counts as repaid.
    auto repaymentsOf = [&](const QString &id, Money &sum) {
        repaid.reset();
        repaid.bind(QStringLiteral("id"), id);
        repaid.next();
        sum = repaid.money(1);
        const qint64 n = repaid.integer(0);
        repaid.reset();  // no read may stay open while the take-back drops its tables
        return n;
    };
    // The loaded loans and their accounts, as stored.
    QHash<QString, QString> stored;
    {
        // The loans the loaded day holds, each with its stored account, read through the day's own
        // scope and binds.
        Statement q = conn.prepare(QStringLiteral("select a.RecordId,a.BankId from consume_record a where ")
                                   + day->scope.where(QStringLiteral("a")));
        day->scope.bind(q);
        while (q.next())
            stored.insert(q.text(0), q.text(1));
    }
    // A row without an id is new and skipped. For a loaded id that has repayments, the account
    // must still be the stored one and the amount at least their total. For example, repayments
    // summing to 300 refuse an amount of 250 on the amount.
    QSet<QString> kept;
    for (int r = 0; r < rows.size(); ++r) {
        const LoanRow &row = rows[r];
        if (row.recordId.isEmpty())
            continue;
        // A row carries the id of a loan its day loaded, once.
        if (!stored.contains(row.recordId) || kept.contains(row.recordId))
            throw WriteRefused(S(2300), r);
        kept.insert(row.recordId);
        Money sum;
        if (repaymentsOf(row.recordId, sum) == 0)
            continue;
        if (row.bankId.compare(stored.value(row.recordId), Qt::CaseInsensitive) != 0)
            throw WriteRefused(S(2305), r, F_BANK);
        if (row.amount < magnitude(sum))
            throw WriteRefused(S(2303), r, F_MONEY);
    }
    // A loaded loan missing from the rows would be deleted. If it has repayments, the whole save
    // is refused without naming a row.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        Money sum;
        if (!kept.contains(it.key()) && repaymentsOf(it.key(), sum) > 0)
            throw WriteRefused(S(2304));
    }
}

void takeBackLoans(Posting &posting, const EntryKind &, const LoadedDay &day)
{
    // The kind is not used: the take-back covers everything the loaded day's scope selects.
    requireUnchangedDay(posting.connection(), day);
    posting.takeBack(day.scope);
}

QStringList writeLoanRows(Posting &posting, const EntryKind &k, const QString &userId, bool modify,
                          const QVector<LoanRow> &rows)
{
    // The amounts are checked again because writeLoans reaches this without going through the
    // check step.
    Connection &conn = posting.connection();
    for (int r = 0; r < rows.size(); ++r)
        requireRowAmount(rows[r].amount, true, r, F_MONEY);
    // The rest is the posting's: the amount plus whatever repayments
    // already name the loan.
    EntryStatements st(conn, k, userId, QStringLiteral(
        "insert into consume_record(recordid,recordtype,rmoney,BankId,remark,userid,Customer,rdate,rtime,Paydate,"
        "TreeNodeID,rye,Linkid) values(:recordid,:recordtype,:rmoney,:BankId,:remark,:userid,:Customer,:rdate,"
        ":rtime,:Paydate,' ',0,:Linkid) "));
    // A modify reuses a row's stored id, and a new row draws the next id of the kind's prefix. A
    // kind with a negative storedSign stores 1000 as -1000. The ids are returned in row order.
    QStringList ids;
    for (const LoanRow &row : rows) {
        const EntryValues e{.id = modify && !row.recordId.isEmpty() ? row.recordId : NextRecordIdOrThrow(conn, k.prefix),
                            .stored = k.storedSign < 0 ? -row.amount : row.amount,
                            .bankId = row.bankId,
                            .bankName = row.bankName,
                            .personId = row.personId,
                            .linkId = row.linkId,
                            .date = row.date,
                            .remark = row.remark};
        st.bindEntry(e).bind(QStringLiteral("Paydate"), dateText(row.payDate));
        st.ins.exec();
        posting.apply({.recordId = e.id, .amount = e.stored, .bankId = e.bankId, .personId = e.personId,
                       .linkId = e.linkId, .date = e.date});
        ids << e.id;
    }
    return ids;
}

QStringList writeLoans(Connection &conn, const EntryKind &k, const QString &userId, const LoadedDay *day,
                       const QVector<LoanRow> &rows)
{
    // The whole save in one transaction for callers without a bill.
    return saveWhole(kLoanSteps, conn, k, userId, day, rows);
}

// ---------------------------------------------------------------- repayment statements

void checkRepaymentRows(Connection &conn, const EntryKind &k, const LoadedDay *day, const QVector<RepaymentRow> &rows)
{
    // For a repayment kind, the check measures against its loan kind's prefix and sign.
    const EntryKind &loan = loanKindOf(k);
    for (int r = 0; r < rows.size(); ++r)
        requireRowAmount(rows[r].amount, true, r, F_MONEY);
    // Each loaded repayment's stored amount is subtracted under its loan. For example, one stored
    // as -200 adds 200 back to its loan's rest, as the take-back will.
    QHash<QString, Money> returned;  // per loan: what the take-back gives back to its rest (signed)
    if (day) {
        requireUnchangedDay(conn, *day);
        Statement q = conn.prepare(QStringLiteral("select a.RecordId,a.TreeNodeID,coalesce(a.RMoney,0)"
                                                  " from consume_record a where ") + day->scope.where(QStringLiteral("a")));
        day->scope.bind(q);
        QSet<QString> stored, kept;
        while (q.next()) {
            stored.insert(q.text(0));
            returned[q.text(1).trimmed()] -= q.money(2);
        }
        // A row carries the id of a repayment its day loaded, once.
        for (int r = 0; r < rows.size(); ++r) {
            const QString &id = rows[r].recordId;
            if (id.isEmpty())
                continue;
            if (!stored.contains(id) || kept.contains(id))
                throw WriteRefused(S(2300), r);
            kept.insert(id);
        }
    }
    // Each row against its loan's rest as the save will find it: the stored
    // rest, with the loaded day's repayments given back, less the rows
    // before it on the same loan.
    Statement find = conn.prepare(QStringLiteral("select coalesce(Rye,0) from consume_record where RecordId=:loan and")
                                  + prefixIs(QStringLiteral("RecordId"), loan.prefix) + QStringLiteral(" order by sn limit 1"));
    QHash<QString, Money> used;
    // For example, an open rest of 500 with two rows of 300 and 250 on that loan: the first passes
    // and used becomes 300, and the second exceeds the 200 left, so it is refused on the amount. A
    // missing loan, or nothing left to repay, is refused on the loan column.
    for (int r = 0; r < rows.size(); ++r) {
        const QString id = rows[r].loanId.trimmed();
        find.reset();
        find.bind(QStringLiteral("loan"), id);
        if (!find.next())
            throw WriteRefused(S(2307), r, F_TYPE);
        const Money rest = find.money(0) + returned.value(id);
        find.reset();
        const Money open = loan.storedSign < 0 ? -rest : rest;
        if (open - used.value(id) <= Money())
            throw WriteRefused(S(2307), r, F_TYPE);
        if (rows[r].amount > open - used.value(id))
            throw WriteRefused(S(2306), r, F_MONEY);
        used[id] += rows[r].amount;
    }
}

void takeBackRepayments(Posting &posting, const EntryKind &, const LoadedDay &day)
{
    // Like the loans' take-back, the kind is not used.
    requireUnchangedDay(posting.connection(), day);
    posting.takeBack(day.scope);
}

QStringList writeRepaymentRows(Posting &posting, const EntryKind &k, const QString &userId, bool modify,
                               const QVector<RepaymentRow> &rows)
{
    // No running sum is kept here. Each row is measured against the rest the store holds when the
    // row is reached, which is after the take-back and the earlier rows' posting within the same
    // transaction.
    Connection &conn = posting.connection();
    const EntryKind &loan = loanKindOf(k);
    for (int r = 0; r < rows.size(); ++r)
        requireRowAmount(rows[r].amount, true, r, F_MONEY);
    // The loan as stored now: its account, person, contact and rest.
    Statement find = conn.prepare(QStringLiteral(
        "select a.BankId,a.Customer,a.Linkid,coalesce(a.Rye,0),coalesce(b.ShortName,'') from consume_record a"
        " left join BankType b on a.BankId=b.BankId where a.RecordId=:loan and")
        + prefixIs(QStringLiteral("a.RecordId"), loan.prefix) + QStringLiteral(" order by a.sn limit 1"));
    // TreeNodeID carries the repaid loan's id. Unlike a loan insert, no Paydate or rye is written.
    EntryStatements st(conn, k, userId, QStringLiteral(
        "insert into consume_record(recordid,recordtype,rmoney,BankId,remark,userid,Customer,rdate,rtime,TreeNodeID,"
        "Linkid) values(:recordid,:recordtype,:rmoney,:BankId,:remark,:userid,:Customer,:rdate,:rtime,:TreeNodeID,"
        ":Linkid) "));

    QStringList ids;
    for (int r = 0; r < rows.size(); ++r) {
        const RepaymentRow &row = rows[r];
        const QString loanId = row.loanId.trimmed();
        find.reset();
        find.bind(QStringLiteral("loan"), loanId);
        if (!find.next())
            throw WriteRefused(S(2307), r, F_TYPE);
        // Account, account name, person and contact come from the loan as stored. Only the date
        // and remark come from the row. A loan whose account is gone gives an empty name in the
        // entry text.
        EntryValues e{.bankId = find.text(0),
                      .bankName = find.text(4),
                      .personId = find.text(1),
                      .linkId = find.text(2),
                      .date = row.date,
                      .remark = row.remark};
        const Money loanRest = find.money(3);
        find.reset();
        const Money open = loan.storedSign < 0 ? -loanRest : loanRest;
        if (open <= Money())
            throw WriteRefused(S(2307), r, F_TYPE);
        if (row.amount > open)
            throw WriteRefused(S(2306), r, F_MONEY);

        // The id and the sign are set only after the rest check passes. A new row draws its id
        // from the repayment prefix.
        e.id = modify && !row.recordId.isEmpty() ? row.recordId : NextRecordIdOrThrow(conn, k.prefix);
        e.stored = k.storedSign < 0 ? -row.amount : row.amount;
        st.bindEntry(e).bind(QStringLiteral("TreeNodeID"), loanId);
        st.ins.exec();
        // The posting is handed the loan id, unlike a loan entry, which names none.
        posting.apply({.recordId = e.id, .amount = e.stored, .bankId = e.bankId, .personId = e.personId,
                       .linkId = e.linkId, .loanId = loanId, .date = e.date});
        ids << e.id;
    }
    return ids;
}

QStringList writeRepayments(Connection &conn, const EntryKind &k, const QString &userId, const LoadedDay *day,
                            const QVector<RepaymentRow> &rows)
{
    // The whole repayment save in one transaction for callers without a bill.
    return saveWhole(kRepaymentSteps, conn, k, userId, day, rows);
}

// ---------------------------------------------------------------- the bills

LoanBill::LoanBill(int number, Connection &conn, const QString &userId, bool admin, QObject *parent)
    : DayBill(std::make_unique<LoanWriter>(loanKindInfo(number)), conn, userId, admin, parent),
      info_(&loanKindInfo(number))
{
}

LoanBill *LoanBill::forCurrentUser(int number, QObject *parent)
{
    // Built on the shared connection, with the current user's id and admin flag.
    return new LoanBill(number, db(), CurrentUser.UserId, CurrentUser.Admin, parent);
}

RepaymentBill::RepaymentBill(int number, Connection &conn, const QString &userId, bool admin, QObject *parent)
    : DayBill(std::make_unique<RepaymentWriter>(loanKindInfo(number)), conn, userId, admin, parent),
      info_(&loanKindInfo(number))
{
}

RepaymentBill *RepaymentBill::forCurrentUser(int number, QObject *parent)
{
    return new RepaymentBill(number, db(), CurrentUser.UserId, CurrentUser.Admin, parent);
}

// The prefix of the loans the repayment kind repays.
QString RepaymentBill::loanPrefix() const { return entryKind(info_->repayBill.prefix).repays; }

void RepaymentBill::chooseLoans(const QStringList &loanIds)
{
    // Does nothing when the bill is not ready or no ids are given.
    if (!isReady() || loanIds.isEmpty())
        return;
    // The chosen ids are bound one by one, never spliced into the text.
    QStringList marks;
    // One mark per id: :id0, :id1 and so on.
    for (int i = 0; i < loanIds.size(); ++i)
        marks << QStringLiteral(":id%1").arg(i);
    // Each chosen loan becomes a row: the amount proposed is the whole open rest, the date is the
    // bill's day, and recordtype and TreeNodeID hold the loan id. Closed loans and ids of another
    // prefix are left out.
    Statement q = connection().prepare(QStringLiteral(
        "select a.recordid,a.recordid as recordtype,a.TypeId,abs(a.Rye) as Rmoney,a.Rye,b.ShortName as BankId,"
        ":rq as Rdate,a.userid,c.username as Customer,a.recordid as TreeNodeID,a.Linkid,d.Linkman,a.remark,"
        "a.BankId as AccountId,a.Customer as PersonId"
        " from consume_record a left join BankType b on a.BankId=b.BankId"
        " left join UserDoc c on a.Customer=c.userid left join AddressList d on a.Linkid=d.Linkid"
        " where a.RecordId in (%1) and") .arg(marks.join(QLatin1Char(',')))
        + prefixIs(QStringLiteral("a.RecordId"), loanPrefix()) + QStringLiteral(" and a.Rye<>0 order by a.recordid"));
    q.bind(QStringLiteral("rq"), day().date().toString(QStringLiteral("yyyy-MM-dd")));
    for (int i = 0; i < loanIds.size(); ++i) {
        QString id = loanIds[i].trimmed();
        // Surrounding single quotes are stripped, so 'X' binds as X.
        if (id.size() >= 2 && id.startsWith(QLatin1Char('\'')) && id.endsWith(QLatin1Char('\'')))
            id = id.mid(1, id.size() - 2);
        q.bind(marks[i], id);
    }
    // The chosen loans replace the rows, and the bill becomes new, so the save draws fresh ids
    // rather than reusing the loan ids in recordid.
    replaceRows(q, Chosen);
    setMode(Mode::New);
}

} // namespace castrel
