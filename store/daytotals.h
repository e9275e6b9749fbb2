// Day totals: the ledger summed per entry kind and day (DayTotal), and per
// entry kind, person and day (DayPersonTotal), kept by triggers on
// consume_record so that every writer, whatever it is, keeps them right.
//
// They let the login's calendar reminders (daily income, expense and
// transfer totals over the whole ledger) cost what they report, one row per
// day, instead of re-totalling every entry at every login. What they hold is
// exactly what "select sum(Rmoney) ... where Customer like :userid and
// RecordId like 'SRH%' group by RDate" gives:
//   je    sum of the amounts (null amounts count 0), nn the number of
//         non-null amounts (so that a day of null amounts sums to null),
//   jePos / nPos  the same over the positive amounts only (transfers are
//         counted by their receiving leg),
//   n     the number of entries; a row with none left is deleted.
// Only entries with a date and a person are counted, as "Customer like"
// never matches a null person.
#pragma once

#include "db.h"

#include <QString>
#include <QStringList>

namespace castrel {

// Creates both tables and their triggers and fills them from the ledger.
// For the upgrade; the caller holds the transaction.
void createDayTotals(Connection &conn);

// Day totals per entry kind and category (DayNodeTotal: Kind, TreeNodeID
// ("" for none), Rdate, je, n, nn as above), kept by triggers like the
// others. They count the entries the category analysis counts when it
// looks at every person and every account: income and expense entries with
// a date, a person and an account. So the analysis of ten years costs a row per category and
// day, not one per entry. Created and filled here, for the upgrade.
void createDayNodeTotals(Connection &conn);

// The per-day rows of one entry kind for a person pattern ("%" for
// everyone, else one person's id): Rdate, je (null when every amount was
// null). positiveOnly: sums of the positive amounts (days without any are
// left out). A select to splice after "select <head>, " in an insert.
QString dayTotalsSelect(const QString &kind, bool everyone, bool positiveOnly);

} // namespace castrel
