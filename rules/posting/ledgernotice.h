// The notice that the ledger's entries have changed: a bill was saved, an
// entry adjusted, an import booked or undone. Windows that show figures from
// the ledger listen and bring themselves up to date, so that no open window
// keeps old figures after a save made elsewhere.
//
// Sent after the change is committed, never for a refused or failed save.
// Listeners on the main thread hear of a change made on another thread
// through a queued call.
#pragma once

#include <QObject>

namespace castrel {

class LedgerNotice : public QObject {
    Q_OBJECT
public:
    static LedgerNotice &instance();
    // Tells every listener that entries were written.
    static void entriesChanged() { emit instance().changed(); }

signals:
    void changed();

private:
    LedgerNotice() = default;
};

} // namespace castrel
