/*
 * Keeps a process-wide table of entry openers keyed by upper-cased id prefix; openEntry looks up
 * the first three characters of the record id.
 */
#include "entryopeners.h"

#include <QHash>

namespace castrel {

namespace {
QHash<QString, EntryOpener> &openers()
{
    static QHash<QString, EntryOpener> table;
    return table;
}
} // namespace

void registerEntryOpener(const QString &prefix, EntryOpener opener)
{
    openers().insert(prefix.toUpper(), std::move(opener));
}

bool hasEntryOpener(const QString &prefix)
{
    return openers().contains(prefix.toUpper());
}

bool openEntry(QWidget *parent, const EntryRef &entry)
{
    // Only openers registered under three-character prefixes can be reached here.
    const auto it = openers().constFind(entry.recordId.left(3).toUpper());
    if (it == openers().constEnd() || !*it)
        return false;
    return (*it)(parent, entry);
}

} // namespace castrel
