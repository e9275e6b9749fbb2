// Opening one ledger entry in the window that made it. The flow windows show
// entries of every kind but link no bill window: each bill window registers
// an opener for the id prefixes it writes (store/entrykinds.h), and a flow
// window asks openEntry() for the row the user double-clicked.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace castrel {

// What a flow row hands to the window of its entry.
struct EntryRef {
    QString recordId;   // RecordId, e.g. "XFH00000012"
    QString typeId;     // TypeId (a transfer's partner leg), trimmed
    QString date;       // Rdate as "yyyy-mm-dd"
    QString userName;   // the entry's person (UserName)
    QString bankId;     // the entry's account
};

// Opens the entry modally over parent and returns when the user closes that
// window. True when a window was opened.
using EntryOpener = std::function<bool(QWidget *parent, const EntryRef &entry)>;

// Registers the opener of the entries whose id starts with prefix; a second
// registration for the same prefix replaces the first.
void registerEntryOpener(const QString &prefix, EntryOpener opener);
// Opens the entry with the opener of its prefix; false when none is
// registered (nothing happens then).
bool openEntry(QWidget *parent, const EntryRef &entry);
bool hasEntryOpener(const QString &prefix);

} // namespace castrel
