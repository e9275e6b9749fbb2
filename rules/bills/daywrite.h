// What the writers of every bill kind share: what a writer works with
// while a save's transaction is open (DayWrite), the proof that a loaded
// day is still the day that was loaded, and the refusal of a save that must
// write nothing.
//
// A bill loads a day, the user edits it, and the save takes that day back
// and writes the rows anew. Another window may have saved over the same
// entries meanwhile (a second bill on the same day, the same entry opened
// on its own from the flow window, a new bill adding an entry to the day).
// So the take-back runs only when the rows its scope selects inside the
// save's transaction are exactly the rows that were loaded: the day-bill
// core keeps the day's fingerprint from loading and compares it before
// anything is touched.
#pragma once

#include "amountrule.h"
#include "db.h"
#include "dayscope.h"
#include "money.h"
#include "posting.h"

#include <QString>
#include <deque>
#include <utility>

namespace castrel {

struct DayBillKind;

// A day as a bill of a kind loads it: the scope and its rows' fingerprint.
struct LoadedDay {
    DayScope scope;
    QString fingerprint;
};

// The scope of a kind's day (what DayBill::scope() gives a bill of it).
DayScope dayScopeOf(const DayBillKind &kind, const QDate &day, const QString &userPattern,
                    const QString &recordFilter = QString());

// The rows of a scope in one text: every column that a save may change of
// every row, in storage order, so that any change to them changes it (a
// rewritten row also has a new sn). Rests are left out: a repayment saved
// meanwhile changes its loan's, an open item its advance's, and the save
// recomputes them from what is stored anyway.
QString dayFingerprint(Connection &conn, const DayScope &scope);
LoadedDay loadedDayOf(Connection &conn, const DayScope &scope);

// What a writer works with while the save's transaction is open.
class DayWrite {
public:
    DayWrite(Posting &posting, const LoadedDay &loaded, const QString &userId, bool modify);
    Posting &posting;         // every balance move of the save goes through it
    Connection &conn;
    const LoadedDay &loaded;  // the loaded day and its rows as read (meaningful in modify mode)
    const DayScope &scope;    // loaded.scope
    const QString &userId;  // written as the entering user of every entry
    const bool modify;      // a loaded day is being replaced

    // A prepared statement of this save, prepared on first use and reset on
    // each later call with the same key (a string literal).
    Statement &statement(const char *key, const QString &sql);
    // Runs a statement over the loaded day: where() spliced by the caller,
    // the scope's parameters bound here.
    void runOnDay(const QString &sql);
    // A new entry id of the prefix, drawn inside the transaction.
    QString newId(const QString &prefix);

private:
    std::deque<std::pair<const char *, Statement>> statements_;  // stable references
};

// Refuses (string 2300) when the scope no longer holds the rows loaded.
void requireUnchangedDay(Connection &conn, const LoadedDay &day);

} // namespace castrel
