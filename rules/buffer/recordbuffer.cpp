// The record buffer's fields, rows and values, and the edit / insert / post /
// cancel cycle of its current row. The storage is described in
// recordbufferstorage.h; filling, finding and footer sums have files of
// their own.

#include "recordbufferstorage.h"

namespace castrel {

// The buffer owns its storage through d, which the defaulted destructor frees.
RecordBuffer::RecordBuffer(QObject *parent) : QObject(parent), d(std::make_unique<Impl>()) {}

RecordBuffer::~RecordBuffer() = default;

// ---------------------------------------------------------------- fields

void RecordBuffer::setFields(const QVector<FieldDef> &fields)
{
    // aboutToReset comes before anything changes and reset after, so views can drop their rows.
    // Any filter is cleared and the cursor is reported as -1.
    emit aboutToReset();
    d->fields = fields;
    d->resetColumns();
    d->filter = {};
    d->filtered = false;
    emit fieldsChanged();
    emit reset();
    emit currentRowChanged(-1);
}

const QVector<FieldDef> &RecordBuffer::fields() const { return d->fields; }

int RecordBuffer::fieldCount() const { return int(d->fields.size()); }

int RecordBuffer::fieldIndex(const QString &name) const
{
    // Names match case-insensitively and the first match wins; -1 when none matches.
    for (int i = 0; i < d->fields.size(); ++i)
        if (d->fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

FieldDef &RecordBuffer::field(const QString &name)
{
    const int i = fieldIndex(name);
    Q_ASSERT_X(i >= 0, "RecordBuffer::field", qPrintable(name));
    return d->fields[i];
}

const FieldDef &RecordBuffer::field(int index) const { return d->fields[index]; }

void RecordBuffer::updateField(const FieldDef &def)
{
    // An unknown field name is ignored.
    const int i = fieldIndex(def.name);
    if (i < 0)
        return;
    // The type is the storage's; a display setting cannot change it.
    FieldDef copy = def;
    copy.type = d->fields[i].type;
    d->fields[i] = copy;
    emit fieldsChanged();
}

// ---------------------------------------------------------------- rows

int RecordBuffer::rowCount() const { return d->count(); }

// Reports -1 for an empty buffer, whatever d->current holds.
int RecordBuffer::currentRow() const { return d->count() == 0 ? -1 : d->current; }

void RecordBuffer::setCurrentRow(int row)
{
    // Invalid targets and the current row itself are ignored without settling anything.
    if (!d->validRow(row) || row == d->current)
        return;
    // Leaving a row settles it; a refused row keeps the cursor.
    if (d->state == State::Insert && !d->modified) {
        // An untouched new row is dropped; the target may shift up by one.
        const int pending = d->current;
        // Example: with a pending new row at 2 and target 4, cancel removes row 2, so the target
        // becomes 3.
        cancel();
        if (row > pending)
            --row;
        if (!d->validRow(row) || row == d->current)
            return;
    } else if (d->state == State::Edit && !d->modified) {
        // An edit without changes closes without calling beforePost.
        d->state = State::Browse;
        d->backup.clear();
        emit stateChanged(d->state);
    } else if (isEditing() && !post()) {
        // A refused post keeps the cursor where it was.
        return;
    }
    d->current = row;
    emit currentRowChanged(row);
}

QVariant RecordBuffer::value(int row, int field) const
{
    if (!d->validRow(row) || field < 0 || field >= fieldCount())
        return QVariant();
    return d->read(d->src(row), field);
}

bool RecordBuffer::isNull(int row, const QString &field) const
{
    const int f = fieldIndex(field);
    if (!d->validRow(row) || f < 0)
        return true;
    // Unknown rows or fields count as null.
    return d->columns[size_t(f)].nulls[size_t(d->src(row))];
}

QString RecordBuffer::text(int row, const QString &field) const
{
    const int f = fieldIndex(field);
    if (!d->validRow(row) || f < 0)
        return QString();
    const Column &c = d->columns[size_t(f)];
    const size_t s = size_t(d->src(row));
    if (c.type == FieldType::Text)
        return c.nulls[s] ? QStringLiteral("") : c.textAt(s);
    if (c.nulls[s])
        return QStringLiteral("");
    switch (c.type) {
    // Money prints through toPlain, dates as yyyy-MM-dd, booleans as True or False, and reals with
    // up to 15 significant digits.
    case FieldType::Money: return Money::fromRaw(c.ints[s]).toPlain();
    case FieldType::Date: return QDate::fromJulianDay(c.ints[s]).toString(QStringLiteral("yyyy-MM-dd"));
    case FieldType::Bool: return c.ints[s] ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Real: return QString::number(c.reals[s], 'g', 15);
    default: return QString::number(c.ints[s]);
    }
}

Money RecordBuffer::money(int row, const QString &field) const { return money(row, fieldIndex(field)); }

Money RecordBuffer::money(int row, int f) const
{
    if (!d->validRow(row) || f < 0)
        return Money();
    const Column &c = d->columns[size_t(f)];
    const size_t s = size_t(d->src(row));
    if (c.nulls[s])
        return Money();
    switch (c.type) {
    case FieldType::Money: return Money::fromRaw(c.ints[s]);
    // Integer fields read as whole units. Text that does not parse reads as Money().
    case FieldType::Integer: return Money::fromUnits(c.ints[s]);
    case FieldType::Real: return Money::fromDouble(c.reals[s]);
    case FieldType::Text: return Money::parse(c.textAt(s)).value_or(Money());
    default: return Money();
    }
}

qint64 RecordBuffer::integer(int row, const QString &field) const
{
    const int f = fieldIndex(field);
    if (!d->validRow(row) || f < 0)
        return 0;
    const Column &c = d->columns[size_t(f)];
    const size_t s = size_t(d->src(row));
    if (c.nulls[s])
        return 0;
    switch (c.type) {
    case FieldType::Integer:
    case FieldType::Bool: return c.ints[s];
    case FieldType::Real: return qRound64(c.reals[s]);
    // Text that does not parse reads as 0, the value toLongLong gives on failure.
    case FieldType::Text: return c.textAt(s).trimmed().toLongLong();
    default: return c.ints[s];
    }
}

double RecordBuffer::real(int row, const QString &field) const
{
    const int f = fieldIndex(field);
    if (!d->validRow(row) || f < 0)
        return 0;
    const Column &c = d->columns[size_t(f)];
    const size_t s = size_t(d->src(row));
    if (c.nulls[s])
        return 0;
    switch (c.type) {
    case FieldType::Real: return c.reals[s];
    case FieldType::Money: return Money::fromRaw(c.ints[s]).toDouble();
    case FieldType::Text: return c.textAt(s).trimmed().toDouble();
    default: return double(c.ints[s]);
    }
}

QDate RecordBuffer::date(int row, const QString &field) const { return date(row, fieldIndex(field)); }

QDate RecordBuffer::date(int row, int f) const
{
    if (!d->validRow(row) || f < 0)
        return QDate();
    const Column &c = d->columns[size_t(f)];
    const size_t s = size_t(d->src(row));
    if (c.nulls[s])
        return QDate();
    if (c.type == FieldType::Date)
        return QDate::fromJulianDay(c.ints[s]);
    if (c.type == FieldType::Text)
        return parseDate(c.textAt(s));
    return QDate();
}

bool RecordBuffer::boolean(int row, const QString &field) const
{
    const int f = fieldIndex(field);
    if (!d->validRow(row) || f < 0)
        return false;
    const Column &c = d->columns[size_t(f)];
    const size_t s = size_t(d->src(row));
    if (c.nulls[s])
        return false;
    switch (c.type) {
    case FieldType::Real: return c.reals[s] != 0;
    case FieldType::Text: {
        const QString t = c.textAt(s);
        // Empty text, "0" and any case of "false" read as false; anything else, " " included,
        // reads as true.
        return !(t.isEmpty() || t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    }
    default: return c.ints[s] != 0;
    }
}

void RecordBuffer::setValue(const QString &field, const QVariant &v)
{
    setValue(currentRow(), fieldIndex(field), v);
}

void RecordBuffer::setValue(int row, int field, const QVariant &v)
{
    if (!d->validRow(row) || field < 0 || field >= fieldCount())
        return;
    // Writing into the current row opens it for editing so that cancel can
    // undo it and the before-post check sees it.
    if (row == d->current && d->state == State::Browse && !edit())
        return;
    d->write(d->src(row), field, v);
    // Only the current row in the Edit or Insert state is marked modified. Writes to other rows
    // change the value without opening the row.
    if (row == d->current && d->state != State::Browse)
        d->modified = true;
    emit valueChanged(row, field);
}

void RecordBuffer::store(int row, int field, const QVariant &v)
{
    if (!d->validRow(row) || field < 0 || field >= fieldCount())
        return;
    // Writes without opening an edit, marking the row modified or emitting valueChanged.
    d->write(d->src(row), field, v);
}

void RecordBuffer::storeText(int row, int field, QStringView text)
{
    // Ignored unless the column is Text.
    if (!d->validRow(row) || field < 0 || field >= fieldCount() || d->columns[size_t(field)].type != FieldType::Text)
        return;
    d->columns[size_t(field)].setText(size_t(d->src(row)), text);
}

void RecordBuffer::storeMoney(int row, int field, Money m)
{
    if (!d->validRow(row) || field < 0 || field >= fieldCount() || d->columns[size_t(field)].type != FieldType::Money)
        return;
    Column &c = d->columns[size_t(field)];
    const size_t s = size_t(d->src(row));
    // Storing money clears the null flag first.
    c.nulls[s] = false;
    c.ints[s] = m.raw();
}

void RecordBuffer::setMoney(const QString &field, Money m)
{
    setValue(field, QVariant::fromValue(m));
}

// ---------------------------------------------------------------- editing

RecordBuffer::State RecordBuffer::state() const { return d->state; }

bool RecordBuffer::isModified() const { return d->state != State::Browse && d->modified; }

bool RecordBuffer::edit()
{
    if (d->state != State::Browse)
        return true;
    if (currentRow() < 0)
        return false;
    const int s = d->src(d->current);
    // The backup holds every field of the row as it was read before the edit, so that cancel can
    // restore it.
    d->backup.resize(fieldCount());
    for (int f = 0; f < fieldCount(); ++f)
        d->backup[f] = d->read(s, f);
    d->state = State::Edit;
    d->modified = false;
    emit stateChanged(d->state);
    return true;
}

// Before a new row: an untouched new row is dropped, a changed one posted.
bool RecordBuffer::settleForNewRow()
{
    if (d->state == State::Insert && !d->modified) {
        cancel();
        return true;
    }
    return !isEditing() || post();
}

bool RecordBuffer::insert()
{
    if (!settleForNewRow())
        return false;
    if (canInsert && !canInsert(*this))
        return false;
    // The new row goes at the cursor and takes the storage slot of the row it pushes down. In an
    // empty buffer it becomes row 0 with the slot after the last one.
    int row = currentRow() < 0 ? 0 : d->current;
    int source;
    if (row < d->count())
        source = d->src(row);
    else
        source = int(d->rows);
    startNewRow(row, source);
    return true;
}

bool RecordBuffer::append()
{
    if (!settleForNewRow())
        return false;
    if (canInsert && !canInsert(*this))
        return false;
    startNewRow(d->count(), int(d->rows));
    return true;
}

void RecordBuffer::startNewRow(int row, int source)
{
    emit rowsAboutToBeInserted(row, row);
    d->insertSource(source);
    // While a filter is on, the new source is placed at the row position, so the new row appears
    // there.
    if (d->filtered)
        d->visible.insert(d->visible.begin() + row, source);
    d->current = row;
    d->state = State::Insert;
    d->modified = false;
    d->backup.clear();
    emit rowsInserted(row, row);
    emit currentRowChanged(row);
    emit stateChanged(d->state);
}

bool RecordBuffer::post()
{
    if (d->state == State::Browse)
        return true;
    PostRefusal refusal;
    // When beforePost refuses, the row stays in its Edit or Insert state with its changes, and
    // lastRefusal() reports why.
    if (beforePost && !beforePost(*this, refusal)) {
        d->refusal = refusal;
        emit postRefused(d->refusal);
        return false;
    }
    d->refusal = PostRefusal();
    d->state = State::Browse;
    d->modified = false;
    d->backup.clear();
    emit stateChanged(d->state);
    // afterPost sees the buffer already back in the Browse state.
    if (afterPost)
        afterPost(*this);
    return true;
}

void RecordBuffer::cancel()
{
    if (d->state == State::Browse)
        return;
    d->modified = false;
    const int row = d->current;
    if (d->state == State::Insert) {
        // Leave the insert state before telling the views: a view that moves
        // its cursor while the row goes away must not settle that row again.
        d->state = State::Browse;
        d->backup.clear();
        removeRowAt(row);
        emit stateChanged(d->state);
        return;
    }
    const int s = d->src(row);
    // Restores every backed-up field, then reports each field as changed so views redraw the row.
    for (int f = 0; f < fieldCount() && f < d->backup.size(); ++f)
        d->write(s, f, d->backup[f]);
    d->backup.clear();
    d->state = State::Browse;
    for (int f = 0; f < fieldCount(); ++f)
        emit valueChanged(row, f);
    emit stateChanged(d->state);
}

bool RecordBuffer::deleteCurrent()
{
    if (currentRow() < 0)
        return false;
    if (d->state == State::Insert) {
        // Deleting a row that was never posted is dropping it.
        cancel();
        return true;
    }
    // stateChanged is emitted only when the state actually changed from Edit.
    const bool wasEditing = d->state == State::Edit;
    d->state = State::Browse;
    d->backup.clear();
    removeRowAt(d->current);
    if (wasEditing)
        emit stateChanged(d->state);
    return true;
}

void RecordBuffer::removeRowAt(int row)
{
    emit rowsAboutToBeRemoved(row, row);
    const int source = d->src(row);
    if (d->filtered)
        d->visible.erase(d->visible.begin() + row);
    d->removeSource(source);
    const int n = d->count();
    // The cursor keeps its position or moves to the new last row. Removing row 2 of 3 leaves it at
    // 1; removing the only row leaves -1.
    d->current = n == 0 ? -1 : std::min(row, n - 1);
    emit rowsRemoved(row, row);
    emit currentRowChanged(d->current);
}

const PostRefusal &RecordBuffer::lastRefusal() const { return d->refusal; }

} // namespace castrel
