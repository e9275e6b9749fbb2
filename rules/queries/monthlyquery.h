// The question of the monthly table (TFbalance, "每月结余表" / "每月费用") and of
// `castrel-tool monthly`: for the months whose key begins with the year text,
// each month that has income or expense, with its income, expense, balance
// (income less expense) and transfer total, for a person (as the account's
// owner or as the entry's person) and an account.
//
// One statement groups the year's entries by month; months with transfers
// only are not listed, and each month's transfer total is that month's own.
#pragma once

#include "db.h"
#include "querycommon.h"
#include "recordbuffer.h"

#include <QPair>
#include <QString>
#include <QVector>

namespace castrel {

struct MonthlyFilter {
    QString yearText;            // the year box's text; the months whose key starts with it
    QString personId = allId();
    bool byOwner = true;         // "按帐户对应人查询", else "按收支填写人查询"
    QString bankId = allId();
};

// What the two charts draw: one point per listed month, in table order.
struct MonthlySeries {
    QStringList months;          // yue1
    QVector<double> income;      // bar series "收 入"
    QVector<double> expense;     // bar series "支 出"
    QVector<double> balance;     // line series "结 余", at x = (row + 1) * 1000
};

class MonthlyQuery {
public:
    // The columns; income, balance and transfer are hidden in Tesmira.
    static QVector<FieldDef> fields();
    // "合计:" under the month, the sums of the amounts.
    static QVector<FooterItem> footer();
    // Runs the question into data (fields set). Throws DbError.
    static void run(Connection &conn, const MonthlyFilter &filter, RecordBuffer &data);
    // The statement run() runs for a filter, and its parameters by name.
    static QString statement(const MonthlyFilter &filter);
    static QVector<QPair<QString, QString>> parameters(const MonthlyFilter &filter);
    static MonthlySeries series(const RecordBuffer &data);
    // The kind list the details open for a column (empty: none opens):
    // jieyu income and expense, shouru income, zhichu expense.
    static QStringList detailKinds(const QString &field);
};

} // namespace castrel
