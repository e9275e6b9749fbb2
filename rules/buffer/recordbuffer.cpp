// The record buffer: column-oriented typed storage, a current row with the
// edit / insert / post / cancel cycle, a filter by index vector and footer
// sums.
//
// Storage. Every field owns one column. Money, Integer, Date (as a Julian day)
// and Bool values live in a qint64 vector, Real values in a double vector,
// texts in one chunked UTF-16 pool per column addressed by (start, length)
// pairs, and a bit per cell says null. A million rows therefore cost their values plus
// about a bit of bookkeeping per cell, never a QVariant or QString per cell.
// A text that is changed is appended to the pool (the old characters become
// garbage); the pool is compacted when garbage outweighs the live text.
//
// Rows. "Source" rows are the stored rows in order; the filter keeps a vector
// of the source indexes it lets through, and every public row index counts
// only those. Without a filter no vector exists.
#include "recordbuffer.h"

#include "fieldformat.h"

#include "db.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <vector>

namespace castrel {

namespace {

int metaMoney()
{
    static const int id = qMetaTypeId<Money>();
    return id;
}

// "2024-03-05" (optionally followed by a time) into a date, quickly; other
// spellings go through the engine layer's normalisation.
QDate parseDate(const QString &s)
{
    if (s.size() >= 10 && s.at(4) == u'-' && s.at(7) == u'-') {
        auto digits = [&](int from, int n, int &out) {
            out = 0;
            for (int i = from; i < from + n; ++i) {
                const char16_t c = s.at(i).unicode();
                if (c < u'0' || c > u'9')
                    return false;
                out = out * 10 + (c - u'0');
            }
            return true;
        };
        int y, m, d;
        if (digits(0, 4, y) && digits(5, 2, m) && digits(8, 2, d)
            && (s.size() == 10 || s.at(10) == u' ' || s.at(10) == u'T')) {
            const QDate date(y, m, d);
            if (date.isValid())
                return date;
        }
    }
    const QString n = normaliseDateText(s);
    return n.isEmpty() ? QDate() : QDate::fromString(n, QStringLiteral("yyyy-MM-dd"));
}

// Decodes well-formed UTF-8 into out (room for in.size() units: UTF-16 never
// needs more units than UTF-8 has bytes) and returns the units written, or
// -1 when the text holds anything unusual (an invalid or overlong sequence,
// a surrogate, a byte order mark): the caller then decodes it with
// QString::fromUtf8, so odd texts read exactly as they always have.
qsizetype decodeUtf8(QByteArrayView in, char16_t *out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(in.data());
    const auto *const end = p + in.size();
    char16_t *o = out;
    while (p < end) {
        // Eight ASCII bytes at a time: the bulk of ledger texts (numbers,
        // codes, dates) is plain ASCII.
        while (end - p >= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            if (w & 0x8080808080808080ull)
                break;
            for (int k = 0; k < 8; ++k)
                o[k] = char16_t(p[k]);
            o += 8;
            p += 8;
        }
        if (p >= end)
            break;
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = char16_t(c);
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80)
                return -1;
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
                return -1;
            const unsigned u = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF) || u == 0xFEFF)
                return -1;
            *o++ = char16_t(u);
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
                return -1;
            const unsigned u = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (u < 0x10000 || u > 0x10FFFF)
                return -1;
            *o++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            p += 4;
        } else {
            return -1;
        }
    }
    return o - out;
}

// The Julian day of a stored date text "yyyy-mm-dd" (optionally followed by
// a time), read straight from the engine's bytes; 0 when the text has any
// other shape or names no day (the caller then takes the general path, which
// decides what such a text means).
qint64 julianDayOfIsoText(QByteArrayView t)
{
    if (t.size() < 10 || t[4] != '-' || t[7] != '-' || (t.size() > 10 && t[10] != ' ' && t[10] != 'T'))
        return 0;
    int v[3] = {0, 0, 0};
    static constexpr int kFrom[3] = {0, 5, 8}, kLen[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k) {
        for (int i = kFrom[k]; i < kFrom[k] + kLen[k]; ++i) {
            const char ch = t[i];
            if (ch < '0' || ch > '9')
                return 0;
            v[k] = v[k] * 10 + (ch - '0');
        }
    }
    const QDate date(v[0], v[1], v[2]);
    return date.isValid() ? date.toJulianDay() : 0;
}

// ---- the find scan's pieces: a needle searched in UTF-16 units in place,
// and the plain texts of numbers and dates written into a scratch buffer.

bool containsUnits(const char16_t *hay, size_t hayLen, QStringView needle)
{
    const size_t n = size_t(needle.size());
    if (n > hayLen)
        return false;
    const char16_t *nd = needle.utf16();
    const char16_t first = nd[0];
    const size_t lastStart = hayLen - n;
    for (size_t i = 0; i <= lastStart; ++i)
        if (hay[i] == first && std::memcmp(hay + i + 1, nd + 1, (n - 1) * sizeof(char16_t)) == 0)
            return true;
    return false;
}

// Whether every unit of the needle is one of allowed (ASCII): a column whose
// texts are written with those characters only can hold no other needle.
bool onlyOf(QStringView needle, const char *allowed)
{
    for (QChar c : needle)
        if (c.unicode() > 0x7f || !std::strchr(allowed, char(c.unicode())))
            return false;
    return true;
}

// The digits of a magnitude, most significant first; returns the count.
int writeDigits(quint64 v, char16_t *out)
{
    char16_t tmp[20];
    int k = 0;
    do {
        tmp[k++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = 0; i < k; ++i)
        out[i] = tmp[k - 1 - i];
    return k;
}

// QString::number(v) into out (room for 21 units).
int writeInteger(qint64 v, char16_t *out)
{
    int n = 0;
    if (v < 0)
        out[n++] = u'-';
    return n + writeDigits(v < 0 ? 0 - quint64(v) : quint64(v), out + n);
}

// Money::toPlain() of a raw count into out (room for 26 units): the whole
// units, then the ten-thousandths without trailing zeros.
int writePlainMoney(qint64 raw, char16_t *out)
{
    const quint64 a = raw < 0 ? 0 - quint64(raw) : quint64(raw);
    int n = 0;
    if (raw < 0)
        out[n++] = u'-';
    n += writeDigits(a / quint64(Money::kScale), out + n);
    unsigned frac = unsigned(a % quint64(Money::kScale));
    if (frac) {
        char16_t f[4];
        for (int i = 3; i >= 0; --i, frac /= 10)
            f[i] = char16_t(u'0' + frac % 10);
        int len = 4;
        while (f[len - 1] == u'0')
            --len;
        out[n++] = u'.';
        for (int i = 0; i < len; ++i)
            out[n++] = f[i];
    }
    return n;
}

// "yyyy-MM-dd" of a Julian day into out (10 units) for the years written
// with four digits; -1 for any other year (the caller asks QDate).
int writeIsoDate(qint64 julianDay, char16_t *out)
{
    int y, m, d;
    QDate::fromJulianDay(julianDay).getDate(&y, &m, &d);
    if (y < 1000 || y > 9999)
        return -1;
    writeDigits(quint64(y), out);
    out[4] = u'-';
    out[5] = char16_t(u'0' + m / 10);
    out[6] = char16_t(u'0' + m % 10);
    out[7] = u'-';
    out[8] = char16_t(u'0' + d / 10);
    out[9] = char16_t(u'0' + d % 10);
    return 10;
}

} // namespace

// ---------------------------------------------------------------- storage

// Texts of one column: UTF-16 units in chunks of at most kChunk units, so
// growing never copies anything. A text is addressed by one
// 32-bit number, chunk index in the high bits and offset in the low ones; a
// text longer than a chunk gets a chunk of its own at offset 0.
class TextPool {
public:
    static constexpr int kOffsetBits = 20;
    static constexpr quint32 kChunk = 1u << kOffsetBits;  // 2 MiB of UTF-16 per chunk

    // Room for up to n units at the end of the pool, to be written in place
    // and then claimed with commit(). Valid until the next reserve/add.
    char16_t *reserve(size_t n)
    {
        if (chunks_.empty() || chunks_.back().size + n > chunks_.back().capacity) {
            // Chunks grow geometrically up to kChunk and are never
            // reallocated: a small buffer stays small, a big one copies nothing.
            const size_t grown = size_t(4096) << std::min<size_t>(chunks_.size(), 8);
            const size_t capacity = std::max<size_t>(n, std::min<size_t>(kChunk, grown));
            Chunk c;
            c.data.reset(new char16_t[capacity]);
            c.capacity = capacity;
            chunks_.push_back(std::move(c));
            Q_ASSERT(chunks_.size() <= (size_t(1) << (32 - kOffsetBits)));
        }
        Chunk &c = chunks_.back();
        return c.data.get() + c.size;
    }
    // Claims the first n units written after reserve(); returns their address.
    quint32 commit(size_t n)
    {
        Chunk &c = chunks_.back();
        Q_ASSERT(c.size + n <= c.capacity);
        const quint32 address = quint32((chunks_.size() - 1) << kOffsetBits) | quint32(c.size);
        c.size += n;
        units_ += n;
        return address;
    }
    // Stores n units and returns their address.
    quint32 add(const char16_t *p, size_t n)
    {
        char16_t *out = reserve(n);
        if (n)
            std::memcpy(out, p, n * sizeof(char16_t));
        return commit(n);
    }
    const char16_t *at(quint32 address) const
    {
        return chunks_[address >> kOffsetBits].data.get() + (address & (kChunk - 1));
    }
    size_t units() const { return units_; }
    void clear()
    {
        chunks_ = {};
        units_ = 0;
    }
    void swap(TextPool &o)
    {
        chunks_.swap(o.chunks_);
        std::swap(units_, o.units_);
    }

private:
    struct Chunk {
        std::unique_ptr<char16_t[]> data;
        size_t size = 0;
        size_t capacity = 0;

        Chunk() = default;
        Chunk(Chunk &&) noexcept = default;
        Chunk &operator=(Chunk &&) noexcept = default;
        Chunk(const Chunk &o) : data(o.capacity ? new char16_t[o.capacity] : nullptr), size(o.size), capacity(o.capacity)
        {
            if (size)
                std::memcpy(data.get(), o.data.get(), size * sizeof(char16_t));
        }
        Chunk &operator=(const Chunk &o)
        {
            if (this != &o)
                *this = Chunk(o);
            return *this;
        }
    };
    std::vector<Chunk> chunks_;
    size_t units_ = 0;
};

struct Column {
    FieldType type = FieldType::Text;
    std::vector<qint64> ints;        // Money raw, Integer, Date Julian day, Bool 0/1
    std::vector<double> reals;       // Real
    std::vector<quint32> start;      // Text: address in the pool
    std::vector<quint32> length;     // Text: length in UTF-16 units
    TextPool pool;                   // Text characters
    size_t garbage = 0;              // pool units no row refers to
    std::vector<bool> nulls;         // one bit per row

    size_t size() const { return nulls.size(); }

    void clear()
    {
        ints = {};
        reals = {};
        start = {};
        length = {};
        pool.clear();
        nulls = {};
        garbage = 0;
    }

    // Appends a null cell.
    void pushNull()
    {
        nulls.push_back(true);
        switch (type) {
        case FieldType::Text: start.push_back(0); length.push_back(0); break;
        case FieldType::Real: reals.push_back(0); break;
        default: ints.push_back(0); break;
        }
    }
    void pushInt(qint64 v) { nulls.push_back(false); ints.push_back(v); }
    void pushReal(double v) { nulls.push_back(false); reals.push_back(v); }
    void pushText(const QString &s)
    {
        nulls.push_back(false);
        start.push_back(pool.add(reinterpret_cast<const char16_t *>(s.constData()), size_t(s.size())));
        length.push_back(quint32(s.size()));
    }
    // Appends a text given as UTF-8, decoded straight into the pool.
    void pushUtf8(QByteArrayView u)
    {
        char16_t *out = pool.reserve(size_t(u.size()));
        const qsizetype n = decodeUtf8(u, out);
        if (n < 0) {
            pushText(QString::fromUtf8(u));
            return;
        }
        nulls.push_back(false);
        start.push_back(pool.commit(size_t(n)));
        length.push_back(quint32(n));
    }

    void insertNullAt(size_t at)
    {
        nulls.insert(nulls.begin() + at, true);
        switch (type) {
        case FieldType::Text:
            start.insert(start.begin() + at, 0);
            length.insert(length.begin() + at, 0);
            break;
        case FieldType::Real: reals.insert(reals.begin() + at, 0); break;
        default: ints.insert(ints.begin() + at, 0); break;
        }
    }

    void removeAt(size_t at)
    {
        nulls.erase(nulls.begin() + at);
        switch (type) {
        case FieldType::Text:
            garbage += length[at];
            start.erase(start.begin() + at);
            length.erase(length.begin() + at);
            break;
        case FieldType::Real: reals.erase(reals.begin() + at); break;
        default: ints.erase(ints.begin() + at); break;
        }
    }

    // Drops the cells from row n on (a page read only in part).
    void truncate(size_t n)
    {
        if (n >= size())
            return;
        if (type == FieldType::Text)
            for (size_t r = n; r < size(); ++r)
                if (!nulls[r])
                    garbage += length[r];
        nulls.resize(n);
        switch (type) {
        case FieldType::Text: start.resize(n); length.resize(n); break;
        case FieldType::Real: reals.resize(n); break;
        default: ints.resize(n); break;
        }
    }

    QString textAt(size_t r) const
    {
        if (nulls[r])
            return QString();
        return QString(reinterpret_cast<const QChar *>(pool.at(start[r])), length[r]);
    }

    void setText(size_t r, QStringView s)
    {
        if (!nulls[r])
            garbage += length[r];
        nulls[r] = false;
        start[r] = pool.add(s.utf16(), size_t(s.size()));
        length[r] = quint32(s.size());
        if (garbage > 65536 && garbage * 2 > pool.units())
            compact();
    }

    void setNull(size_t r)
    {
        if (type == FieldType::Text && !nulls[r]) {
            garbage += length[r];
            length[r] = 0;
        }
        nulls[r] = true;
    }

    void compact()
    {
        TextPool fresh;
        for (size_t r = 0; r < size(); ++r)
            if (!nulls[r])
                start[r] = fresh.add(pool.at(start[r]), length[r]);
        pool.swap(fresh);
        garbage = 0;
    }
};

struct RecordBuffer::Impl {
    QVector<FieldDef> fields;
    std::vector<Column> columns;
    size_t rows = 0;  // stored (source) rows

    std::function<bool(const RecordBuffer &, int)> filter;
    bool filtered = false;
    std::vector<int> visible;  // source indexes, ascending, when filtered

    int current = -1;
    State state = State::Browse;
    QVector<QVariant> backup;  // the edited row's values before Edit began
    bool modified = false;     // a value of the pending row was set
    PostRefusal refusal;

    std::unique_ptr<RowSource> source;  // rows not read yet; null when all are
    bool appending = false;             // a fetchMore() is adding rows

    int count() const { return filtered ? int(visible.size()) : int(rows); }
    int src(int row) const { return filtered ? visible[size_t(row)] : row; }
    bool validRow(int row) const { return row >= 0 && row < count(); }

    void resetColumns()
    {
        columns.assign(size_t(fields.size()), Column());
        for (int i = 0; i < fields.size(); ++i)
            columns[size_t(i)].type = fields[i].type;
        rows = 0;
        visible.clear();
        source.reset();
        current = -1;
        state = State::Browse;
        backup.clear();
        modified = false;
    }

    QVariant read(int s, int f) const
    {
        const Column &c = columns[size_t(f)];
        if (c.nulls[size_t(s)])
            return QVariant();
        switch (c.type) {
        case FieldType::Text: return c.textAt(size_t(s));
        case FieldType::Money: return QVariant::fromValue(Money::fromRaw(c.ints[size_t(s)]));
        case FieldType::Integer: return QVariant(c.ints[size_t(s)]);
        case FieldType::Real: return QVariant(c.reals[size_t(s)]);
        case FieldType::Date: return QVariant(QDate::fromJulianDay(c.ints[size_t(s)]));
        case FieldType::Bool: return QVariant(c.ints[size_t(s)] != 0);
        }
        return QVariant();
    }

    // Converts v to the field's type and stores it; unusable values store
    // null (a text that is no number, no date).
    void write(int s, int f, const QVariant &v)
    {
        Column &c = columns[size_t(f)];
        const size_t r = size_t(s);
        if (!v.isValid() || v.isNull()) {
            c.setNull(r);
            return;
        }
        const int t = v.userType();
        const bool isText = t == QMetaType::QString;
        const QString str = isText ? v.toString() : QString();
        if (isText && c.type != FieldType::Text && str.trimmed().isEmpty()) {
            c.setNull(r);
            return;
        }
        auto setInt = [&](qint64 x) { c.nulls[r] = false; c.ints[r] = x; };
        switch (c.type) {
        case FieldType::Text:
            c.setText(r, v.toString());
            return;
        case FieldType::Money: {
            if (t == metaMoney()) {
                setInt(v.value<Money>().raw());
            } else if (isText) {
                const auto m = Money::parse(str);
                if (m)
                    setInt(m->raw());
                else
                    c.setNull(r);
            } else if (t == QMetaType::Double || t == QMetaType::Float) {
                setInt(Money::fromDouble(v.toDouble()).raw());
            } else {
                setInt(v.toLongLong());
            }
            return;
        }
        case FieldType::Integer: {
            bool ok = false;
            const qint64 x = isText ? str.trimmed().toLongLong(&ok) : v.toLongLong(&ok);
            if (ok)
                setInt(x);
            else
                c.setNull(r);
            return;
        }
        case FieldType::Real: {
            bool ok = false;
            const double x = t == metaMoney() ? v.value<Money>().toDouble()
                                              : (isText ? str.trimmed().toDouble(&ok) : v.toDouble(&ok));
            if (ok || t == metaMoney()) {
                c.nulls[r] = false;
                c.reals[r] = x;
            } else {
                c.setNull(r);
            }
            return;
        }
        case FieldType::Date: {
            const QDate d = t == QMetaType::QDate ? v.toDate()
                          : t == QMetaType::QDateTime ? v.toDateTime().date()
                                                      : parseDate(v.toString());
            if (d.isValid())
                setInt(d.toJulianDay());
            else
                c.setNull(r);
            return;
        }
        case FieldType::Bool: {
            bool b;
            if (isText)
                b = !(str == QLatin1String("0") || str.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
                      || str == QStringLiteral("否"));
            else
                b = v.toBool();
            setInt(b ? 1 : 0);
            return;
        }
        }
    }

    // A blank row stored at source position at; the filter vector follows.
    void insertSource(int at)
    {
        for (Column &c : columns)
            c.insertNullAt(size_t(at));
        ++rows;
        if (filtered)
            for (int &v : visible)
                if (v >= at)
                    ++v;
    }

    void removeSource(int at)
    {
        for (Column &c : columns)
            c.removeAt(size_t(at));
        --rows;
        if (filtered)
            for (int &v : visible)
                if (v > at)
                    --v;
    }

    void rebuildVisible(const RecordBuffer &self)
    {
        visible.clear();
        filtered = bool(filter);
        if (!filtered)
            return;
        for (int s = 0; s < int(rows); ++s)
            if (filter(self, s))
                visible.push_back(s);
        visible.shrink_to_fit();
    }
};

RecordBuffer::RecordBuffer(QObject *parent) : QObject(parent), d(std::make_unique<Impl>()) {}

RecordBuffer::~RecordBuffer() = default;

// ---------------------------------------------------------------- fields

void RecordBuffer::setFields(const QVector<FieldDef> &fields)
{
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
    const int i = fieldIndex(def.name);
    if (i < 0)
        return;
    // The type is the storage's; a display setting cannot change it.
    FieldDef copy = def;
    copy.type = d->fields[i].type;
    d->fields[i] = copy;
    emit fieldsChanged();
}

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

// ---------------------------------------------------------------- rows

int RecordBuffer::rowCount() const { return d->count(); }

int RecordBuffer::currentRow() const { return d->count() == 0 ? -1 : d->current; }

void RecordBuffer::setCurrentRow(int row)
{
    if (!d->validRow(row) || row == d->current)
        return;
    // Leaving a row settles it; a refused row keeps the cursor.
    if (d->state == State::Insert && !d->modified) {
        // An untouched new row is dropped; the target may shift up by one.
        const int pending = d->current;
        cancel();
        if (row > pending)
            --row;
        if (!d->validRow(row) || row == d->current)
            return;
    } else if (d->state == State::Edit && !d->modified) {
        d->state = State::Browse;
        d->backup.clear();
        emit stateChanged(d->state);
    } else if (isEditing() && !post()) {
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
    if (row == d->current && d->state != State::Browse)
        d->modified = true;
    emit valueChanged(row, field);
}

void RecordBuffer::store(int row, int field, const QVariant &v)
{
    if (!d->validRow(row) || field < 0 || field >= fieldCount())
        return;
    d->write(d->src(row), field, v);
}

void RecordBuffer::storeText(int row, int field, QStringView text)
{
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
    d->current = n == 0 ? -1 : std::min(row, n - 1);
    emit rowsRemoved(row, row);
    emit currentRowChanged(d->current);
}

const PostRefusal &RecordBuffer::lastRefusal() const { return d->refusal; }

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
    if (d->source && !d->filtered)
        return *pendingTotal(field);
    const Column &c = d->columns[size_t(f)];
    const int n = d->count();
    if (c.type == FieldType::Money || c.type == FieldType::Integer) {
        qint64 total = 0;
        for (int r = 0; r < n; ++r) {
            const size_t s = size_t(d->src(r));
            if (!c.nulls[s])
                total += c.ints[s];
        }
        return c.type == FieldType::Money ? Money::fromRaw(total) : Money::fromUnits(total);
    }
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
        __int128 total = 0;
        const int n = d->count();
        for (int r = 0; r < n; ++r) {
            const size_t s = size_t(d->src(r));
            if (!c.nulls[s])
                total += c.ints[s];
        }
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
    case FieldType::Bool: return c.ints[s] ? QStringLiteral("是") : QStringLiteral("否");
    }
    return QString();
}

} // namespace castrel
