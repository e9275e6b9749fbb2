// The record buffer's footer sums and the display text of a cell.

#include "recordbufferstorage.h"

namespace castrel {

// ---------------------------------------------------------------- footer

std::optional<Money> RecordBuffer::pendingTotal(const QString &field) const
{
    if (!d->source)
        return std::nullopt;
    const std::optional<Money> t = d->source->total(field);
    return t ? t : std::optional<Money>(Money());
}

Money RecordBuffer::sum(const QString &field) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        return Money();
    // While rows remain unread and no filter is set, the total comes from the source rather than
    // the stored rows; pendingTotal cannot be empty here because the source is non-null, so the
    // dereference holds.
    if (d->source && !d->filtered)
        return *pendingTotal(field);
    const Column &c = d->columns[size_t(f)];
    const int n = d->count();
    // Money cells hold raw ten-thousandth counts and Integer cells whole numbers, both in ints, so
    // one qint64 loop over the visible rows serves both; only the final conversion differs.
    if (c.type == FieldType::Money || c.type == FieldType::Integer) {
        qint64 total = 0;
        for (int r = 0; r < n; ++r) {
            const size_t s = size_t(d->src(r));
            if (!c.nulls[s])
                total += c.ints[s];
        }
        return c.type == FieldType::Money ? Money::fromRaw(total) : Money::fromUnits(total);
    }
    // Real columns are summed as doubles by realSum and only then turned into Money.
    if (c.type == FieldType::Real)
        return Money::fromDouble(realSum(field));
    return Money();
}

double RecordBuffer::realSum(const QString &field) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        return 0;
    const Column &c = d->columns[size_t(f)];
    const int n = d->count();
    double total = 0;
    // Each public row is mapped to its source index, so a filter limits the sum to the rows it
    // lets through; Text, Date and Bool columns add nothing.
    for (int r = 0; r < n; ++r) {
        const size_t s = size_t(d->src(r));
        if (c.nulls[s])
            continue;
        switch (c.type) {
        case FieldType::Real: total += c.reals[s]; break;
        case FieldType::Money: total += Money::fromRaw(c.ints[s]).toDouble(); break;
        case FieldType::Integer: total += double(c.ints[s]); break;
        default: break;
        }
    }
    return total;
}

QString RecordBuffer::sumText(const QString &field, const QString &format) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        return QString();
    const FieldDef &def = d->fields[f];
    const NumberFormat nf = parseNumberFormat(format.isEmpty() ? def.displayFormat : format);
    const Column &c = d->columns[size_t(f)];
    // Unlike sum, which reports zero when the source has no total yet, this returns an empty text
    // until the total is known.
    if (d->source && !d->filtered && (c.type == FieldType::Money || c.type == FieldType::Integer)) {
        // Rows remain unread: the source's total, or nothing until it is known.
        const std::optional<Money> t = d->source->total(field);
        if (!t)
            return QString();
        return applyNumberFormat(nf, Money::formatCount(__int128(t->raw()), nf.decimals < 0 ? 2 : nf.decimals));
    }
    switch (c.type) {
    case FieldType::Money:
    case FieldType::Integer: {
        // A 128-bit total keeps many large raw counts from overflowing before formatting.
        __int128 total = 0;
        const int n = d->count();
        for (int r = 0; r < n; ++r) {
            const size_t s = size_t(d->src(r));
            if (!c.nulls[s])
                total += c.ints[s];
        }
        // formatCount takes a count in ten-thousandths, so integers are scaled by kScale; with no
        // decimals in the format, the scaled total is shown with 0 decimals and no number format
        // is applied.
        if (c.type == FieldType::Integer) {
            if (nf.decimals < 0)
                return Money::formatCount(total * Money::kScale, 0);
            total *= Money::kScale;
        }
        return applyNumberFormat(nf, Money::formatCount(total, nf.decimals < 0 ? 2 : nf.decimals));
    }
    case FieldType::Real: {
        const int decimals = nf.decimals < 0 ? 2 : nf.decimals;
        const double x = realSum(field);
        // The Money path is used only when the value fits Money and at most 4 decimals are wanted,
        // since Money keeps ten-thousandths; otherwise the fixed-point text of the double is used.
        const auto m = Money::fromDoubleChecked(x);
        return applyNumberFormat(nf, m && decimals <= 4 ? m->format(decimals) : QString::number(x, 'f', decimals));
    }
    default:
        return QString();
    }
}

QString RecordBuffer::displayText(int row, int field) const
{
    if (!d->validRow(row) || field < 0 || field >= fieldCount())
        return QString();
    const Column &c = d->columns[size_t(field)];
    const size_t s = size_t(d->src(row));
    if (c.nulls[s])
        return QString();
    const QString &fmt = d->fields[field].displayFormat;
    switch (c.type) {
    case FieldType::Text: return withoutTrailingBlanks(c.textAt(s));
    case FieldType::Money: return formatMoney(Money::fromRaw(c.ints[s]), fmt);
    case FieldType::Integer: return formatInteger(c.ints[s], fmt);
    case FieldType::Real: return formatReal(c.reals[s], fmt);
    case FieldType::Date: return formatDate(QDate::fromJulianDay(c.ints[s]), fmt);
    // "否" is also the text that write() reads as false for a Bool field, so a shown value written
    // back keeps its meaning.
    case FieldType::Bool: return c.ints[s] ? QStringLiteral("是") : QStringLiteral("否");
    }
    return QString();
}

} // namespace castrel
