#include "flowquery.h"

#include "entrykinds.h"
#include "posting.h"
#include "stringtable.h"
#include "sysutil.h"

namespace castrel {

namespace {
// Rweek and sztype of the loaded rows: the weekday's name (491 "星期日" to
// 497) from the date the buffer has already read ("" for a row without a
// date), and the kind's name from the id's prefix as kindNameOf names it.
// Written here once per row, they cost a small part of what a date function
// and a CASE per entry cost the statement.
void nameWeekdaysAndKinds(RecordBuffer &data, int first, int count)
{
    const int id = data.fieldIndex(QStringLiteral("RecordId")), date = data.fieldIndex(QStringLiteral("Rdate"));
    const int week = data.fieldIndex(QStringLiteral("Rweek")), kind = data.fieldIndex(QStringLiteral("sztype"));
    QString weekdays[7];  // Sunday first
    for (int d = 0; d < 7; ++d)
        weekdays[d] = S(491 + d);
    QVector<QPair<QString, QString>> kinds;
    for (const EntryKind &k : entryKinds())
        kinds.append({k.prefix, S(kindNameOf(k.prefix))});
    const QString other = S(kindNameOf(QString()));
    for (int r = first; r < first + count; ++r) {
        const QDate day = data.date(r, date);
        data.storeText(r, week, day.isValid() ? QStringView(weekdays[day.dayOfWeek() % 7]) : QStringView(u""));
        const QStringView prefix = data.sourceText(r, id).left(3);
        const QString *name = &other;
        for (const auto &[p, n] : kinds)
            if (prefix == p) {
                name = &n;
                break;
            }
        data.storeText(r, kind, *name);
    }
}

void bindFilter(Statement &q, const FlowFilter &f)
{
    if (q.hasParameter(QStringLiteral("userid")))
        q.bind(QStringLiteral("userid"), f.personId);
    if (q.hasParameter(QStringLiteral("BankId")))
        q.bind(QStringLiteral("BankId"), f.bankId);
    if (q.hasParameter(QStringLiteral("month_first"))) {
        int y = 0, m = 0;
        if (!parseMonthKey(f.monthKey, y, m))
            y = 1, m = 1;  // no month: nothing is listed below
        const QDate first(y, m, 1);
        q.bind(QStringLiteral("month_first"), first.toString(QStringLiteral("yyyy-MM-dd")));
        q.bind(QStringLiteral("month_last"), parseMonthKey(f.monthKey, y, m)
                                                 ? first.addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd"))
                                                 : QStringLiteral("0000-00-00"));
    }
    for (int i = 0; i < f.kinds.size(); ++i)
        if (q.hasParameter(QStringLiteral("kind%1").arg(i)))
            q.bind(QStringLiteral("kind%1").arg(i), f.kinds[i].trimmed());
    if (q.hasParameter(QStringLiteral("start_rq"))) {
        q.bind(QStringLiteral("start_rq"), f.start.toString(QStringLiteral("yyyy-MM-dd")));
        q.bind(QStringLiteral("end_rq"), f.end.toString(QStringLiteral("yyyy-MM-dd")));
    }
}

// The flow's rows a page at a time. Each page is the statement again,
// continued after the last row read by its sort key (date, then entry
// number, which is unique), so no statement stays open between pages and
// every page reads through the same index as the first. The running
// balance is carried from page to page; the footer's total comes from one
// aggregate over the same rows (readTotal).
class FlowPages : public RowSource {
public:
    FlowPages(Connection &conn, const FlowFilter &filter) : conn_(conn), filter_(filter) {}

    bool fetch(RecordBuffer &data, int limit) override
    {
        QString sql = FlowQuery::selectList() + FlowQuery::fromWhere(filter_);
        if (started_)
            sql += lastDateNull_ ? QStringLiteral(" and ((a.Rdate is null and a.sn>:key_sn) or a.Rdate is not null)")
                                 : QStringLiteral(" and (a.Rdate,a.sn)>(:key_rdate,:key_sn)");
        sql += QStringLiteral(" order by a.Rdate,a.sn limit :page_rows");
        Statement q = conn_.prepare(sql);
        bindFilter(q, filter_);
        if (started_) {
            q.bind(QStringLiteral("key_sn"), lastSn_);
            if (!lastDateNull_)
                q.bind(QStringLiteral("key_rdate"), lastDate_);
        }
        q.bind(QStringLiteral("page_rows"), limit);
        const int amount = data.fieldIndex(QStringLiteral("Rmoney"));
        const int balance = data.fieldIndex(QStringLiteral("jcje"));
        Money carried = running_;
        const int read = data.appendRows(q, limit, [&](int first, int count) {
            nameWeekdaysAndKinds(data, first, count);
            for (int r = first; r < first + count; ++r) {
                carried += data.money(r, amount);
                data.storeMoney(r, balance, carried);
            }
        });
        running_ = carried;
        if (read < limit)
            return false;
        // The statement stands on the page's last row: its key goes on.
        const int snCol = q.columnIndex(QStringLiteral("key_sn"));
        const int dateCol = q.columnIndex(QStringLiteral("key_rdate"));
        lastSn_ = q.value(snCol).toLongLong();
        lastDateNull_ = q.isNull(dateCol);
        lastDate_ = lastDateNull_ ? QString() : q.text(dateCol);
        started_ = true;
        return true;
    }

    std::optional<Money> total(const QString &field) const override
    {
        if (field.compare(QLatin1String("Rmoney"), Qt::CaseInsensitive) == 0)
            return total_;
        return std::nullopt;
    }

    void readTotal()
    {
        Statement q = conn_.prepare(QStringLiteral("select coalesce(sum(%1),0)")
                                        .arg(accountAmountSql(QStringLiteral("a")))
                                    + FlowQuery::fromWhere(filter_));
        bindFilter(q, filter_);
        total_ = q.next() ? q.money(0) : Money();
    }
    bool totalKnown() const { return total_.has_value(); }

    // For one account's whole flow (the balance check's case): the total and
    // the sum of every entry of the account, in one pass over its entries.
    // A row of the flow is an entry whose person is listed, once per listing
    // of the person and of the account (as the joins give it).
    std::optional<BalanceMismatch> readTotalAndLedgerSum()
    {
        const QString amount = accountAmountSql(QStringLiteral("a"));
        Statement q = conn_.prepare(QStringLiteral(
            "select coalesce(sum(%1*(select count(*) from UserDoc u where u.userid=a.Customer)),0)"
            "*(select count(*) from BankType c where c.BankId=:BankId),coalesce(sum(%1),0),"
            "(select coalesce(RMoney,0) from BankType b where b.BankId=:BankId limit 1),"
            "exists(select 1 from BankType b where b.BankId=:BankId)"
            " from consume_record a where a.BankId=:BankId").arg(amount));
        q.bind(QStringLiteral("BankId"), filter_.bankId);
        if (!q.next())
            return std::nullopt;
        total_ = q.money(0);
        if (!q.integer(3))
            return std::nullopt;
        BalanceMismatch m{filter_.bankId, q.money(1), q.money(2)};
        if (m.ledger == m.stored)
            return std::nullopt;
        return m;
    }

private:
    Connection &conn_;
    FlowFilter filter_;
    bool started_ = false;
    bool lastDateNull_ = false;
    QString lastDate_;
    qint64 lastSn_ = 0;
    Money running_;
    std::optional<Money> total_;
};
} // namespace

QVector<FieldDef> FlowQuery::fields()
{
    const Edition &e = currentEdition();
    const bool rich = e.level >= 2;
    const bool tesmira = e.code == QLatin1String("Tesmira");
    return {
        resultField("RecordId", FieldType::Text, 560, 14, rich),
        resultField("TypeId", FieldType::Text, 0, 10, false),
        resultField("Rweek", FieldType::Text, 507, 10, !rich),
        resultField("Rdate", FieldType::Date, 508, 12, true, "yyyy-mm-dd"),
        resultField("RecordType", FieldType::Text, 510, 28, true),
        resultField("sztype", FieldType::Text, 509, 10, true),
        resultField("Rmoney", FieldType::Money, 511, 10, true, "0.00"),
        resultField("jcje", FieldType::Money, 512, 10, true, "0.00"),
        resultField("shortname", FieldType::Text, 513, 12, true),
        resultField("Remark", FieldType::Text, 109, 30, true),
        resultField("UserName", FieldType::Text, 514, 10, true),
        resultField("BankId", FieldType::Text, 0, 10, false),
        resultField("Linkman", FieldType::Text, 283, 20, rich),
        tesmira ? resultField("piaohao", FieldType::Text, 834, 18, true)
                : resultField("piaohao", FieldType::Text, 486, 16, rich),
    };
}

QVector<FooterItem> FlowQuery::footer()
{
    const bool rich = currentEdition().level >= 2;
    return {{FooterItem::Text, rich ? QStringLiteral("RecordId") : QStringLiteral("Rweek"), S(102)},
            {FooterItem::Sum, QStringLiteral("Rmoney"), QString()}};
}

QString FlowQuery::selectList()
{
    return QStringLiteral("select a.RecordId,a.TypeId,a.Rdate,a.RecordType,%1 as Rmoney,"
                          "c.ShortName as shortname,a.Remark,b.UserName,a.BankId,y.Linkman,a.piaohao,"
                          "a.sn as key_sn,a.Rdate as key_rdate")
        .arg(accountAmountSql(QStringLiteral("a")));
}

QString FlowQuery::statement(const FlowFilter &f)
{
    return selectList() + fromWhere(f) + QStringLiteral(" order by a.Rdate,a.sn");
}

QString FlowQuery::fromWhere(const FlowFilter &f)
{
    QString sql = QStringLiteral(
        " from consume_record a join UserDoc b on a.Customer=b.userid join BankType c on a.BankId=c.BankId"
        " left join AddressList y on a.Linkid=y.Linkid where 1=1");
    if (!isAll(f.personId))
        // The owner's accounts first, so the ledger is read through its
        // account index rather than scanned whole.
        sql += f.byOwner ? QStringLiteral(" and a.BankId in (select BankId from BankType where Owner=:userid)")
                         : QStringLiteral(" and a.Customer=:userid");
    if (!isAll(f.bankId))
        sql += QStringLiteral(" and a.BankId=:BankId");
    if (f.mode == FlowFilter::Mode::Month)
        sql += QStringLiteral(" and a.Rdate>=:month_first and a.Rdate<=:month_last");
    if (f.mode == FlowFilter::Mode::Month && !f.kinds.isEmpty()) {
        QStringList names;
        for (int i = 0; i < f.kinds.size(); ++i)
            names << QStringLiteral(":kind%1").arg(i);
        sql += QStringLiteral(" and substr(a.RecordId,1,3) in (%1)").arg(names.join(QLatin1Char(',')));
    }
    if (f.dateRange && f.mode != FlowFilter::Mode::Month)
        sql += QStringLiteral(" and a.Rdate>=:start_rq and a.Rdate<=:end_rq");
    return sql;
}

void FlowQuery::run(Connection &conn, const FlowFilter &f, RecordBuffer &data)
{
    Statement q = conn.prepare(statement(f));
    bindFilter(q, f);
    if (data.fieldCount() == 0)
        data.setFields(fields());
    data.clearFilter();
    data.load(q);
    nameWeekdaysAndKinds(data, 0, data.sourceRowCount());
    computeRunningBalance(data);
}

void FlowQuery::open(Connection &conn, const FlowFilter &f, RecordBuffer &data, int firstPage)
{
    // The accounts of an owner come through their account index, each in
    // date order, so the engine sorts them together: a page would sort all
    // of them again. Those rows are read at once.
    if (!isAll(f.personId) && f.byOwner && f.mode != FlowFilter::Mode::Month) {
        run(conn, f, data);
        return;
    }
    if (data.fieldCount() == 0)
        data.setFields(fields());
    data.clearFilter();
    data.open(std::make_unique<FlowPages>(conn, f), firstPage);
    emit data.valuesChanged();
}

void FlowQuery::readTotal(RecordBuffer &data)
{
    auto *pages = dynamic_cast<FlowPages *>(data.rowSource());
    if (!pages || pages->totalKnown())
        return;
    pages->readTotal();
    data.totalsChanged();
}

void FlowQuery::setView(RecordBuffer &data, const QSet<QString> &hiddenKinds, const QString &findText)
{
    const QString find = findText.trimmed().isEmpty() ? QString() : findText;
    if (!hiddenKinds.isEmpty() || !find.isEmpty())
        data.fetchAll();  // the find and the balance look at every row
    if (hiddenKinds.isEmpty() && find.isEmpty()) {
        data.clearFilter();
    } else {
        const int idField = data.fieldIndex(QStringLiteral("RecordId"));
        const QStringList hidden(hiddenKinds.begin(), hiddenKinds.end());
        // The find is one scan over the stored columns, made before the
        // filter asks row by row.
        const bool finding = !find.isEmpty();
        const std::vector<bool> found = finding ? data.sourceRowsContaining(find) : std::vector<bool>();
        data.setFilter([hidden, finding, found, idField](const RecordBuffer &b, int src) {
            if (!hidden.isEmpty()) {
                const QStringView kind = b.sourceText(src, idField).left(3);
                for (const QString &k : hidden)
                    if (kind == k)
                        return false;
            }
            return !finding || (size_t(src) < found.size() && found[size_t(src)]);
        });
    }
    computeRunningBalance(data);
}

void FlowQuery::computeRunningBalance(RecordBuffer &data)
{
    const int amount = data.fieldIndex(QStringLiteral("Rmoney"));
    const int balance = data.fieldIndex(QStringLiteral("jcje"));
    if (amount < 0 || balance < 0)
        return;
    Money running;
    const int rows = data.rowCount();
    for (int r = 0; r < rows; ++r) {
        running += data.money(r, amount);
        data.storeMoney(r, balance, running);
    }
    emit data.valuesChanged();
}

QString FlowQuery::personIdOf(Connection &conn, const RecordBuffer &data, int row)
{
    Statement q = conn.prepare(QStringLiteral("select Customer from consume_record where RecordId=:id"));
    q.bind(QStringLiteral("id"), data.text(row, QStringLiteral("RecordId")));
    return q.next() ? q.text(0) : QString();
}

std::optional<BalanceMismatch> FlowQuery::readTotalAndCheckBalance(Connection &conn, RecordBuffer &data,
                                                                  const FlowFilter &filter)
{
    auto *pages = dynamic_cast<FlowPages *>(data.rowSource());
    if (!pages || pages->totalKnown() || !isAll(filter.personId) || filter.dateRange
        || filter.mode != FlowFilter::Mode::Account) {
        readTotal(data);
        return checkBalance(conn, filter.bankId);
    }
    const std::optional<BalanceMismatch> m = pages->readTotalAndLedgerSum();
    data.totalsChanged();
    return m;
}

bool FlowQuery::balanceCheckApplies(const FlowFilter &f, const QSet<QString> &hiddenKinds, const QString &findText)
{
    return f.mode == FlowFilter::Mode::Account && !isAll(f.bankId) && !f.dateRange && hiddenKinds.isEmpty()
           && findText.trimmed().isEmpty();
}

std::optional<BalanceMismatch> FlowQuery::checkBalance(Connection &conn, const QString &bankId)
{
    Statement q = conn.prepare(QStringLiteral(
        "select coalesce(b.RMoney,0),(select coalesce(sum(%1),0) from consume_record a where a.BankId=b.BankId)"
        " from BankType b where b.BankId=:BankId").arg(accountAmountSql(QStringLiteral("a"))));
    q.bind(QStringLiteral("BankId"), bankId);
    if (!q.next())
        return std::nullopt;
    BalanceMismatch m{bankId, q.money(1), q.money(0)};
    if (m.ledger == m.stored)
        return std::nullopt;
    return m;
}

void FlowQuery::correctBalance(Connection &conn, const BalanceMismatch &m)
{
    setRecountedBalance(conn, m.bankId, m.ledger);
}

QString FlowQuery::balanceQuestion(const BalanceMismatch &m)
{
    return S(698) + QLatin1Char('\r') + S(699) + m.ledger.toPlain() + S(700) + m.stored.toPlain();
}

} // namespace castrel
