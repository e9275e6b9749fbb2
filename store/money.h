// Exact money: a signed count of ten-thousandths of the currency unit.
//
// Every stored amount is such an integer; nothing that is stored or compared
// is ever a floating-point value. Conversions from real numbers exist only for
// rates (stock margins, percentages) and round to a whole count at once.
#pragma once

#include <QString>
#include <QtGlobal>
#include <compare>
#include <optional>

namespace castrel {

class Money {
public:
    static constexpr qint64 kScale = 10000;  // ten-thousandths per unit

    constexpr Money() = default;
    static constexpr Money fromRaw(qint64 raw) { Money m; m.raw_ = raw; return m; }
    static constexpr Money fromUnits(qint64 units) { return fromRaw(units * kScale); }
    static constexpr Money fromCents(qint64 cents) { return fromRaw(cents * 100); }
    // Rounds half away from zero to the nearest ten-thousandth.
    static Money fromDouble(double v);
    // Parses "12", "-12.5", " 1,234.56 " (up to four decimals, thousands
    // commas allowed). Returns nothing for text that is not a number or has
    // more than four decimals.
    static std::optional<Money> parse(const QString &text);

    constexpr qint64 raw() const { return raw_; }
    double toDouble() const { return double(raw_) / kScale; }
    constexpr bool isZero() const { return raw_ == 0; }

    // "0.00": two decimals, half away from zero, no thousands separator.
    QString toString() const { return format(2); }
    QString format(int decimals) const;
    // The shortest plain form: "12.5", "-3", "0.0001".
    QString toPlain() const;
    // Rounded to two decimals (half away from zero), still exact.
    Money roundedToCents() const;

    constexpr Money operator-() const { return fromRaw(-raw_); }
    constexpr Money operator+(Money o) const { return fromRaw(raw_ + o.raw_); }
    constexpr Money operator-(Money o) const { return fromRaw(raw_ - o.raw_); }
    Money &operator+=(Money o) { raw_ += o.raw_; return *this; }
    Money &operator-=(Money o) { raw_ -= o.raw_; return *this; }
    constexpr auto operator<=>(const Money &) const = default;

private:
    qint64 raw_ = 0;
};

} // namespace castrel
