/*
 * Builds the year-at-a-glance summary from the vehicle cost report for the year. Each vehicle's
 * Year row is kept, and its per-category costs are folded into five parts chosen from each
 * top-level category's caption. Each vehicle then takes at most two reminders that are not closed
 * and have a due date, in the order reminderStatuses returns them. The year's income and expense
 * come from summed DayTotal rows, and each BankType row's stored balance is listed in BankId
 * order.
 */
#include "overview.h"

#include "entrykinds.h"
#include "stringtable.h"
#include "vehiclecost.h"

namespace castrel {

int costPartOf(const QString &caption, bool isFuel)
{
    // The fuel column wins over any caption, so a fuel category whose caption also names upkeep
    // still goes to part 0.
    if (isFuel)
        return 0;
    // The word lists are tried in order, so a caption holding words from two lists takes the
    // earlier part; one with both an upkeep word and 税 gets 1, not 2.
    for (const char *w : {"保养", "维修", "洗车", "美容"})
        if (caption.contains(QString::fromUtf8(w)))
            return 1;
    for (const char *w : {"保险", "税"})
        if (caption.contains(QString::fromUtf8(w)))
            return 2;
    for (const char *w : {"路", "桥", "停车"})
        if (caption.contains(QString::fromUtf8(w)))
            return 3;
    // Anything unmatched, an empty caption included, falls into the last part.
    return 4;
}

Overview overview(Connection &conn, int year, const QDate &today)
{
    Overview o;
    o.year = year;
    VehicleCostOptions options;
    options.year = year;
    options.today = today;
    const VehicleCostReport report = vehicleCost(conn, options);
    QVector<int> partOf;
    // partOf is parallel to report.categories; with fuelCategory at -1 no column counts as fuel.
    for (int i = 0; i < report.categories.size(); ++i)
        partOf << costPartOf(report.categories[i], i == report.fuelCategory);
    for (const VehicleCostRow &row : report.rows) {
        // Rows without a vehicle id hold the expenses tied to no vehicle, so they get no entry
        // here.
        if (row.kind != VehicleCostRow::Kind::Year || row.vehicleId.isEmpty())
            continue;
        OverviewVehicle v;
        v.id = row.vehicleId;
        v.name = row.car;
        v.km = row.km;
        v.kmEstimated = row.kmEstimated;
        v.economy = row.economy(2);
        v.electric = row.electric;
        v.perKm = row.perKm(2);
        v.total = row.total;
        for (int i = 0; i < row.costs.size() && i < partOf.size(); ++i)
            v.parts[size_t(partOf[i])] += row.costs[i];
        o.vehicles << v;
    }
    const QVector<ReminderStatus> reminders = reminderStatuses(conn, today, vehicleSettings());
    for (OverviewVehicle &v : o.vehicles)
        for (const ReminderStatus &s : reminders)
            if (s.rec.vehicleId == v.id && s.state != ReminderStatus::State::Closed && s.dueBy.isValid()
                && v.next.size() < 2)
                v.next << s;

    Statement totals = conn.prepare(QStringLiteral(
        "select coalesce(sum(je),0) from DayTotal where Kind=:kind and Rdate>=:from and Rdate<=:to"));
    // One prepared statement serves both sums; reset drops the previous run before the new kind
    // and dates are bound.
    auto total = [&](EntryRole role) {
        totals.reset();
        totals.bind(QStringLiteral("kind"), entryKindOf(role).prefix)
            .bind(QStringLiteral("from"), QStringLiteral("%1-01-01").arg(year))
            .bind(QStringLiteral("to"), QStringLiteral("%1-12-31").arg(year));
        // coalesce turns an empty sum into 0, so Money() is used only when no row comes back at
        // all.
        return totals.next() ? totals.money(0) : Money();
    };
    o.income = total(EntryRole::Income);
    o.expense = total(EntryRole::Expense);
    Statement banks = conn.prepare(QStringLiteral("select ShortName,RMoney from BankType order by BankId"));
    while (banks.next())
        o.balances.push_back({banks.text(0).trimmed(), banks.money(1)});
    return o;
}

} // namespace castrel
