// The day-bill core: the frame every bill kind shares.
#include "daybill.h"

#include "daywrite.h"
#include "ledgernotice.h"
#include "moneyguard.h"
#include "stringtable.h"
#include "sysvalue.h"

namespace castrel {

namespace {

// Field names the core sets itself: the ids returned by a save go into kRecordId, and
// chooseContact fills kLinkId and kLinkman.
const QString kRecordId = QStringLiteral("recordid");
const QString kLinkId = QStringLiteral("Linkid");
const QString kLinkman = QStringLiteral("Linkman");

} // namespace

// ---------------------------------------------------------------- writer defaults

QVector<ListColumn> DayBillWriter::listColumns() const
{
    // Default columns: one account column and one person column. listColumn returns the first
    // column of a list for an empty field name, so typeAccount and chooseAccount called without a
    // field target "BankId".
    return {{.nameField = QStringLiteral("BankId"), .idField = QStringLiteral("AccountId"),
             .list = ListColumn::List::Accounts},
            {.nameField = QStringLiteral("Customer"), .idField = QStringLiteral("PersonId"),
             .list = ListColumn::List::Persons}};
}

// ---------------------------------------------------------------- set-up

DayBill::DayBill(std::unique_ptr<DayBillWriter> writer, Connection &conn, const QString &userId, bool admin,
                 QObject *parent)
    : QObject(parent), writer_(std::move(writer)), conn_(conn), userId_(userId), admin_(admin),
      listColumns_(writer_->listColumns())
{
    // Row checks belong to the writer. A refusal fills PostRefusal, and the postRefused handler
    // below shows its message.
    buffer_.beforePost = [this](RecordBuffer &b, PostRefusal &r) { return writer_->checkRow(*this, b, r); };
    // A stored row that is no entry is dropped at once, without a question.
    buffer_.afterPost = [this](RecordBuffer &b) {
        // The currentRow() >= 0 guard keeps isBlankRow from being asked about a buffer with no
        // current row.
        if (b.currentRow() >= 0 && writer_->isBlankRow(b, b.currentRow()))
            b.deleteCurrent();
    };
    buffer_.canInsert = [this](RecordBuffer &) {
        // Same rule as newRow, so inserts the grid makes directly on the buffer are refused in the
        // same cases: modify mode without newRowsInModify, or locked rows.
        return (mode_ != Mode::Modify || dayKind().newRowsInModify) && !rowsLocked_;
    };
    // The bill is the one place that tells the user why a row was refused,
    // whoever tried to store it; a window only moves the focus.
    connect(&buffer_, &RecordBuffer::postRefused, this, [this](const PostRefusal &r) {
        // An empty message shows nothing. Bill windows switch reportsRefusals_ off so the grid is
        // the only one to tell the user.
        if (reportsRefusals_ && !r.message.isEmpty())
            showInfo(r.message);
    });
    // The day picker starts at now; startNewBill resets it again once setUp succeeds.
    day_ = QDateTime::currentDateTime();
}

DayBill::~DayBill() = default;

bool DayBill::setUp()
{
    // Cleared first, so a second setUp does not duplicate list entries.
    persons_.clear();
    accounts_.clear();
    retiredAccounts_.clear();
    Statement people = conn_.prepare(QStringLiteral(
        "select userid,username from userdoc where userid like :userid order by UserName collate PINYIN"));
    // An administrator binds "%" and gets every user; anyone else binds their own id and gets only
    // their own row. The header person comes from the row whose id matches userId_ ignoring case;
    // if none matches, the header keeps its earlier values.
    people.bind(QStringLiteral("userid"), admin_ ? QStringLiteral("%") : userId_);
    while (people.next()) {
        persons_.push_back({people.text(0), people.text(1)});
        if (people.text(0).compare(userId_, Qt::CaseInsensitive) == 0) {
            headerPerson_ = people.text(1);
            headerPersonId_ = people.text(0);
        }
    }
    // An account the query marks retired (a false third column) is offered
    // for no new row, yet a loaded row that names it keeps it.
    Statement banks = conn_.prepare(dayKind().accountQuery);
    // Whether accounts can be retired depends on the query's column count: with only id and name,
    // every account is offered.
    const bool marksRetired = banks.columnCount() > 2;
    while (banks.next())
        (marksRetired && !banks.boolean(2) ? retiredAccounts_ : accounts_).push_back({banks.text(0), banks.text(1)});
    // A kind with noAccounts 0 skips this check. With ready_ false and startNewBill not run, every
    // entering and saving method refuses.
    if (accounts_.isEmpty() && dayKind().noAccounts) {
        showInfo(S(dayKind().noAccounts));
        ready_ = false;
        return false;
    }
    ready_ = true;
    startNewBill();
    return true;
}

void DayBill::startNewBill()
{
    // Order matters: mode and filter are reset before the buffer reopens with NewBill fields. The
    // writer's hook then runs, and the snapshot is taken last, so an untouched new bill counts as
    // no unsaved work.
    setMode(Mode::New);
    recordFilter_.clear();
    setRowsLocked(false);
    openBuffer(NewBill);
    day_ = QDateTime::currentDateTime();
    writer_->newBillStarted(*this);
    keepRows();
}

QVector<QVariantList> DayBill::enteredRows() const
{
    QVector<QVariantList> rows;
    for (int r = 0; r < buffer_.rowCount(); ++r) {
        // Blank rows are skipped, so an empty row left by the Down key does not count as work.
        if (writer_->isBlankRow(buffer_, r))
            continue;
        QVariantList values;
        for (int f = 0; f < buffer_.fieldCount(); ++f)
            values << buffer_.value(r, f);
        rows << values;
    }
    return rows;
}

bool DayBill::hasUnsavedRows() const
{
    // The whole row lists are compared. A deleted row, a changed cell or a new non-blank row all
    // make them differ. A bill that is not ready never reports unsaved rows.
    return ready_ && enteredRows() != rowsAsKept_;
}

void DayBill::setMode(Mode m)
{
    // The signal is emitted only on a real change; setRowsLocked follows the same rule.
    if (m == mode_)
        return;
    mode_ = m;
    emit modeChanged(m);
}

void DayBill::setRowsLocked(bool locked)
{
    if (locked == rowsLocked_)
        return;
    rowsLocked_ = locked;
    emit rowsLockedChanged(locked);
}

void DayBill::openBuffer(int source) { buffer_.setFields(writer_->fields(*this, source)); }

bool DayBill::setHeaderPerson(const QString &name)
{
    headerPerson_ = name;
    // The current id is passed so that a person sharing a name stays chosen. Example: persons "Li"
    // (id a) and "Li" (id b), b chosen; retyping "Li" keeps b, while typing "Wang" takes the first
    // Wang's id. An unknown name empties the id and returns false, but the text is kept.
    headerPersonId_ = idOfRow(persons_, name, headerPersonId_);
    return !headerPersonId_.isEmpty();
}

bool DayBill::chooseHeaderPerson(int index)
{
    // Out-of-range positions leave the header unchanged.
    if (index < 0 || index >= persons_.size())
        return false;
    headerPerson_ = persons_[index].name;
    headerPersonId_ = persons_[index].id;
    return true;
}

DayScope DayBill::scope() const
{
    // Built from loadedDay_, not day_, so statements on a loaded day keep using the day that was
    // read even after the picker moves.
    return DayScope{.prefix = dayKind().prefix,
                    .day = loadedDay_,
                    .userPattern = userPattern(),
                    .recordFilter = recordFilter_,
                    .filterMatchesPartner = dayKind().filterMatchesPartner,
                    .extraCondition = dayKind().dayCondition};
}

QStringList DayBill::accountNames() const
{
    QStringList l;
    for (const ListEntry &e : accounts_)
        l << e.name;
    return l;
}

QStringList DayBill::personNames() const
{
    QStringList l;
    for (const ListEntry &e : persons_)
        l << e.name;
    return l;
}

int DayBill::indexOfName(const QVector<ListEntry> &list, const QString &name)
{
    // Exact, case-sensitive match; with duplicate names the first entry wins, and -1 means not
    // found.
    for (int i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return i;
    return -1;
}

QString DayBill::idOfRow(const QVector<ListEntry> &list, const QString &name, const QString &id)
{
    // The id is matched ignoring case, but only together with the exact name. If the row's name
    // was changed to another entry's name, the old id no longer pairs with it and the first entry
    // of the new name is used. The list's own spelling of the id is returned.
    if (!id.isEmpty())
        for (const ListEntry &e : list)
            if (e.id.compare(id, Qt::CaseInsensitive) == 0 && e.name == name)
                return e.id;
    const int i = indexOfName(list, name);
    return i < 0 ? QString() : list[i].id;
}

const ListColumn *DayBill::listColumn(const QString &field, ListColumn::List list) const
{
    // An empty field takes the first column of that list; a named field is compared ignoring case.
    for (const ListColumn &c : listColumns_)
        if (c.list == list && (field.isEmpty() || c.nameField.compare(field, Qt::CaseInsensitive) == 0))
            return &c;
    return nullptr;
}

QString DayBill::accountIdOfRow(int row, const QString &field) const
{
    const ListColumn *c = listColumn(field, ListColumn::List::Accounts);
    if (!c)
        return {};
    const QString name = buffer_.text(row, c->nameField);
    const QString id = idOfRow(accounts_, name, buffer_.text(row, c->idField));
    // Retired accounts are searched only when no offered account matches, so a loaded row naming a
    // retired account still saves with its id.
    return id.isEmpty() ? idOfRow(retiredAccounts_, name, buffer_.text(row, c->idField)) : id;
}

QString DayBill::personIdOfRow(int row) const
{
    const ListColumn *c = listColumn(QString(), ListColumn::List::Persons);
    return c ? idOfRow(persons_, buffer_.text(row, c->nameField), buffer_.text(row, c->idField)) : QString();
}

QString DayBill::accountIdOrThrow(int row, const QString &field) const
{
    const QString id = accountIdOfRow(row, field);
    if (id.isEmpty()) {
        const ListColumn *c = listColumn(field, ListColumn::List::Accounts);
        // Thrown as DbError, so a writer calling this during the save ends in save's failure path
        // with this text.
        throw DbError(QStringLiteral("帐户“%1”不在可选的帐户中").arg(c ? buffer_.text(row, c->nameField) : QString()));
    }
    return id;
}

QString DayBill::personIdOrThrow(int row) const
{
    const QString id = personIdOfRow(row);
    if (id.isEmpty()) {
        const ListColumn *c = listColumn(QString(), ListColumn::List::Persons);
        throw DbError(QStringLiteral("人员“%1”不在人员列表中").arg(c ? buffer_.text(row, c->nameField) : QString()));
    }
    return id;
}

QStringList DayBill::visibleCaptions() const
{
    QStringList l;
    for (const FieldDef &f : buffer_.fields())
        if (f.visible)
            l << (f.caption.isEmpty() ? f.name : f.caption);
    return l;
}

// ---------------------------------------------------------------- entering

bool DayBill::ensureRow()
{
    // An empty buffer gets one row. The append can be refused by canInsert (modify mode without
    // new rows, or locked rows), and then nothing is entered.
    if (!ready_)
        return false;
    if (buffer_.isEmpty())
        return buffer_.append();
    return true;
}

bool DayBill::typeAmount(const QString &text)
{
    if (!ensureRow())
        return false;
    // Only text that is an exact amount (at most four decimals, no
    // exponent) is taken; the grid refuses the same texts.
    const std::optional<Money> m = Money::parse(text);
    if (!m) {
        // The typed text in quotes, followed by string 333; the cell keeps its old amount.
        showInfo(QLatin1Char('"') + text + QLatin1Char('"') + S(333));
        return false;
    }
    // A writer refusal shows nothing here; the writer decides whether to say why.
    if (!writer_->acceptsAmount(*this, *m))
        return false;
    buffer_.setMoney(QStringLiteral("Rmoney"), *m);
    return true;
}

bool DayBill::typeAccount(const QString &text, const QString &field)
{
    // An unknown name gives -1, which chooseAccount refuses without a message.
    return chooseAccount(indexOfName(accounts_, text), field);
}

bool DayBill::chooseAccount(int index, const QString &field)
{
    const ListColumn *c = listColumn(field, ListColumn::List::Accounts);
    // ensureRow comes last, so an invalid choice never appends a row.
    if (!c || index < 0 || index >= accounts_.size() || !ensureRow())
        return false;
    buffer_.setValue(c->nameField, accounts_[index].name);
    buffer_.setValue(c->idField, accounts_[index].id);
    // Called after both name and id are set, so the writer can reset other cells from a complete
    // choice.
    writer_->accountChosen(*this, c->nameField);
    return true;
}

bool DayBill::typePerson(const QString &text) { return choosePerson(indexOfName(persons_, text)); }

bool DayBill::choosePerson(int index)
{
    const ListColumn *c = listColumn(QString(), ListColumn::List::Persons);
    if (!c || index < 0 || index >= persons_.size() || !ensureRow())
        return false;
    buffer_.setValue(c->nameField, persons_[index].name);
    buffer_.setValue(c->idField, persons_[index].id);
    return true;
}

bool DayBill::chooseContact(const QString &linkId, const QString &linkman)
{
    if (!ensureRow())
        return false;
    buffer_.setValue(kLinkId, linkId);
    buffer_.setValue(kLinkman, linkman);
    return true;
}

QString DayBill::contactSearchSql()
{
    // Only active contacts. The caller binds both patterns.
    return QStringLiteral(
        "select Linkid,LinkCode,Linkman,Linkadd,Linkphone,Email,QQMSN from AddressList "
        " where beactive<>0 and (LinkCode like :LinkCode or Linkman like :Linkman) order by LinkCode");
}

bool DayBill::newRow()
{
    // Same rule as canInsert, checked before the buffer is touched.
    if (!ready_ || (mode_ == Mode::Modify && !dayKind().newRowsInModify) || rowsLocked_)
        return false;
    if (buffer_.isEmpty())
        return buffer_.append();
    const int row = buffer_.currentRow();
    if (row + 1 < buffer_.rowCount()) {
        buffer_.setCurrentRow(row + 1);
        // False when the buffer did not actually move to the next row.
        return buffer_.currentRow() == row + 1;
    }
    // On the last row: a fresh row that holds nothing yet stays the new row.
    if (buffer_.state() == RecordBuffer::State::Insert && writer_->isBlankRow(buffer_, row))
        return false;
    return buffer_.append();
}

bool DayBill::appendFromMenu()
{
    // The menu only adds after existing rows; an empty buffer gets its first row from typing or
    // newRow.
    if (!ready_ || buffer_.isEmpty())
        return false;
    return buffer_.append();
}

bool DayBill::deleteRow()
{
    // The writer's veto runs before the question, so a refused row shows only the writer's reason.
    if (!ready_ || buffer_.isEmpty() || rowsLocked_ || !writer_->mayDeleteRow(*this, buffer_.currentRow()))
        return false;
    if (ask(S(dayKind().deleteQuestion), MsgButtons::OkCancel, MsgIcon::Information, MsgAnswer::Ok, S(82))
        != MsgAnswer::Ok)
        return false;
    return buffer_.deleteCurrent();
}

// ---------------------------------------------------------------- loading

bool DayBill::mayDropRows()
{
    // With no rows there is nothing to lose, so no question is asked.
    return buffer_.isEmpty()
        || ask(S(334), MsgButtons::OkCancel, MsgIcon::Information, MsgAnswer::Ok, S(82)) == MsgAnswer::Ok;
}

DayBill::LoadResult DayBill::loadDay()
{
    if (!ready_)
        return LoadResult::Cancelled;
    if (dayKind().asksBeforeLoad && !mayDropRows())
        return LoadResult::Cancelled;
    // Set before scope() is built, because scope() reads loadedDay_.
    loadedDay_ = day_.date();
    const DayScope s = scope();
    try {
        // The Day fields are set before the query so its columns fill them in order.
        openBuffer(Day);
        Statement q = conn_.prepare(writer_->dayQuery(s));
        s.bind(q);
        buffer_.load(q);
        // Read right after the rows, on the same connection: what the save
        // will require to be still there.
        loaded_ = loadedDayOf(conn_, s);
    } catch (const DbError &e) {
        // With loadFailure 0 the error goes to the caller. Otherwise the buffer is left without
        // fields and the empty snapshot is kept, so nothing counts as unsaved.
        if (!dayKind().loadFailure)
            throw;  // the application's general error report
        buffer_.setFields({});
        keepRows();
        showMessage(S(dayKind().loadFailure) + QLatin1Char('\r') + e.message(), QString(), MsgIcon::None);
        return LoadResult::Cancelled;
    }
    // The writer's hook runs before the snapshot, so changes it makes to the loaded rows are not
    // taken as user work.
    writer_->dayLoaded(*this);
    keepRows();
    // An empty day returns before setMode, so the mode stays as it was.
    if (buffer_.isEmpty()) {
        showMessage(s.dayText() + S(dayKind().emptyDayMessage), S(82), dayKind().emptyDayIcon);
        return LoadResult::Empty;
    }
    buffer_.first();
    setMode(Mode::Modify);
    return LoadResult::Loaded;
}

DayBill::LoadResult DayBill::openForEntry(const QString &dateText, const QString &personName, const QString &entryId)
{
    // Only the first ten characters are parsed as yyyy-MM-dd, so a text with a time after the date
    // still works; any other text gives an invalid date.
    setDay(QDate::fromString(dateText.left(10), QStringLiteral("yyyy-MM-dd")));
    if (!setHeaderPerson(personName))
        headerPerson_.clear();
    // Confines the load to the one entry.
    recordFilter_ = entryId;
    return loadDay();
}

void DayBill::replaceRows(Statement &query, int source)
{
    openBuffer(source);
    buffer_.load(query);
    buffer_.first();
}

// ---------------------------------------------------------------- saving

DayBill::SaveResult DayBill::save()
{
    if (!ready_)
        return SaveResult::Refused;
    // The row being edited is stored first; the row checks apply.
    if (buffer_.isEditing() && !buffer_.post())
        return SaveResult::Refused;

    // A balance or amount outside Money's range is a refusal the user can mend. Any other database
    // error is a failure. Both show writeFailureMessage.
    auto failed = [](const DbError &e) {
        showInfo(writeFailureMessage(e));
        return moneyRangeCaption(e) ? SaveResult::Refused : SaveResult::Failed;
    };

    // A writer refuses a save the user can mend (WriteRefused) with its own
    // message and the row to put right; nothing has been written.
    auto refused = [this](const WriteRefused &e) {
        // The row is made current only when it exists in the buffer.
        if (e.row() >= 0 && e.row() < buffer_.rowCount())
            buffer_.setCurrentRow(e.row());
        showInfo(e.message());
        return SaveResult::Refused;
    };

    try {
        // Everything in this block runs before the transaction, so any refusal or error here
        // writes nothing.
        if (!writer_->checkBeforeSave(*this))
            return SaveResult::Refused;
        // Nothing to save; in modify mode an empty buffer deletes the day.
        if (buffer_.isEmpty() && mode_ == Mode::New) {
            showInfo(S(273));
            return SaveResult::Refused;
        }
        // Another bill (or the same entry opened on its own) saved over the
        // loaded day meanwhile: replacing the day now would write back what
        // was read and lose that save. Told before any question is asked.
        if (mode_ == Mode::Modify)
            requireUnchangedDay(conn_, loaded_);
        if (!writer_->prepareSave(*this))
            return SaveResult::Refused;
    } catch (const WriteRefused &e) {
        return refused(e);
    } catch (const DbError &e) {
        return failed(e);
    }

    try {
        // A new bill replaces nothing; its scope is the day on screen.
        const LoadedDay day = mode_ == Mode::Modify ? loaded_ : LoadedDay{scope(), QString()};
        QStringList ids;
        {
            Transaction tx(conn_);
            Posting posting(conn_);
            DayWrite w(posting, day, userId_, mode_ == Mode::Modify);
            if (w.modify) {
                // Checked again inside the transaction, so a save made elsewhere between the first
                // check and now is still caught.
                requireUnchangedDay(conn_, loaded_);
                writer_->takeBack(w);
            }
            ids = writer_->writeRows(w);
            posting.finish();
            tx.commit();
        }
        // Sent only after the commit succeeded.
        LedgerNotice::entriesChanged();
        // The rows just written carry their ids for the print prompt.
        const int idField = buffer_.fieldIndex(kRecordId);
        // Ids match buffer rows by position. Empty ids, a buffer without the field or a shorter
        // list leave those rows untouched.
        for (int r = 0; idField >= 0 && r < ids.size() && r < buffer_.rowCount(); ++r)
            if (!ids[r].isEmpty())
                buffer_.setValue(r, idField, ids[r]);
        // Stores the current row if writing the ids left it being edited.
        if (buffer_.isEditing())
            buffer_.post();
    } catch (const WriteRefused &e) {
        return refused(e);
    } catch (const DbError &e) {
        return failed(e);
    }

    // The print prompt needs both a handler and a report template; otherwise the plain success
    // message is shown.
    if (afterWrite && !dayKind().reportTemplate.isEmpty())
        afterWrite(*this);
    else
        showInfo(S(313));
    // Every successful save ends in a fresh new bill, after the prompt has used the written rows.
    startNewBill();
    return SaveResult::Saved;
}

} // namespace castrel
