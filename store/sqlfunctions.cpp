// The functions the ledger's statements call that SQLite lacks, with the
// semantics of the engine the statements were first written for:
//   [ISNULL](x)           -1 when x is null, else 0
//
// ISNULL, LEFT and RIGHT are keywords of SQLite, so statements write those
// three function names in brackets: [ISNULL](x), [left](s,n), [right](s,n).
//   CStr(x)               x as text ("12", "12.5"); null stays null
//   CDbl(x)               x as a real number (text parsed, null -> 0)
//   CDate(x)              x as a date text "yyyy-mm-dd" (null when no date)
//   Format(x, 'yyyy-mm-dd')  a date formatted; other formats: plain text
//   Year(d), Month(d)     parts of a date; null when no date
//   Weekday(d)            1 = Sunday ... 7 = Saturday
//   [left](s,n), [right](s,n)  the first / last n characters
//   len(s)                number of characters
//   instrB([start,] s1, s2 [, mode])  byte position (UTF-16 bytes) of s2 in s1,
//                         0 when absent; mode 1 ignores letter case
//   StrComp(a, b [, mode]) -1, 0, 1; mode 0 exact, mode 1 ignores letter case
// Trim, rtrim, ltrim, iif, abs, round, upper and lower are SQLite's own.
//
// And one collation, for the lists people choose from:
//   x collate PINYIN      Chinese order (by pinyin, then Latin letters, numbers
//                         by value), letter case ignored
#include "db.h"

#include <QCollator>
#include <QDate>
#include <climits>
#include <cstdio>
#include <sqlite3.h>

namespace castrel {

namespace {

QString argText(sqlite3_value *v)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray u = s.toUtf8();
    sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// A date as the ledger stores it, read straight from the engine's bytes:
// "yyyy-mm-dd", optionally followed by a time after a blank or "T". Any
// other spelling goes through normaliseDateText (the slow path). Returns
// false when the value is no date.
struct Ymd { int y = 0, m = 0, d = 0; };

bool validYmd(const Ymd &v)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (v.y < 1 || v.m < 1 || v.m > 12 || v.d < 1)
        return false;
    const bool leap = (v.y % 4 == 0 && v.y % 100 != 0) || v.y % 400 == 0;
    return v.d <= days[v.m - 1] + (v.m == 2 && leap ? 1 : 0);
}

// The fast form: exactly "dddd-dd-dd" at the start, then the end, a blank or "T".
bool ymdFast(const unsigned char *p, int n, Ymd &out)
{
    if (n < 10 || p[4] != '-' || p[7] != '-' || (n > 10 && p[10] != ' ' && p[10] != 'T'))
        return false;
    auto dig = [&](int i) { return p[i] >= '0' && p[i] <= '9'; };
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!dig(i))
            return false;
    out.y = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
    out.m = (p[5] - '0') * 10 + (p[6] - '0');
    out.d = (p[8] - '0') * 10 + (p[9] - '0');
    return true;
}

bool toYmd(sqlite3_value *v, Ymd &out)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return false;
    const unsigned char *p = sqlite3_value_text(v);
    const int n = sqlite3_value_bytes(v);
    if (p && ymdFast(p, n, out))
        return validYmd(out);
    const QString t = normaliseDateText(argText(v));
    if (t.isEmpty())
        return false;
    const QByteArray b = t.toLatin1();
    return ymdFast(reinterpret_cast<const unsigned char *>(b.constData()), int(b.size()), out) && validYmd(out);
}

void resultYmd(sqlite3_context *ctx, const Ymd &v)
{
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v.y, v.m, v.d);
    sqlite3_result_text(ctx, buf, n, SQLITE_TRANSIENT);
}

// 1 = Sunday ... 7 = Saturday (Sakamoto's rule).
int weekdayOf(const Ymd &v)
{
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int y = v.m < 3 ? v.y - 1 : v.y;
    return (y + y / 4 - y / 100 + y / 400 + t[v.m - 1] + v.d) % 7 + 1;
}

// An ASCII text's bytes, or nothing when it holds other characters.
bool asciiText(sqlite3_value *v, const unsigned char *&p, int &n)
{
    p = sqlite3_value_text(v);
    n = sqlite3_value_bytes(v);
    if (!p)
        return false;
    for (int i = 0; i < n; ++i)
        if (p[i] >= 0x80)
            return false;
    return true;
}

void fnIsNull(sqlite3_context *ctx, int, sqlite3_value **a)
{
    sqlite3_result_int(ctx, sqlite3_value_type(a[0]) == SQLITE_NULL ? -1 : 0);
}

void fnCStr(sqlite3_context *ctx, int, sqlite3_value **a)
{
    switch (sqlite3_value_type(a[0])) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_INTEGER: resultText(ctx, QString::number(sqlite3_value_int64(a[0]))); return;
    case SQLITE_FLOAT: resultText(ctx, QString::number(sqlite3_value_double(a[0]), 'g', 15)); return;
    default: resultText(ctx, argText(a[0]));
    }
}

void fnCDbl(sqlite3_context *ctx, int, sqlite3_value **a)
{
    switch (sqlite3_value_type(a[0])) {
    case SQLITE_NULL: sqlite3_result_double(ctx, 0); return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: sqlite3_result_double(ctx, sqlite3_value_double(a[0])); return;
    default: {
        bool ok = false;
        double d = argText(a[0]).trimmed().toDouble(&ok);
        if (!ok) {
            sqlite3_result_error(ctx, "类型不匹配 (CDbl)", -1);
            return;
        }
        sqlite3_result_double(ctx, d);
    }
    }
}

void fnCDate(sqlite3_context *ctx, int, sqlite3_value **a)
{
    Ymd d;
    if (!toYmd(a[0], d)) {
        if (sqlite3_value_type(a[0]) == SQLITE_NULL)
            sqlite3_result_null(ctx);
        else
            sqlite3_result_error(ctx, "类型不匹配 (CDate)", -1);
        return;
    }
    resultYmd(ctx, d);
}

void fnFormat(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char *f = argc > 1 ? sqlite3_value_text(a[1]) : nullptr;
    if (f && sqlite3_stricmp(reinterpret_cast<const char *>(f), "yyyy-mm-dd") == 0) {
        Ymd d;
        if (toYmd(a[0], d))
            resultYmd(ctx, d);
        else
            resultText(ctx, argText(a[0]));
        return;
    }
    resultText(ctx, argText(a[0]));
}

void fnYear(sqlite3_context *ctx, int, sqlite3_value **a)
{
    Ymd d;
    if (toYmd(a[0], d)) sqlite3_result_int(ctx, d.y); else sqlite3_result_null(ctx);
}

void fnMonth(sqlite3_context *ctx, int, sqlite3_value **a)
{
    Ymd d;
    if (toYmd(a[0], d)) sqlite3_result_int(ctx, d.m); else sqlite3_result_null(ctx);
}

void fnWeekday(sqlite3_context *ctx, int, sqlite3_value **a)
{
    Ymd d;
    if (toYmd(a[0], d)) sqlite3_result_int(ctx, weekdayOf(d)); else sqlite3_result_null(ctx);
}

void fnLeft(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    const qint64 n = qMax<qint64>(0, sqlite3_value_int64(a[1]));
    const unsigned char *p;
    int len;
    if (asciiText(a[0], p, len)) {
        sqlite3_result_text(ctx, reinterpret_cast<const char *>(p), int(qMin<qint64>(n, len)), SQLITE_TRANSIENT);
        return;
    }
    resultText(ctx, argText(a[0]).left(int(qMin<qint64>(n, INT_MAX))));
}

void fnRight(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    const qint64 n = qMax<qint64>(0, sqlite3_value_int64(a[1]));
    const unsigned char *p;
    int len;
    if (asciiText(a[0], p, len)) {
        const int k = int(qMin<qint64>(n, len));
        sqlite3_result_text(ctx, reinterpret_cast<const char *>(p + len - k), k, SQLITE_TRANSIENT);
        return;
    }
    resultText(ctx, argText(a[0]).right(int(qMin<qint64>(n, INT_MAX))));
}

void fnLen(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    int t = sqlite3_value_type(a[0]);
    QString s = t == SQLITE_INTEGER ? QString::number(sqlite3_value_int64(a[0]))
              : t == SQLITE_FLOAT ? QString::number(sqlite3_value_double(a[0]), 'g', 15)
                                  : argText(a[0]);
    sqlite3_result_int(ctx, int(s.size()));
}

void fnInstrB(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    int start = 1, i = 0;
    if (argc >= 3) {
        start = int(sqlite3_value_int64(a[0]));
        i = 1;
    }
    if (sqlite3_value_type(a[i]) == SQLITE_NULL || sqlite3_value_type(a[i + 1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString hay = argText(a[i]);
    const QString needle = argText(a[i + 1]);
    const bool ignoreCase = argc >= 4 && sqlite3_value_int64(a[3]) == 1;
    // start counts bytes of the UTF-16 text; turn it into a character index.
    const int from = qMax(0, (start - 1) / 2);
    const int pos = hay.indexOf(needle, from, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    sqlite3_result_int(ctx, pos < 0 ? 0 : pos * 2 + 1);
}

void fnStrComp(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL || sqlite3_value_type(a[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const bool ignoreCase = argc >= 3 && sqlite3_value_int64(a[2]) == 1;
    int c = QString::compare(argText(a[0]), argText(a[1]), ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    sqlite3_result_int(ctx, c < 0 ? -1 : c > 0 ? 1 : 0);
}

void add(sqlite3 *db, const char *name, int argc, void (*fn)(sqlite3_context *, int, sqlite3_value **))
{
    sqlite3_create_function_v2(db, name, argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fn, nullptr,
                               nullptr, nullptr);
}

// A total order: names the collator holds equal (letter case) still come in
// one fixed order, as an index or a sort needs.
int pinyinCompare(void *collator, int bytes1, const void *s1, int bytes2, const void *s2)
{
    const QStringView a(static_cast<const char16_t *>(s1), bytes1 / 2);
    const QStringView b(static_cast<const char16_t *>(s2), bytes2 / 2);
    const int c = static_cast<const QCollator *>(collator)->compare(a, b);
    if (c != 0)
        return c;
    return a.compare(b);
}

void destroyCollator(void *collator) { delete static_cast<QCollator *>(collator); }

} // namespace

QCollator pinyinCollator()
{
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

QString normaliseDateText(const QString &input)
{
    QString t = input.trimmed();
    if (t.isEmpty())
        return {};
    // Drop a time part: "2024-03-05 10:00:00" or "2024-03-05T10:00:00".
    int cut = t.indexOf(QLatin1Char(' '));
    if (cut < 0) cut = t.indexOf(QLatin1Char('T'));
    if (cut > 0) t = t.left(cut);
    t.replace(QLatin1Char('/'), QLatin1Char('-'));
    t.replace(QLatin1Char('.'), QLatin1Char('-'));
    const QStringList parts = t.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return {};
    bool ok1, ok2, ok3;
    int y = parts[0].toInt(&ok1), m = parts[1].toInt(&ok2), d = parts[2].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3)
        return {};
    QDate date(y, m, d);
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

void registerSqlFunctions(sqlite3 *db)
{
    add(db, "ISNULL", 1, fnIsNull);
    add(db, "CStr", 1, fnCStr);
    add(db, "CDbl", 1, fnCDbl);
    add(db, "CDate", 1, fnCDate);
    add(db, "Format", 1, fnFormat);
    add(db, "Format", 2, fnFormat);
    add(db, "Year", 1, fnYear);
    add(db, "Month", 1, fnMonth);
    add(db, "Weekday", 1, fnWeekday);
    add(db, "left", 2, fnLeft);
    add(db, "right", 2, fnRight);
    add(db, "len", 1, fnLen);
    add(db, "instrB", 2, fnInstrB);
    add(db, "instrB", 3, fnInstrB);
    add(db, "instrB", 4, fnInstrB);
    add(db, "StrComp", 2, fnStrComp);
    add(db, "StrComp", 3, fnStrComp);

    auto *collator = new QCollator(pinyinCollator());
    collator->compare(QStringView(), QStringView());  // settles the collator before threads share it
    sqlite3_create_collation_v2(db, "PINYIN", SQLITE_UTF16_ALIGNED, collator, pinyinCompare, destroyCollator);
}

} // namespace castrel
