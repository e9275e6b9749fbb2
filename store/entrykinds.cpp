/*
 * Holds the single table of entry kinds, keyed by the three-letter prefix of a record id, and
 * answers lookups on it by prefix, by id, by role or by the loan a kind repays. The SQL builders
 * turn the same table into CASE and IN expressions, so native statements and C++ code take each
 * prefix's sign, loan total and name from one list. Every lookup returns a pointer or reference
 * into the static vector.
 */
#include "entrykinds.h"

#include "stringtable.h"

#include <QStringList>

namespace castrel {

const QVector<EntryKind> &entryKinds()
{
    // The vector is built once on first call as a function-local static and is never changed, so
    // pointers into it stay valid for the program's life. The order is the legend's, and every
    // loop below walks it front to back.
    static const QVector<EntryKind> kinds = {
        {.prefix = QStringLiteral("SRH"), .role = EntryRole::Income, .accountSign = 1, .stock = StockMove::Sale,
         .settles = QStringLiteral("YSH"), .settledBalance = QStringLiteral("ysye"),
         .advanceBalance = QStringLiteral("usye"), .advanceOffsets = QStringLiteral("USH"),
         .dayReminder = 134, .settledDueReminder = 139, .kindName = 499, .legendCaption = 481,
         .red = 220, .green = 220, .blue = 240, .treeCode = QStringLiteral("earning_type")},
        {.prefix = QStringLiteral("XFH"), .role = EntryRole::Expense, .accountSign = -1, .stock = StockMove::Purchase, .budget = true,
         .settles = QStringLiteral("YFH"), .settledBalance = QStringLiteral("yfye"),
         .advanceBalance = QStringLiteral("ufye"), .advanceOffsets = QStringLiteral("UFH"),
         .dayReminder = 135, .settledDueReminder = 140, .kindName = 498, .legendCaption = 485,
         .red = 240, .green = 220, .blue = 230, .treeCode = QStringLiteral("consume_type")},
        {.prefix = QStringLiteral("BCK"), .role = EntryRole::Transfer, .accountSign = 1, .pairedLegs = true, .dayReminder = 136, .dayPositiveOnly = true,
         .kindName = 500, .legendCaption = 482,
         .red = 240, .green = 230, .blue = 220},
        {.prefix = QStringLiteral("JCH"), .role = EntryRole::Lent, .accountSign = 1, .loanTotal = LoanTotal::Loan, .isLoan = true,
         .storedSign = -1, .contactBalance = QStringLiteral("ysye"), .contactSign = -1,
         .entryTextBefore = 398, .entryTextAfter = 399, .dueReminder = 137, .kindName = 502, .legendCaption = 483, .red = 240, .green = 230, .blue = 220},
        {.prefix = QStringLiteral("JRH"), .role = EntryRole::Borrowed, .accountSign = 1, .loanTotal = LoanTotal::Borrow, .isLoan = true,
         .storedSign = 1, .contactBalance = QStringLiteral("yfye"), .contactSign = 1,
         .entryTextBefore = 397, .dueReminder = 138, .kindName = 503, .legendCaption = 484, .red = 220, .green = 230, .blue = 240},
        {.prefix = QStringLiteral("BTZ"), .role = EntryRole::Adjustment, .accountSign = 1, .kindName = 501, .legendCaption = 258,
         .red = 230, .green = 240, .blue = 220},
        {.prefix = QStringLiteral("HJC"), .role = EntryRole::RepaidToUs, .accountSign = 1, .loanTotal = LoanTotal::Loan,
         .repays = QStringLiteral("JCH"), .storedSign = 1, .contactBalance = QStringLiteral("ysye"),
         .contactSign = -1, .entryTextBefore = 420, .kindName = 504, .legendCaption = 487,
         .red = 220, .green = 240, .blue = 230},
        {.prefix = QStringLiteral("HJR"), .role = EntryRole::RepaidByUs, .accountSign = 1, .loanTotal = LoanTotal::Borrow,
         .repays = QStringLiteral("JRH"), .storedSign = -1, .contactBalance = QStringLiteral("yfye"),
         .contactSign = 1, .entryTextBefore = 418, .entryTextAfter = 419, .kindName = 505, .legendCaption = 488,
         .red = 230, .green = 220, .blue = 240},
    };
    return kinds;
}

const EntryKind *entryKindByPrefix(const QString &prefix)
{
    // This is a linear search with an exact, case-sensitive compare, so "xfh" or a prefix of
    // another length gives nullptr.
    for (const EntryKind &k : entryKinds())
        if (k.prefix == prefix)
            return &k;
    return nullptr;
}

const EntryKind *entryKindOf(const QString &recordId)
{
    // For "JCH00000004" this takes "JCH", the lent kind. An id shorter than three characters is
    // taken whole and matches nothing.
    return entryKindByPrefix(recordId.left(3));
}

const EntryKind *repaymentKindOf(const QString &loanPrefix)
{
    // The emptiness test keeps an empty loanPrefix from matching the kinds that repay nothing.
    // With this table "JCH" gives HJC and "JRH" gives HJR.
    for (const EntryKind &k : entryKinds())
        if (!k.repays.isEmpty() && k.repays == loanPrefix)
            return &k;
    return nullptr;
}

const EntryKind &entryKindOf(EntryRole role)
{
    // The table holds exactly one kind per role, so every EntryRole returns here before the loop
    // ends.
    for (const EntryKind &k : entryKinds())
        if (k.role == role)
            return k;
    Q_UNREACHABLE();
}

int kindNameOf(const QString &recordId)
{
    const EntryKind *k = entryKindOf(recordId);
    // A prefix outside the table falls back to 506, the same string kindNameSql uses in its ELSE.
    return k ? k->kindName : 506;
}

namespace {
QString col(const QString &alias, const char *name)
{
    return alias.isEmpty() ? QString::fromLatin1(name) : alias + QLatin1Char('.') + QLatin1String(name);
}
} // namespace

QString accountAmountSql(const QString &alias)
{
    // Only kinds with a negative accountSign are gathered, which with this table is XFH alone.
    // With alias "a" the result is (CASE WHEN substr(a.RecordId,1,3) IN ('XFH') THEN -a.RMoney
    // ELSE a.RMoney END).
    QStringList negated;
    for (const EntryKind &k : entryKinds())
        if (k.accountSign < 0)
            negated << QStringLiteral("'%1'").arg(k.prefix);
    const QString money = col(alias, "RMoney");
    return QStringLiteral("(CASE WHEN substr(%1,1,3) IN (%2) THEN -%3 ELSE %3 END)")
        .arg(col(alias, "RecordId"), negated.join(QLatin1Char(',')), money);
}

QString kindNameSql(const QString &alias)
{
    // The lambda wraps a name in single quotes and doubles any quote inside it, so each name stays
    // one SQL literal.
    auto quoted = [](const QString &t) { return QLatin1Char('\'') + QString(t).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); };
    QString sql = QStringLiteral("(CASE substr(%1,1,3)").arg(col(alias, "RecordId"));
    for (const EntryKind &k : entryKinds())
        sql += QStringLiteral(" WHEN '%1' THEN %2").arg(k.prefix, quoted(S(k.kindName)));
    return sql + QStringLiteral(" ELSE %1 END)").arg(quoted(S(506)));
}

QString loanTotalAmountSql(LoanTotal total, const QString &alias)
{
    QStringList moving;
    for (const EntryKind &k : entryKinds())
        if (k.loanTotal == total && total != LoanTotal::None)
            moving << QStringLiteral("'%1'").arg(k.prefix);
    // With None the list is empty, and the literal 0 is returned instead of an empty IN ().
    if (moving.isEmpty())
        return QStringLiteral("0");
    return QStringLiteral("(CASE WHEN substr(%1,1,3) IN (%2) THEN %3 ELSE 0 END)")
        .arg(col(alias, "RecordId"), moving.join(QLatin1Char(',')), col(alias, "RMoney"));
}

QString prefixListSql(bool (*which)(const EntryKind &))
{
    QStringList out;
    for (const EntryKind &k : entryKinds())
        if (which(k))
            out << QStringLiteral("'%1'").arg(k.prefix);
    // The result has no parentheses, so the caller writes IN (...) around it. When no kind passes,
    // it is an empty string.
    return out.join(QLatin1Char(','));
}

} // namespace castrel
