// The question of the category analysis (TFQuery, "收入分析" / "支出分析") and
// of `castrel-tool breakdown`: how the income or expense of a category splits
// among its children (or, with "跨类统计", among the categories the entries
// are booked on), each with its share in percent, and the kind's monthly
// totals for the bar chart.
//
// run() asks the ledger once per change of the filters (dates, person,
// account), summing the entries per category and month; choosing another
// node of the tree or switching "跨类统计" is then worked out from those
// sums alone. Category codes are compared exactly: past the 36th sibling
// codes differ only in letter case ("0A", "0a").
#pragma once

#include "db.h"
#include "money.h"
#include "querycommon.h"
#include "recordbuffer.h"
#include "typetree.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVector>

namespace castrel {

enum class AnalysisKind { Income, Expense };

struct AnalysisFilter {
    QDate start, end;             // both included
    QString personId = allId();   // the entry's person
    QString bankId = allId();
};

struct BreakdownRow {
    QString typeId;     // node id (TreeNodeID)
    QString caption;    // recordtype
    QString code;       // TreeNodeCode
    Money amount;
    double percent = 0; // share of the total, from the exact sums
};

// The entries behind one row of a breakdown: the categories whose entries
// make the row's amount.
struct DetailScope {
    QString caption;           // the row's category
    QStringList nodeIds;       // every category whose entries count
    bool withChildren = false; // the row's category and those below it
};

class BreakdownQuery {
public:
    explicit BreakdownQuery(AnalysisKind kind);
    AnalysisKind kind() const { return kind_; }
    // The entry prefix and the tree of the kind (entry-kinds table).
    QString prefix() const;
    QString treeCode() const;

    // The kind's category tree, ordered by code (the rows the tree view
    // shows: id, code, caption).
    void loadTree(Connection &conn);
    const QVector<TtreeRec> &nodes() const { return nodes_; }
    const TtreeRec *nodeByCode(const QString &code) const;  // exact; the first of equal codes

    // Sums the kind's entries of the filter per category and month. Throws DbError.
    void run(Connection &conn, const AnalysisFilter &filter);
    // The statement run() asks (parameters start_rq, end_rq, prefix and,
    // for one person or account, userid and BankId): every person and
    // account from the kept day totals per category, else from the entries.
    static QString statement(const AnalysisFilter &filter);
    const AnalysisFilter &filter() const { return filter_; }

    // The entries' total under the node code (exact prefix; "" = all).
    Money total(const QString &code) const;
    // The breakdown of the node code: without cross, one row per child of the
    // node (the node itself for entries booked on it); with cross, one row
    // per category below it that has entries. Largest first.
    QVector<BreakdownRow> breakdown(const QString &code, bool cross) const;
    // Whether entries of the filter are booked on the node itself.
    bool hasOwnEntries(const QString &nodeId) const;
    // What a row of breakdown(code, cross) stands for, by the row's node id
    // and code: a child's row (without cross) its whole branch; the chosen
    // node's own row and every row with cross the category alone.
    DetailScope detailScope(const QString &code, bool cross, const QString &rowTypeId, const QString &rowCode,
                            const QString &rowCaption) const;
    // The kind's total per month ("2024年03月"), in month order, whatever node
    // is chosen.
    QVector<QPair<QString, Money>> months() const;

    // The grid's columns and footer for the kind, and the rows in a buffer.
    static QVector<FieldDef> fields(AnalysisKind kind);
    static QVector<FooterItem> footer();
    void fill(RecordBuffer &data, const QString &code, bool cross) const;

private:
    AnalysisKind kind_;
    AnalysisFilter filter_;
    QVector<TtreeRec> nodes_;
    QHash<QString, Money> perNode_;                 // node id -> sum
    QMap<QString, Money> perMonth_;                 // "yyyy-mm" -> sum over the tree's nodes
};

// The detail behind one row of the analysis (TFDataQueryMx, "查询明细"):
// exactly the entries its amount sums, that is every entry of the analysis's
// kind booked on the scope's categories in the range, for a person and an
// account, by date. Entries whose person or account has since been deleted
// are listed too (with those names empty), as the row counts them.
class DetailQuery {
public:
    // Columns, captions for income or expense chosen by the first row's kind.
    static QVector<FieldDef> fields(bool income);
    // "合计:", the count ("共0条记录", with "（含下级类型）" when the scope takes
    // the categories below in) and the sum.
    static QVector<FooterItem> footer(bool withChildren = false);
    // Runs into data; returns the number of rows.
    static int run(Connection &conn, AnalysisKind kind, const DetailScope &scope, const AnalysisFilter &filter,
                   RecordBuffer &data);
    // The title line: "支出类型：" caption ["（含下级类型）"] "，从" start "到" end
    // "的查询明细".
    static QString title(const RecordBuffer &data, const DetailScope &scope, const QDate &start, const QDate &end);
};

} // namespace castrel
