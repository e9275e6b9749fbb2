/*
 * Writes an import plan's rows into the ledger as day bills and takes a whole import batch back.
 * save() refuses plans with problems or unresolved lines, groups the written rows by day and kind,
 * saves expense and income rows through one Bill per kind and transfers through writeTransfers. It
 * records each created entry with a fingerprint in ImportEntry under a new ImportBatch row and
 * learns counterparty rules, all in one transaction. undo() compares the stored fingerprints with
 * the current entries, refuses if any changed or vanished, then deletes the batch's entries day by
 * day and marks the batch undone. ImportMessages collects the bills' notices in both so refusals
 * can quote them.
 */
#include "importsave.h"

#include "bill.h"
#include "incomeexpensewriter.h"
#include "ledgernotice.h"
#include "billfields.h"
#include "daywrite.h"
#include "messages.h"
#include "moneyguard.h"
#include "stringtable.h"
#include "transferbill.h"

#include <QMap>

namespace castrel {

namespace {

// While an import saves its bills: the bills' own messages ("记录保存成功！",
// a refusal, "保存失败...") are kept to be told with the day they concern;
// questions go to the service that was installed (the budget question is
// the user's to answer), except in an undo, whose only questions are the
// bills' delete questions for rows the user chose to delete.
class ImportMessages : public MessageService {
public:
    // Installing in the constructor and restoring the previous service in the destructor ties the
    // redirection to this object's scope.
    explicit ImportMessages(bool answerYes) : answerYes_(answerYes) { previous_ = installMessageService(this); }
    ~ImportMessages() override { installMessageService(previous_); }

    MsgAnswer show(const MessageRequest &r) override
    {
        // Plain notices are collected instead of shown and count as acknowledged.
        if (r.buttons == MsgButtons::Ok) {
            told << r.text;
            return MsgAnswer::Ok;
        }
        if (answerYes_)
            return r.buttons == MsgButtons::OkCancel ? MsgAnswer::Ok : MsgAnswer::Yes;
        // Otherwise the question is handed on to the previously installed service.
        return previous_->show(r);
    }
    QString chooseFile(const FileRequest &r) override { return previous_->chooseFile(r); }
    bool openExternal(const QString &p) override { return previous_->openExternal(p); }

    QStringList told;

private:
    MessageService *previous_ = nullptr;
    bool answerYes_;
};

// Reads a category node with its stock id and that stock's mlv, which defaults to 0 when no
// Stockpile row joins; an unknown id returns a default-constructed CategoryChoice.
CategoryChoice categoryChoice(Connection &conn, const QString &nodeId)
{
    Statement s = conn.prepare(QStringLiteral(
        "select a.TreeNodeID,a.TreeNodeCaption,a.Stockid,coalesce(b.mlv,0) from TreeStruMx a"
        " left join Stockpile b on a.Stockid=b.Stockid where a.TreeNodeID=:id"));
    s.bind(QStringLiteral("id"), nodeId);
    CategoryChoice c;
    if (s.next()) {
        c.id = s.text(0).trimmed();
        c.caption = s.text(1).trimmed();
        c.stockId = s.text(2);
        c.mlv = int(s.integer(3));
    }
    return c;
}

// Linear search returning -1 when the id is not in the offered list.
int indexOfId(const QVector<ListEntry> &list, const QString &id)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return i;
    return -1;
}

QString describeLine(const ImportPlan &plan, const ImportLine &l)
{
    // Names a row by its statement's file name and its line in that file, for refusal messages.
    return S(3847).arg(plan.statements()[l.file].fileName).arg(l.pay.line);
}

} // namespace

namespace {
// Joins eight columns of the entry with '|', coalescing NULLs to empty and trimming trailing
// spaces from remark and TypeId, so undo can tell whether any of them changed since the import.
const char *const kFingerprintSql =
    "select RecordType||'|'||Rmoney||'|'||BankId||'|'||Rdate||'|'||coalesce(Customer,'')||'|'||"
    "coalesce(TreeNodeID,'')||'|'||rtrim(coalesce(remark,''))||'|'||rtrim(coalesce(TypeId,''))"
    " from consume_record where RecordId=:id";

// The fingerprints of many entries through one prepared statement.
class Fingerprints {
public:
    explicit Fingerprints(Connection &conn) : s_(conn.prepare(QString::fromLatin1(kFingerprintSql))) {}
    QString of(const QString &recordId)
    {
        // Resetting before binding clears the previous step, and resetting after reading leaves no
        // open read between calls; an id with no row gives an empty string, which changedEntries
        // reports as gone.
        s_.reset();
        s_.bind(QStringLiteral("id"), recordId);
        const QString out = s_.next() ? s_.text(0) : QString();
        s_.reset();
        return out;
    }

private:
    Statement s_;
};
} // namespace

QString entryFingerprint(Connection &conn, const QString &recordId)
{
    // Each call prepares its own statement; save() and changedEntries keep one Fingerprints object
    // for their loops instead.
    return Fingerprints(conn).of(recordId);
}

ImportSaver::ImportSaver(Connection &conn, QString userId, bool admin)
    : conn_(conn), userId_(std::move(userId)), admin_(admin)
{
}

ImportOutcome ImportSaver::save(const ImportPlan &plan)
{
    // These refusals come before any message service or transaction exists, so nothing has been
    // written.
    if (!plan.problems().isEmpty())
        throw ImportRefused(plan.problems().front().message);
    // A single line still needing a category or an account refuses the whole plan.
    for (const ImportLine &l : plan.lines())
        if (l.state == LineState::NeedsCategory || l.state == LineState::NeedsAccount)
            throw ImportRefused(S(3850).arg(describeLine(plan, l)));
    // The rows to write, by day; each day in file order.
    QMap<QDate, QVector<int>> byDay;
    for (int i = 0; i < plan.lines().size(); ++i)
        if (plan.lines()[i].isWritten())
            byDay[plan.lines()[i].pay.when.date()].push_back(i);
    // A plan whose lines are all unwritten has nothing to save and is refused.
    if (byDay.isEmpty())
        throw ImportRefused(S(3851));

    // false: questions raised while saving still reach the user.
    ImportMessages messages(false);
    ImportOutcome out;
    // Everything from the batch row to the learned rules is committed together at the end.
    Transaction tx(conn_);

    QStringList files, profiles;
    for (const ParsedStatement &p : plan.statements()) {
        files << p.fileName;
        profiles << p.profile.id;
    }
    {
        Statement b = conn_.prepare(QStringLiteral(
            "insert into ImportBatch(FileName,Profile,ImportedAt,UserId,EntryCount,UndoneAt) values(:f,:p,:t,:u,0,' ')"));
        b.bind(QStringLiteral("f"), files.join(QStringLiteral("; ")))
            .bind(QStringLiteral("p"), profiles.join(QStringLiteral("; ")))
            .bind(QStringLiteral("t"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            .bind(QStringLiteral("u"), userId_);
        b.exec();
        // This batch number ties every ImportEntry row written below to this import.
        out.batchNo = int(conn_.scalar(QStringLiteral("select last_insert_rowid()")).toLongLong());
    }
    Statement keep = conn_.prepare(QStringLiteral(
        "insert into ImportEntry(BatchNo,RecordId,Reference,Fingerprint) values(:b,:r,:ref,:fp)"));
    Fingerprints fingerprints(conn_);
    // The fingerprint is read after the entry has been written, so it reflects the values actually
    // stored.
    auto keepEntry = [&](const QString &id, const QString &reference) {
        keep.reset();
        keep.bind(QStringLiteral("b"), qint64(out.batchNo)).bind(QStringLiteral("r"), id);
        keep.bind(QStringLiteral("ref"), reference).bind(QStringLiteral("fp"), fingerprints.of(id));
        keep.exec();
        ++out.entries;
    };

    Bill expense(BillKind::Expense, conn_, userId_, admin_);
    Bill income(BillKind::Income, conn_, userId_, admin_);
    // Bills without any account offered: a row for that kind is refused below.
    const bool expenseReady = expense.setUp(), incomeReady = income.setUp();
    // Messages raised by setUp are dropped so they are not quoted in the first refusal.
    messages.told.clear();
    QStringList written;  // ids of the bill just saved, in row order
    // Reading the buffer's recordid column once the bill has written gives one id per saved row,
    // in buffer order.
    auto collect = [&](DayBill &b) {
        written.clear();
        for (int r = 0; r < b.buffer().rowCount(); ++r)
            written << b.buffer().text(r, QStringLiteral("recordid")).trimmed();
    };
    expense.afterWrite = collect;
    income.afterWrite = collect;

    // Fills one bill with the rows of one kind for one day and saves it; an empty row list saves
    // nothing.
    auto saveBill = [&](Bill &bill, bool ready, const QVector<int> &rows, const QDate &day) {
        if (rows.isEmpty())
            return;
        const ImportLine &firstLine = plan.lines()[rows.front()];
        if (!ready)
            throw ImportRefused(S(3852).arg(describeLine(plan, firstLine), S(669)));
        bill.setDay(day);
        for (int i : rows) {
            const ImportLine &l = plan.lines()[i];
            if (!bill.buffer().isEmpty())
                bill.newRow();
            const int account = indexOfId(bill.accounts(), l.accountId);
            const int person = indexOfId(bill.persons(), l.personId);
            // An account or person this bill does not offer refuses the line.
            if (account < 0 || person < 0)
                throw ImportRefused(S(3850).arg(describeLine(plan, l)));
            // Category is chosen before amount, account and person, and the first failing step
            // refuses the line.
            if (!bill.chooseCategory(categoryChoice(conn_, l.categoryId)) || !bill.typeAmount(l.pay.amount.toPlain())
                || !bill.chooseAccount(account) || !bill.choosePerson(person))
                throw ImportRefused(S(3850).arg(describeLine(plan, l)));
            bill.buffer().setValue(QStringLiteral("remark"), l.remark);
            // The vehicle chosen in the preview, rather than the one the
            // bill gives the driver's new row.
            if (&bill == &expense && bill.buffer().fieldIndex(billfields::F_VEHICLEID) >= 0) {
                const QString name = plan.vehicleName(l.vehicleId);
                bill.buffer().setValue(billfields::F_VEHICLE, name);
                // An unknown vehicle gives an empty name and a null id together.
                bill.buffer().setValue(billfields::F_VEHICLEID, name.isEmpty() ? QVariant() : QVariant(l.vehicleId));
            }
        }
        // Cleared just before saving so a refusal quotes only this save's messages.
        messages.told.clear();
        written.clear();
        if (bill.save() != DayBill::SaveResult::Saved)
            throw ImportRefused(S(3852).arg(describeLine(plan, firstLine), messages.told.join(QLatin1Char('\n'))));
        // Entries are paired with rows by position, so a count mismatch refuses instead of keeping
        // wrong references.
        if (written.size() != rows.size())
            throw ImportRefused(S(3852).arg(describeLine(plan, firstLine), QString()));
        for (int k = 0; k < rows.size(); ++k)
            keepEntry(written[k], plan.lines()[rows[k]].reference);
        out.rows += int(rows.size());
        ++out.bills;
    };

    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
        // Lines of other kinds fall to default and are not written.
        QVector<int> ex, in, tr;
        for (int i : it.value()) {
            switch (plan.lines()[i].kind) {
            case BookAs::Expense: ex << i; break;
            case BookAs::Income: in << i; break;
            case BookAs::Transfer: tr << i; break;
            default: break;
            }
        }
        // For each day, in date order, expenses are saved first, then income, then transfers.
        saveBill(expense, expenseReady, ex, it.key());
        saveBill(income, incomeReady, in, it.key());
        if (!tr.isEmpty()) {
            QVector<TransferRow> rows;
            for (int i : tr) {
                const ImportLine &l = plan.lines()[i];
                rows.push_back({l.accountId, plan.accountName(l.accountId), l.otherAccountId,
                                plan.accountName(l.otherAccountId), l.pay.amount, it.key(), l.personId, l.remark});
            }
            try {
                installMoneyGuards(conn_);
                const auto ids = writeTransfers(conn_, userId_, nullptr, rows);
                removeMoneyGuards(conn_);
                for (int k = 0; k < ids.size(); ++k) {
                    // Each transfer yields a pair of ids, both kept under that row's reference;
                    // ids pair with tr by position.
                    keepEntry(ids[k].first, plan.lines()[tr[k]].reference);
                    keepEntry(ids[k].second, plan.lines()[tr[k]].reference);
                }
            } catch (const ImportRefused &) {
                // An ImportRefused passes through unchanged; only DbError is reworded below.
                throw;
            } catch (const DbError &e) {
                const int caption = moneyRangeCaption(e);
                throw ImportRefused(S(3852).arg(describeLine(plan, plan.lines()[tr.front()]),
                                                caption ? moneyRangeMessage(caption) : S(98) + e.message()));
            }
            out.rows += int(tr.size());
            ++out.bills;
        }
    }

    // The choices made are remembered for each counterparty.
    // The last row of each counterparty is its last choice.
    QHash<QString, const ImportLine *> last;
    QStringList order;
    // Only written expense and income rows with a counterparty teach; order keeps first appearance
    // while last keeps the latest line, so A, B, A gives order [A, B] with A's second line.
    for (const ImportLine &l : plan.lines())
        if (l.isWritten() && (l.kind == BookAs::Expense || l.kind == BookAs::Income) && !l.pay.counterparty.trimmed().isEmpty()) {
            const QString who = l.pay.counterparty.trimmed();
            if (!last.contains(who))
                order << who;
            last[who] = &l;
        }
    // learn runs inside tx, so the learned rules are committed with the batch or not at all.
    ImportRuleBook book(conn_);
    for (const QString &who : order)
        book.learn(who, last[who]->kind, last[who]->categoryId, last[who]->personId, last[who]->vehicleId);

    // The count includes both ids of every transfer, so it can exceed out.rows.
    Statement count = conn_.prepare(QStringLiteral("update ImportBatch set EntryCount=:n where BatchNo=:b"));
    count.bind(QStringLiteral("n"), qint64(out.entries)).bind(QStringLiteral("b"), qint64(out.batchNo));
    count.exec();
    tx.commit();
    // Listeners are told only after the commit.
    LedgerNotice::entriesChanged();
    return out;
}

// Lists the batch's entries that no longer match their stored fingerprint; an empty result lets
// undo proceed.
QStringList ImportSaver::changedEntries(int batchNo)
{
    QStringList out;
    Statement s = conn_.prepare(QStringLiteral(
        "select e.RecordId,e.Fingerprint,c.Rdate,c.Rmoney,c.remark from ImportEntry e"
        " left join consume_record c on c.RecordId=e.RecordId where e.BatchNo=:b order by e.RecordId"));
    s.bind(QStringLiteral("b"), qint64(batchNo));
    Fingerprints fingerprints(conn_);
    while (s.next()) {
        const QString id = s.text(0).trimmed();
        const QString now = fingerprints.of(id);
        // A vanished entry is reported by id alone; a changed one by id, the first ten characters
        // of its date, its amount and its remark.
        if (now.isEmpty())
            out << S(3853).arg(id);
        else if (now != s.text(1))
            out << QStringLiteral("%1 %2 %3 %4").arg(id, s.text(2).left(10), s.money(3).toString(), s.text(4).trimmed());
    }
    return out;
}

int ImportSaver::undo(int batchNo)
{
    {
        // Scoped: an open read would keep the bills from dropping their work tables.
        Statement b = conn_.prepare(QStringLiteral("select UndoneAt from ImportBatch where BatchNo=:b"));
        b.bind(QStringLiteral("b"), qint64(batchNo));
        // An unknown batch, or one whose UndoneAt is not blank, is refused before anything else.
        if (!b.next())
            throw ImportRefused(S(3854).arg(batchNo));
        if (!b.text(0).trimmed().isEmpty())
            throw ImportRefused(S(3855).arg(batchNo).arg(b.text(0).trimmed()));
    }
    // Any changed or missing entry refuses the whole undo, and the message lists every one of
    // them.
    const QStringList changed = changedEntries(batchNo);
    if (!changed.isEmpty())
        throw ImportRefused(S(3856).arg(batchNo) + QLatin1Char('\n') + changed.join(QLatin1Char('\n')));

    // The batch's entries by kind and day: each day of a kind is taken back
    // by one save of its bill, confined to the batch's entries.
    QMap<std::pair<QString, QDate>, QStringList> groups;
    {
        Statement s = conn_.prepare(QStringLiteral(
            "select e.RecordId,c.Rdate from ImportEntry e join consume_record c on c.RecordId=e.RecordId"
            " where e.BatchNo=:b order by c.Rdate,e.RecordId"));
        s.bind(QStringLiteral("b"), qint64(batchNo));
        while (s.next()) {
            const QString id = s.text(0).trimmed();
            // The first three letters of a RecordId, uppercased, pick the kind and the date's
            // first ten characters the day, so each key is one kind on one day.
            groups[{id.left(3).toUpper(), QDate::fromString(s.text(1).left(10), Qt::ISODate)}] << id;
        }
    }
    // The batch number is an integer of ours: safe to splice into the kind's fixed condition.
    const QString inBatch = QStringLiteral("%1RecordId in (select RecordId from ImportEntry where BatchNo=")
                          + QString::number(batchNo) + QLatin1Char(')');
    const QString pattern = admin_ ? QStringLiteral("%%") : userId_;

    // true: the bills' delete questions are answered without the user.
    ImportMessages messages(true);
    Transaction tx(conn_);
    BillKindInfo expenseKind = billKindInfo(BillKind::Expense), incomeKind = billKindInfo(BillKind::Income);
    expenseKind.day.dayCondition = inBatch;
    incomeKind.day.dayCondition = inBatch;
    DayBill expense(std::make_unique<IncomeExpenseWriter>(expenseKind), conn_, userId_, admin_);
    DayBill income(std::make_unique<IncomeExpenseWriter>(incomeKind), conn_, userId_, admin_);
    Bill oneExpense(BillKind::Expense, conn_, userId_, admin_), oneIncome(BillKind::Income, conn_, userId_, admin_);
    for (DayBill *b : {static_cast<DayBill *>(&expense), static_cast<DayBill *>(&income),
                       static_cast<DayBill *>(&oneExpense), static_cast<DayBill *>(&oneIncome)}) {
        b->setUp();
        // afterWrite is emptied, so nothing is collected while undoing.
        b->afterWrite = [](DayBill &) {};
    }
    Statement stock = conn_.prepare(QStringLiteral("select count(*) from Stock_record where RecordId like :p and RDate=:d"));
    int deleted = 0;
    // With the batch condition, the loaded day must hold exactly the batch's entries for that
    // group; any other row count refuses, then every row is deleted and the emptied day saved.
    auto emptyAndSave = [&](DayBill &bill, const QString &what, int expected) {
        if (!bill.isReady() || bill.loadDay() != DayBill::LoadResult::Loaded || bill.buffer().rowCount() != expected)
            throw ImportRefused(S(3857).arg(what, messages.told.join(QLatin1Char('\n'))));
        while (!bill.buffer().isEmpty())
            if (!bill.deleteRow())
                throw ImportRefused(S(3857).arg(what, messages.told.join(QLatin1Char('\n'))));
        if (bill.save() != DayBill::SaveResult::Saved)
            throw ImportRefused(S(3857).arg(what, messages.told.join(QLatin1Char('\n'))));
    };
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const QString prefix = it.key().first;
        const QDate day = it.key().second;
        const QStringList &ids = it.value();
        messages.told.clear();
        if (prefix == QLatin1String("BCK")) {
            DayScope scope = dayScopeOf(transferKind(), day, pattern);
            scope.extraCondition = inBatch;
            const LoadedDay loaded = loadedDayOf(conn_, scope);
            installMoneyGuards(conn_);
            // Writing an empty row list over the loaded day takes back that day's transfers of
            // this batch.
            writeTransfers(conn_, userId_, &loaded, {});
            removeMoneyGuards(conn_);
            deleted += int(ids.size());
            continue;
        }
        const bool isIncome = prefix == QLatin1String("SRH");
        stock.reset();
        stock.bind(QStringLiteral("p"), prefix + QLatin1Char('%')).bind(QStringLiteral("d"), day.toString(Qt::ISODate));
        // Counts stock records with the same prefix on that day.
        const bool dayHasStock = stock.next() && stock.integer(0) > 0;
        stock.reset();
        if (!dayHasStock) {
            // The bill's take-back of stock movements keeps to the whole day;
            // a day without any is taken back for the batch alone.
            DayBill &bill = isIncome ? income : expense;
            bill.setDay(day);
            emptyAndSave(bill, ids.front(), int(ids.size()));
        } else {
            // Days with stock records are taken back one entry at a time through openForEntry.
            Bill &bill = isIncome ? oneIncome : oneExpense;
            for (const QString &id : ids) {
                messages.told.clear();
                if (bill.openForEntry(day.toString(Qt::ISODate), QString(), id) != DayBill::LoadResult::Loaded)
                    throw ImportRefused(S(3857).arg(id, messages.told.join(QLatin1Char('\n'))));
                while (!bill.buffer().isEmpty())
                    bill.deleteRow();
                if (bill.save() != DayBill::SaveResult::Saved)
                    throw ImportRefused(S(3857).arg(id, messages.told.join(QLatin1Char('\n'))));
            }
        }
        deleted += int(ids.size());
    }
    // The ImportEntry rows are deleted while the batch row stays, stamped with the undo time, so a
    // second undo is refused.
    Statement gone = conn_.prepare(QStringLiteral("delete from ImportEntry where BatchNo=:b"));
    gone.bind(QStringLiteral("b"), qint64(batchNo));
    gone.exec();
    Statement done = conn_.prepare(QStringLiteral("update ImportBatch set UndoneAt=:t where BatchNo=:b"));
    done.bind(QStringLiteral("t"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    done.bind(QStringLiteral("b"), qint64(batchNo));
    done.exec();
    tx.commit();
    LedgerNotice::entriesChanged();
    // Counts every id taken back, both ids of each transfer included.
    return deleted;
}

QVector<ImportBatchInfo> ImportSaver::batches(Connection &conn)
{
    QVector<ImportBatchInfo> out;
    Statement s = conn.prepare(QStringLiteral(
        "select BatchNo,FileName,Profile,ImportedAt,UserId,EntryCount,UndoneAt from ImportBatch order by BatchNo desc"));
    while (s.next())
        out.push_back({int(s.integer(0)), s.text(1), s.text(2), s.text(3), s.text(4), int(s.integer(5)), s.text(6).trimmed()});
    return out;
}

} // namespace castrel
