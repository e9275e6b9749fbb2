// 概览: the year at a glance. Per vehicle: km driven (estimated or not),
// litres per 100 km, cost per km, the costs split into fuel, upkeep,
// insurance and tax, tolls and parking, and the rest, and its next
// reminders; then the year's income and expenses and every account's
// balance. It reads the cost report of the year (one date range of the
// ledger), the kept day totals and the kept balances, never the whole
// ledger.
#pragma once

#include "db.h"
#include "money.h"
#include "vehiclereminders.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <array>
#include <optional>

namespace castrel {

// The five parts of a car's costs, in this order: fuel, upkeep
// (保养维修, 洗车美容), insurance and tax, tolls and parking, the rest.
// Captions: S(3745)..S(3749).
constexpr int kCostParts = 5;

struct OverviewVehicle {
    QString id, name;
    qint64 km = 0;
    bool kmEstimated = false;
    std::optional<double> economy;   // L (kWh) per 100 km
    bool electric = false;
    std::optional<Money> perKm;      // cost per km, two decimals
    Money total;
    std::array<Money, kCostParts> parts{};
    QVector<ReminderStatus> next;    // its soonest two reminders not closed
};

struct Overview {
    int year = 0;
    QVector<OverviewVehicle> vehicles;
    Money income, expense;            // the year's, from the kept day totals
    QVector<QPair<QString, Money>> balances;  // account short name, balance
};

// The top-level expense category's part (0..4) by its caption.
int costPartOf(const QString &topCaption, bool isFuel);

Overview overview(Connection &conn, int year, const QDate &today);

} // namespace castrel
