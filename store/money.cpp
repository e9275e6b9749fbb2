#include "money.h"

#include <cmath>

namespace castrel {

Money Money::fromDouble(double v)
{
    double scaled = v * kScale;
    return fromRaw(qint64(scaled < 0 ? std::ceil(scaled - 0.5) : std::floor(scaled + 0.5)));
}

std::optional<Money> Money::parse(const QString &input)
{
    QString t = input.trimmed();
    t.remove(QLatin1Char(','));
    if (t.isEmpty())
        return std::nullopt;
    bool neg = false;
    int i = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        neg = t[0] == QLatin1Char('-');
        i = 1;
    }
    qint64 units = 0;
    int intDigits = 0;
    for (; i < t.size() && t[i].isDigit(); ++i, ++intDigits) {
        if (units > 90000000000000LL)  // beyond what the raw count can hold
            return std::nullopt;
        units = units * 10 + t[i].digitValue();
    }
    qint64 frac = 0;
    int fracDigits = 0;
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        for (; i < t.size() && t[i].isDigit(); ++i, ++fracDigits) {
            if (fracDigits >= 4)
                return std::nullopt;
            frac = frac * 10 + t[i].digitValue();
        }
    }
    if (i != t.size() || intDigits + fracDigits == 0)
        return std::nullopt;
    for (int k = fracDigits; k < 4; ++k)
        frac *= 10;
    qint64 raw = units * kScale + frac;
    return fromRaw(neg ? -raw : raw);
}

Money Money::roundedToCents() const
{
    qint64 a = raw_ < 0 ? -raw_ : raw_;
    a = (a + 50) / 100 * 100;
    return fromRaw(raw_ < 0 ? -a : a);
}

QString Money::format(int decimals) const
{
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    qint64 div = 1;
    for (int k = decimals; k < 4; ++k) div *= 10;
    qint64 a = raw_ < 0 ? -raw_ : raw_;
    a = (a + div / 2) / div;  // half away from zero
    qint64 unitDiv = 1;
    for (int k = 0; k < decimals; ++k) unitDiv *= 10;
    QString s = QString::number(a / unitDiv);
    if (decimals > 0)
        s += QLatin1Char('.') + QString::number(a % unitDiv).rightJustified(decimals, QLatin1Char('0'));
    if (raw_ < 0 && a != 0)
        s.prepend(QLatin1Char('-'));
    return s;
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

} // namespace castrel
