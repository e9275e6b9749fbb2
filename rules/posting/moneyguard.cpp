#include "moneyguard.h"

#include "stringtable.h"

#include <algorithm>
#include <limits>

namespace castrel {

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
// The smallest count is left out: its negation has no count, and the range
// is the same on both sides.
constexpr qint64 kMin = -kMax;

const char kMarker[] = "money-range:";
constexpr int kAmountCaption = 1113;  // "当日金额的合计": a sum of the day's amounts

Money inRange(__int128 v, int caption)
{
    if (v > kMax || v < kMin)
        throw MoneyRangeError(caption);
    return Money::fromRaw(qint64(v));
}

// num / den rounded half away from zero; den > 0.
__int128 divRound(__int128 num, __int128 den)
{
    const __int128 q = num / den;
    const __int128 r = num % den;
    if (2 * (r < 0 ? -r : r) >= den)
        return num < 0 ? q - 1 : q + 1;
    return q;
}

} // namespace

const QVector<BalanceColumn> &balanceColumns()
{
    static const QVector<BalanceColumn> columns = {
        {.table = "BankType", .column = "Rmoney", .caption = 1101},
        {.table = "BankType", .column = "Borrow", .caption = 1102},
        {.table = "BankType", .column = "Loan", .caption = 1103},
        {.table = "Stockpile", .column = "cbje", .caption = 1104},
        {.table = "Stockpile", .column = "kcje", .caption = 1105},
        {.table = "ZCbudget", .column = "UseJe", .caption = 1106},
        {.table = "AddressList", .column = "ysye", .caption = 1107},
        {.table = "AddressList", .column = "yfye", .caption = 1108},
        {.table = "AddressList", .column = "usye", .caption = 1109},
        {.table = "AddressList", .column = "ufye", .caption = 1110},
        {.table = "fixedsz", .column = "Rye", .caption = 1111},
        {.table = "consume_record", .column = "Rye", .caption = 1112},
        // The day totals that triggers keep for every entry written.
        {.table = "DayTotal", .column = "je", .caption = kAmountCaption},
        {.table = "DayTotal", .column = "jePos", .caption = kAmountCaption},
        {.table = "DayPersonTotal", .column = "je", .caption = kAmountCaption},
        {.table = "DayPersonTotal", .column = "jePos", .caption = kAmountCaption},
        {.table = "DayNodeTotal", .column = "je", .caption = kAmountCaption},
    };
    return columns;
}

MoneyRangeError::MoneyRangeError(int caption)
    : DbError(QString::fromLatin1(kMarker) + QString::number(caption)), caption_(caption)
{
}

int moneyRangeCaption(const DbError &e)
{
    if (auto *m = dynamic_cast<const MoneyRangeError *>(&e))
        return m->caption();
    const QString &text = e.message();
    const int at = text.indexOf(QLatin1String(kMarker));
    if (at >= 0) {
        bool ok = false;
        const int caption = text.mid(at + int(sizeof kMarker) - 1).section(QLatin1Char(' '), 0, 0).toInt(&ok);
        return ok ? caption : kAmountCaption;
    }
    // sum() over integers refuses to overflow with this text.
    if (text.contains(QLatin1String("integer overflow")))
        return kAmountCaption;
    return 0;
}

QString moneyRangeMessage(int caption) { return S(1100).arg(S(caption)); }

QString writeFailureMessage(const DbError &e)
{
    if (const int caption = moneyRangeCaption(e))
        return moneyRangeMessage(caption);
    return S(98) + e.message();
}

namespace {
// The tables whose rows a save inserts already holding a moved value: the
// day totals, started by the entries' own triggers. (The other tables'
// rows are made by their cards with nothing moved yet.)
bool insertsMovedRows(const char *table)
{
    return qstrcmp(table, "DayTotal") == 0 || qstrcmp(table, "DayPersonTotal") == 0
           || qstrcmp(table, "DayNodeTotal") == 0;
}

// The tables of balanceColumns(), each once, in the table's order.
QVector<const char *> guardedTables()
{
    QVector<const char *> tables;
    for (const BalanceColumn &c : balanceColumns())
        if (std::none_of(tables.begin(), tables.end(), [&](const char *t) { return qstrcmp(t, c.table) == 0; }))
            tables << c.table;
    return tables;
}
} // namespace

void installMoneyGuards(Connection &conn)
{
    for (const char *table : guardedTables()) {
        // One trigger per table, one check per balance column: an update
        // that leaves a REAL in a column names that column. Only the rows a
        // statement changes are looked at; a REAL left by an older build
        // elsewhere stays for the ledger check to name.
        // The smallest int64 is refused too: SQLite computes it without
        // turning REAL, yet it lies outside the symmetric range (its
        // negation has no count).
        QString columns, checks;
        for (const BalanceColumn &c : balanceColumns()) {
            if (qstrcmp(c.table, table) != 0)
                continue;
            columns += (columns.isEmpty() ? QString() : QStringLiteral(",")) + QLatin1String(c.column);
            checks += QStringLiteral(" select raise(abort,'%1%2') where typeof(new.%3)='real'"
                                     " or new.%3<-9223372036854775807;")
                          .arg(QLatin1String(kMarker)).arg(c.caption).arg(QLatin1String(c.column));
        }
        conn.exec(QStringLiteral("create temp trigger if not exists money_guard_%1 after update of %2 on main.%1"
                                 " begin%3 end")
                      .arg(QLatin1String(table), columns, checks));
        // Rows a save inserts with a moved value (a day's first entry of a
        // kind starts its day totals) are held to the same.
        if (insertsMovedRows(table))
            conn.exec(QStringLiteral("create temp trigger if not exists money_guard_new_%1 after insert on main.%1"
                                     " begin%2 end")
                          .arg(QLatin1String(table), checks));
    }
}

void removeMoneyGuards(Connection &conn)
{
    for (const char *table : guardedTables()) {
        conn.exec(QStringLiteral("drop trigger if exists temp.money_guard_%1").arg(QLatin1String(table)));
        if (insertsMovedRows(table))
            conn.exec(QStringLiteral("drop trigger if exists temp.money_guard_new_%1").arg(QLatin1String(table)));
    }
}

MoneyGuard::MoneyGuard(Connection &conn) : conn_(conn)
{
    // An enclosing write (a savepoint inside a save) already holds it.
    owner_ = !conn.scalar(QStringLiteral("select count(*) from sqlite_temp_master where type='trigger'"
                                         " and name='money_guard_BankType'")).toLongLong();
    if (owner_)
        installMoneyGuards(conn);
}

void MoneyGuard::release()
{
    if (owner_)
        removeMoneyGuards(conn_);
    owner_ = false;
}

Money checkedAdd(Money a, Money b, int caption) { return inRange(__int128(a.raw()) + b.raw(), caption); }

Money checkedNeg(Money a, int caption) { return inRange(-__int128(a.raw()), caption); }

Money checkedMulDiv(Money amount, qint64 num, qint64 den, int caption)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return inRange(divRound(__int128(amount.raw()) * num, den), caption);
}

Money checkedMulDivCents(Money amount, qint64 num, qint64 den, int caption)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // Whole cents are hundreds of ten-thousandths.
    return inRange(divRound(__int128(amount.raw()) * num, __int128(den) * 100) * 100, caption);
}

} // namespace castrel
