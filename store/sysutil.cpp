/*
 * Holds the edition setting of the run, decimal rounding, a seeded XOR cipher for stored texts and
 * the two-square cipher for login passwords. A password is spelt through one square into row and
 * column digits. A length header and random padding are added, and the digits are spelt back
 * through the other square. Unscrambling walks the same path backwards. EditionScope in the header
 * swaps the edition through the slot kept here.
 */
#include "sysutil.h"

#include <QRandomGenerator>
#include <cmath>

namespace castrel {

namespace {
// Starts as the built edition on first use; setCurrentEdition overwrites it for the rest of the
// run.
Edition &editionSlot()
{
    static Edition e = builtEdition();
    return e;
}

// The two squares of the password cipher: six texts of six characters, each
// holding every one of "a"-"z" and "0"-"9" once. Key material: never change
// them, or stored passwords no longer read back.
const char *const kSquareA[6] = {"k3q8za", "w1m5xe", "r7c0tu", "b2y9fi", "o4gdnj", "6pslhv"};
const char *const kSquareB[6] = {"t5e2ow", "m8ag0y", "x3kpu1", "c9n6qr", "fzi4hb", "7jvlds"};

// A character outside Latin-1 turns into 0 and matches no cell, so it is reported as absent and
// encodeWith skips it.
bool findIn(const char *const sq[6], QChar ch, int &row, int &col)
{
    const char c = ch.toLatin1();
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 6; ++k)
            if (sq[r][k] == c && c != 0) {
                row = r;
                col = k;
                return true;
            }
    return false;
}

// Row digits in order, followed by the column digits in reverse order.
QString encodeWith(const char *const sq[6], const QString &text)
{
    QString rows, cols;
    for (QChar ch : text) {
        int r, c;
        if (!findIn(sq, ch, r, c))
            continue;
        rows += QChar(u'0' + r);
        cols.prepend(QChar(u'0' + c));
    }
    return rows + cols;
}

// Inverse of encodeWith: digit i gives the row and digit size-1-i gives the column of character i.
// An odd length, or any digit outside 0-5, gives "".
QString decodeWith(const char *const sq[6], const QString &digits)
{
    if (digits.size() % 2 != 0)
        return {};
    QString out;
    const int half = int(digits.size() / 2);
    for (int i = 0; i < half; ++i) {
        int r = digits[i].unicode() - u'0';
        int c = digits[digits.size() - 1 - i].unicode() - u'0';
        if (r < 0 || r > 5 || c < 0 || c > 5)
            return {};
        out += QLatin1Char(sq[r][c]);
    }
    return out;
}
} // namespace

Edition builtEdition() { return {QStringLiteral("Tesmira"), QStringLiteral("Castrel"), 0}; }
const Edition &currentEdition() { return editionSlot(); }
void setCurrentEdition(const Edition &e) { editionSlot() = e; }

// Worked case, -0.005 with n 2: a is 0.0050001; times 100 plus 0.5 is 1.00001, which truncates to
// 1. That gives 0.01 and, with the sign, -0.01.
double RoundDecimals(double x, int n)
{
    const double scale = std::pow(10.0, n);
    const double a = std::fabs(x) + 1e-7;
    const double r = double(qint64(a * scale + 0.5)) / scale;
    return x < 0 ? -r : r;
}

QString DecipherText(const QString &hex, const QString &key)
{
    if (hex.size() < 2 || hex.size() % 2 != 0 || key.isEmpty())
        return {};
    const QByteArray k = key.toLatin1();
    bool ok = false;
    int seed = hex.left(2).toInt(&ok, 16);
    if (!ok)
        return {};
    QByteArray out;
    int pos = 0;
    // Each step chains on the previous cipher pair (seed = c), and the key position cycles, so
    // pairs must be read strictly in order.
    for (int i = 2; i < hex.size(); i += 2) {
        const int c = hex.mid(i, 2).toInt(&ok, 16);
        if (!ok)
            return {};
        int a = c ^ static_cast<unsigned char>(k[pos]);
        pos = (pos + 1) % int(k.size());
        // Undoes the wrap of EncipherText: a byte pushed past 255 there had 255 subtracted, so it
        // comes back by adding 255. Example: byte 200 with seed 90 becomes 35, and 35+255-90 gives
        // 200.
        a = seed < a ? a - seed : a + 255 - seed;
        out += char(a);
        seed = c;
    }
    return QString::fromUtf8(out);
}

// Trace with key "K" (75) and seed 0x5A (90): byte 65 plus 90 is 155, and 155 XOR 75 is 208, so
// the output is "5AD0". The next byte would then use 208 as its seed.
QString EncipherText(const QString &plain, const QString &key, int seed)
{
    const QByteArray k = key.toLatin1();
    if (k.isEmpty())
        return {};
    QString out = QStringLiteral("%1").arg(seed & 0xff, 2, 16, QLatin1Char('0')).toUpper();
    int pos = 0;
    for (unsigned char p : plain.toUtf8()) {
        int a = p + seed <= 255 ? p + seed : p + seed - 255;
        int c = a ^ static_cast<unsigned char>(k[pos]);
        pos = (pos + 1) % int(k.size());
        out += QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
        seed = c;
    }
    return out;
}

QString ScramblePassword(const QString &password)
{
    const QString p = password.toLower();
    QString digits = encodeWith(kSquareA, p);
    const int n = int(digits.size());
    if (n > 2 * kMaxPasswordLength)
        return {};
    // The length n of the digit string, written as three base-6 digits. For example, 6 characters
    // give n 12 and the header "020"; the largest allowed n, 56, gives "132".
    const QString count = QString::number(n / 36) + QString::number((n / 6) % 6) + QString::number(n % 6);
    digits.prepend(count);
    // Random digits 0-5 fill the string to 60, so decodeWith yields 30 characters and each call
    // gives a different stored text.
    while (digits.size() < 60)
        digits += QChar(u'0' + QRandomGenerator::global()->bounded(6));
    return decodeWith(kSquareB, digits);
}

QString UnscramblePassword(const QString &stored)
{
    // encodeWith over the second square returns exactly the 60 digits decodeWith consumed, since
    // it lists rows in order and columns reversed.
    const QString digits = encodeWith(kSquareB, stored);
    if (digits.size() < 3)
        return {};
    const int n = (digits[0].unicode() - u'0') * 36 + (digits[1].unicode() - u'0') * 6 + (digits[2].unicode() - u'0');
    // A header claiming more digits than follow gives "". An odd count also ends as "" in
    // decodeWith.
    if (n > digits.size() - 3)
        return {};
    return decodeWith(kSquareA, digits.mid(3, n));
}

} // namespace castrel
