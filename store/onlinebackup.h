// The engine's online backup: a whole database copied page by page from one
// connection into another.
//
// The copy reads the source in one read transaction when taken in one step,
// so it is one consistent state of the source; the destination is written in
// one write transaction of its own, which an unfinished copy rolls back. The
// handle lives beside the connection because it is the engine's, like a
// statement.
#pragma once

#include "db.h"

struct sqlite3_backup;

namespace castrel {

class OnlineBackup {
public:
    // Starts copying source's main database over dest's. Neither may have a
    // statement running on its main database. Throws DbError.
    OnlineBackup(Connection &dest, Connection &source);
    // An unfinished copy is abandoned: dest's write transaction rolls back
    // and dest keeps what it held.
    ~OnlineBackup();
    OnlineBackup(const OnlineBackup &) = delete;
    OnlineBackup &operator=(const OnlineBackup &) = delete;

    // Copies up to pages pages (-1: all that remain). True when the copy is
    // complete and in dest. Throws DbError in the user's words (a busy
    // source, a full disk, …); the copy is abandoned then.
    bool step(int pages);
    // Pages still to copy, and the source's page count, as of the last step.
    int remaining() const;
    int pageCount() const;

private:
    void finish();
    Connection &dest_;    // Not owned.
    Connection &source_;  // Not owned.
    sqlite3_backup *backup_ = nullptr;  // Owned.
};

} // namespace castrel
