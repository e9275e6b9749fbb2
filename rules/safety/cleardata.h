// Clearing data so that the user can start over: the choices of the clearing
// dialog, which of them an edition shows, and the clearing itself in one
// transaction.
//
// Each choice is a row of one table (its box name, caption, initial state and
// statements, in the order they run). What must hold after a clearing:
//   - only what the user could see and tick is cleared (a box an edition
//     hides is never acted on, whatever its state);
//   - the ledger check passes: clearing the entries also zeroes every
//     account's balance, borrowed and lent totals and the budgets' used
//     amounts;
//   - no entry is left pointing at a cleared person, account or category: a
//     master-data choice without the entries choice is refused while
//     entries still use those rows;
//   - the administrator HRH00000001 and the cash account BAK00000001 stay.
#pragma once

#include "db.h"
#include "sysutil.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace castrel {

struct ClearChoice {
    QString box;          // component name of its check box ("CheckBox1")
    int caption = 0;      // string number
    bool ticked = true;   // initial state
    QStringList statements;
    // A query counting the entries that would be left pointing at what this
    // choice clears; empty when it clears nothing entries refer to. Checked
    // only when the entries themselves are not cleared too.
    QString usedByEntries;
};

// The choices in the order they are carried out.
const QVector<ClearChoice> &clearChoices();
const ClearChoice *clearChoice(const QString &box);
// The entries choice ("清空收支记录").
QString entriesBox();

// The group boxes: "清空所有资料" (CheckBox9) and "清空所有业务记录" (CheckBox10)
// set their members to their own state.
QStringList masterDataGroup();
QStringList businessGroup();

// How an edition shows the dialog: boxes hidden and boxes unticked when it is
// shown.
struct ClearLayout {
    QStringList hidden;
    QStringList unticked;
    bool expenseTreeBesideEntries = false;  // the expense-tree box moves up beside the entries box
};
ClearLayout clearLayoutFor(const Edition &edition);

struct ClearResult {
    bool ok = false;
    bool refused = false;   // nothing was tried: message says why
    QString message;        // the refusal, or the engine's text of a failure
    QStringList cleared;    // the boxes carried out, in order
};

// Carries out the ticked boxes that the edition shows, in the table's order,
// in one transaction (rolled back whole on any failure). A refusal (master
// data still used by entries that stay) changes nothing.
ClearResult clearData(Connection &conn, const QSet<QString> &ticked, const Edition &edition);

} // namespace castrel
