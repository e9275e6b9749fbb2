/*
 * Decides how an imported statement row is proposed to be booked. The kind and field enums convert
 * to and from lowercase text keys stored in the ImportRule table. ImportRuleBook loads rules with
 * learned ones first and returns the first rule whose matches() accepts a row. It also inserts,
 * updates, deletes and relearns rules through the shared connection. Free functions look for fixed
 * word lists in a row's joined counterparty, description and platform-type text, to propose an
 * expense caption or to recognise fuel-card top-ups, credit-card repayments and moves into the
 * statement's account.
 */
#include "importrules.h"

#include <QHash>

namespace castrel {

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

// True as soon as one word occurs anywhere in text, ignoring case; an empty word list gives false.
bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (text.contains(u(w), Qt::CaseInsensitive))
            return true;
    return false;
}

QString allText(const PaymentRow &r)
{
    // The separating spaces keep the end of one field and the start of the next from running
    // together into a false match; the payment method is not part of this text.
    return r.counterparty + QLatin1Char(' ') + r.description + QLatin1Char(' ') + r.platformType;
}

} // namespace

QString bookAsKey(BookAs kind)
{
    switch (kind) {
    case BookAs::Expense: return QStringLiteral("expense");
    case BookAs::Income: return QStringLiteral("income");
    case BookAs::Transfer: return QStringLiteral("transfer");
    case BookAs::Skip: return QStringLiteral("skip");
    // Keep has no key and falls through to the empty string, which bookAsFromKey maps back to
    // Keep.
    case BookAs::Keep: break;
    }
    return QString();
}

BookAs bookAsFromKey(const QString &key)
{
    // Keep is left out of the loop, so any text equal to none of the four keys after trimming,
    // blank included, yields Keep; for example " Income " gives Income.
    for (BookAs k : {BookAs::Expense, BookAs::Income, BookAs::Transfer, BookAs::Skip})
        if (key.trimmed().compare(bookAsKey(k), Qt::CaseInsensitive) == 0)
            return k;
    return BookAs::Keep;
}

QString ImportRule::fieldKey(Field f)
{
    switch (f) {
    case Field::Counterparty: return QStringLiteral("counterparty");
    case Field::Description: return QStringLiteral("description");
    case Field::Method: return QStringLiteral("method");
    case Field::Any: break;
    }
    // Any, and any value not listed, share the key "any".
    return QStringLiteral("any");
}

ImportRule::Field ImportRule::fieldFromKey(const QString &key)
{
    // Unknown or blank keys fall back to Any, so a rule with an unrecognised field searches every
    // text.
    for (Field f : {Field::Counterparty, Field::Description, Field::Method})
        if (key.trimmed().compare(fieldKey(f), Qt::CaseInsensitive) == 0)
            return f;
    return Field::Any;
}

bool ImportRule::matches(const PaymentRow &r) const
{
    const QString k = keyword.trimmed();
    // A blank keyword never matches; without this check contains() with an empty needle would
    // accept every row.
    if (k.isEmpty())
        return false;
    // Learned rules ignore field and require the whole counterparty to equal the keyword, case
    // aside, so a learned short name does not catch longer names that contain it.
    if (learned)
        return r.counterparty.compare(k, Qt::CaseInsensitive) == 0;
    switch (field) {
    case Field::Counterparty: return r.counterparty.contains(k, Qt::CaseInsensitive);
    case Field::Description: return r.description.contains(k, Qt::CaseInsensitive);
    case Field::Method: return r.method.contains(k, Qt::CaseInsensitive);
    case Field::Any: break;
    }
    // Any searches counterparty, description and platform type through allText, then the method
    // separately.
    return allText(r).contains(k, Qt::CaseInsensitive) || r.method.contains(k, Qt::CaseInsensitive);
}

void ImportRuleBook::load()
{
    // Clearing first makes a repeated load replace the list rather than append to it.
    rules_.clear();
    // Learned rules sort before all typed ones, then by Sort and RuleNo, so match() prefers a
    // learned rule whenever both kinds accept a row.
    Statement s = conn_.prepare(QStringLiteral(
        "select RuleNo,Keyword,Field,Kind,TreeNodeID,BankId,OtherBankId,PersonId,Learned,Sort,VehicleId from ImportRule"
        " order by case when Learned<>0 then 0 else 1 end, Sort, RuleNo"));
    while (s.next()) {
        ImportRule r;
        r.ruleNo = int(s.integer(0));
        r.keyword = s.text(1).trimmed();
        r.field = ImportRule::fieldFromKey(s.text(2));
        r.kind = bookAsFromKey(s.text(3));
        // Trimming turns the single space that save() stores for a blank reference back into an
        // empty string.
        r.categoryId = s.text(4).trimmed();
        r.accountId = s.text(5).trimmed();
        r.otherAccountId = s.text(6).trimmed();
        r.personId = s.text(7).trimmed();
        r.learned = s.integer(8) != 0;
        r.sort = int(s.integer(9));
        r.vehicleId = s.text(10).trimmed();
        rules_.push_back(r);
    }
}

// The pointer points into rules_ and is valid only until the next load() clears the vector.
const ImportRule *ImportRuleBook::match(const PaymentRow &row) const
{
    for (const ImportRule &r : rules_)
        if (r.matches(row))
            return &r;
    return nullptr;
}

void ImportRuleBook::save(ImportRule &r)
{
    // ruleNo 0 marks a rule not yet stored and picks the insert; any other number updates that
    // row.
    const bool isNew = r.ruleNo == 0;
    Statement s = conn_.prepare(isNew
        ? QStringLiteral("insert into ImportRule(Keyword,Field,Kind,TreeNodeID,BankId,OtherBankId,PersonId,Learned,Sort,VehicleId)"
                         " values(:k,:f,:kind,:t,:b,:o,:p,:l,:s,:v)")
        : QStringLiteral("update ImportRule set Keyword=:k,Field=:f,Kind=:kind,TreeNodeID=:t,BankId=:b,OtherBankId=:o,"
                         "PersonId=:p,Learned=:l,Sort=:s,VehicleId=:v where RuleNo=:n"));
    // Blank references are one space, as everywhere in the ledger.
    auto ref = [](const QString &v) { return v.trimmed().isEmpty() ? QStringLiteral(" ") : v.trimmed(); };
    s.bind(QStringLiteral("k"), r.keyword.trimmed()).bind(QStringLiteral("f"), ImportRule::fieldKey(r.field));
    // Keep's empty key is stored as one space, which load() reads back as Keep.
    s.bind(QStringLiteral("kind"), ref(bookAsKey(r.kind))).bind(QStringLiteral("t"), ref(r.categoryId));
    s.bind(QStringLiteral("b"), ref(r.accountId)).bind(QStringLiteral("o"), ref(r.otherAccountId));
    s.bind(QStringLiteral("p"), ref(r.personId)).bind(QStringLiteral("l"), qint64(r.learned ? 1 : 0));
    s.bind(QStringLiteral("s"), qint64(r.sort)).bind(QStringLiteral("v"), ref(r.vehicleId));
    if (!isNew)
        s.bind(QStringLiteral("n"), qint64(r.ruleNo));
    s.exec();
    // The new row's id is written back into the caller's rule, so a later save() of it updates
    // instead of inserting again.
    if (isNew)
        r.ruleNo = int(conn_.scalar(QStringLiteral("select last_insert_rowid()")).toLongLong());
}

void ImportRuleBook::remove(int ruleNo)
{
    Statement s = conn_.prepare(QStringLiteral("delete from ImportRule where RuleNo=:n"));
    s.bind(QStringLiteral("n"), qint64(ruleNo));
    s.exec();
}

void ImportRuleBook::learn(const QString &counterparty, BookAs kind, const QString &categoryId, const QString &personId,
                           const QString &vehicleId)
{
    const QString who = counterparty.trimmed();
    // A blank counterparty teaches nothing, since a learned rule with an empty keyword would never
    // match.
    if (who.isEmpty())
        return;
    // Only a learned rule with the same keyword is replaced; typed rules with that keyword stay.
    Statement d = conn_.prepare(QStringLiteral("delete from ImportRule where Learned<>0 and Keyword=:k"));
    d.bind(QStringLiteral("k"), who);
    d.exec();
    ImportRule r;
    r.keyword = who;
    r.field = ImportRule::Field::Counterparty;
    r.kind = kind;
    r.categoryId = categoryId;
    r.personId = personId;
    r.vehicleId = vehicleId;
    r.learned = true;
    // ruleNo is still 0, so save() inserts; the account fields stay empty and are stored as one
    // space.
    save(r);
}

QString builtInExpenseCaption(const PaymentRow &r)
{
    const QString t = allText(r);
    struct Hint { const char *caption; std::initializer_list<const char *> words; };
    // Order matters: the first hint whose words occur wins.
    static const Hint hints[] = {
        {"加油", {"加油", "汽油", "柴油", "中国石化", "中石化", "中国石油", "中石油", "中海油", "壳牌", "油站", "92号", "95号", "98号"}},
        {"充电", {"充电", "特来电", "星星充电", "国家电网", "快电"}},
        {"过路费", {"ETC", "高速", "通行费", "过路"}},
        {"过桥费", {"过桥", "大桥", "隧道"}},
        {"停车费", {"停车", "泊车", "车场", "车位"}},
        {"洗车", {"洗车"}},
        {"常规保养", {"保养", "机油"}},
        {"轮胎", {"轮胎"}},
        {"维修", {"维修", "修理", "汽修", "钣金", "喷漆"}},
        {"交强险", {"交强险"}},
        {"商业险", {"商业险", "车险", "保险"}},
        {"车船税", {"车船税"}},
        {"年检", {"年检", "年审", "检测站"}},
        {"罚款", {"罚款", "违章", "罚没"}},
        {"车辆用品", {"汽车用品", "车品", "脚垫", "座套", "行车记录仪"}},
    };
    // Hints are tried in array order, so a row whose text holds words from both the first and the
    // fifth entry gets the first entry's caption.
    for (const Hint &h : hints)
        if (containsAny(t, h.words))
            return u(h.caption);
    return QString();
}

bool isFuelCardTopUp(const PaymentRow &r)
{
    const QString t = allText(r);
    // Any of the first three phrases settles it; otherwise the row needs both the word of the
    // second check and one word from the last list.
    if (containsAny(t, {"加油卡充值", "油卡充值", "圈存"}))
        return true;
    return containsAny(t, {"充值"}) && containsAny(t, {"加油卡", "油卡", "石化", "石油", "中海油", "壳牌"});
}

bool isFuelCardName(const QString &name)
{
    return containsAny(name, {"加油卡", "油卡"});
}

bool isCreditCardRepayment(const PaymentRow &r)
{
    // Only counterparty, description and platform type are searched, not the payment method.
    return containsAny(allText(r), {"信用卡还款", "还信用卡", "信用卡 还款"});
}

bool isCreditCardName(const QString &name)
{
    return containsAny(name, {"信用卡", "贷记卡"});
}

bool movesIntoStatementAccount(const PaymentRow &r)
{
    const QString t = allText(r);
    // Outgoing words are checked first and win, so a row holding words from both lists counts as
    // not moving in.
    if (containsAny(t, {"提现", "转出", "还款", "圈提"}))
        return false;
    return containsAny(t, {"充值", "转入", "存入", "圈存"});
}

} // namespace castrel
