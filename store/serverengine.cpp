/*
 * Runs the program's SQLite-written statements against a PostgreSQL server through libpq.
 * ServerLink opens the connection, fixes the session's date and float output, installs the server
 * dialect when its marker is missing or stale, caches prepared statements by text, and turns
 * server failures into DbError with SQLite result codes. ServerStatement translates its text with
 * toServerSql, holds the bound parameter values, and runs on the first next(). After that it walks
 * the stored rows and reports columns with SQLite's type numbers: 1 integer, 2 real, 3 text, 4
 * blob, 5 null. reset() drops the result so the following next() runs the statement again.
 */
#include "serverengine.h"

#include "db.h"
#include "stringtable.h"

#include <QCryptographicHash>
#include <QUrl>
#include <cstdlib>
#include <libpq-fe.h>

namespace castrel {

namespace {

// Type oids of the server's built-in types (pg_type.h); any other type
// (citext, text, varchar, dates) reads as text.
enum : unsigned {
    kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26,
    kFloat4 = 700, kFloat8 = 701, kNumeric = 1700,
};

// SQLite's result codes (sqlite3.h), so that a server failure is judged by
// the same rules as a file's (isBusy, the user's words for it).
enum { kError = 1, kPerm = 3, kBusy = 5, kNoMem = 7, kIoErr = 10, kFull = 13, kCantOpen = 14, kConstraint = 19 };

QString hideSecret(const QString &uri)
{
    QUrl u(uri);
    if (!u.isValid())
        return uri;
    u.setPassword(QString());
    QString shown = u.toString(QUrl::RemovePassword);
    // The password may also be a query item.
    const int p = shown.indexOf(QLatin1String("password="), 0, Qt::CaseInsensitive);
    if (p >= 0) {
        int end = shown.indexOf(QLatin1Char('&'), p);
        // With no '&' after it, the item runs to the end; otherwise its '&' goes with it. A '?' or
        // '&' left at the end is chopped, so "db?password=x" ends as "db".
        shown.remove(p, (end < 0 ? shown.size() : end + 1) - p);
        if (shown.endsWith(QLatin1Char('?')) || shown.endsWith(QLatin1Char('&')))
            shown.chop(1);
    }
    return shown;
}

QString serverText(pg_conn *pg, pg_result *r)
{
    // Prefers the result's message and falls back to the connection's when there is no result or
    // the result carries no text.
    QString text = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(pg)).trimmed();
    if (text.isEmpty() && pg)
        text = QString::fromUtf8(PQerrorMessage(pg)).trimmed();
    return text;
}

} // namespace

// ---------------------------------------------------------------- ServerLink

ServerLink::ServerLink(const QString &uri) : display_(hideSecret(uri))
{
    const QByteArray u = uri.toUtf8();
    pg_ = PQconnectdb(u.constData());
    // Errors name the server by display_, the URI without its password.
    if (!pg_ || PQstatus(pg_) != CONNECTION_OK) {
        const QString why = pg_ ? QString::fromUtf8(PQerrorMessage(pg_)).trimmed() : QString();
        PQfinish(pg_);
        pg_ = nullptr;
        throw DbError(S(4000).arg(display_) + QStringLiteral("（%1）").arg(why), kCantOpen);
    }
    PQsetClientEncoding(pg_, "UTF8");
    // Notices (e.g. "relation already exists, skipping") are not errors.
    PQsetNoticeProcessor(pg_, [](void *, const char *) {}, nullptr);
    // A constructor that throws gets no destructor call, so the handle is finished here before the
    // exception is rethrown.
    try {
        run("set datestyle = 'ISO, YMD'");
        run("set extra_float_digits = 1");
        installDialect();
    } catch (...) {
        PQfinish(pg_);
        pg_ = nullptr;
        throw;
    }
}

ServerLink::~ServerLink() { PQfinish(pg_); }

bool ServerLink::inTransaction() const
{
    const auto s = PQtransactionStatus(pg_);
    // ACTIVE and INERROR count too: a command is running, or a failed transaction still waits for
    // its rollback.
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

bool ServerLink::healthy() const { return pg_ && PQstatus(pg_) == CONNECTION_OK; }

DbError ServerLink::failure(pg_result *r) const
{
    // Frees r, so callers throw the returned error and must not touch r again. SQLSTATE class 08
    // (connection) and 57P (operator intervention) mean a lost link; 40001, 40P01 and 55P03
    // (serialization, deadlock, lock not available) map to busy so retry rules match a file's;
    // class 23 is an integrity constraint.
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const QString code = QString::fromLatin1(state ? state : "");
    QString text = serverText(pg_, r);
    PQclear(r);
    if (PQstatus(pg_) != CONNECTION_OK || code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P")))
        return DbError(S(4001).arg(display_) + QStringLiteral("（%1）").arg(text), kIoErr);
    if (code == QLatin1String("40001") || code == QLatin1String("40P01") || code == QLatin1String("55P03"))
        return DbError(S(4002).arg(display_) + QStringLiteral("（%1）").arg(text), kBusy);
    if (code == QLatin1String("53100"))
        return DbError(S(3200) + QStringLiteral("（%1）").arg(text), kFull);
    if (code == QLatin1String("53200"))
        return DbError(S(3205) + QStringLiteral("（%1）").arg(text), kNoMem);
    if (code == QLatin1String("42501"))
        return DbError(S(4004) + QStringLiteral("（%1）").arg(text), kPerm);
    if (code.startsWith(QLatin1String("23")))
        return DbError(text, kConstraint);
    return DbError(text, kError);
}

void ServerLink::run(const QByteArray &sql)
{
    pg_result *r = PQexec(pg_, sql.constData());
    const auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw failure(r);
    // PQcmdTuples gives "" for commands without a row count, which atoi reads as 0.
    changes_ = std::atoi(PQcmdTuples(r));
    PQclear(r);
}

QByteArray ServerLink::preparedName(const ServerSql &sql)
{
    const auto found = prepared_.constFind(sql.text);
    if (found != prepared_.cend())
        return *found;
    // Names follow the cache size: the first distinct text becomes cx1, the second cx2. A failed
    // prepare throws before insert, so nothing is cached for it. Parameter types are left to the
    // server.
    const QByteArray name = "cx" + QByteArray::number(prepared_.size() + 1);
    pg_result *r = PQprepare(pg_, name.constData(), sql.text.toUtf8().constData(), int(sql.params.size()), nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        throw failure(r);
    PQclear(r);
    prepared_.insert(sql.text, name);
    return name;
}

void ServerLink::installDialect()
{
    // One marker says which dialect the database holds (a digest of its
    // statements, so that a changed one is installed again); the
    // first connection to find it missing installs it under a lock, so two
    // machines starting at once do not collide.
    const QStringList statements = serverDialectStatements();
    // The marker is "castrel dialect " plus the first 16 hex digits of the SHA-1 of the
    // newline-joined statements. It is stored as the comment on cx_ymd(text).
    const QByteArray marker = "castrel dialect "
        + QCryptographicHash::hash(statements.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    auto current = [&] {
        // When the function does not exist, to_regprocedure is null, so the description is null
        // and reads as "". That fails the compare just as a stale marker does.
        pg_result *r = PQexec(pg_, "select obj_description(to_regprocedure('cx_ymd(text)'), 'pg_proc')");
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            throw failure(r);
        const bool same = PQntuples(r) == 1 && QByteArray(PQgetvalue(r, 0, 0)) == marker;
        PQclear(r);
        return same;
    };
    if (current())
        return;
    run("begin");
    try {
        // The advisory lock lasts until commit or rollback. Checking again under it lets a
        // connection that waited skip the install the other has just done.
        run("select pg_advisory_xact_lock(7306551)");
        if (!current()) {
            for (const QString &st : statements)
                run(st.toUtf8());
            run("comment on function cx_ymd(text) is '" + marker + "'");
        }
        run("commit");
    } catch (...) {
        // The rollback's own result is discarded so that the original exception is the one that
        // propagates.
        PQclear(PQexec(pg_, "rollback"));
        throw;
    }
}

// ---------------------------------------------------------------- ServerStatement

ServerStatement::ServerStatement(ServerLink *link, const QString &sqliteText)
    : link_(link), source_(sqliteText), sql_(toServerSql(sqliteText))
{
    values_.resize(sql_.params.size());
    // Every parameter is null until a value is bound.
    nulls_.fill(true, sql_.params.size());
}

ServerStatement::~ServerStatement() { PQclear(result_); }

int ServerStatement::paramIndex(const QString &name) const
{
    // Lookup lowercases the name and drops a leading colon; indexOf gives -1 for a name the
    // statement lacks.
    QString n = name.toLower();
    if (n.startsWith(QLatin1Char(':')))
        n.remove(0, 1);
    return int(sql_.params.indexOf(n));
}

bool ServerStatement::next()
{
    // The query runs only here, on the first next() after construction or reset; later calls just
    // move through the stored rows. Null parameters go as null pointers, and every value is sent
    // as text.
    if (!result_) {
        const int n = int(sql_.params.size());
        QVector<const char *> values(n);
        for (int i = 0; i < n; ++i)
            values[i] = nulls_[i] ? nullptr : values_[i].constData();
        pg_result *r;
        if (sql_.params.isEmpty())
            // Statements without parameters are mostly run once (the
            // schema's, the transactions'): not worth a prepared name each.
            r = PQexecParams(link_->pg(), sql_.text.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        else
            r = PQexecPrepared(link_->pg(), link_->preparedName(sql_).constData(), n, values.constData(), nullptr,
                               nullptr, 0);
        const auto st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            throw link_->failure(r);
        result_ = r;
        rows_ = PQntuples(r);
        row_ = -1;
        link_->noteChanges(std::atoi(PQcmdTuples(r)));
        const int cols = PQnfields(r);
        types_.resize(cols);
        // One code per column. Booleans count as integers. Numeric is decided per value, and any
        // unlisted type reads as text.
        for (int c = 0; c < cols; ++c) {
            switch (PQftype(r, c)) {
            case kBool:
            case kInt2:
            case kInt4:
            case kInt8:
            case kOid: types_[c] = 1; break;
            case kFloat4:
            case kFloat8: types_[c] = 2; break;
            case kNumeric: types_[c] = -2; break;  // integer or real by its value
            case kBytea: types_[c] = 4; break;
            default: types_[c] = 3;
            }
        }
    }
    // With 2 rows, the calls return true (row 0), true (row 1), then false. row_ stays at rows_,
    // so later reads give null.
    if (row_ + 1 >= rows_) {
        row_ = rows_;
        return false;
    }
    ++row_;
    // A decoded blob from the previous row is not valid for this one.
    blobs_.clear();
    return true;
}

void ServerStatement::reset()
{
    // Bound values survive a reset and are sent again on the next run.
    PQclear(result_);
    result_ = nullptr;
    row_ = -1;
    rows_ = 0;
}

int ServerStatement::columnCount() const
{
    if (result_)
        return PQnfields(result_);
    // The columns are known once the statement ran; a caller asking before
    // that gets them from the server's description of the statement.
    pg_result *d = PQdescribePrepared(link_->pg(), const_cast<ServerLink *>(link_)->preparedName(sql_).constData());
    const int n = PQresultStatus(d) == PGRES_COMMAND_OK ? PQnfields(d) : 0;
    PQclear(d);
    return n;
}

QString ServerStatement::columnName(int i) const
{
    QString name;
    if (result_) {
        name = QString::fromUtf8(PQfname(result_, i));
    } else {
        pg_result *d = PQdescribePrepared(link_->pg(), const_cast<ServerLink *>(link_)->preparedName(sql_).constData());
        name = QString::fromUtf8(PQfname(d, i));
        PQclear(d);
    }
    // spellings maps the server's column name back to the spelling the caller used; unmapped names
    // pass through.
    return sql_.spellings.value(name, name);
}

bool ServerStatement::isNull(int i) const
{
    // A read before the first row, past the last, or at a bad index counts as null.
    return !result_ || row_ < 0 || row_ >= rows_ || i < 0 || i >= types_.size() || PQgetisnull(result_, row_, i);
}

int ServerStatement::type(int i) const
{
    if (isNull(i))
        return 5;
    const int t = types_[i];
    if (t == -2)
        return bytes(i).contains('.') ? 2 : 1;
    return t;
}

QByteArrayView ServerStatement::bytes(int i) const
{
    if (isNull(i))
        return {};
    const char *v = PQgetvalue(result_, row_, i);
    if (PQftype(result_, i) == kBool)
        return v[0] == 't' ? QByteArrayView("1", 1) : QByteArrayView("0", 1);
    // bytea arrives escaped because results come in text format. The decoded copy is kept in
    // blobs_ so the returned view stays valid until the next row.
    if (types_[i] == 4) {
        if (blobs_.size() <= i)
            blobs_.resize(i + 1);
        size_t n = 0;
        unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &n);
        blobs_[i] = QByteArray(reinterpret_cast<const char *>(raw), qsizetype(n));
        PQfreemem(raw);
        return blobs_[i];
    }
    return QByteArrayView(v, PQgetlength(result_, row_, i));
}

qint64 ServerStatement::integer(int i) const
{
    if (isNull(i))
        return 0;
    const char *v = PQgetvalue(result_, row_, i);
    switch (types_[i]) {
    case 1:
        if (PQftype(result_, i) == kBool)
            return v[0] == 't' ? 1 : 0;
        return std::strtoll(v, nullptr, 10);
    case 2:
    case -2: {
        const double d = std::strtod(v, nullptr);
        // A numeric without '.' is parsed as an integer directly, so values beyond double
        // precision keep their digits; "3.9" truncates to 3.
        if (types_[i] == -2 && !QByteArrayView(v).contains('.'))
            return std::strtoll(v, nullptr, 10);
        return qint64(d);
    }
    default:
        // Text read as a number: its leading number, as SQLite reads it.
        return qint64(std::strtod(v, nullptr));
    }
}

double ServerStatement::real(int i) const
{
    if (isNull(i))
        return 0;
    const char *v = PQgetvalue(result_, row_, i);
    // Without this, strtod would read the boolean's "t" or "f" as 0.
    if (types_[i] == 1 && PQftype(result_, i) == kBool)
        return v[0] == 't' ? 1 : 0;
    return std::strtod(v, nullptr);
}

} // namespace castrel
