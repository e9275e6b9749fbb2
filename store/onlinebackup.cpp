/*
 * Wraps SQLite's online backup API. The constructor starts a copy between two open connections,
 * step advances it, and the destructor releases the handle. finish is the one place the handle is
 * released; after it, step throws and both page counts read 0. Every failure becomes a DbError
 * that carries the engine's own message where one is kept.
 */
#include "onlinebackup.h"

#include "engineerrors.h"

#include <sqlite3.h>

namespace castrel {

namespace {

// The engine keeps a failure's text on the connection that failed; a handle
// whose last call succeeded says only "not an error".
QString failureText(int rc, sqlite3 *first, sqlite3 *second)
{
    // The destination is checked before the source, so its message wins when both carry one; a
    // null handle, or one whose last call succeeded, is skipped.
    for (sqlite3 *db : {first, second}) {
        if (!db || sqlite3_errcode(db) == SQLITE_OK)
            continue;
        const QString own = QString::fromUtf8(sqlite3_errmsg(db));
        if (!own.isEmpty() && own != QLatin1String("not an error"))
            return own;
    }
    // With no message on either connection, the generic text for the result code is used.
    return QString::fromUtf8(sqlite3_errstr(rc));
}

} // namespace

OnlineBackup::OnlineBackup(Connection &dest, Connection &source) : dest_(dest), source_(source)
{
    if (!dest.isOpen() || !source.isOpen())
        throw DbError(engineErrorText(SQLITE_MISUSE, QStringLiteral("数据库未连接")), SQLITE_MISUSE);
    backup_ = sqlite3_backup_init(dest.handle(), "main", source.handle(), "main");
    if (!backup_) {
        // sqlite3_backup_init reports its failure on the destination handle, so both the code and
        // the text are read there.
        const int rc = sqlite3_extended_errcode(dest.handle());
        throw DbError(engineErrorText(rc, failureText(rc, dest.handle(), nullptr)), rc);
    }
}

OnlineBackup::~OnlineBackup() { finish(); }

void OnlineBackup::finish()
{
    if (backup_)
        sqlite3_backup_finish(backup_);
    backup_ = nullptr;
}

bool OnlineBackup::step(int pages)
{
    if (!backup_)
        throw DbError(engineErrorText(SQLITE_MISUSE, QStringLiteral("backup finished")), SQLITE_MISUSE);
    // pages is passed straight through, so -1 asks the engine to copy everything that remains in
    // this one call.
    const int rc = sqlite3_backup_step(backup_, pages);
    if (rc == SQLITE_OK)
        return false;
    if (rc == SQLITE_DONE) {
        finish();
        return true;
    }
    // The text is read before finish, because finishing the backup updates the destination's error
    // state.
    const QString text = failureText(rc, dest_.handle(), source_.handle());
    finish();
    throw DbError(engineErrorText(rc, text), rc);
}

// Returns 0 once the handle is gone, whether the copy completed or failed.
int OnlineBackup::remaining() const { return backup_ ? sqlite3_backup_remaining(backup_) : 0; }
int OnlineBackup::pageCount() const { return backup_ ? sqlite3_backup_pagecount(backup_) : 0; }

} // namespace castrel
