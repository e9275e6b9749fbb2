// The PostgreSQL side of the engine binding, over libpq. Only db.cpp uses
// it: a Connection opened on a server URI holds a ServerLink, and each of
// its Statements a ServerStatement; the API above stays the one of db.h.
#pragma once

#include "serversql.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

struct pg_conn;
struct pg_result;

namespace castrel {

class DbError;

class ServerLink {
public:
    // Connects and installs the dialect when the database lacks it (or has
    // an older one). Throws DbError naming the server.
    explicit ServerLink(const QString &uri);
    ~ServerLink();
    ServerLink(const ServerLink &) = delete;
    ServerLink &operator=(const ServerLink &) = delete;

    // The server as shown to people: the URI without a password.
    QString displayName() const { return display_; }
    bool inTransaction() const;
    bool healthy() const;
    // Runs a statement that is already in the server's dialect; throws.
    void run(const QByteArray &sql);
    int lastChanges() const { return changes_; }

    // A prepared statement's name for a translated text, prepared once per
    // connection (the server keeps it for the session).
    QByteArray preparedName(const ServerSql &sql);

    // The error a failed result (or a lost connection) means; clears result.
    DbError failure(pg_result *result) const;

    pg_conn *pg() const { return pg_; }
    void noteChanges(int n) { changes_ = n; }

private:
    void installDialect();

    pg_conn *pg_ = nullptr;  // Owned.
    QString display_;
    QHash<QString, QByteArray> prepared_;
    int changes_ = 0;
};

class ServerStatement {
public:
    ServerStatement(ServerLink *link, const QString &sqliteText);
    ~ServerStatement();
    ServerStatement(const ServerStatement &) = delete;
    ServerStatement &operator=(const ServerStatement &) = delete;

    int paramIndex(const QString &name) const;  // 0-based; -1 when absent
    void bind(int index, const QByteArray &text) { values_[index] = text; nulls_[index] = false; }
    void bindNull(int index) { nulls_[index] = true; }

    // Runs the statement on the first call after a reset; then steps rows.
    bool next();
    void reset();
    bool started() const { return result_ != nullptr; }

    int columnCount() const;
    QString columnName(int i) const;
    bool isNull(int i) const;
    // The value's kind as SQLite would report it: 1 integer, 2 real, 3
    // text, 4 blob, 5 null (a server column's type decides).
    int type(int i) const;
    QByteArrayView bytes(int i) const;  // the value's text (a blob's bytes)
    qint64 integer(int i) const;
    double real(int i) const;
    const QString &sourceText() const { return source_; }

private:
    ServerLink *link_;  // Not owned.
    QString source_;
    ServerSql sql_;
    QVector<QByteArray> values_;
    QVector<bool> nulls_;
    pg_result *result_ = nullptr;  // Owned.
    QVector<int> types_;          // per column, as type()
    mutable QVector<QByteArray> blobs_;  // unescaped bytea of the current row
    int row_ = -1;
    int rows_ = 0;
};

} // namespace castrel
