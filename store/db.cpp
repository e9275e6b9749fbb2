#include "db.h"

#include "engineerrors.h"
#include "serverengine.h"
#include "stringtable.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace castrel {

namespace {

QString engineMessage(sqlite3 *db, int rc)
{
    QString text;
    if (db) {
        const char *m = sqlite3_errmsg(db);
        if (m && *m)
            text = QString::fromUtf8(m);
    }
    // A handle whose last call succeeded says "not an error": the code is
    // then the only truth.
    if (text.isEmpty() || text == QLatin1String("not an error"))
        text = QString::fromUtf8(sqlite3_errstr(rc));
    return engineErrorText(rc, text);
}

// A file that exists and is not empty must start with SQLite's header before
// we let the engine open it for writing; the engine itself would happily
// accept any file and only complain later, possibly after writing a journal.
bool looksLikeDatabase(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    if (f.size() == 0)
        return true;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

} // namespace

QString engineErrorText(int rc, const QString &engineText)
{
    int number = 0;
    switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: number = 1368; break;
    case SQLITE_FULL: number = 3200; break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: number = 3201; break;
    case SQLITE_READONLY:
        // A writable file in a folder that cannot be written: the journal
        // has nowhere to go, and the folder is what must change.
        number = rc == SQLITE_READONLY_DIRECTORY ? 3202 : 1363;
        break;
    case SQLITE_IOERR: number = rc == SQLITE_IOERR_NOMEM ? 3205 : 3203; break;
    case SQLITE_CANTOPEN: number = 3204; break;
    case SQLITE_NOMEM: number = 3205; break;
    case SQLITE_PERM:
    case SQLITE_AUTH: number = 3206; break;
    case SQLITE_TOOBIG: number = 3207; break;
    default: return engineText;
    }
    return S(number) + QStringLiteral("（%1）").arg(engineText);
}

int primaryCode(const DbError &e) { return e.code() & 0xff; }

bool isBusy(const DbError &e) { return primaryCode(e) == SQLITE_BUSY || primaryCode(e) == SQLITE_LOCKED; }

void setBusyTimeout(Connection &conn, int ms)
{
    if (conn.handle())
        sqlite3_busy_timeout(conn.handle(), ms);
}

// ---------------------------------------------------------------- Connection

Connection::Connection() = default;

Connection::~Connection() { close(); }

void Connection::open(const QString &path, Mode mode)
{
    close();
    if (isServerUri(path)) {
        // A server ledger: opened read-write whatever the mode asks; a
        // read-only look is a matter of the server's rights there.
        server_ = std::make_unique<ServerLink>(path);
        path_ = path;
        statementCount_ = 0;
        return;
    }
    const bool memory = path == QLatin1String(":memory:") || path.isEmpty();
    if (!memory) {
        QFileInfo fi(path);
        if (fi.exists() && !fi.isFile())
            throw DbError(QStringLiteral("不是数据库文件: %1").arg(path));
        if (fi.exists() && !looksLikeDatabase(path))
            throw DbError(QStringLiteral("不是数据库文件（file is not a database）: %1").arg(path), SQLITE_NOTADB);
        if (!fi.exists() && mode != Mode::ReadWriteCreate)
            throw DbError(engineErrorText(SQLITE_CANTOPEN, QStringLiteral("%1: %2").arg(QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)), path)),
                          SQLITE_CANTOPEN);
    }
    // Serialized mode on purpose. The schema upgrade runs on a worker thread
    // at start-up while the main thread waits for it in an event loop (the
    // splash keeps painting, its timers fire, the worker's messages are shown
    // by the main thread); only convention keeps that loop from reaching the
    // connection, so the engine's own lock stays as the guarantee. Its cost
    // is kept small where it matters: bulk readers hold it over batches of
    // rows (ConnectionLock) and read a row with one call (Statement::readRaw),
    // so the engine's own per-call locking is a cheap re-entry. A connection
    // without a mutex would save a few tens of milliseconds more per million
    // rows, not worth a data race should that convention ever slip.
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    sqlite3 *db = nullptr;
    const QByteArray p = memory ? QByteArray(":memory:") : QFile::encodeName(path);
    int rc = sqlite3_open_v2(p.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        QString msg = engineMessage(db, rc);
        sqlite3_close(db);
        throw DbError(msg, rc);
    }
    db_ = db;
    path_ = memory ? QStringLiteral(":memory:") : path;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    registerSqlFunctions(db_);
    try {
        // Read the header now so a damaged file is refused at open, not later.
        exec(QStringLiteral("PRAGMA schema_version"));
        if (mode != Mode::ReadOnly) {
            exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
            // EXTRA, not FULL: with a rollback journal a commit is final when
            // the journal file is deleted, and only EXTRA syncs the folder
            // after that deletion. Under FULL a power cut just after a commit
            // was reported can bring the journal back, and the next open rolls
            // the committed bill back.
            exec(QStringLiteral("PRAGMA synchronous=EXTRA"));
        }
    } catch (...) {
        close();
        throw;
    }
    statementCount_ = 0;
}

void Connection::close()
{
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    server_.reset();
    path_.clear();
}

QString Connection::serverName() const { return server_ ? server_->displayName() : QString(); }

void Connection::noteStatementRun()
{
    ++statementCount_;
    if (failCountdown_ > 0 && --failCountdown_ == 0)
        throw DbError(QStringLiteral("injected failure of statement %1").arg(statementCount_), SQLITE_IOERR);
}

Statement Connection::prepare(const QString &sql)
{
    if (server_)
        return Statement(this, std::make_unique<ServerStatement>(server_.get(), sql));
    if (!db_)
        throw DbError(QStringLiteral("数据库未连接"), SQLITE_MISUSE);
    sqlite3_stmt *stmt = nullptr;
    const QByteArray u = sql.toUtf8();
    int rc = sqlite3_prepare_v2(db_, u.constData(), int(u.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw DbError(engineMessage(db_, rc), rc);
    }
    if (!stmt)  // only blanks or a comment
        throw DbError(QStringLiteral("empty statement"), SQLITE_MISUSE);
    return Statement(this, stmt);
}

void Connection::exec(const QString &sql)
{
    prepare(sql).exec();
}

QVariant Connection::scalar(const QString &sql)
{
    Statement s = prepare(sql);
    if (!s.next())
        return {};
    return s.value(0);
}

QStringList Connection::tables()
{
    QStringList out;
    Statement s = prepare(server_ ? QStringLiteral(
        "select table_name from information_schema.tables where table_schema = current_schema()"
        " and table_type = 'BASE TABLE' order by 1") : QStringLiteral(
        "select name from sqlite_master where type='table' and name not like 'sqlite_%' order by name"));
    while (s.next())
        out << s.text(0);
    return out;
}

QStringList Connection::columns(const QString &table)
{
    QStringList out;
    Statement s = prepare(server_ ? QStringLiteral(
        "select column_name from information_schema.columns where table_schema = current_schema()"
        " and table_name = lower(:t) order by ordinal_position") : QStringLiteral("select name from pragma_table_info(:t)"));
    s.bind(QStringLiteral("t"), table);
    while (s.next())
        out << s.text(0);
    return out;
}

bool Connection::hasTable(const QString &table)
{
    return tables().contains(table, Qt::CaseInsensitive);
}

bool Connection::hasColumn(const QString &table, const QString &column)
{
    return columns(table).contains(column, Qt::CaseInsensitive);
}

bool Connection::inTransaction() const
{
    if (server_)
        return server_->inTransaction();
    return db_ && !sqlite3_get_autocommit(db_);
}

qint64 Connection::lastInsertRowId() const
{
    if (server_) {
        // The value the last identity column handed out in this session.
        Statement s = const_cast<Connection *>(this)->prepare(QStringLiteral("select lastval()"));
        return s.next() ? s.integer(0) : 0;
    }
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int Connection::changes() const
{
    if (server_)
        return server_->lastChanges();
    return db_ ? sqlite3_changes(db_) : 0;
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Connection *conn, sqlite3_stmt *stmt) : conn_(conn), stmt_(stmt) {}

Statement::Statement(Connection *conn, std::unique_ptr<ServerStatement> server)
    : conn_(conn), server_(std::move(server))
{
}

Statement::Statement(Statement &&o) noexcept
    : conn_(o.conn_), stmt_(o.stmt_), server_(std::move(o.server_)), done_(o.done_)
{
    o.stmt_ = nullptr;
}

Statement &Statement::operator=(Statement &&o) noexcept
{
    if (this != &o) {
        sqlite3_finalize(stmt_);
        conn_ = o.conn_;
        stmt_ = o.stmt_;
        server_ = std::move(o.server_);
        done_ = o.done_;
        o.stmt_ = nullptr;
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

QString Statement::sql() const
{
    if (!stmt_ && server_)
        return server_->sourceText();
    return QString::fromUtf8(sqlite3_sql(stmt_));
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw DbError(engineMessage(conn_->db_, rc), rc);
}

int Statement::paramIndex(const QString &name) const
{
    if (!stmt_ && server_) {
        const int i = server_->paramIndex(name);
        if (i < 0)
            throw DbError(QStringLiteral("no parameter %1 in statement").arg(name), SQLITE_RANGE);
        return i;
    }
    QString n = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
    int idx = sqlite3_bind_parameter_index(stmt_, n.toUtf8().constData());
    if (idx == 0) {
        // Parameter names are matched without regard to case, like columns.
        const int count = sqlite3_bind_parameter_count(stmt_);
        for (int i = 1; i <= count; ++i) {
            const char *pn = sqlite3_bind_parameter_name(stmt_, i);
            if (pn && QString::fromUtf8(pn).compare(n, Qt::CaseInsensitive) == 0)
                return i;
        }
        throw DbError(QStringLiteral("no parameter %1 in statement").arg(n), SQLITE_RANGE);
    }
    return idx;
}

bool Statement::hasParameter(const QString &name) const
{
    try {
        paramIndex(name);
        return true;
    } catch (const DbError &) {
        return false;
    }
}

void Statement::bindServer(const QString &name, const QByteArray &text)
{
    // Every value goes as text, its type left for the server to take from
    // where the parameter stands (a column, a comparison), as SQLite's
    // values take the column's affinity.
    server_->bind(paramIndex(name), text);
}

Statement &Statement::bind(const QString &name, const QString &value)
{
    if (!stmt_ && server_) {
        bindServer(name, value.toUtf8());
        return *this;
    }
    const QByteArray u = value.toUtf8();
    check(sqlite3_bind_text(stmt_, paramIndex(name), u.constData(), int(u.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bind(const QString &name, qint64 value)
{
    if (!stmt_ && server_) {
        bindServer(name, QByteArray::number(value));
        return *this;
    }
    check(sqlite3_bind_int64(stmt_, paramIndex(name), value));
    return *this;
}

Statement &Statement::bind(const QString &name, double value)
{
    if (!stmt_ && server_) {
        bindServer(name, QByteArray::number(value, 'g', 17));
        return *this;
    }
    check(sqlite3_bind_double(stmt_, paramIndex(name), value));
    return *this;
}

Statement &Statement::bind(const QString &name, bool value)
{
    return bind(name, qint64(value ? -1 : 0));
}

Statement &Statement::bind(const QString &name, Money value)
{
    return bind(name, value.raw());
}

Statement &Statement::bindNull(const QString &name)
{
    if (!stmt_ && server_) {
        server_->bindNull(paramIndex(name));
        return *this;
    }
    check(sqlite3_bind_null(stmt_, paramIndex(name)));
    return *this;
}

Statement &Statement::bind(const QString &name, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return bindNull(name);
    switch (v.typeId()) {
    case QMetaType::Bool: return bind(name, v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
        return bind(name, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(name, v.toDouble());
    default:
        return bind(name, v.toString());
    }
}

bool Statement::next()
{
    if (done_)
        return false;
    if (!stmt_ && server_) {
        if (!server_->started())
            conn_->noteStatementRun();
        if (server_->next())
            return true;
        done_ = true;
        return false;
    }
    if (sqlite3_stmt_busy(stmt_) == 0)
        conn_->noteStatementRun();
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        done_ = true;
        return false;
    }
    QString msg = engineMessage(conn_->db_, rc);
    sqlite3_reset(stmt_);
    throw DbError(msg, rc);
}

int Statement::exec()
{
    while (next()) {
    }
    return conn_->changes();
}

void Statement::reset()
{
    if (!stmt_ && server_) {
        server_->reset();
        done_ = false;
        return;
    }
    sqlite3_reset(stmt_);
    done_ = false;
}

int Statement::columnCount() const
{
    if (!stmt_ && server_)
        return server_->columnCount();
    return sqlite3_column_count(stmt_);
}

QString Statement::columnName(int i) const
{
    if (!stmt_ && server_)
        return server_->columnName(i);
    return QString::fromUtf8(sqlite3_column_name(stmt_, i));
}

int Statement::columnIndex(const QString &name) const
{
    const int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Statement::need(const QString &column) const
{
    int i = columnIndex(column);
    if (i < 0)
        throw DbError(QStringLiteral("no column %1 in result").arg(column), SQLITE_RANGE);
    return i;
}

bool Statement::isNull(int i) const
{
    if (!stmt_ && server_)
        return server_->isNull(i);
    return sqlite3_column_type(stmt_, i) == SQLITE_NULL;
}

QString Statement::text(int i) const
{
    if (!stmt_ && server_) {
        if (server_->type(i) == SQLITE_FLOAT)
            return QString::number(server_->real(i), 'g', 15);
        const QByteArrayView b = server_->bytes(i);
        return QString::fromUtf8(b.data(), b.size());
    }
    const int t = sqlite3_column_type(stmt_, i);
    if (t == SQLITE_NULL)
        return QString();
    if (t == SQLITE_FLOAT)
        return QString::number(sqlite3_column_double(stmt_, i), 'g', 15);
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, i));
    return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i));
}

qint64 Statement::integer(int i) const
{
    if (!stmt_ && server_) {
        if (server_->type(i) == SQLITE_FLOAT) {
            const double d = server_->real(i);
            return qint64(d < 0 ? d - 0.5 : d + 0.5);
        }
        return server_->integer(i);
    }
    if (sqlite3_column_type(stmt_, i) == SQLITE_FLOAT) {
        double d = sqlite3_column_double(stmt_, i);
        return qint64(d < 0 ? d - 0.5 : d + 0.5);
    }
    return sqlite3_column_int64(stmt_, i);
}

double Statement::real(int i) const
{
    if (!stmt_ && server_)
        return server_->real(i);
    return sqlite3_column_double(stmt_, i);
}

bool Statement::boolean(int i) const
{
    if (!stmt_ && server_)
        return server_->type(i) == SQLITE_TEXT ? QStringList{QStringLiteral("true"), QStringLiteral("是")}.contains(text(i).trimmed(), Qt::CaseInsensitive) || text(i).trimmed().toLongLong() != 0
                                               : server_->integer(i) != 0;
    if (sqlite3_column_type(stmt_, i) == SQLITE_TEXT) {
        const QString t = text(i).trimmed();
        return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("是")
            || (t.toLongLong() != 0);
    }
    return sqlite3_column_int64(stmt_, i) != 0;
}

Money Statement::money(int i) const
{
    // A stored money value is always an integer count; a REAL can only come
    // from an expression that divides, and is rounded to a whole count here.
    if (!stmt_ && server_)
        return Money::fromRaw(integer(i));
    if (sqlite3_column_type(stmt_, i) == SQLITE_FLOAT)
        return Money::fromRaw(integer(i));
    return Money::fromRaw(sqlite3_column_int64(stmt_, i));
}

QVariant Statement::value(int i) const
{
    if (!stmt_ && server_) {
        switch (server_->type(i)) {
        case SQLITE_INTEGER: return QVariant(server_->integer(i));
        case SQLITE_FLOAT: return QVariant(server_->real(i));
        case SQLITE_NULL: return QVariant();
        case SQLITE_BLOB: return QVariant(server_->bytes(i).toByteArray());
        default: return QVariant(text(i));
        }
    }
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt_, i));
    case SQLITE_NULL: return QVariant();
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt_, i)),
                                   sqlite3_column_bytes(stmt_, i)));
    default: return QVariant(text(i));
    }
}

Statement::RawType Statement::rawType(int i) const
{
    if (!stmt_ && server_)
        return RawType(server_->type(i));
    return RawType(sqlite3_column_type(stmt_, i));
}

qint64 Statement::rawInt64(int i) const
{
    if (!stmt_ && server_)
        return server_->integer(i);
    return sqlite3_column_int64(stmt_, i);
}

double Statement::rawDouble(int i) const
{
    if (!stmt_ && server_)
        return server_->real(i);
    return sqlite3_column_double(stmt_, i);
}

QByteArrayView Statement::rawUtf8(int i) const
{
    if (!stmt_ && server_) {
        if (server_->isNull(i))
            return {};
        return server_->bytes(i);
    }
    // text first, then bytes: the order in which the engine's own
    // documentation keeps the pointer valid.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, i));
    if (!p)
        return {};
    return QByteArrayView(p, sqlite3_column_bytes(stmt_, i));
}

void Statement::readRaw(const int *columns, int n, RawValue *out) const
{
    if (!stmt_ && server_) {
        const int count = server_->columnCount();
        for (int k = 0; k < n; ++k) {
            RawValue &r = out[k];
            const int i = columns[k];
            r = RawValue();
            if (i < 0 || i >= count)
                continue;
            r.type = RawType(server_->type(i));
            if (r.type == RawType::Integer)
                r.integer = server_->integer(i);
            else if (r.type == RawType::Real)
                r.real = server_->real(i);
            else if (r.type != RawType::Null)
                r.utf8 = server_->bytes(i);
        }
        return;
    }
    // sqlite3_column_value hands out an "unprotected" value: reading it is
    // safe only while the connection's mutex is held, which is what the
    // explicit hold below provides (the engine's own enter inside
    // sqlite3_column_value is then a cheap recursive one). On a connection
    // opened without a mutex, sqlite3_db_mutex is null and this is a no-op.
    sqlite3_mutex *mutex = sqlite3_db_mutex(sqlite3_db_handle(stmt_));
    sqlite3_mutex_enter(mutex);
    const int count = sqlite3_data_count(stmt_);
    for (int k = 0; k < n; ++k) {
        RawValue &r = out[k];
        const int i = columns[k];
        if (i < 0 || i >= count) {
            r = RawValue();
            continue;
        }
        sqlite3_value *v = sqlite3_column_value(stmt_, i);
        r.type = RawType(sqlite3_value_type(v));
        switch (r.type) {
        case RawType::Integer:
            r.integer = sqlite3_value_int64(v);
            r.utf8 = {};
            break;
        case RawType::Real:
            r.real = sqlite3_value_double(v);
            r.utf8 = {};
            break;
        case RawType::Text: {
            const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
            r.utf8 = p ? QByteArrayView(p, sqlite3_value_bytes(v)) : QByteArrayView("", 0);
            break;
        }
        case RawType::Blob: {
            const auto *p = static_cast<const char *>(sqlite3_value_blob(v));
            r.utf8 = QByteArrayView(p, p ? sqlite3_value_bytes(v) : 0);
            break;
        }
        case RawType::Null: r.utf8 = {}; break;
        }
    }
    sqlite3_mutex_leave(mutex);
}

// ---------------------------------------------------------------- ConnectionLock

ConnectionLock::ConnectionLock(const Statement &statement)
    // A server statement has no engine lock to hold (entering null is a no-op).
    : mutex_(statement.stmt_ ? sqlite3_db_mutex(sqlite3_db_handle(statement.stmt_)) : nullptr)
{
    sqlite3_mutex_enter(mutex_);
}

ConnectionLock::~ConnectionLock() { sqlite3_mutex_leave(mutex_); }

void ConnectionLock::pass()
{
    sqlite3_mutex_leave(mutex_);
    sqlite3_mutex_enter(mutex_);
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Connection &conn) : conn_(conn)
{
    static int serial = 0;
    if (conn_.inTransaction()) {
        savepoint_ = QStringLiteral("sp_%1").arg(++serial);
        conn_.exec(QStringLiteral("SAVEPOINT ") + savepoint_);
    } else {
        conn_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
}

Transaction::~Transaction()
{
    if (open_) {
        try {
            rollback();
        } catch (...) {
            // A destructor cannot report; the engine rolls back on close anyway.
        }
    }
}

void Transaction::commit()
{
    if (!open_)
        return;
    if (savepoint_.isEmpty())
        conn_.exec(QStringLiteral("COMMIT"));
    else
        conn_.exec(QStringLiteral("RELEASE ") + savepoint_);
    open_ = false;
}

void Transaction::rollback()
{
    if (!open_)
        return;
    open_ = false;
    // Rolling back must not be stopped by an injected fault.
    const int saved = conn_.failCountdown_;
    conn_.failCountdown_ = 0;
    if (conn_.server_) {
        // A lost connection has rolled back on the server already.
        try {
            if (savepoint_.isEmpty()) {
                if (conn_.inTransaction())
                    conn_.server_->run("ROLLBACK");
            } else {
                const QByteArray sp = savepoint_.toUtf8();
                conn_.server_->run("ROLLBACK TO SAVEPOINT " + sp);
                conn_.server_->run("RELEASE SAVEPOINT " + sp);
            }
        } catch (const DbError &) {
        }
    } else if (savepoint_.isEmpty()) {
        if (conn_.inTransaction())
            sqlite3_exec(conn_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        const QByteArray sp = savepoint_.toUtf8();
        sqlite3_exec(conn_.handle(), ("ROLLBACK TO " + sp).constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(conn_.handle(), ("RELEASE " + sp).constData(), nullptr, nullptr, nullptr);
    }
    conn_.failCountdown_ = saved;
}

} // namespace castrel
