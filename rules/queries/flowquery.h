// The question of the account and person flow window (TFbalanced) and of
// `castrel-tool flow`: the ledger entries of an account, a person or a month
// in date and entry order, each with its weekday, kind name and signed
// amount, and the running balance over the rows the user sees.
//
// The statement runs once per change of the filters; the kind toggles and
// the find text only hide rows of the result (setView), after which the
// running balance is recomputed over what remains visible. Money stays
// exact throughout: the balance is a Money column, never a float.
#pragma once

#include "db.h"
#include "money.h"
#include "querycommon.h"
#include "recordbuffer.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace castrel {

struct FlowFilter {
    enum class Mode { Account, Person, Month };
    Mode mode = Mode::Account;
    QString personId = allId();  // the chosen person, "%" for every one
    bool byOwner = true;         // the person is the account's owner ("按帐户对应人查询"), else the entry's person
    QString bankId = allId();    // the chosen account, "%" for every one
    bool dateRange = false;      // "分时间段查询": only start..end (both included)
    QDate start, end;
    QString monthKey;            // month mode: "2024年03月"
    QStringList kinds;           // month mode: the prefixes listed; empty lists every kind
};

// Why the balance check asks: the account's stored balance against the
// signed sum of all its entries.
struct BalanceMismatch {
    QString bankId;
    Money ledger;   // what the entries add up to
    Money stored;   // BankType.RMoney
};

class FlowQuery {
public:
    // The result's columns in order with the grid's settings for the edition
    // running (currentEdition()): weekday shown below level 2, the odometer
    // column "里程表(公里)" shown in Tesmira.
    static QVector<FieldDef> fields();
    // Footer: "合计:" under the first shown column, the sum of the amounts.
    static QVector<FooterItem> footer();

    // Runs the statement for the filter into data (fields set, every row
    // visible), then writes each row's weekday and kind name and the running
    // balance. Throws DbError.
    static void run(Connection &conn, const FlowFilter &filter, RecordBuffer &data);
    // The same rows read page by page, for the window: the first `firstPage`
    // now, the rest as the grid scrolls to them (or anything needs every
    // row), each page with its weekdays, kind names and the running balance
    // carried on exactly. The footer's total is unknown (shown empty) until
    // readTotal(). The accounts of one owner, whose rows no index gives in
    // date order, are read whole at once. Throws DbError.
    static void open(Connection &conn, const FlowFilter &filter, RecordBuffer &data, int firstPage);
    // The footer's total of a buffer opened by open(), by one aggregate over
    // the statement's rows; nothing when it is known or every row was read.
    static void readTotal(RecordBuffer &data);
    // Hides the rows of the kinds in hiddenKinds (prefixes) and those that do
    // not contain findText (exact substring of any field's text, hidden
    // fields included; blank text hides nothing), then recomputes the
    // running balance over the visible rows. No statement runs.
    static void setView(RecordBuffer &data, const QSet<QString> &hiddenKinds, const QString &findText);
    // jcje := the sum of Rmoney over the visible rows up to and including each.
    static void computeRunningBalance(RecordBuffer &data);

    // The person id (Customer) of the entry of a row.
    static QString personIdOf(Connection &conn, const RecordBuffer &data, int row);

    // The balance check applies to one account's whole ledger as shown in
    // account mode: an account chosen, no date range, no kind hidden, no
    // find text.
    static bool balanceCheckApplies(const FlowFilter &filter, const QSet<QString> &hiddenKinds,
                                    const QString &findText);
    // The account's stored balance against the signed sum of all its
    // entries (every person, every kind: the ledger check's rule); nothing
    // when they agree to the ten-thousandth.
    static std::optional<BalanceMismatch> checkBalance(Connection &conn, const QString &bankId);
    // readTotal() and checkBalance() for a filter the check applies to, in
    // one pass over the account's entries while rows remain unread.
    static std::optional<BalanceMismatch> readTotalAndCheckBalance(Connection &conn, RecordBuffer &data,
                                                                   const FlowFilter &filter);
    // Sets the stored balance to the entries' sum.
    static void correctBalance(Connection &conn, const BalanceMismatch &m);
    // The question's text (698, 699, 700) with both amounts in their shortest form.
    static QString balanceQuestion(const BalanceMismatch &m);

    // The statement run for a filter (parameters named in it; bindings by
    // run()): every column but the weekday, kind name and balance, and the
    // sort key (key_sn, key_rdate) that pages continue after.
    static QString statement(const FlowFilter &filter);
    // Its parts: the select list, and the tables and conditions.
    static QString selectList();
    static QString fromWhere(const FlowFilter &filter);
};

} // namespace castrel
