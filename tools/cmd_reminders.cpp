/*
 * Lists vehicle reminders as of one day, which is today or the --today date. The settings come
 * from vehicleSettings, and each status from reminderStatuses is printed as its state text, a tab
 * and its line. Only the due ones are printed unless --all is given.
 */
#include "toolcommand.h"

#include "stringtable.h"
#include "vehiclereminders.h"
#include "vehiclesettings.h"

using namespace castrel;
using namespace castrel::tool;

namespace {

int cmdReminders(const QString &path, const QStringList &args)
{
    const ToolOptions opts(args, {QStringLiteral("--today")}, {QStringLiteral("--all")});
    if (!opts.ok())
        return 2;
    QDate today = QDate::currentDate();
    if (opts.has(QStringLiteral("--today"))) {
        // Only an ISO date is accepted; an unparsable value gives an invalid date and exit status
        // 2.
        today = QDate::fromString(opts.value(QStringLiteral("--today")), Qt::ISODate);
        if (!today.isValid()) {
            err(QStringLiteral("reminders: --today wants a date such as 2024-05-01"));
            return 2;
        }
    }
    Connection conn;
    if (!openForReading(conn, path))
        return 1;
    try {
        // The settings of the run's configuration; the defaults without one.
        const VehicleSettings settings = vehicleSettings();
        // Lines come out in the order reminderStatuses returns them; the filter only drops entries
        // and never reorders them.
        for (const ReminderStatus &s : reminderStatuses(conn, today, settings))
            if (opts.has(QStringLiteral("--all")) || s.due())
                out(s.stateText() + QLatin1Char('\t') + s.line());
    } catch (const DbError &e) {
        err(QStringLiteral("%1: %2").arg(path, e.message()));
        return 1;
    }
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("reminders"),
    QStringLiteral("  reminders PATH [--today YYYY-MM-DD] [--all]\n"
                   "                 the vehicles' reminders due or soon due (every one with --all),\n"
                   "                 soonest first: state, vehicle, item, date and km to go"),
    71,
    cmdReminders,
});

} // namespace
