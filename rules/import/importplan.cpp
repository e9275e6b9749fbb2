/*
 * Builds an import preview from parsed statements without writing anything: addStatement() keeps
 * each statement beside its account, and propose() loads the pick lists once, turns the method
 * rules into keyword-to-account pairs, fills missing platform accounts, and gives every row a
 * booking and a reference. refresh() works out each row's state again and then runs
 * findDuplicates(), which has three passes: earlier imports by reference, the same payment in two
 * statements, and typed ledger entries. The setters change one row and expect refresh()
 * afterwards. previewHeader() and previewCells() turn rows into matching text columns.
 */
#include "importplan.h"

#include "bill.h"
#include "incomeexpensewriter.h"
#include "stringtable.h"
#include "vehicles.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace castrel {

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

// The range from U+3400 to U+9FFF covers CJK Extension A and the main CJK Unified Ideographs
// block.
bool isCjk(QChar c) { return c.unicode() >= 0x3400 && c.unicode() < 0xA000; }

// Longer words are removed before their shorter parts (微信支付 before 微信, 有限公司 before 公司 and 有限), so
// nothing is left of them. Only letters and digits are kept, lowercased, so "ABC Shop-1" becomes
// "abcshop1".
QString normalisedName(QString s)
{
    for (const char *w : {"财付通", "支付宝", "微信支付", "微信", "银联", "快捷支付", "有限公司", "分公司", "股份",
                          "公司", "中国", "商户", "有限"})
        s.remove(u(w));
    QString out;
    for (QChar c : s)
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

// A remark as the ledger keeps it: the counterparty and what was bought,
// cut to the width of the remark column.
QString remarkOf(const PaymentRow &p)
{
    // Counterparty "X" and description "Y" give "X Y". A refund gets the 退款 prefix once, and the
    // result is cut to 50 characters.
    QString r = p.counterparty;
    if (!p.description.isEmpty() && p.description != p.counterparty)
        r += (r.isEmpty() ? QString() : QStringLiteral(" ")) + p.description;
    if (p.kind == PaymentKind::Refund && !r.startsWith(u("退款")))
        r = u("退款 ") + r;
    return r.left(50);
}

// Lower numbers sort first in findDuplicates' stable sort, so platform rows are kept before a
// bank's row for the same payment.
int filePriority(ProfileLayout l)
{
    // The platforms name the payee best; their rows are kept over the
    // bank's record of the same payment.
    switch (l) {
    case ProfileLayout::WeChat:
    case ProfileLayout::AlipayNew:
    case ProfileLayout::AlipayOld: return 0;
    default: return 1;
    }
}

struct Move {
    QString account;
    int sign;  // -1 out of the account, +1 into it
};

// An expense or income is one leg. A transfer has up to two legs, and an empty side is left out.
// Other kinds have no legs, so they never share a move and never match a ledger entry.
QVector<Move> movesOf(const ImportLine &l)
{
    switch (l.kind) {
    case BookAs::Expense: return {{l.accountId, -1}};
    case BookAs::Income: return {{l.accountId, 1}};
    case BookAs::Transfer: {
        QVector<Move> m;
        if (!l.accountId.isEmpty())
            m.push_back({l.accountId, -1});
        if (!l.otherAccountId.isEmpty())
            m.push_back({l.otherAccountId, 1});
        return m;
    }
    default: return {};
    }
}

// Two lines share a move when both move money the same way on the same non-empty account, for
// example a WeChat expense paid from card A and the bank statement's expense on card A.
bool sharesMove(const ImportLine &a, const ImportLine &b)
{
    for (const Move &x : movesOf(a))
        for (const Move &y : movesOf(b))
            if (!x.account.isEmpty() && x.account == y.account && x.sign == y.sign)
                return true;
    return false;
}

} // namespace

// A name that becomes empty once normalised (only a platform or company word) counts as similar.
// Otherwise it slides over x: a pair of CJK characters is tested as two characters, and any other
// position as three. For example, "abcdef" and "xxcdeyy" match at "cde".
bool similarCounterparty(const QString &a, const QString &b)
{
    const QString x = normalisedName(a), y = normalisedName(b);
    if (x.isEmpty() || y.isEmpty() || x.contains(y) || y.contains(x))
        return true;
    for (int i = 0; i + 1 < x.size(); ++i) {
        if (isCjk(x[i]) && isCjk(x[i + 1])) {
            if (y.contains(x.mid(i, 2)))
                return true;
        } else if (i + 2 < x.size() && y.contains(x.mid(i, 3))) {
            return true;
        }
    }
    return false;
}

ImportPlan::ImportPlan(Connection &conn, QString userId) : conn_(conn), userId_(std::move(userId)) {}

// statements_ and fileAccounts_ stay parallel by index, and ImportLine::file indexes both. An
// empty account is looked up by name in propose().
void ImportPlan::addStatement(const ParsedStatement &statement, const QString &accountId)
{
    statements_.push_back(statement);
    fileAccounts_.push_back(accountId.trimmed());
}

// Both propose() and refresh() call this, so the lists are read from the database on the first
// call only.
void ImportPlan::loadLists()
{
    if (listsLoaded_)
        return;
    // Nodes come sorted by code, and a node is a parent when the next code extends it. For codes
    // 01, 0101, 0102, 02, only 01 is dropped. categoryNames_ collects the leaves of both trees.
    auto categories = [&](const QString &tree, QVector<PlanChoice> &out) {
        Statement s = conn_.prepare(QStringLiteral(
            "select TreeNodeID,TreeNodeCaption,TreeNodeCode from TreeStruMx where TreeCode=:t order by TreeNodeCode"));
        s.bind(QStringLiteral("t"), tree);
        QVector<std::pair<QString, PlanChoice>> all;
        while (s.next())
            all.push_back({s.text(2).trimmed(), {s.text(0).trimmed(), s.text(1).trimmed()}});
        // Entries are booked on leaves: nodes no other node's code extends.
        for (int i = 0; i < all.size(); ++i) {
            const bool parent = i + 1 < all.size() && all[i + 1].first.startsWith(all[i].first)
                             && all[i + 1].first.size() > all[i].first.size();
            if (!parent) {
                out.push_back(all[i].second);
                categoryNames_.insert(all[i].second.id, all[i].second.name);
            }
        }
    };
    categories(QStringLiteral("consume_type"), expenseCategories_);
    categories(QStringLiteral("earning_type"), incomeCategories_);

    Statement a = conn_.prepare(QStringLiteral("select BankId,ShortName,BankName,Owner from BankType order by ShortName"));
    while (a.next()) {
        const QString id = a.text(0).trimmed();
        accounts_.push_back({id, a.text(1).trimmed()});
        accountBankName_.insert(id, a.text(2).trimmed());
        accountOwner_.insert(id, a.text(3).trimmed());
    }
    // The bills' own account lists: an account they do not offer cannot be
    // written with them.
    auto offered = [&](const QString &sql, QVector<QString> &out) {
        Statement s = conn_.prepare(sql);
        const bool hasInUse = s.columnCount() > 2;
        while (s.next())
            if (!hasInUse || s.integer(2) != 0)
                out.push_back(s.text(0).trimmed());
    };
    offered(billKindInfo(BillKind::Expense).day.accountQuery, payingAccounts_);
    offered(billKindInfo(BillKind::Income).day.accountQuery, incomeAccounts_);

    Statement admin = conn_.prepare(QStringLiteral("select Admin from UserDoc where userid=:u"));
    admin.bind(QStringLiteral("u"), userId_);
    const bool isAdmin = admin.next() && admin.integer(0) != 0;
    Statement p = conn_.prepare(QStringLiteral("select userid,username from userdoc where userid like :u order by UserCode"));
    // An administrator matches every user with '%'. Anyone else sees only themselves.
    p.bind(QStringLiteral("u"), isAdmin ? QStringLiteral("%") : userId_);
    while (p.next())
        persons_.push_back({p.text(0).trimmed(), p.text(1).trimmed()});
    // The vehicles the expense bill offers, and each driver's own, as a new
    // bill row starts with it.
    if (expenseBillNamesVehicles()) {
        for (const VehicleChoice &v : vehicleChoices(conn_))
            if (!v.retired)
                vehicles_.push_back({v.id, v.name});
        if (!vehicles_.isEmpty())
            for (const PlanChoice &person : persons_)
                driverVehicle_.insert(person.id, defaultVehicleFor(conn_, person.id));
    }
    listsLoaded_ = true;
}

namespace {
// Linear search. An unknown id gives an empty name.
QString nameIn(const QVector<PlanChoice> &list, const QString &id)
{
    for (const PlanChoice &c : list)
        if (c.id == id)
            return c.name;
    return QString();
}
// An empty id never counts as present.
bool hasId(const QVector<PlanChoice> &list, const QString &id)
{
    return !id.isEmpty() && std::any_of(list.begin(), list.end(), [&](const PlanChoice &c) { return c.id == id; });
}
} // namespace

QString ImportPlan::accountName(const QString &id) const { return nameIn(accounts_, id); }
QString ImportPlan::personName(const QString &id) const { return nameIn(persons_, id); }
QString ImportPlan::vehicleName(const QString &id) const { return nameIn(vehicles_, id); }
QString ImportPlan::categoryName(const QString &id) const { return categoryNames_.value(id); }

// Expense and income accounts must be on the bill's own list. A transfer may use any known
// account. Skip and other kinds pass.
bool ImportPlan::accountUsable(BookAs kind, const QString &id) const
{
    if (id.isEmpty())
        return false;
    switch (kind) {
    case BookAs::Expense: return payingAccounts_.contains(id);
    case BookAs::Income: return incomeAccounts_.contains(id);
    case BookAs::Transfer: return hasId(accounts_, id);
    default: return true;
    }
}

// Takes the first account, in short-name order, whose short name or bank name reads as a fuel
// card. Gives an empty id when there is none.
QString ImportPlan::fuelCardAccount() const
{
    for (const PlanChoice &a : accounts_)
        if (isFuelCardName(a.name) || isFuelCardName(accountBankName_.value(a.id)))
            return a.id;
    return QString();
}

// Candidates are the accounts whose short name or bank name reads as a credit card.
QString ImportPlan::creditCardAccount(const PaymentRow &row) const
{
    QVector<const PlanChoice *> cards;
    for (const PlanChoice &a : accounts_)
        if (isCreditCardName(a.name) || isCreditCardName(accountBankName_.value(a.id)))
            cards << &a;
    const QString text = row.counterparty + QLatin1Char(' ') + row.description + QLatin1Char(' ') + row.platformType;
    static const QRegularExpression digits(QStringLiteral("(\\d{4})"));
    // Every run of four digits in the row's texts is tried in turn, and the first card whose names
    // contain it wins.
    for (auto it = digits.globalMatch(text); it.hasNext();) {
        const QString four = it.next().captured(1);
        for (const PlanChoice *a : cards)
            if (a->name.contains(four) || accountBankName_.value(a->id).contains(four))
                return a->id;
    }
    // The bank by the first two characters of the card's names ("招商").
    const PlanChoice *named = nullptr;
    int namedCount = 0;
    // The two-character prefix counts only when it is not itself a credit-card word. namedCount
    // counts distinct cards, and a prefix shared by two cards decides nothing.
    for (const PlanChoice *a : cards) {
        const QString bank = accountBankName_.value(a->id).trimmed();
        for (const QString &n : {a->name.trimmed(), bank})
            if (n.size() >= 2 && !isCreditCardName(n.left(2)) && text.contains(n.left(2))) {
                if (named != a)
                    ++namedCount;
                named = a;
                break;
            }
    }
    if (namedCount == 1)
        return named->id;
    return cards.size() == 1 ? cards.front()->id : QString();
}

// The order is: typed method rules whose account still exists, then the trailing four digits, then
// names contained either way with at least two characters. For example, an account named "ICBC"
// matches the method "ICBC debit".
QString ImportPlan::accountForMethod(const QString &method) const
{
    const QString m = method.trimmed();
    if (m.isEmpty())
        return QString();
    for (const auto &[keyword, account] : methodRules_)
        if (m.contains(keyword, Qt::CaseInsensitive) && hasId(accounts_, account))
            return account;
    // The last digits of a card, as the platforms write them: "招商银行(1234)".
    static const QRegularExpression digits(QStringLiteral("(\\d{4})\\D*$"));
    const auto d = digits.match(m);
    if (d.hasMatch())
        for (const PlanChoice &a : accounts_)
            if (a.name.contains(d.captured(1)) || accountBankName_.value(a.id).contains(d.captured(1)))
                return a.id;
    for (const PlanChoice &a : accounts_) {
        const QString bank = accountBankName_.value(a.id);
        if ((a.name.size() >= 2 && m.contains(a.name, Qt::CaseInsensitive))
            || (bank.size() >= 2 && m.contains(bank, Qt::CaseInsensitive))
            || (m.size() >= 2 && (a.name.contains(m, Qt::CaseInsensitive) || bank.contains(m, Qt::CaseInsensitive))))
            return a.id;
    }
    return QString();
}

// Everything but the file and the payment is reset, so proposing again discards the earlier
// proposal.
void ImportPlan::proposeLine(ImportLine &l, const ImportRuleBook &book)
{
    {
        ImportLine fresh;
        fresh.file = l.file;
        fresh.pay = l.pay;
        l = fresh;
    }
    const PaymentRow &p = l.pay;
    const QString fileAccount = fileAccounts_.value(l.file);
    l.remark = remarkOf(p);
    const QString owner = accountOwner_.value(fileAccount);
    // The statement account's owner is the person when that owner is a known person. Otherwise it
    // is the importing user.
    l.personId = hasId(persons_, owner) ? owner : userId_;
    // A row where no money moved is skipped, and its note comes from the string table.
    if (!p.isBooked()) {
        l.kind = BookAs::Skip;
        l.note = p.nettedInto ? S(3841).arg(p.nettedInto)
               : p.refunded > Money() ? S(3842) : S(3843).arg(p.status.isEmpty() ? S(3844) : p.status);
        return;
    }
    const ImportRule *rule = book.match(p);
    const QString methodAccount = accountForMethod(p.method);
    QString account = fileAccount;
    // Paying off a credit card moves money onto the card; it is no
    // spending, whatever column the statement puts it in.
    const bool repayment = (p.kind == PaymentKind::Internal || p.kind == PaymentKind::Spending) && isCreditCardRepayment(p);

    // A rule's kind wins unless it is Keep. Otherwise internal moves, fuel-card top-ups and card
    // repayments become transfers, spending becomes an expense and the rest becomes income.
    BookAs kind;
    if (rule && rule->kind != BookAs::Keep)
        kind = rule->kind;
    else if (p.kind == PaymentKind::Internal || isFuelCardTopUp(p) || repayment)
        kind = BookAs::Transfer;
    else
        kind = p.kind == PaymentKind::Spending ? BookAs::Expense : BookAs::Income;
    l.kind = kind;

    // `account` and `other` start as the statement's side and the counterpart. `into` swaps them,
    // so for an internal row moving into file account A from method account B, the line reads from
    // B to A.
    if (kind == BookAs::Transfer) {
        QString other;
        bool into = false;
        if (repayment) {
            // From the payment method (the statement's own balance when it
            // names none) onto the card.
            other = creditCardAccount(p);
            if (!methodAccount.isEmpty())
                account = methodAccount;
            if (account == other)
                account.clear();  // the card's own statement: paid from elsewhere
        } else if (p.kind == PaymentKind::Internal) {
            // The payment method is the other side of a move inside a platform.
            other = methodAccount != fileAccount ? methodAccount : QString();
            into = movesIntoStatementAccount(p);
        } else {
            // A fuel card topped up: money onto the card.
            if (!methodAccount.isEmpty())
                account = methodAccount;
            const QString fuel = fuelCardAccount();
            if (!fuel.isEmpty() && account == fuel) {
                into = true;  // the card's own statement
            } else {
                other = fuel;
                into = p.kind != PaymentKind::Spending;
            }
        }
        // Rule accounts override the sides after `into` is decided, so they land in the same
        // swapped or unswapped positions.
        if (rule && !rule->accountId.isEmpty())
            account = rule->accountId;
        if (rule && !rule->otherAccountId.isEmpty())
            other = rule->otherAccountId;
        // An internal move with no other account is a move inside one account and is left out. A
        // repayment with no card found stays a transfer, and refresh() then marks it NeedsAccount.
        if (other.isEmpty() && p.kind == PaymentKind::Internal && !repayment) {
            l.kind = BookAs::Skip;
            l.note = S(3845);
        } else {
            l.accountId = into ? other : account;
            l.otherAccountId = into ? account : other;
        }
    } else if (kind == BookAs::Expense || kind == BookAs::Income) {
        // The method's account replaces the statement's, and the rule's account replaces both.
        if (!methodAccount.isEmpty())
            account = methodAccount;
        if (rule && !rule->accountId.isEmpty())
            account = rule->accountId;
        l.accountId = account;
        const QVector<PlanChoice> &cats = kind == BookAs::Expense ? expenseCategories_ : incomeCategories_;
        // The rule's category counts only if it is a leaf of the matching tree. An expense
        // otherwise takes the leaf whose name equals the built-in caption. Income gets no default,
        // so refresh() marks it NeedsCategory.
        if (rule && hasId(cats, rule->categoryId)) {
            l.categoryId = rule->categoryId;
        } else if (kind == BookAs::Expense) {
            const QString caption = builtInExpenseCaption(p);
            for (const PlanChoice &c : cats)
                if (!caption.isEmpty() && c.name == caption) {
                    l.categoryId = c.id;
                    break;
                }
        }
    } else if (kind == BookAs::Skip) {
        l.note = S(3846);
    }
    // The rule's person applies only when that person is known. The vehicle below uses this final
    // person.
    if (rule && hasId(persons_, rule->personId))
        l.personId = rule->personId;
    // An expense is for the rule's vehicle, else the driver's.
    if (l.kind == BookAs::Expense && !vehicles_.isEmpty())
        l.vehicleId = rule && hasId(vehicles_, rule->vehicleId) ? rule->vehicleId : driverVehicle_.value(l.personId);
}

void ImportPlan::propose()
{
    loadLists();
    ImportRuleBook book(conn_);
    book.load();
    // Rebuilt on every propose() from typed (not learned) method rules that name an account.
    // accountForMethod reads these in proposeLine.
    methodRules_.clear();
    for (const ImportRule &r : book.rules())
        if (!r.learned && r.field == ImportRule::Field::Method && !r.accountId.isEmpty())
            methodRules_.push_back({r.keyword, r.accountId});

    // A statement given without its account: the platforms' balances are
    // found by name.
    for (int f = 0; f < statements_.size(); ++f) {
        // Only WeChat and Alipay layouts are searched, for the first account whose names contain
        // the platform word. Other statements keep an empty account.
        if (!fileAccounts_[f].isEmpty())
            continue;
        const ProfileLayout layout = statements_[f].profile.layout;
        const char *word = layout == ProfileLayout::WeChat ? "微信"
                         : layout == ProfileLayout::AlipayNew || layout == ProfileLayout::AlipayOld ? "支付宝" : nullptr;
        for (const PlanChoice &a : accounts_)
            if (word && (a.name.contains(u(word)) || accountBankName_.value(a.id).contains(u(word)))) {
                fileAccounts_[f] = a.id;
                break;
            }
    }

    lines_.clear();
    for (int f = 0; f < statements_.size(); ++f) {
        // Counts identical synthesised keys within this file. Two equal rows get ...|0 and ...|1,
        // and a re-import of the same file rebuilds the same references.
        QHash<QString, int> seen;  // rows without a number of their own
        for (const PaymentRow &p : statements_[f].rows) {
            ImportLine l;
            l.file = f;
            l.pay = p;
            proposeLine(l, book);
            QString ref = p.reference;
            if (ref.isEmpty()) {
                ref = QStringLiteral("#%1|%2|%3|%4").arg(p.when.toString(Qt::ISODate), p.original.toString(),
                                                         p.counterparty, p.description);
                ref += QLatin1Char('|') + QString::number(seen[ref]++);
            }
            // The profile id prefix keeps equal numbers from different statement kinds apart.
            l.reference = statements_[f].profile.id + QLatin1Char(':') + ref;
            lines_.push_back(l);
        }
    }
    refresh();
}

// userSkipped follows the choice each time. Choosing Skip leaves the other fields alone, so
// choosing the old kind again brings the row back unchanged.
void ImportPlan::setKind(int i, BookAs kind)
{
    ImportLine &l = lines_[i];
    l.userSkipped = kind == BookAs::Skip;
    if (kind == BookAs::Skip)
        return;
    if (l.kind == BookAs::Skip && !l.pay.isBooked())
        return;  // nothing moved: it cannot be booked
    // A new kind clears the category and, for non-transfers, the other account. It fills an empty
    // account from the statement and resets the vehicle to the driver's default for an expense.
    if (kind != l.kind) {
        l.kind = kind;
        l.categoryId.clear();
        if (kind != BookAs::Transfer)
            l.otherAccountId.clear();
        if (l.accountId.isEmpty())
            l.accountId = fileAccounts_.value(l.file);
        l.vehicleId = kind == BookAs::Expense ? driverVehicle_.value(l.personId) : QString();
    }
}

void ImportPlan::setCategory(int i, const QString &id) { lines_[i].categoryId = id; }
void ImportPlan::setAccount(int i, const QString &id) { lines_[i].accountId = id; }
void ImportPlan::setOtherAccount(int i, const QString &id) { lines_[i].otherAccountId = id; }
// For example, P1's default V1 on the row becomes P2's default V2. A vehicle the user picked by
// hand stays.
void ImportPlan::setPerson(int i, const QString &id)
{
    ImportLine &l = lines_[i];
    // The vehicle follows the driver while it was the driver's own.
    if (l.kind == BookAs::Expense && l.vehicleId == driverVehicle_.value(l.personId))
        l.vehicleId = driverVehicle_.value(id);
    l.personId = id;
}
// An id not among the vehicles in use is stored as empty.
void ImportPlan::setVehicle(int i, const QString &id) { lines_[i].vehicleId = hasId(vehicles_, id) ? id : QString(); }

// Checks are made in order: skipped, category (not for transfers), then account. A transfer also
// needs two different usable accounts. findDuplicates() may then override any non-skipped state.
void ImportPlan::refresh()
{
    loadLists();
    for (ImportLine &l : lines_) {
        l.duplicateOf.clear();
        if (l.userSkipped || l.kind == BookAs::Skip) {
            l.state = LineState::Skipped;
            if (l.userSkipped && l.note.isEmpty())
                l.note = S(3846);
            continue;
        }
        const QVector<PlanChoice> &cats = l.kind == BookAs::Expense ? expenseCategories_ : incomeCategories_;
        if (l.kind != BookAs::Transfer && !hasId(cats, l.categoryId))
            l.state = LineState::NeedsCategory;
        else if (!accountUsable(l.kind, l.accountId)
                 || (l.kind == BookAs::Transfer && (!accountUsable(l.kind, l.otherAccountId) || l.otherAccountId == l.accountId)))
            l.state = LineState::NeedsAccount;
        else
            l.state = LineState::New;
    }
    findDuplicates();
}

void ImportPlan::findDuplicates()
{
    // Rows still needing an account or a category take part too, so they can turn out to be
    // duplicates.
    auto candidate = [](const ImportLine &l) { return l.state != LineState::Skipped; };

    // 1. Rows an earlier import wrote: found by their reference.
    QSet<QString> usedEntries;
    {
        // The query takes only references whose entries still exist in consume_record. The first
        // id becomes duplicateOf, and every id is claimed so pass 3 cannot match it again.
        Statement s = conn_.prepare(QStringLiteral(
            "select e.RecordId from ImportEntry e where e.Reference=:r"
            " and exists(select 1 from consume_record c where c.RecordId=e.RecordId) order by e.RecordId"));
        for (ImportLine &l : lines_) {
            if (!candidate(l))
                continue;
            s.reset();
            s.bind(QStringLiteral("r"), l.reference);
            if (s.next()) {
                l.state = LineState::DuplicateOfEntry;
                l.duplicateOf = s.text(0);
                usedEntries.insert(l.duplicateOf);
                while (s.next())
                    usedEntries.insert(s.text(0));  // a transfer's other leg
            }
        }
    }

    // 2. The same payment in two statements: the richer statement's row is
    // kept, each row matched once.
    // Rows already written by an earlier import stand for their payment
    // here too: the other statements' records of it are duplicates.
    QVector<int> order;
    for (int i = 0; i < lines_.size(); ++i)
        if (candidate(lines_[i]))
            order.push_back(i);
    // The stable sort puts platform rows first and otherwise keeps statement and row order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return filePriority(statements_[lines_[a].file].profile.layout) < filePriority(statements_[lines_[b].file].profile.layout);
    });
    // Keyed by the raw amount without a direction. sharesMove checks the direction.
    QHash<qint64, QVector<int>> kept;  // amount -> rows kept so far
    QSet<QPair<int, int>> partnered;   // (kept row, file): each kept row absorbs one row of each other file
    // A bank's record of a platform payment names the platform, not the payee.
    auto namesPlatformOf = [&](const ImportLine &l, const ImportLine &platformLine) {
        const QString t = l.pay.counterparty + l.pay.description;
        switch (statements_[platformLine.file].profile.layout) {
        case ProfileLayout::WeChat:
            return t.contains(u("财付通")) || t.contains(u("微信")) || t.contains(QLatin1String("tenpay"), Qt::CaseInsensitive);
        case ProfileLayout::AlipayNew:
        case ProfileLayout::AlipayOld:
            return t.contains(u("支付宝")) || t.contains(QLatin1String("alipay"), Qt::CaseInsensitive);
        default: return false;
        }
    };
    for (int i : order) {
        ImportLine &l = lines_[i];
        // Rows found in pass 1 are anchors that others can match, but they are never matched
        // themselves.
        if (l.state == LineState::DuplicateOfEntry) {
            kept[l.pay.amount.raw()].push_back(i);
            continue;
        }
        int match = -1;
        // Kept rows are tried in the order they were kept. A row matched to one is not added to
        // kept, so it cannot absorb other rows.
        for (int k : kept.value(l.pay.amount.raw())) {
            const ImportLine &o = lines_[k];
            if (o.file == l.file || partnered.contains({k, l.file}))
                continue;
            // The dates must be at most one day apart, and the rows must share an account moving
            // the same way.
            if (std::abs(o.pay.when.date().daysTo(l.pay.when.date())) > 1 || !sharesMove(o, l))
                continue;
            // Two records of one move between the owner's accounts name
            // whoever ran each side; the accounts, day and amount decide.
            const bool bothMoves = o.kind == BookAs::Transfer && l.kind == BookAs::Transfer;
            if (!bothMoves && !similarCounterparty(o.pay.counterparty, l.pay.counterparty)
                && !similarCounterparty(o.pay.counterparty + o.pay.description, l.pay.description)
                && !namesPlatformOf(l, o) && !namesPlatformOf(o, l))
                continue;
            match = k;
            break;
        }
        // For example, a platform row K of 10 on card A and two bank rows of 10 on A that day: the
        // first bank row is absorbed by K, and the second finds (K, bank file) taken and is kept.
        if (match >= 0) {
            partnered.insert({match, l.file});
            l.state = LineState::DuplicateInFile;
            // The text names the kept row's file and line through the string table.
            l.duplicateOf = S(3847).arg(statements_[lines_[match].file].fileName).arg(lines_[match].pay.line);
        } else {
            kept[l.pay.amount.raw()].push_back(i);
        }
    }

    // 3. Entries already in the ledger, typed or imported from elsewhere.
    QDate first, last;
    // The date range covers only rows still unresolved. When none are left there is nothing to
    // look up.
    for (const ImportLine &l : lines_)
        if (candidate(l) && l.state != LineState::DuplicateOfEntry && l.state != LineState::DuplicateInFile) {
            const QDate d = l.pay.when.date();
            first = first.isValid() ? std::min(first, d) : d;
            last = last.isValid() ? std::max(last, d) : d;
        }
    if (!first.isValid())
        return;
    struct Entry {
        QString id, partner, remark, category;
        QDate date;
    };
    // An XFH entry's money is negated, so an entry of m on account A has key A|-m.raw(). This
    // equals the key of an expense of m from A, whose leg is (A, -1).
    QHash<QString, QVector<Entry>> entries;  // account + "|" + signed amount
    Statement s = conn_.prepare(QStringLiteral(
        "select RecordId,BankId,Rmoney,Rdate,remark,TreeNodeID,TypeId from consume_record"
        " where Rdate between :a and :b and (RecordId like 'XFH%' or RecordId like 'SRH%' or RecordId like 'BCK%')"));
    // The range is widened by a day on each side to match the one-day tolerance below.
    s.bind(QStringLiteral("a"), first.addDays(-1).toString(Qt::ISODate));
    s.bind(QStringLiteral("b"), last.addDays(1).toString(Qt::ISODate));
    while (s.next()) {
        const QString id = s.text(0).trimmed();
        if (usedEntries.contains(id))
            continue;
        const Money m = s.money(2);
        const Money effect = id.startsWith(QLatin1String("XFH"), Qt::CaseInsensitive) ? -m : m;
        const QString key = s.text(1).trimmed() + QLatin1Char('|') + QString::number(effect.raw());
        // The fields are id, the TypeId column as partner, remark, category, and the date from the
        // first ten characters of Rdate.
        entries[key].push_back({id, s.text(6).trimmed(), s.text(4).trimmed(), s.text(5).trimmed(),
                                QDate::fromString(s.text(3).left(10), Qt::ISODate)});
    }
    for (ImportLine &l : lines_) {
        if (!candidate(l) || l.state == LineState::DuplicateOfEntry || l.state == LineState::DuplicateInFile)
            continue;
        const QDate d = l.pay.when.date();
        bool found = false;
        for (const Move &mv : movesOf(l)) {
            const QString key = mv.account + QLatin1Char('|') + QString::number(mv.sign * l.pay.amount.raw());
            // Each entry is claimed by at most one row. Its partner is claimed too, so the other
            // leg of a transfer cannot match another row.
            for (const Entry &e : entries.value(key)) {
                if (usedEntries.contains(e.id) || std::abs(e.date.daysTo(d)) > 1)
                    continue;
                // An empty remark never speaks against a match. Otherwise the remark must resemble
                // the counterparty or description, or the categories must be equal.
                const bool textFits = e.remark.isEmpty() || similarCounterparty(e.remark, l.pay.counterparty)
                    || similarCounterparty(e.remark, l.pay.description)
                    || (!l.categoryId.isEmpty() && e.category == l.categoryId);
                if (!textFits)
                    continue;
                l.state = LineState::DuplicateOfEntry;
                l.duplicateOf = e.id;
                usedEntries.insert(e.id);
                if (!e.partner.isEmpty())
                    usedEntries.insert(e.partner);
                found = true;
                break;
            }
            if (found)
                break;
        }
    }
}

QVector<LineProblem> ImportPlan::problems() const
{
    QVector<LineProblem> out;
    for (const ParsedStatement &p : statements_)
        for (const LineProblem &l : p.problems)
            out.push_back({l.line, l.line ? p.fileName + QStringLiteral("：") + l.message : l.message});
    return out;
}

int ImportPlan::count(LineState state) const
{
    return int(std::count_if(lines_.begin(), lines_.end(), [&](const ImportLine &l) { return l.state == state; }));
}

// Any statement problem blocks the import, even one not tied to a line.
bool ImportPlan::isReady() const
{
    return problems().isEmpty() && count(LineState::NeedsAccount) == 0 && count(LineState::NeedsCategory) == 0
        && count(LineState::New) > 0;
}

QString bookAsCaption(BookAs kind)
{
    switch (kind) {
    case BookAs::Expense: return S(3860);
    case BookAs::Income: return S(3861);
    case BookAs::Transfer: return S(3862);
    // Skip, Keep and any other kind share this caption.
    default: return S(3863);
    }
}

QString lineStateCaption(LineState state)
{
    switch (state) {
    case LineState::New: return S(3865);
    case LineState::DuplicateOfEntry: return S(3866);
    case LineState::DuplicateInFile: return S(3867);
    case LineState::NeedsCategory: return S(3868);
    case LineState::NeedsAccount: return S(3869);
    case LineState::Skipped: break;
    }
    // Skipped reaches this caption by breaking out of the switch.
    return S(3870);
}

QStringList previewHeader()
{
    QStringList h;
    // The thirteen texts from 3875 to 3887, plus the vehicle inserted at index 11, give fourteen
    // columns in the order of previewCells.
    for (int n = 3875; n <= 3887; ++n)
        h << S(n);
    h.insert(11, S(3640));  // 车辆, after the person
    return h;
}

QStringList previewCells(const ImportPlan &plan, const ImportLine &l)
{
    const PaymentRow &p = l.pay;
    // The last column shows the duplicate's entry or file line when there is one, and the note
    // otherwise.
    QString detail = l.duplicateOf.isEmpty() ? l.note : l.duplicateOf;
    return {plan.statements().value(l.file).fileName,
            QString::number(p.line),
            p.when.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
            p.amount.toString(),
            p.counterparty,
            p.description,
            bookAsCaption(l.kind),
            plan.categoryName(l.categoryId),
            plan.accountName(l.accountId),
            plan.accountName(l.otherAccountId),
            plan.personName(l.personId),
            plan.vehicleName(l.vehicleId),
            lineStateCaption(l.state),
            detail};
}

} // namespace castrel
