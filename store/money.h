// Exact money: a signed count of ten-thousandths of the currency unit.
//
// Every stored amount is such an integer; nothing that is stored or compared
// is ever a floating-point value. Conversions from real numbers exist only for
// rates (stock margins, percentages) and round to a whole count at once.
//
// The range is that of the count: -922337203685477.5808 to
// 922337203685477.5807. Every text and number form covers all of it; the
// checked operations say when a result would leave it, so that a saver can
// refuse instead of wrapping or letting the engine turn a sum into a real.
#pragma once

#include <QString>
#include <QtGlobal>
#include <compare>
#include <limits>
#include <optional>

namespace castrel {

class Money {
public:
    static constexpr qint64 kScale = 10000;  // ten-thousandths per unit

    constexpr Money() = default;
    static constexpr Money fromRaw(qint64 raw) { Money m; m.raw_ = raw; return m; }
    static constexpr Money fromUnits(qint64 units) { return fromRaw(units * kScale); }
    static constexpr Money fromCents(qint64 cents) { return fromRaw(cents * 100); }
    static constexpr Money max() { return fromRaw(std::numeric_limits<qint64>::max()); }
    static constexpr Money min() { return fromRaw(std::numeric_limits<qint64>::min()); }

    // The nearest ten-thousandth, half away from zero; nothing for a value
    // outside the range (or not a number).
    static std::optional<Money> fromDoubleChecked(double v);
    // The same, held at the nearest limit when out of range (0 for NaN).
    // For values that are known to lie well inside, such as rounded rates.
    static Money fromDouble(double v);

    // The one parser of typed and stored amount texts: "12", "-12.5",
    // " 1,234.56 " (optional sign, thousands commas, up to four decimals).
    // Nothing for text that is not such a number, has more than four
    // decimals, or lies outside the range.
    static std::optional<Money> parse(const QString &text);

    constexpr qint64 raw() const { return raw_; }
    // The double nearest to the amount (exact whenever a double can hold it).
    double toDouble() const;
    // The double, only when its 16-digit spelling is exactly this amount
    // (every amount of at most 16 significant digits): what a spreadsheet
    // may hold as a number without changing the amount.
    std::optional<double> toExactDouble() const;
    constexpr bool isZero() const { return raw_ == 0; }

    // "0.00": two decimals, half away from zero, no thousands separator.
    QString toString() const { return format(2); }
    // 0 to 4 decimals, half away from zero, no thousands separator.
    QString format(int decimals) const { return formatCount(raw_, decimals); }
    // The same for a count of ten-thousandths that may lie beyond the range
    // (a footer's sum of many amounts).
    static QString formatCount(__int128 raw, int decimals);
    // The shortest plain form: "12.5", "-3", "0.0001".
    QString toPlain() const;
    // Rounded to two decimals (half away from zero), still exact; held at the
    // limit for the few counts beyond the last whole cent of the range.
    Money roundedToCents() const;

    // Checked arithmetic: nothing when the result leaves the range.
    std::optional<Money> plus(Money o) const;
    std::optional<Money> minus(Money o) const;
    std::optional<Money> negated() const;
    // amount * num / den, rounded half away from zero, computed exactly (no
    // floating point): a purchase's stock amount is mulDiv(100, 100 - margin),
    // a sale's cost mulDiv(100 - margin, 100). Nothing when den is 0 or the
    // result leaves the range.
    std::optional<Money> mulDiv(qint64 num, qint64 den) const;
    // amount * rate, rounded half away from zero; nothing when out of range.
    std::optional<Money> timesRate(double rate) const;

    // Unchecked: for sums known to stay inside the range (callers that add
    // amounts from people use the checked forms).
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
