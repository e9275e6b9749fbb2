#include "money.h"

#include <QRegularExpression>

#include <QByteArray>
#include <cmath>
#include <cstdlib>

namespace castrel {

namespace {

constexpr quint64 kMaxMagnitude = quint64(std::numeric_limits<qint64>::max());  // positive limit
constexpr quint64 kMinMagnitude = kMaxMagnitude + 1;                              // negative limit

// A signed count from a sign and a magnitude; nothing when out of range.
std::optional<qint64> fromMagnitude(bool negative, quint64 magnitude)
{
    if (negative) {
        if (magnitude > kMinMagnitude)
            return std::nullopt;
        return magnitude == kMinMagnitude ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    }
    if (magnitude > kMaxMagnitude)
        return std::nullopt;
    return qint64(magnitude);
}

quint64 magnitudeOf(qint64 raw) { return raw < 0 ? quint64(0) - quint64(raw) : quint64(raw); }

std::optional<Money> fromWide(__int128 v)
{
    if (v > __int128(std::numeric_limits<qint64>::max()) || v < __int128(std::numeric_limits<qint64>::min()))
        return std::nullopt;
    return Money::fromRaw(qint64(v));
}

} // namespace

std::optional<Money> Money::fromDoubleChecked(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    // Whole units and the fraction apart: the fraction of a double is exact,
    // and scaling it alone keeps the ten-thousandths of a large amount
    // (999999999999.9999 stays itself instead of rounding up to a whole unit).
    const double units = std::trunc(v);
    if (std::fabs(units) > 922337203685478.0)
        return std::nullopt;
    const double frac = std::round((v - units) * double(kScale));  // half away from zero
    return fromWide(__int128(qint64(units)) * kScale + qint64(frac));
}

Money Money::fromDouble(double v)
{
    if (const auto m = fromDoubleChecked(v))
        return *m;
    if (std::isnan(v))
        return Money();
    return v < 0 ? min() : max();
}

std::optional<Money> Money::parse(const QString &input)
{
    QString t = input.trimmed();
    if (t.contains(QLatin1Char(','))) {
        // Commas only as thousands separators: the whole part in groups of
        // three from the decimal point, the first group of one to three
        // digits. "12,34" or "1,,2" is a typing slip, never 1234 or 12.
        static const QRegularExpression grouped(
            QStringLiteral("^[+-]?[0-9]{1,3}(,[0-9]{3})+(\\.[0-9]*)?$"));
        if (!grouped.match(t).hasMatch())
            return std::nullopt;
        t.remove(QLatin1Char(','));
    }
    if (t.isEmpty())
        return std::nullopt;
    bool neg = false;
    int i = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        neg = t[0] == QLatin1Char('-');
        i = 1;
    }
    quint64 units = 0;
    int intDigits = 0;
    for (; i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i, ++intDigits) {
        units = units * 10 + quint64(t[i].unicode() - '0');
        if (units > kMinMagnitude / kScale)  // no count can hold it
            return std::nullopt;
    }
    quint64 frac = 0;
    int fracDigits = 0;
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        for (; i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i, ++fracDigits) {
            if (fracDigits >= 4)
                return std::nullopt;
            frac = frac * 10 + quint64(t[i].unicode() - '0');
        }
    }
    if (i != t.size() || intDigits + fracDigits == 0)
        return std::nullopt;
    for (int k = fracDigits; k < 4; ++k)
        frac *= 10;
    const auto raw = fromMagnitude(neg, units * kScale + frac);
    if (!raw)
        return std::nullopt;
    return fromRaw(*raw);
}

double Money::toDouble() const
{
    // Below 2^53 the count is exact as a double, and one division rounds
    // correctly; above, the decimal text is read with correct rounding.
    if (magnitudeOf(raw_) <= (quint64(1) << 53))
        return double(raw_) / double(kScale);
    return std::strtod(format(4).toLatin1().constData(), nullptr);
}

std::optional<double> Money::toExactDouble() const
{
    // A spreadsheet file spells a number with 16 significant digits; the
    // double counts as exact when that spelling is this very amount.
    const double d = toDouble();
    const auto back = parse(QString::number(d, 'g', 16));
    if (!back || *back != *this)
        return std::nullopt;
    return d;
}

Money Money::roundedToCents() const
{
    const quint64 a = magnitudeOf(raw_);
    const quint64 r = (a + 50) / 100 * 100;
    if (const auto v = fromMagnitude(raw_ < 0, r))
        return fromRaw(*v);
    // Held at the last whole cent inside the range (both limits end in
    // ...5807 / ...5808, so that cent is ...5800 on either side).
    const qint64 lastCent = qint64(kMaxMagnitude / 100 * 100);
    return fromRaw(raw_ < 0 ? -lastCent : lastCent);
}

QString Money::formatCount(__int128 raw, int decimals)
{
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    unsigned __int128 div = 1;
    for (int k = decimals; k < 4; ++k) div *= 10;
    // The magnitude unsigned: the smallest amount has no positive
    // counterpart in qint64.
    unsigned __int128 a = raw < 0 ? (unsigned __int128)0 - (unsigned __int128)raw : (unsigned __int128)raw;
    a = (a + div / 2) / div;  // half away from zero
    unsigned __int128 unitDiv = 1;
    for (int k = 0; k < decimals; ++k) unitDiv *= 10;
    QString digits;
    for (unsigned __int128 u = a / unitDiv; ; u /= 10) {
        digits.prepend(QChar(u'0' + int(u % 10)));
        if (u < 10)
            break;
    }
    if (decimals > 0)
        digits += QLatin1Char('.') + QString::number(quint64(a % unitDiv)).rightJustified(decimals, QLatin1Char('0'));
    if (raw < 0 && a != 0)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

QString Money::toPlain() const
{
    QString s = format(4);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    return s;
}

std::optional<Money> Money::plus(Money o) const
{
    qint64 r;
    if (__builtin_add_overflow(raw_, o.raw_, &r))
        return std::nullopt;
    return fromRaw(r);
}

std::optional<Money> Money::minus(Money o) const
{
    qint64 r;
    if (__builtin_sub_overflow(raw_, o.raw_, &r))
        return std::nullopt;
    return fromRaw(r);
}

std::optional<Money> Money::negated() const
{
    return Money().minus(*this);
}

std::optional<Money> Money::mulDiv(qint64 num, qint64 den) const
{
    if (den == 0)
        return std::nullopt;
    __int128 p = __int128(raw_) * num;
    if (den < 0) {
        p = -p;
        den = -den;
    }
    const bool neg = p < 0;
    const unsigned __int128 a = neg ? (unsigned __int128)(-p) : (unsigned __int128)p;
    // Half away from zero: a remainder of at least half the divisor rounds up.
    const unsigned __int128 d = (unsigned __int128)den;
    const unsigned __int128 rounded = a / d + (2 * (a % d) >= d ? 1 : 0);
    if (rounded > (unsigned __int128)kMinMagnitude)
        return std::nullopt;
    const auto r = fromMagnitude(neg, quint64(rounded));
    if (!r)
        return std::nullopt;
    return fromRaw(*r);
}

std::optional<Money> Money::timesRate(double rate) const
{
    // Exact when the rate is a short decimal (percentages, margins): the
    // rate's own digits go through mulDiv; otherwise through the double.
    const double scaled = rate * 1e9;
    if (std::isfinite(scaled) && std::fabs(scaled) < 9e18 && scaled == std::trunc(scaled))
        return mulDiv(qint64(scaled), 1000000000);
    return fromDoubleChecked(toDouble() * rate);
}

} // namespace castrel
