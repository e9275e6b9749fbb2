// The calendar reminder table CalMsg and its in-memory index.
//
// CalMsg is derived data: every rebuild empties it and fills it again from the
// ledger (daily income, expense and transfer totals, open loans by due date),
// the receivables and payables, the notes and the festivals, for the kinds
// that the configuration section "日历显示" switches on. The order of the keys
// in that section gives each kind's place within a day (xlh); festivals have 0.
#pragma once

#include "db.h"
#include "ini.h"
#include "session.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace castrel {

// Ascending dates, each with its lines "MType=MValue" in xlh order.
using ReminderIndex = QVector<QPair<QString, QStringList>>;

// The kind names a configuration key may switch on.
QStringList reminderKinds();

// Rebuilds CalMsg for every configured kind in one transaction (a failure
// leaves the previous table and throws DbError), then returns the index read
// back from it. Money kinds cover every person for an administrator and only
// the user's own rows otherwise; notes are the user's own plus the public ones.
ReminderIndex rebuildReminderTable(Connection &conn, const IniFile &config, const TuserLog &user);

// The start-up form: rebuilds for CurrentUser on the shared connection and
// replaces Tsysvalue::reminderIndex.
void RebuildReminders();

} // namespace castrel
