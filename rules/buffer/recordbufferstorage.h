#pragma once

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
//
// This header is private to the record buffer's own files: the storage and
// the helpers they share. Nothing outside rules/buffer includes it.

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

inline int metaMoney()
{
    static const int id = qMetaTypeId<Money>();
    return id;
}

// "2024-03-05" (optionally followed by a time) into a date, quickly; other
// spellings go through the engine layer's normalisation.
inline QDate parseDate(const QString &s)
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
inline qsizetype decodeUtf8(QByteArrayView in, char16_t *out)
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
inline qint64 julianDayOfIsoText(QByteArrayView t)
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

inline bool containsUnits(const char16_t *hay, size_t hayLen, QStringView needle)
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
inline bool onlyOf(QStringView needle, const char *allowed)
{
    for (QChar c : needle)
        if (c.unicode() > 0x7f || !std::strchr(allowed, char(c.unicode())))
            return false;
    return true;
}

// The digits of a magnitude, most significant first; returns the count.
inline int writeDigits(quint64 v, char16_t *out)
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
inline int writeInteger(qint64 v, char16_t *out)
{
    int n = 0;
    if (v < 0)
        out[n++] = u'-';
    return n + writeDigits(v < 0 ? 0 - quint64(v) : quint64(v), out + n);
}

// Money::toPlain() of a raw count into out (room for 26 units): the whole
// units, then the ten-thousandths without trailing zeros.
inline int writePlainMoney(qint64 raw, char16_t *out)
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
inline int writeIsoDate(qint64 julianDay, char16_t *out)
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


} // namespace castrel
