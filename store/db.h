// The engine binding: a thin RAII layer over the sqlite3 C API.
//
// One Connection per run (owned by the system values), Statements with named
// parameters (":name") bound by name, rows read by column name (without
// regard to case) or position, and Transactions that roll back unless
// committed. Every engine failure throws DbError carrying SQLite's message.
//
// Values follow the stored conventions of the ledger: yes/no columns hold -1
// (true) and 0 (false), money is an integer count of ten-thousandths, dates are
// texts "yyyy-mm-dd". The application-defined functions that the program's
// statements use (ISNULL, CStr, Format, Weekday, ...) are registered on every
// connection this class opens; ISNULL, left and right are SQLite keywords and
// are written in brackets: [ISNULL](x), [left](s,n), [right](s,n). Lists that
// people choose from (persons, accounts) sort with "collate PINYIN".
#pragma once

#include "money.h"

#include <QByteArrayView>
#include <QCollator>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_mutex;

namespace castrel {

class ServerLink;
class ServerStatement;

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, int code = 0)
        : std::runtime_error(message.toStdString()), message_(message), code_(code) {}
    // The engine's own text, as windows show it after "保存失败...".
    const QString &message() const { return message_; }
    int code() const { return code_; }

private:
    QString message_;
    int code_;
};

class Statement;

class Connection {
public:
    enum class Mode { ReadWrite, ReadWriteCreate, ReadOnly };

    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens path (":memory:" allowed) or a server ledger named by a URI
    // ("postgresql://user@host/db", "?host=/socket/dir" for a local socket);
    // throws DbError. An open connection is closed first. A file that is not
    // a database is refused before anything is written to it.
    void open(const QString &path, Mode mode = Mode::ReadWrite);
    void close();
    bool isOpen() const { return db_ != nullptr || server_ != nullptr; }
    // The file's path, or the server's URI as it was given.
    QString path() const { return path_; }
    // True when the ledger is on a server rather than in a file. Only the
    // data layer asks: what differs between the two lives here.
    bool isServer() const { return server_ != nullptr; }
    // The server as shown to people (no password); empty for a file.
    QString serverName() const;
    // True when every column holds only values of its declared type and
    // integer arithmetic that overflows fails the statement (a server).
    // False for the file engine, where an integer column can take a REAL
    // and an overflowing "x + y" turns REAL without a word.
    bool strictTypes() const { return server_ != nullptr; }

    Statement prepare(const QString &sql);
    // Runs one statement (with no parameters) to its end.
    void exec(const QString &sql);
    // Runs a query and returns the first column of its first row (null when none).
    QVariant scalar(const QString &sql);

    // Schema listing: user tables, and one table's columns (empty when the
    // table does not exist). Look-ups ignore case.
    QStringList tables();
    QStringList columns(const QString &table);
    bool hasTable(const QString &table);
    bool hasColumn(const QString &table, const QString &column);

    bool inTransaction() const;
    qint64 lastInsertRowId() const;
    int changes() const;
    // The file engine's handle; null on a server connection.
    sqlite3 *handle() const { return db_; }

    // Fault injection for tests: the k-th statement executed from now (1 =
    // the next one) fails with an engine error; 0 switches it off.
    void failStatementAfter(int k) { failCountdown_ = k; }
    // Number of statements executed since the connection opened.
    qint64 statementCount() const { return statementCount_; }

private:
    friend class Statement;
    friend class Transaction;
    void noteStatementRun();  // throws when the injected fault is due

    sqlite3 *db_ = nullptr;
    std::unique_ptr<ServerLink> server_;  // set instead of db_ on a server
    QString path_;
    int failCountdown_ = 0;
    qint64 statementCount_ = 0;
};

class Statement {
public:
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    ~Statement();

    // Binding by name; the leading colon is optional. Unknown names throw.
    Statement &bind(const QString &name, const QString &value);
    Statement &bind(const QString &name, const char *value) { return bind(name, QString::fromUtf8(value)); }
    Statement &bind(const QString &name, qint64 value);
    Statement &bind(const QString &name, int value) { return bind(name, qint64(value)); }
    Statement &bind(const QString &name, double value);
    Statement &bind(const QString &name, bool value);  // -1 / 0
    Statement &bind(const QString &name, Money value);
    Statement &bind(const QString &name, const QVariant &value);
    Statement &bindNull(const QString &name);
    bool hasParameter(const QString &name) const;

    // Steps to the next row; false at the end. Throws DbError.
    bool next();
    // Runs to the end (for commands). Returns the number of changed rows.
    int exec();
    void reset();  // ready to run again; bindings are kept

    int columnCount() const;
    QString columnName(int i) const;
    int columnIndex(const QString &name) const;  // -1 when absent; ignores case
    bool hasColumn(const QString &name) const { return columnIndex(name) >= 0; }

    bool isNull(int i) const;
    QString text(int i) const;        // null reads as ""
    qint64 integer(int i) const;      // null reads as 0
    double real(int i) const;
    bool boolean(int i) const;        // any non-zero is true
    Money money(int i) const;         // the stored count of ten-thousandths
    QVariant value(int i) const;

    bool isNull(const QString &c) const { return isNull(need(c)); }
    QString text(const QString &c) const { return text(need(c)); }
    qint64 integer(const QString &c) const { return integer(need(c)); }
    double real(const QString &c) const { return real(need(c)); }
    bool boolean(const QString &c) const { return boolean(need(c)); }
    Money money(const QString &c) const { return money(need(c)); }
    QVariant value(const QString &c) const { return value(need(c)); }

    QString sql() const;

    // ---- lean reading for bulk readers (the record buffer copies a
    // million rows through these): no QString, no QVariant, no conversion.
    // The storage class of a value, as the engine reports it.
    enum class RawType { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };
    // One value of the current row as the engine holds it. utf8 points into
    // the engine's row and stays valid only until the next next(), reset()
    // or destruction of the statement; it is set for Text (and Blob: the
    // bytes) and empty otherwise. integer / real are set for Integer / Real.
    struct RawValue {
        RawType type = RawType::Null;
        qint64 integer = 0;
        double real = 0;
        QByteArrayView utf8;
    };
    // Ask rawType before rawUtf8: reading a Blob as text converts the
    // engine's value in place, and its type reads as Text afterwards.
    RawType rawType(int i) const;
    qint64 rawInt64(int i) const;       // the engine's own conversion; null reads as 0
    double rawDouble(int i) const;      // the same
    QByteArrayView rawUtf8(int i) const; // text (numbers as the engine spells them); a null view for NULL
    // Reads n columns of the current row into out[0..n-1] holding the
    // connection's lock once for all of them (each single call above takes
    // it once per call). A column index outside the result reads as Null.
    void readRaw(const int *columns, int n, RawValue *out) const;

private:
    friend class Connection;
    friend class ConnectionLock;
    Statement(Connection *conn, sqlite3_stmt *stmt);
    Statement(Connection *conn, std::unique_ptr<ServerStatement> server);
    int paramIndex(const QString &name) const;
    int need(const QString &column) const;
    void check(int rc) const;
    void bindServer(const QString &name, const QByteArray &text);

    Connection *conn_ = nullptr;  // Not owned.
    sqlite3_stmt *stmt_ = nullptr;  // Owned.
    // Owned; set instead of stmt_ on a server connection. Every member
    // tests stmt_ first, so the file engine's path costs one branch.
    std::unique_ptr<ServerStatement> server_;
    bool done_ = false;
};

// Holds the connection's own lock (the engine's mutex) while it lives, so
// that a bulk reader's steps and column reads re-enter it cheaply instead of
// taking it anew on every call. Another thread using the connection waits
// meanwhile: hold it over a batch of rows and call pass() between batches.
// Nothing is locked on a connection opened without a mutex.
class ConnectionLock {
public:
    explicit ConnectionLock(const Statement &statement);
    ~ConnectionLock();
    ConnectionLock(const ConnectionLock &) = delete;
    ConnectionLock &operator=(const ConnectionLock &) = delete;
    // Lets a waiting thread in, then holds the lock again.
    void pass();

private:
    sqlite3_mutex *mutex_;
};

// A transaction on the connection: BEGIN on construction (a SAVEPOINT when
// one is already open), rolled back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Connection &conn);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    void rollback();

private:
    Connection &conn_;
    QString savepoint_;  // empty for the outermost transaction
    bool open_ = true;
};

// Registers the program's SQL functions on a connection (done by open()).
void registerSqlFunctions(sqlite3 *db);
// The order of the collation PINYIN, for lists sorted in memory: Chinese
// (China), letter case ignored, digits by value.
QCollator pinyinCollator();

// Jet's "+"-free day arithmetic helpers used by the SQL functions; exposed
// for tests: parse a date text ("yyyy-mm-dd", optionally with a time, or
// "yyyy/m/d") into "yyyy-mm-dd", or "" when it is no date.
QString normaliseDateText(const QString &text);

} // namespace castrel
