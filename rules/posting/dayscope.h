// The day a bill loads and takes back: one kind's entries of one date, of
// the users the person working may see, optionally confined to one entry.
//
// The very same condition selects the rows a day bill shows (its day
// query), the rows its save refuses to touch (goods entries) and the rows
// its take-back removes and un-books, so that what is shown is exactly what
// is replaced. Every statement that works on the loaded day builds its
// condition with where() and binds it with bind(); nothing else writes it.
#pragma once

#include <QDate>
#include <QString>

namespace castrel {

class Statement;

struct DayScope {
    QString prefix{};        // entry id prefix of the kind (store/entrykinds.h), e.g. "XFH"
    QDate day{};             // the loaded day
    QString userPattern{};   // "%%" for an administrator, else the user's id: "userid like :userid"
    QString recordFilter{};  // one entry id, or empty for the whole day
    // A transfer is stored as a pair whose rows name each other in TypeId:
    // the filter then matches either row of the pair.
    bool filterMatchesPartner = false;
    // A further fixed condition of the kind over the entry's columns, each
    // column written after "%1" (replaced by the alias and a dot), without
    // parameters: "%1Rye<>0" for loans still open. Empty for none.
    QString extraCondition{};

    // The condition over consume_record (or Stock_record, whose rows carry
    // the same RecordId, Rdate and userid) with the table's alias ("a" ->
    // "a.Rdate"; empty for bare column names), without a leading "where".
    // The id prefix is tested with "+" so that the engine keeps to the date
    // index: a prefix matches a whole kind, a day a few rows of millions.
    // extraCondition is left out for Stock_record (withExtra false).
    QString where(const QString &alias = QString(), bool withExtra = true) const;
    // Binds :rq, :userid and, with a filter, :filter on a statement built
    // with where(); parameters the statement does not use are skipped.
    void bind(Statement &s) const;
    QString dayText() const;  // "yyyy-mm-dd"
};

} // namespace castrel
