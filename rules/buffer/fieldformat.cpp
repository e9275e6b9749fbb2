/*
 * Turns a field's display format into text for money, whole numbers, reals and dates, and also
 * gives the alignment and blank trimming used for display. The number formatters share one path.
 * parseNumberFormat splits the format into prefix, digit pattern and suffix. The value is then
 * rounded to the pattern's decimals as plain text, and applyNumberFormat adds thousands separators
 * and the literal text around it. A format without a digit pattern leaves decimals at -1, which
 * each formatter takes as its plain fallback.
 */
#include "fieldformat.h"

#include <QDate>
#include <cmath>

namespace castrel {

QString qtDateFormat(const QString &fmt)
{
    if (fmt.isEmpty())
        return QStringLiteral("yyyy-MM-dd");
    QString out = fmt;
    const bool hasTime = fmt.contains(u'h', Qt::CaseInsensitive);
    // Without hours, every lowercase m is the month, so "yyyy-mm-dd" becomes "yyyy-MM-dd".
    if (!hasTime) {
        out.replace(u'm', u'M');
    } else {
        // month: the "mm" before the first 'h'; minutes: "nn" or "mm" after it
        const int h = int(out.indexOf(u'h', 0, Qt::CaseInsensitive));
        // Only lowercase m before the first h becomes the month. "yyyy-mm-dd hh:nn" becomes
        // "yyyy-MM-dd hh:mm", and an "mm" after the h stays minutes.
        for (int i = 0; i < h; ++i)
            if (out.at(i) == u'm')
                out[i] = u'M';
        out.replace(u'n', u'm');
    }
    return out;
}

int formatDecimals(const QString &format, int fallback)
{
    if (format.isEmpty())
        return fallback;
    const int dot = int(format.indexOf(QLatin1Char('.')));
    // Counts every character after the first point: "0.00" gives 2, and "0" gives 0.
    return dot < 0 ? 0 : int(format.size() - dot - 1);
}

NumberFormat parseNumberFormat(const QString &fmt)
{
    NumberFormat nf;
    int first = -1, last = -1;
    // Takes the first run of pattern characters and stops at the first other character after it.
    // "¥#,##0.00元" gives prefix "¥", pattern "#,##0.00", suffix "元", thousands on and 2 decimals.
    for (int i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt.at(i);
        if (c == u'0' || c == u'#' || c == u',' || c == u'.') {
            if (first < 0)
                first = i;
            last = i;
        } else if (first >= 0) {
            break;
        }
    }
    if (first < 0)
        return nf;
    const QString pat = fmt.mid(first, last - first + 1);
    nf.prefix = fmt.left(first);
    nf.suffix = fmt.mid(last + 1);
    nf.thousands = pat.contains(u',');
    const int dot = pat.indexOf(u'.');
    nf.decimals = dot < 0 ? 0 : int(pat.size() - dot - 1);
    return nf;
}

namespace {
QString groupThousands(const QString &plain)
{
    int start = plain.startsWith(u'-') ? 1 : 0;
    int end = plain.indexOf(u'.');
    if (end < 0)
        end = plain.size();
    QString out = plain;
    // Commas are inserted from the rightmost group leftwards, so that each insertion leaves the
    // positions still to come unchanged. "-1234567.5" gets commas at 5, then at 2, giving
    // "-1,234,567.5". Because i must stay above start, no comma follows the sign.
    for (int i = end - 3; i > start; i -= 3)
        out.insert(i, u',');
    return out;
}

} // namespace

QString applyNumberFormat(const NumberFormat &nf, const QString &plain)
{
    return nf.prefix + (nf.thousands ? groupThousands(plain) : plain) + nf.suffix;
}

QString formatMoney(Money m, const QString &format)
{
    if (format.isEmpty())
        return m.toString();
    const NumberFormat nf = parseNumberFormat(format);
    return nf.decimals < 0 ? m.toString() : applyNumberFormat(nf, m.format(nf.decimals));
}

QString formatInteger(qint64 v, const QString &format)
{
    const QString plain = QString::number(v);
    if (format.isEmpty())
        return plain;
    const NumberFormat nf = parseNumberFormat(format);
    if (nf.decimals <= 0)
        return nf.decimals < 0 ? plain : applyNumberFormat(nf, plain);
    // With decimals, the integer is widened to 128 bits, scaled to Money's raw units and printed
    // with zeros after the point.
    return applyNumberFormat(nf, Money::formatCount(__int128(v) * Money::kScale, nf.decimals));
}

QString formatReal(double v, const QString &format)
{
    const NumberFormat nf = parseNumberFormat(format);
    if (nf.decimals < 0)
        return QString::number(v, 'g', 15);
    // Half away from zero, as money is rounded, not the C library's
    // banker-ish binary rounding.
    double scale = 1;
    for (int i = 0; i < nf.decimals; ++i)
        scale *= 10;
    // Rounds half away from zero on the scaled value: 2.5 with 0 decimals gives 3, and -2.5 gives
    // -3.
    const double rounded = (v < 0 ? -std::floor(-v * scale + 0.5) : std::floor(v * scale + 0.5)) / scale;
    QString plain = QString::number(rounded, 'f', nf.decimals);
    // A negative value that rounds to zero, such as -0.001 with 2 decimals, would otherwise print
    // with a sign.
    if (plain.startsWith(u'-') && QString(plain).remove(u'-').remove(u'0').remove(u'.').isEmpty())
        plain.remove(0, 1);  // no "-0.00"
    return applyNumberFormat(nf, plain);
}

QString formatDate(const QDate &d, const QString &format) { return d.toString(qtDateFormat(format)); }

QString withoutTrailingBlanks(QString text)
{
    qsizetype n = text.size();
    // Only spaces are stripped; an all-space text becomes empty.
    while (n > 0 && text.at(n - 1) == u' ')
        --n;
    text.truncate(n);
    return text;
}

Qt::Alignment fieldAlignment(FieldType type)
{
    switch (type) {
    case FieldType::Money:
    case FieldType::Integer:
    case FieldType::Real:
        return Qt::AlignRight;
    case FieldType::Bool:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace castrel
