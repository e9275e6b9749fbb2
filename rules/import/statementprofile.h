// Statement layouts (profiles) and the reading of a statement's table into
// payment rows.
//
// A profile names the columns of one statement layout: the built-in ones
// for 支付宝 (the older 交易号 … 成功退款（元） export and the newer 交易时间 …
// 交易订单号 one), 微信支付, and a generic bank or fuel-card layout whose
// columns are found by their usual names, plus layouts the user defines by
// mapping columns once (ColumnMapping). The header line is searched for;
// everything before it (account, period, notes) and every line after the
// table that is not a payment (totals, "共N笔记录", export time) is skipped.
//
// Each payment row is classified as the statement describes it: money spent,
// money received, a refund, a move between the user's own pockets (余额宝,
// 零钱, top-ups, repayments of a credit card) or a payment that never
// happened (closed, failed, returned). Refunds are netted against their
// purchase here: a purchase keeps what was not given back, fully refunded
// purchases become void, a refund netted into its purchase is marked so,
// and only refunds whose purchase is not in the file remain to be booked
// as money received.
//
// A row whose date or amount cannot be read, or whose amount lies beyond
// what one entry may carry, is a problem named with its line; an import
// with problems writes nothing.
#pragma once

#include "db.h"
#include "money.h"
#include "statementsource.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

namespace castrel {

// What a statement row is, as its statement says.
enum class PaymentKind {
    Spending,  // money out to someone else
    Receipt,   // money in from someone else
    Refund,    // money given back for a purchase
    Internal,  // a move between the user's own accounts
    Void,      // closed, failed, cancelled or returned: no money moved
};

struct PaymentRow {
    int line = 0;             // line in the file
    QDateTime when;           // date and, when the statement gives it, time
    Money amount;             // above 0; for a purchase, what was not refunded
    Money original;           // the amount as the statement wrote it
    PaymentKind kind = PaymentKind::Spending;
    QString counterparty;
    QString description;
    QString reference;        // the statement's own transaction number
    QString merchantRef;      // the merchant's order number, when given
    QString method;           // how it was paid (card, balance, …), when given
    QString status;
    QString platformType;     // the statement's own kind or category column
    // Netting: a purchase's refunds taken off its amount; a refund row that
    // was netted into a purchase is left out of rows().
    Money refunded;
    int refundedBy = 0;       // number of refund rows netted into this one
    int nettedInto = 0;       // a refund netted into a purchase: the purchase's line
    // Whether the row becomes an entry: money moved and it was not netted.
    bool isBooked() const { return kind != PaymentKind::Void && nettedInto == 0; }
};

// The logical columns a profile maps.
struct ColumnMapping {
    QString date, time;
    QString amount;            // one amount column (signed, or with a direction column)
    QString amountIn, amountOut;
    QString direction;         // 收/支 or 借/贷
    QString counterparty, description, reference;
    QString merchantRef, status, method, platformType, refunded;
    bool isValid() const { return !date.isEmpty() && (!amount.isEmpty() || !amountIn.isEmpty() || !amountOut.isEmpty()); }
    // "date=交易日期;amount=金额;…" and back, for keeping a mapping.
    QString toText() const;
    static ColumnMapping fromText(const QString &text);
};

enum class ProfileLayout { AlipayNew, AlipayOld, WeChat, Bank, UserDefined };

struct StatementProfile {
    QString id;        // "alipay", "alipay-old", "wechat", "bank", or the user's name
    QString caption;   // shown to the user
    ProfileLayout layout = ProfileLayout::Bank;
    ColumnMapping mapping;  // the user's mapping (UserDefined only)
};

// The built-in profiles, in the order they are tried.
const QVector<StatementProfile> &builtInProfiles();

struct LineProblem {
    int line = 0;      // 0: the file as a whole
    QString message;   // the whole message, the line named in it
};

struct ParsedStatement {
    QString fileName;
    QString format;            // SourceTable::format
    StatementProfile profile;
    int headerLine = 0;
    // Every payment row in file order: void rows and netted refunds stay
    // (isBooked() false) so that the preview can show why they are left.
    QVector<PaymentRow> rows;
    int skippedLines = 0;      // lines around the table that are no payment
    QVector<LineProblem> problems;
};

// Finds the profile and reads the table. profiles: the candidates (built-in
// ones followed by the user's); forced: only the profile of that id (empty:
// the first whose header is found). A file whose header fits none yields
// the problem string 3803 and no rows.
ParsedStatement parseStatement(const SourceTable &table, const QString &fileName,
                               const QVector<StatementProfile> &profiles, const QString &forced = QString());

// The profiles an import tries, in order: the platforms' layouts, the
// user's own (ImportProfile, by name), the generic bank layout last.
QVector<StatementProfile> candidateProfiles(Connection &conn);
// Keeps a user-defined layout under its name (replacing one of that name).
// Refuses (string 3910) an empty name or a built-in profile's id, (3911) a
// mapping without a date and an amount column. Throws DbError.
void saveUserProfile(Connection &conn, const QString &name, const ColumnMapping &mapping);
// Removes a user-defined layout.
void removeUserProfile(Connection &conn, const QString &name);
// The line of a table most likely to be its header: the first of the lines
// with the most filled cells among the first 40. -1 for an empty table.
int likelyHeaderLine(const SourceTable &table);

// Reading one cell: a date and time ("2024-05-01 08:12:33", "2024/5/1",
// "20240501", "2024年5月1日", a spreadsheet day number …), or an invalid one.
QDateTime parseStatementDate(const QString &text, const QString &time = QString());
// An amount as statements write it ("¥1,234.50", "-12", "300.00元").
// Unreadable: nullopt with outOfRange false; a number beyond one entry's
// range: nullopt with outOfRange true.
std::optional<Money> parseStatementAmount(const QString &text, bool *outOfRange = nullptr);

// Header cells compared without blanks and with full-width brackets and
// slashes as their ASCII forms: "金额（元）" matches "金额(元)".
QString normalisedHeader(const QString &cell);

} // namespace castrel
