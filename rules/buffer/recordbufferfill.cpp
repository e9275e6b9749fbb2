// Filling the record buffer from a statement: all at once, or a first page
// with the rest fetched as it is wanted.

#include "recordbufferstorage.h"

namespace castrel {

// ---------------------------------------------------------------- filling

int RecordBuffer::readRows(Statement &query, int limit)
{
    const int nf = fieldCount();
    std::vector<int> col(static_cast<size_t>(nf));
    for (int f = 0; f < nf; ++f)
        col[size_t(f)] = query.columnIndex(d->fields[f].name);
    std::vector<Statement::RawValue> raw(static_cast<size_t>(nf));
    using Raw = Statement::RawType;
    int read = 0;
    {
        // A million rows pass through here: each row is read with one call
        // into the binding and no QString or QVariant per value;
        // texts are decoded straight into the column's pool, dates parsed
        // from the engine's bytes. Only the unusual (a number stored as
        // text, a date in another spelling, a REAL in a text column) takes
        // the general conversions, which decide exactly as before.
        // The connection's lock is held over batches of rows, so the
        // engine's per-call locking inside is a cheap re-entry.
        ConnectionLock lock(query);
        int batch = 0;
        while (read < limit && query.next()) {
            if (++batch == 1024) {
                batch = 0;
                lock.pass();
            }
            query.readRaw(col.data(), nf, raw.data());
            for (int f = 0; f < nf; ++f) {
                Column &c = d->columns[size_t(f)];
                const Statement::RawValue &v = raw[size_t(f)];
                if (v.type == Raw::Null) {
                    c.pushNull();
                    continue;
                }
                switch (c.type) {
                case FieldType::Text:
                    if (v.type == Raw::Text || v.type == Raw::Blob)
                        c.pushUtf8(v.utf8);
                    else if (v.type == Raw::Integer)
                        c.pushText(QString::number(v.integer));
                    else
                        c.pushText(QString::number(v.real, 'g', 15));
                    break;
                case FieldType::Date: {
                    qint64 day = v.type == Raw::Text ? julianDayOfIsoText(v.utf8) : 0;
                    if (day == 0) {
                        const QDate date = parseDate(query.text(col[size_t(f)]));
                        if (!date.isValid()) {
                            c.pushNull();
                            break;
                        }
                        day = date.toJulianDay();
                    }
                    c.pushInt(day);
                    break;
                }
                case FieldType::Real:
                    if (v.type == Raw::Integer)
                        c.pushReal(double(v.integer));
                    else if (v.type == Raw::Real)
                        c.pushReal(v.real);
                    else
                        c.pushReal(query.value(col[size_t(f)]).toDouble());
                    break;
                case FieldType::Bool:
                    if (v.type == Raw::Integer)
                        c.pushInt(v.integer != 0 ? 1 : 0);
                    else if (v.type == Raw::Real)
                        c.pushInt(v.real != 0 ? 1 : 0);
                    else
                        c.pushInt(query.value(col[size_t(f)]).toDouble() != 0 ? 1 : 0);
                    break;
                case FieldType::Money:
                case FieldType::Integer:
                    if (v.type == Raw::Integer) {
                        c.pushInt(v.integer);
                    } else if (v.type == Raw::Real) {
                        // A REAL can only come from an expression that
                        // divides; rounded to a whole count (or number).
                        const double x = v.real;
                        c.pushInt(qint64(x < 0 ? x - 0.5 : x + 0.5));
                    } else {
                        bool ok = false;
                        const qint64 x = query.text(col[size_t(f)]).trimmed().toLongLong(&ok);
                        if (ok)
                            c.pushInt(x);
                        else
                            c.pushNull();
                    }
                    break;
                }
            }
            ++d->rows;
            ++read;
        }
    }
    return read;
}

void RecordBuffer::load(Statement &query)
{
    emit aboutToReset();
    d->resetColumns();
    try {
        readRows(query, std::numeric_limits<int>::max());
    } catch (...) {
        // A failed read leaves an empty buffer, never a partial one.
        d->resetColumns();
        d->rebuildVisible(*this);
        emit reset();
        emit currentRowChanged(-1);
        throw;
    }
    d->rebuildVisible(*this);
    d->current = d->count() > 0 ? 0 : -1;
    emit reset();
    emit currentRowChanged(d->current);
}

void RecordBuffer::open(std::unique_ptr<RowSource> source, int firstPage)
{
    emit aboutToReset();
    d->resetColumns();
    d->source = std::move(source);
    try {
        if (d->source && !d->source->fetch(*this, std::max(1, firstPage)))
            d->source.reset();
    } catch (...) {
        d->resetColumns();
        d->rebuildVisible(*this);
        emit reset();
        emit currentRowChanged(-1);
        throw;
    }
    d->rebuildVisible(*this);
    d->current = d->count() > 0 ? 0 : -1;
    emit reset();
    emit currentRowChanged(d->current);
}

bool RecordBuffer::canFetchMore() const { return bool(d->source); }

RowSource *RecordBuffer::rowSource() const { return d->source.get(); }

int RecordBuffer::fetchMore(int limit)
{
    if (!d->source || limit <= 0 || d->appending)
        return 0;  // (a view asking again while told of a page waits for it)
    const size_t before = d->rows;
    d->appending = true;
    bool more = false;
    try {
        more = d->source->fetch(*this, limit);
    } catch (...) {
        d->appending = false;
        throw;
    }
    d->appending = false;
    if (!more)
        d->source.reset();
    return int(d->rows - before);
}

void RecordBuffer::fetchAll()
{
    while (d->source)
        fetchMore(4096);
}

int RecordBuffer::appendRows(Statement &query, int limit, const std::function<void(int, int)> &complete)
{
    const int first = int(d->rows);
    const int shownBefore = d->count();
    int read = 0;
    try {
        read = readRows(query, limit);
        if (complete && read > 0)
            complete(first, read);
    } catch (...) {
        // The rows of a failed page are taken back whole.
        for (Column &c : d->columns)
            c.truncate(size_t(first));
        d->rows = size_t(first);
        throw;
    }
    if (read == 0 || !d->appending)
        return read;  // the first page: open() tells the views at once
    // New rows are shown when the filter lets them through (a filter reads
    // every row first, so normally there is none).
    std::vector<int> passing;
    if (d->filtered) {
        for (int s = first; s < first + read; ++s)
            if (d->filter(*this, s))
                passing.push_back(s);
        if (passing.empty())
            return read;
    }
    const int shownAdded = d->filtered ? int(passing.size()) : read;
    // The views learn of the rows only now: until here they saw the old count.
    const size_t stored = d->rows;
    d->rows = size_t(first);
    emit rowsAboutToBeInserted(shownBefore, shownBefore + shownAdded - 1);
    d->rows = stored;
    d->visible.insert(d->visible.end(), passing.begin(), passing.end());
    if (d->current < 0)
        d->current = 0;
    emit rowsInserted(shownBefore, shownBefore + shownAdded - 1);
    return read;
}

void RecordBuffer::defineFields(const Statement &query, const QVector<FieldDef> &known)
{
    QVector<FieldDef> defs;
    for (int i = 0; i < query.columnCount(); ++i) {
        const QString name = query.columnName(i);
        auto it = std::find_if(known.begin(), known.end(), [&](const FieldDef &f) {
            return f.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it != known.end()) {
            defs.append(*it);
        } else {
            FieldDef f;
            f.name = name;
            defs.append(f);
        }
    }
    setFields(defs);
}

void RecordBuffer::clear()
{
    const State old = d->state;
    emit aboutToReset();
    d->resetColumns();
    d->rebuildVisible(*this);
    emit reset();
    emit currentRowChanged(-1);
    if (old != State::Browse)
        emit stateChanged(State::Browse);
}

} // namespace castrel
