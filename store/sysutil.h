// Small service routines every part of the program shares: edition constants,
// rounding, deciphering of stored texts and the password cipher.
#pragma once

#include <QString>

namespace castrel {

// The edition this build is, in one place. Tests may switch to another edition
// (EditionScope) to exercise the branches of richer editions.
struct Edition {
    QString code;   // "Tesmira": ini file, database file and data source names
    QString name;   // display name (string 831)
    int level = 0;  // features of richer editions switch on above 0
};
const Edition &currentEdition();
void setCurrentEdition(const Edition &e);
Edition builtEdition();  // Tesmira / "Castrel" / 0

class EditionScope {
public:
    explicit EditionScope(const Edition &e) : saved_(currentEdition()) { setCurrentEdition(e); }
    ~EditionScope() { setCurrentEdition(saved_); }
private:
    Edition saved_;
};

// |x| + 1e-7, scaled by 10^n, +0.5, truncated, scaled back, sign restored:
// 2.345 -> 2.35, 0.285 -> 0.29, -2.345 -> -2.35.
double RoundDecimals(double x, int n);

// Hex pairs, the first a seed; each following pair XOR the key character
// (cycling from the first), less the previous pair. The resulting bytes are
// read as UTF-8. Any malformed pair gives "".
QString DecipherText(const QString &hex, const QString &key);
// The inverse, used to store texts enciphered (seed fixed for repeatability).
QString EncipherText(const QString &plain, const QString &key, int seed = 0x5A);

// The login password cipher over "a"-"z" and "0"-"9". Scrambling lower-cases
// the password and skips characters outside that set; the result is 30
// characters long and differs at every call. Passwords longer than 28 of
// those characters cannot be stored: the result is then "".
QString ScramblePassword(const QString &password);
QString UnscramblePassword(const QString &stored);
constexpr int kMaxPasswordLength = 28;

} // namespace castrel
