/*
 * Reads a statement's table into classified payment rows. Each candidate profile's column patterns
 * are tried against the first 200 lines to find the header. Every later line then gets its date
 * and amount parsed, and its kind decided by an in/out side, a direction cell or the amount's
 * sign. Refunds are then netted against their purchases. The Col index ties the parts together: it
 * indexes HeaderMatch::at and kColKeys, and slot() maps it onto ColumnMapping's fields. The file
 * also turns mappings into text and back, keeps user profiles in the ImportProfile table, and
 * guesses a header line.
 */
#include "statementprofile.h"

#include "daywrite.h"
#include "stringtable.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace castrel {

namespace {

// Every Chinese literal here is a UTF-8 char array turned into QString through this.
QString u(const char *s) { return QString::fromUtf8(s); }

// The logical columns, in the order of ColumnMapping.
enum Col { CDate, CTime, CAmount, CIn, COut, CDirection, CCounterparty, CDescription, CReference,
           CMerchantRef, CStatus, CMethod, CType, CRefunded, ColCount };

// One key per Col value in the same order; reordering would read stored mapping texts into the
// wrong fields.
const char *const kColKeys[ColCount] = {"date", "time", "amount", "in", "out", "direction", "counterparty",
                                        "description", "reference", "merchant", "status", "method", "type",
                                        "refunded"};

// Returns a reference so toText, fromText and patternsOf can walk the fields by index; any value
// not listed, CRefunded included, lands on refunded.
QString &slot(ColumnMapping &m, int c)
{
    switch (c) {
    case CDate: return m.date;
    case CTime: return m.time;
    case CAmount: return m.amount;
    case CIn: return m.amountIn;
    case COut: return m.amountOut;
    case CDirection: return m.direction;
    case CCounterparty: return m.counterparty;
    case CDescription: return m.description;
    case CReference: return m.reference;
    case CMerchantRef: return m.merchantRef;
    case CStatus: return m.status;
    case CMethod: return m.method;
    case CType: return m.platformType;
    default: return m.refunded;
    }
}

// A layout's columns: for each logical column the header names it may have
// (first found wins) and whether the header must have it.
struct ColumnPattern {
    int col;
    QStringList names;
    bool required;
};

// Built-in layouts give fixed names, normalised per call through L. For UserDefined, each
// non-blank mapped header becomes one required pattern, so every column the user mapped must
// appear in the header. The mapping is copied because slot() needs a non-const reference.
QVector<ColumnPattern> patternsOf(ProfileLayout layout, const ColumnMapping &user)
{
    auto L = [](std::initializer_list<const char *> l) {
        QStringList out;
        for (const char *s : l)
            out << normalisedHeader(u(s));
        return out;
    };
    // Pattern order matters: matchHeader lets earlier patterns claim cells first.
    switch (layout) {
    case ProfileLayout::AlipayOld:
        return {{CReference, L({"交易号"}), true},           {CMerchantRef, L({"商户订单号"}), false},
                {CDate, L({"交易创建时间", "付款时间"}), true}, {CType, L({"类型"}), false},
                {CCounterparty, L({"交易对方"}), true},        {CDescription, L({"商品名称"}), true},
                {CAmount, L({"金额(元)"}), true},              {CDirection, L({"收/支"}), true},
                {CStatus, L({"交易状态"}), true},              {CRefunded, L({"成功退款(元)"}), false},
                {CMethod, L({"资金状态"}), false}};
    case ProfileLayout::AlipayNew:
        return {{CDate, L({"交易时间"}), true},         {CType, L({"交易分类"}), true},
                {CCounterparty, L({"交易对方"}), true}, {CDescription, L({"商品说明"}), true},
                {CDirection, L({"收/支"}), true},       {CAmount, L({"金额"}), true},
                {CMethod, L({"收/付款方式"}), false},   {CStatus, L({"交易状态"}), true},
                {CReference, L({"交易订单号"}), true},  {CMerchantRef, L({"商家订单号"}), false}};
    case ProfileLayout::WeChat:
        return {{CDate, L({"交易时间"}), true},         {CType, L({"交易类型"}), true},
                {CCounterparty, L({"交易对方"}), true}, {CDescription, L({"商品"}), true},
                {CDirection, L({"收/支"}), true},       {CAmount, L({"金额(元)"}), true},
                {CMethod, L({"支付方式"}), false},      {CStatus, L({"当前状态"}), true},
                {CReference, L({"交易单号"}), true},    {CMerchantRef, L({"商户单号"}), false}};
    // Shared names resolve by order. With a header holding both 交易日期 and 交易时间, CDate takes 交易日期
    // and CTime gets 交易时间. With only 交易时间, CDate claims it and CTime stays absent. CIn and COut
    // come before CAmount for the same reason.
    case ProfileLayout::Bank:
        return {{CDate, L({"交易日期", "记账日期", "入账日期", "交易日", "发生日期", "日期", "交易时间", "记账时间",
                           "加油时间", "消费时间"}), true},
                {CTime, L({"交易时间", "时间"}), false},
                {CIn, L({"收入金额", "收入金额(元)", "存入金额", "存入金额(元)", "存入", "贷方发生额", "贷方金额",
                         "转入金额", "收入"}), false},
                {COut, L({"支出金额", "支出金额(元)", "支取金额", "支取金额(元)", "支取", "借方发生额", "借方金额",
                          "转出金额", "支出"}), false},
                {CAmount, L({"交易金额", "交易金额(元)", "金额", "金额(元)", "发生额", "消费金额", "加油金额",
                             "实付金额"}), false},
                {CDirection, L({"收/支", "收支", "借贷标志", "借贷方向", "借贷", "收支类型"}), false},
                {CCounterparty, L({"对方户名", "对方名称", "对方账户名称", "对方账户名", "交易对方", "油站名称",
                                   "加油站名称", "加油站", "商户名称", "交易地点", "网点名称"}), false},
                {CDescription, L({"摘要", "交易摘要", "用途", "附言", "交易类型", "业务类型", "交易说明", "备注",
                                  "油品"}), false},
                {CReference, L({"流水号", "交易流水号", "交易流水", "凭证号", "交易序号", "参考号", "交易参考号",
                                "订单号", "交易单号"}), false}};
    // The braces scope these locals inside the switch.
    case ProfileLayout::UserDefined: {
        QVector<ColumnPattern> out;
        ColumnMapping m = user;
        for (int c = 0; c < ColCount; ++c)
            if (!slot(m, c).trimmed().isEmpty())
                out.push_back({c, {normalisedHeader(slot(m, c))}, true});
        return out;
    }
    }
    // A layout outside the enum gets no patterns, so its header can never fit (no date).
    return {};
}

// Where each logical column sits in the header line; -1 where absent.
struct HeaderMatch {
    // Set by parseStatement after a match, not by matchHeader.
    int lineIndex = -1;
    int at[ColCount];
    HeaderMatch() { std::fill(std::begin(at), std::end(at), -1); }
};

// Each pattern takes the first of its names present among the normalised cells whose cell is still
// unclaimed. indexOf only sees a name's first occurrence, so a claimed cell makes that name miss.
// A required pattern left unmatched rejects the line. Beyond the patterns, a date and at least one
// amount column are demanded.
bool matchHeader(const SourceLine &line, const QVector<ColumnPattern> &patterns, HeaderMatch &m)
{
    QStringList cells;
    for (const QString &c : line.cells)
        cells << normalisedHeader(c);
    HeaderMatch found;
    QVector<bool> taken(cells.size(), false);
    for (const ColumnPattern &s : patterns) {
        for (const QString &name : s.names) {
            const int i = int(cells.indexOf(name));
            if (i >= 0 && !taken[i]) {
                found.at[s.col] = i;
                taken[i] = true;
                break;
            }
        }
        if (s.required && found.at[s.col] < 0)
            return false;
    }
    // A usable table has a date and an amount.
    if (found.at[CDate] < 0 || (found.at[CAmount] < 0 && found.at[CIn] < 0 && found.at[COut] < 0))
        return false;
    // The caller's match is written only on success, so a rejected line leaves it as it was.
    m = found;
    return true;
}

// An absent column (-1) and a short row both read as an empty cell.
QString cellAt(const SourceLine &l, int i)
{
    return i >= 0 && i < l.cells.size() ? l.cells.at(i) : QString();
}

// The statements write "/" or "-" for a cell that has nothing.
QString valueAt(const SourceLine &l, int i)
{
    // Dates are read through cellAt instead, so a "-" date cell is not blank and still counts for
    // the summary test.
    const QString c = cellAt(l, i);
    return (c == QLatin1String("/") || c == QLatin1String("-") || c == QLatin1String("--")) ? QString() : c;
}

bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (text.contains(u(w)))
            return true;
    return false;
}

// Substring match: any status containing one of these words voids the row.
bool isVoidStatus(const QString &status)
{
    return containsAny(status, {"关闭", "失败", "撤销", "取消", "未付款", "等待付款", "已退还", "已拒收", "冲正"});
}

// Money the statement says was given back on a purchase row itself.
Money statusRefund(const PaymentRow &r, const QString &refundedCell)
{
    // The refunded column wins when it parses, its sign dropped. Otherwise a full-refund status
    // gives the whole original. Otherwise a number after 已退款 in the status is used: "已退款￥12.50"
    // skips the ￥ and yields 12.50. Anything else gives zero.
    if (!refundedCell.isEmpty())
        if (const auto m = parseStatementAmount(refundedCell))
            return *m < Money() ? -*m : *m;
    if (r.status.contains(u("全额退款")))
        return r.original;
    static const QRegularExpression partial(QStringLiteral("已退款\\D*([0-9][0-9,]*(?:\\.[0-9]+)?)"));
    const auto m = partial.match(r.status);
    if (m.hasMatch())
        if (const auto a = parseStatementAmount(m.captured(1)))
            return *a;
    return Money();
}

// Spending / receipt / internal from a 收/支 or 借/贷 cell; nullopt when
// the cell says none of these.
std::optional<PaymentKind> directionOf(const QString &cell)
{
    // Empty, "/" and neutral words mean Internal, so nullopt comes only from unrecognised
    // non-empty text. Spending markers are tested before receipt ones: "收入" has none of 支, 借, 出
    // and is Receipt, while a cell holding both 收 and 支 is Spending.
    const QString c = cell.trimmed();
    if (c.isEmpty() || c == QLatin1String("/") || c.contains(u("不计收支")) || c.contains(u("中性")))
        return PaymentKind::Internal;
    if (c.contains(u("支")) || c.contains(u("借")) || c.contains(u("出")) || c == QLatin1String("D"))
        return PaymentKind::Spending;
    if (c.contains(u("收")) || c.contains(u("贷")) || c.contains(u("入")) || c == QLatin1String("C"))
        return PaymentKind::Receipt;
    return std::nullopt;
}

// Only rows not already Spending are tested, see parseStatement.
bool looksLikeRefund(const PaymentRow &r)
{
    return r.platformType.contains(u("退款")) || r.description.startsWith(u("退款"))
        || r.status.contains(u("退款成功"));
}

} // namespace

// Removes every whitespace character, maps full-width brackets and slash to ASCII, drops
// byte-order marks and lowercases the rest. "金额 （元）" becomes "金额(元)".
QString normalisedHeader(const QString &cell)
{
    QString out;
    out.reserve(cell.size());
    for (QChar c : cell) {
        if (c.isSpace())
            continue;
        switch (c.unicode()) {
        case 0xFF08: out += QLatin1Char('('); break;   // （
        case 0xFF09: out += QLatin1Char(')'); break;   // ）
        case 0xFF0F: out += QLatin1Char('/'); break;   // ／
        case 0xFEFF: break;                            // a stray byte-order mark
        default: out += c.toLower();
        }
    }
    return out;
}

// Writes key=value pairs in Col order joined by ';', leaving blank fields out.
QString ColumnMapping::toText() const
{
    QStringList parts;
    ColumnMapping m = *this;
    for (int c = 0; c < ColCount; ++c)
        if (!slot(m, c).isEmpty())
            parts << QLatin1String(kColKeys[c]) + QLatin1Char('=') + slot(m, c);
    return parts.join(QLatin1Char(';'));
}

// Parts without '=' or starting with it are skipped, and unknown keys are ignored. The value is
// everything after the first '=', trimmed. A repeated key keeps its last value.
ColumnMapping ColumnMapping::fromText(const QString &text)
{
    ColumnMapping m;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = int(part.indexOf(QLatin1Char('=')));
        if (eq <= 0)
            continue;
        const QString key = part.left(eq).trimmed();
        for (int c = 0; c < ColCount; ++c)
            if (key == QLatin1String(kColKeys[c]))
                slot(m, c) = part.mid(eq + 1).trimmed();
    }
    return m;
}

// Order is alipay-old, alipay, wechat, bank; candidateProfiles relies on bank being the fourth.
const QVector<StatementProfile> &builtInProfiles()
{
    static const QVector<StatementProfile> p = {
        {QStringLiteral("alipay-old"), S(3811), ProfileLayout::AlipayOld, {}},
        {QStringLiteral("alipay"), S(3810), ProfileLayout::AlipayNew, {}},
        {QStringLiteral("wechat"), S(3812), ProfileLayout::WeChat, {}},
        {QStringLiteral("bank"), S(3813), ProfileLayout::Bank, {}},
    };
    return p;
}

// Tries the separated form, then the compact one, then a spreadsheet day number. "2024年5月1日" fits
// the first and "20240501 081233" the second. An impossible day such as 2024-02-30 or a bad time
// gives an invalid result.
QDateTime parseStatementDate(const QString &input, const QString &timeText)
{
    QString t = input.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime dt;
    static const QRegularExpression ymd(
        QStringLiteral("^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?"
                       "(?:[ T]+(\\d{1,2})[:：](\\d{1,2})(?:[:：](\\d{1,2}))?(?:\\.\\d+)?)?$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:\\s*(\\d{2}):?(\\d{2}):?(\\d{2}))?$"));
    static const QRegularExpression serial(QStringLiteral("^\\d{5}(?:\\.\\d+)?$"));
    QRegularExpressionMatch m = ymd.match(t);
    if (!m.hasMatch())
        m = compact.match(t);
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!d.isValid())
            return {};
        QTime tm(0, 0);
        if (!m.captured(4).isEmpty()) {
            tm = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
            if (!tm.isValid())
                return {};
        }
        dt = QDateTime(d, tm);
    } else if (serial.match(t).hasMatch()) {
        // A spreadsheet day number: days since 1899-12-30, the fraction the time.
        const double v = t.toDouble();
        // Outside 20000 to 80000 a five-digit number is not taken as a day number.
        if (v < 20000 || v > 80000)
            return {};
        const qint64 days = qint64(std::floor(v));
        // 45413.5 gives day 45413 and lround(0.5 × 86400) = 43200 seconds, so 12:00:00. The cap at
        // 86399 keeps a fraction rounding up to a full day within the same date.
        const int secs = int(std::lround((v - double(days)) * 86400.0));
        dt = QDateTime(QDate(1899, 12, 30).addDays(days), QTime(0, 0)).addSecs(std::min(secs, 86399));
    } else {
        return {};
    }
    const QString tt = timeText.trimmed();
    // The separate time column is used only when the date text gave no time; a written 00:00
    // counts as none.
    if (!tt.isEmpty() && dt.time() == QTime(0, 0)) {
        static const QRegularExpression hms(QStringLiteral("^(\\d{1,2})[:：]?(\\d{2})(?:[:：]?(\\d{2}))?$"));
        const auto h = hms.match(tt);
        if (h.hasMatch()) {
            const QTime tm(h.captured(1).toInt(), h.captured(2).toInt(), h.captured(3).toInt());
            if (tm.isValid())
                dt.setTime(tm);
        } else if (const QDateTime full = parseStatementDate(tt); full.isValid()) {
            // A time cell that holds a whole date and time contributes just its time.
            dt.setTime(full.time());
        }
    }
    return dt;
}

// Drops currency marks, spaces and commas, and reads outer parentheses as a minus. What is left
// must be a plain signed decimal: "¥1,234.50" becomes 1234.50, "(12.00)" becomes -12.00.
std::optional<Money> parseStatementAmount(const QString &input, bool *outOfRange)
{
    if (outOfRange)
        *outOfRange = false;
    QString t = input.trimmed();
    for (const char *w : {"¥", "￥", "元", "RMB", "CNY"})
        t.remove(u(w));
    t.remove(QLatin1Char(' '));
    t.remove(QLatin1Char(','));
    bool negative = false;
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        negative = true;
        t = t.mid(1, t.size() - 2);
    }
    static const QRegularExpression number(QStringLiteral("^[+-]?\\d+(?:\\.\\d+)?$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    const auto m = Money::parse(t);
    if (!m) {
        // Too many decimals is no amount; too many digits lies beyond the range.
        if (outOfRange && t.section(QLatin1Char('.'), 1).size() <= 4)
            *outOfRange = true;
        return std::nullopt;
    }
    Money v = negative ? -*m : *m;
    // The per-row limit holds for both signs.
    if (v > kMaxRowAmount || v < -kMaxRowAmount) {
        if (outOfRange)
            *outOfRange = true;
        return std::nullopt;
    }
    return v;
}

ParsedStatement parseStatement(const SourceTable &table, const QString &fileName,
                               const QVector<StatementProfile> &profiles, const QString &forced)
{
    ParsedStatement out;
    out.fileName = fileName;
    out.format = table.format;

    // The header: the first line that fits a profile, profiles in order.
    HeaderMatch hm;
    const StatementProfile *profile = nullptr;
    // Profiles are tried in order, each against the first 200 lines, and the first profile with
    // any fitting line wins; forced narrows the search to one id. hm carries across profiles
    // safely because matchHeader writes it only on success.
    for (const StatementProfile &p : profiles) {
        if (!forced.isEmpty() && p.id != forced)
            continue;
        const QVector<ColumnPattern> patterns = patternsOf(p.layout, p.mapping);
        for (int i = 0; i < table.lines.size() && i < 200; ++i)
            if (matchHeader(table.lines[i], patterns, hm)) {
                hm.lineIndex = i;
                profile = &p;
                break;
            }
        if (profile)
            break;
    }
    if (!profile) {
        out.problems.push_back({0, S(3803).arg(fileName)});
        out.skippedLines = int(table.lines.size());
        return out;
    }
    out.profile = *profile;
    out.headerLine = table.lines[hm.lineIndex].line;
    out.skippedLines = hm.lineIndex;
    const ProfileLayout layout = profile->layout;
    // Only platform layouts keep Internal rows as such; the others turn them into spending or
    // receipt by sign.
    const bool platform = layout == ProfileLayout::AlipayNew || layout == ProfileLayout::AlipayOld
                       || layout == ProfileLayout::WeChat;

    // Aligned with out.rows. A raw -1 marks a row that was not spending; zero or more is what the
    // purchase row itself reports refunded.
    QVector<Money> reported;  // refunds the purchase rows report themselves
    bool anyNegative = false;
    QVector<int> signedRows;  // rows whose direction came from the sign of one amount column
    for (int i = hm.lineIndex + 1; i < table.lines.size(); ++i) {
        const SourceLine &l = table.lines[i];
        const QString dateCell = cellAt(l, hm.at[CDate]);
        const QDateTime when = parseStatementDate(dateCell, valueAt(l, hm.at[CTime]));
        QString amountCell = valueAt(l, hm.at[CAmount]);
        const QString inCell = valueAt(l, hm.at[CIn]), outCell = valueAt(l, hm.at[COut]);
        bool outOfRange = false;
        std::optional<Money> amount;
        std::optional<PaymentKind> kindBySide;
        // A nonzero out side wins over a nonzero in side and fixes the kind. With out "0.00" and
        // in "50.00" the row is a 50.00 receipt. Only when both sides give nothing nonzero is the
        // single amount column used.
        if (hm.at[CIn] >= 0 || hm.at[COut] >= 0) {
            bool inRange = false, outRange = false;
            const auto in = parseStatementAmount(inCell, &inRange);
            const auto ou = parseStatementAmount(outCell, &outRange);
            if (ou && !ou->isZero()) {
                amount = *ou;
                kindBySide = PaymentKind::Spending;
                amountCell = outCell;
            } else if (in && !in->isZero()) {
                amount = *in;
                kindBySide = PaymentKind::Receipt;
                amountCell = inCell;
            } else if (hm.at[CAmount] >= 0 && !amountCell.isEmpty()) {
                amount = parseStatementAmount(amountCell, &outOfRange);
            } else {
                // Nothing on either side, or what is there is no amount.
                outOfRange = inRange || outRange;
                // The unreadable cell, if any, is kept for the message. If a side parsed (zero)
                // and none was unreadable, the amount is zero and the row turns void below.
                amountCell = !outCell.isEmpty() && !ou ? outCell : !inCell.isEmpty() && !in ? inCell : QString();
                if (amountCell.isEmpty() && (in || ou))
                    amount = Money();
            }
        } else {
            amount = parseStatementAmount(amountCell, &outOfRange);
        }

        // Lines around the table: totals, notes, separators. A payment line
        // has its date or its amount, and some more to say.
        int filled = 0;
        // A row counts as a payment only with three or more filled cells and either a readable
        // date or, for a non-blank date cell without total words, an amount or an out-of-range
        // one. A "合计" line is skipped; a garbled date beside a valid amount becomes a problem.
        for (const QString &c : l.cells)
            filled += c.isEmpty() ? 0 : 1;
        const bool summary = dateCell.isEmpty()
            || containsAny(dateCell, {"合计", "总计", "小计", "汇总", "累计", "本页", "共", "笔"});
        const bool candidate = filled >= 3 && (when.isValid() || (!summary && (amount || outOfRange)));
        if (!candidate) {
            ++out.skippedLines;
            continue;
        }
        // At most one problem per line, checked as date, range, then amount; a problem line yields
        // no row.
        if (!when.isValid()) {
            out.problems.push_back({l.line, S(3804).arg(l.line).arg(dateCell)});
            continue;
        }
        if (outOfRange) {
            out.problems.push_back({l.line, S(3806).arg(l.line).arg(amountCell)});
            continue;
        }
        if (!amount) {
            out.problems.push_back({l.line, amountCell.isEmpty() ? S(3807).arg(l.line)
                                                                 : S(3805).arg(l.line).arg(amountCell)});
            continue;
        }

        PaymentRow r;
        r.line = l.line;
        r.when = when;
        r.counterparty = valueAt(l, hm.at[CCounterparty]);
        r.description = valueAt(l, hm.at[CDescription]);
        r.reference = valueAt(l, hm.at[CReference]);
        r.merchantRef = valueAt(l, hm.at[CMerchantRef]);
        r.method = valueAt(l, hm.at[CMethod]);
        r.status = valueAt(l, hm.at[CStatus]);
        r.platformType = valueAt(l, hm.at[CType]);
        Money a = *amount;
        // The sign is dropped from the row; anyNegative feeds the purchase-list rule below.
        const bool negative = a < Money();
        if (negative) {
            a = -a;
            anyNegative = true;
        }
        r.amount = r.original = a;

        // What kind of row, as the statement says.
        if (kindBySide) {
            r.kind = *kindBySide;
        } else if (hm.at[CDirection] >= 0) {
            const auto d = directionOf(cellAt(l, hm.at[CDirection]));
            if (!d) {
                // Unrecognised direction text makes the line a problem.
                out.problems.push_back({l.line, S(3809).arg(l.line).arg(cellAt(l, hm.at[CDirection]))});
                continue;
            }
            r.kind = *d;
            if (!platform && *d == PaymentKind::Internal)
                r.kind = negative ? PaymentKind::Spending : PaymentKind::Receipt;
        } else {
            r.kind = negative ? PaymentKind::Spending : PaymentKind::Receipt;
            signedRows << int(out.rows.size());
        }
        if (r.kind != PaymentKind::Spending && looksLikeRefund(r))
            r.kind = PaymentKind::Refund;
        // Taken before the void overrides so a void purchase still counts as a purchase when
        // refunds are netted.
        const bool spending = r.kind == PaymentKind::Spending;
        if (isVoidStatus(r.status))
            r.kind = PaymentKind::Void;
        // A zero amount moves no money.
        if (r.amount.isZero())
            r.kind = PaymentKind::Void;
        reported.push_back(spending ? statusRefund(r, valueAt(l, hm.at[CRefunded])) : Money::fromRaw(-1));
        out.rows.push_back(r);
    }

    // One unsigned amount column with no negative amount at all: a list of
    // purchases (a fuel card's consumption), unless a row says it is money in.
    if (!anyNegative)
        for (int i : signedRows) {
            PaymentRow &r = out.rows[i];
            if (r.kind == PaymentKind::Receipt
                && !containsAny(r.description + r.platformType, {"充值", "圈存", "存入", "退款", "收入", "转入"})) {
                r.kind = PaymentKind::Spending;
                // Zero marks the row as a purchase that may take refunds.
                reported[i] = Money();
            }
        }

    // Refunds netted against their purchases.
    const int n = int(out.rows.size());
    // Sum of the refunds netted into each purchase.
    QVector<Money> byRows(n);
    for (int i = 0; i < n; ++i) {
        PaymentRow &f = out.rows[i];
        if (f.kind != PaymentKind::Refund)
            continue;
        int best = -1;
        auto purchase = [&](int j) { return reported[j] >= Money(); };  // a spending row, void or not
        // By the statement's numbers: the refund's number extends the
        // purchase's, or both carry the same merchant order.
        for (int j = 0; j < n && best < 0; ++j)
            if (j != i && purchase(j)) {
                const PaymentRow &p = out.rows[j];
                if ((p.reference.size() >= 8 && f.reference.startsWith(p.reference))
                    || (!p.merchantRef.isEmpty() && p.merchantRef == f.merchantRef))
                    best = j;
            }
        // Else the nearest earlier purchase from the same counterparty with
        // enough left.
        if (best < 0 && !f.counterparty.isEmpty())
            for (int j = 0; j < n; ++j)
                if (j != i && purchase(j) && out.rows[j].counterparty == f.counterparty
                    && out.rows[j].when <= f.when && out.rows[j].original - byRows[j] >= f.original
                    && (best < 0 || out.rows[j].when > out.rows[best].when))
                    best = j;
        // An unmatched refund stays a Refund and is booked as money received.
        if (best < 0)
            continue;
        // A match by number does not check what is left, so the sum can pass the original; it is
        // capped below.
        byRows[best] += f.original;
        out.rows[best].refundedBy += 1;
        f.nettedInto = out.rows[best].line;
    }
    for (int i = 0; i < n; ++i) {
        if (reported[i] < Money())
            continue;
        PaymentRow &p = out.rows[i];
        // The larger of the reported and netted refunds, capped at the original. Original 100 with
        // 30 reported and two netted refunds of 20: refunded 40, amount 60. Netted 120: refunded
        // 100, amount 0, void. Void rows record refunded but keep their amount.
        const Money refunded = std::min(std::max(reported[i], byRows[i]), p.original);
        p.refunded = refunded;
        if (p.kind == PaymentKind::Void)
            continue;
        p.amount = p.original - refunded;
        if (p.amount.isZero())
            p.kind = PaymentKind::Void;
    }
    return out;
}

// The first three built-ins, then the user's profiles by name (name as both id and caption), the
// bank layout last.
QVector<StatementProfile> candidateProfiles(Connection &conn)
{
    QVector<StatementProfile> out = builtInProfiles().mid(0, 3);
    Statement s = conn.prepare(QStringLiteral("select ProfileName,Mapping from ImportProfile order by ProfileName"));
    while (s.next())
        out.push_back({s.text(0).trimmed(), s.text(0).trimmed(), ProfileLayout::UserDefined, ColumnMapping::fromText(s.text(1))});
    out.push_back(builtInProfiles().at(3));
    return out;
}

// The name is compared with built-in ids ignoring case. The old row is deleted and the new one
// inserted within one transaction, committed only after the insert ran.
void saveUserProfile(Connection &conn, const QString &name, const ColumnMapping &mapping)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || std::any_of(builtInProfiles().begin(), builtInProfiles().end(),
                                   [&](const StatementProfile &p) { return p.id.compare(n, Qt::CaseInsensitive) == 0; }))
        throw DbError(S(3910));
    if (!mapping.isValid())
        throw DbError(S(3911));
    Transaction tx(conn);
    removeUserProfile(conn, n);
    Statement s = conn.prepare(QStringLiteral("insert into ImportProfile(ProfileName,Mapping) values(:n,:m)"));
    s.bind(QStringLiteral("n"), n).bind(QStringLiteral("m"), mapping.toText());
    s.exec();
    tx.commit();
}

// The name is trimmed as saveUserProfile trims it; an absent name deletes nothing.
void removeUserProfile(Connection &conn, const QString &name)
{
    Statement s = conn.prepare(QStringLiteral("delete from ImportProfile where ProfileName=:n"));
    s.bind(QStringLiteral("n"), name.trimmed());
    s.exec();
}

// Strict '>' keeps the first of equally filled lines; a line with no filled cell is never chosen,
// so a table of blank lines also gives -1.
int likelyHeaderLine(const SourceTable &table)
{
    int best = -1, most = 0;
    for (int i = 0; i < table.lines.size() && i < 40; ++i) {
        int filled = 0;
        for (const QString &c : table.lines[i].cells)
            filled += c.isEmpty() ? 0 : 1;
        if (filled > most) {
            most = filled;
            best = i;
        }
    }
    return best;
}

} // namespace castrel
