// Changing a balance adjustment (a BTZ entry, which sets an account's
// balance by a signed amount): its date and amount are rewritten and its
// account moves by the difference, in one transaction. The old amount and
// the account come from the stored entry, never from a list's rounded text.
#pragma once

#include "db.h"
#include "money.h"

#include <QDate>
#include <QString>
#include <optional>

namespace castrel {

struct AdjustmentEntry {
    QString recordId;
    QDate date;
    Money amount;
    QString bankId;
    QString bankName;   // the account's short name ("" when it is missing)
    QString personName;
};

// Whether an id is one of an adjustment (its kind in the entry-kinds table).
bool isAdjustmentId(const QString &recordId);
// The stored adjustment, nothing when the id is none or no longer stored.
// Throws DbError.
std::optional<AdjustmentEntry> readAdjustment(Connection &conn, const QString &recordId);
// Writes the new date and amount and moves the account by new - old. False
// (nothing written) for an id that is no adjustment. Throws WriteRefused
// (string 2308 when the entry is gone, 2302 for an amount out of range) or
// DbError; nothing is written then.
bool adjustEntry(Connection &conn, const QString &recordId, const QDate &newDate, Money newAmount);

} // namespace castrel
