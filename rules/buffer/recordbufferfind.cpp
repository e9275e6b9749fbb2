// The record buffer's filter and the find scan over its stored rows.

#include "recordbufferstorage.h"

namespace castrel {

// ---------------------------------------------------------------- filter

bool RecordBuffer::setFilter(std::function<bool(const RecordBuffer &, int)> keep)
{
    // A pending row is settled first so the filter sees settled values: an
    // untouched one is left (a new one dropped), a changed one posted. A
    // refused row keeps what the user typed and stays in editing; the filter
    // then stays as it was, as a refused cursor move keeps the cursor.
    if (isEditing()) {
        if (!d->modified)
            cancel();
        else if (!post())
            return false;
    }
    // A filter answers for every row of the result, not the first pages.
    if (keep)
        fetchAll();
    emit aboutToReset();
    int keepSource = currentRow() >= 0 ? d->src(d->current) : -1;
    d->filter = std::move(keep);
    d->rebuildVisible(*this);
    int row = -1;
    if (d->count() > 0) {
        row = 0;
        if (keepSource >= 0) {
            if (!d->filtered) {
                row = keepSource;
            } else {
                auto it = std::lower_bound(d->visible.begin(), d->visible.end(), keepSource);
                if (it != d->visible.end() && *it == keepSource)
                    row = int(it - d->visible.begin());
            }
        }
    }
    d->current = row;
    emit reset();
    emit currentRowChanged(row);
    return true;
}

QVariant RecordBuffer::sourceValue(int sourceRow, int field) const
{
    if (sourceRow < 0 || sourceRow >= int(d->rows) || field < 0 || field >= fieldCount())
        return QVariant();
    return d->read(sourceRow, field);
}

int RecordBuffer::sourceRowCount() const { return int(d->rows); }

QStringView RecordBuffer::sourceText(int sourceRow, int field) const
{
    if (sourceRow < 0 || sourceRow >= int(d->rows) || field < 0 || field >= fieldCount())
        return {};
    const Column &c = d->columns[size_t(field)];
    const size_t s = size_t(sourceRow);
    if (c.type != FieldType::Text || c.nulls[s])
        return {};
    return QStringView(c.pool.at(c.start[s]), qsizetype(c.length[s]));
}

std::vector<bool> RecordBuffer::sourceRowsContaining(QStringView needle) const
{
    const size_t rows = d->rows;
    std::vector<bool> hit(rows, needle.isEmpty());
    if (needle.isEmpty())
        return hit;
    char16_t scratch[32];
    // Whole numbers written as text, in columns whose characters the needle uses.
    auto scanWritten = [&](const Column &c, const char *characters, int (*write)(qint64, char16_t *)) {
        if (!onlyOf(needle, characters))
            return;
        for (size_t r = 0; r < rows; ++r)
            if (!hit[r] && !c.nulls[r] && containsUnits(scratch, size_t(write(c.ints[r], scratch)), needle))
                hit[r] = true;
    };
    for (const Column &c : d->columns) {
        switch (c.type) {
        case FieldType::Text:
            for (size_t r = 0; r < rows; ++r)
                if (!hit[r] && !c.nulls[r] && containsUnits(c.pool.at(c.start[r]), c.length[r], needle))
                    hit[r] = true;
            break;
        case FieldType::Money:
            scanWritten(c, "-.0123456789", writePlainMoney);
            break;
        case FieldType::Integer:
            scanWritten(c, "-0123456789", writeInteger);
            break;
        case FieldType::Date: {
            if (!onlyOf(needle, "-0123456789"))
                break;
            // Rows of a day often follow each other: each day is written once.
            qint64 lastDay = 0;
            bool lastHit = false, haveLast = false;
            for (size_t r = 0; r < rows; ++r) {
                if (hit[r] || c.nulls[r])
                    continue;
                const qint64 day = c.ints[r];
                if (!haveLast || day != lastDay) {
                    const int n = writeIsoDate(day, scratch);
                    lastHit = n >= 0 ? containsUnits(scratch, size_t(n), needle)
                                     : QDate::fromJulianDay(day).toString(QStringLiteral("yyyy-MM-dd")).contains(needle);
                    lastDay = day;
                    haveLast = true;
                }
                if (lastHit)
                    hit[r] = true;
            }
            break;
        }
        case FieldType::Bool: {
            const bool inTrue = QStringView(u"True").contains(needle), inFalse = QStringView(u"False").contains(needle);
            if (!inTrue && !inFalse)
                break;
            for (size_t r = 0; r < rows; ++r)
                if (!c.nulls[r] && (c.ints[r] ? inTrue : inFalse))
                    hit[r] = true;
            break;
        }
        case FieldType::Real:
            // Rare in big lists: the number's text made as text() makes it.
            for (size_t r = 0; r < rows; ++r)
                if (!hit[r] && !c.nulls[r] && QString::number(c.reals[r], 'g', 15).contains(needle))
                    hit[r] = true;
            break;
        }
    }
    return hit;
}

int RecordBuffer::sourceRow(int row) const { return d->validRow(row) ? d->src(row) : -1; }

} // namespace castrel
