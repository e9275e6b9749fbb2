// SQLite's own expressions for what the original engine's date functions
// compute, for statements that run over many rows (the emulated Year,
// Month, Weekday and Format are registered too, for the statements that
// need them, but cost a function call per row). Each is equal to its
// emulated counterpart for every date stored as a "yyyy-mm-dd" text (with
// or without a time after it); the ledger check names entries whose date is
// stored otherwise.
#pragma once

#include <QString>

namespace castrel {

// Year(x), Month(x): integers.
QString yearSql(const QString &date);
QString monthSql(const QString &date);
// Weekday(x): 1 = Sunday ... 7 = Saturday.
QString weekdaySql(const QString &date);
// One CASE giving the weekday's name (strings 491 "星期日" to 497), '' for
// no date: the nested iif(Weekday(x)=1,...) of the flow windows.
QString weekdayNameSql(const QString &date);
// Format(x,'yyyy-mm-dd').
QString isoDateSql(const QString &date);
// CStr(Year(x))+"年"+CStr(Month(x))+"月": the month text of the budgets.
QString budgetMonthSql(const QString &date);

} // namespace castrel
