// The program's SQL dialect on a PostgreSQL server.
//
// Every statement of the program is written once, in SQLite's dialect with
// the emulated functions of the original engine (see db.h). On a server
// connection the binding turns each statement into PostgreSQL's before it
// runs; nothing above the data layer sees the difference. What the rewrite
// does, and why each is sound:
//   :name parameters        numbered $n, one number per distinct name (names
//                           compared without regard to case)
//   [ISNULL](x), [left] ... the emulated functions, installed on the server
//   Format, CStr, Year, ... under a cx_ prefix (so that no built-in of the
//   strftime, date ...      server, e.g. format(), is shadowed), taking any
//                           argument type, with the same results as the
//                           functions registered on a file ledger
//   iif(c, a, b)            a CASE (its condition may be a number)
//   max(a,b), min(a,b)      greatest / least (the aggregate forms stay)
//   group_concat(x)         string_agg(x::text, ',')
//   x [not] glob p          the operators #~# and #!~# installed on the server
//   collate PINYIN          the ICU Chinese collation
//   collate NOCASE          dropped in queries: text columns on the server
//                           are of the case-blind type citext already
//   temp.x                  pg_temp.x
//   cast(x as integer/real) bigint / double precision (SQLite's widths)
//   insert or ignore        insert ... on conflict do nothing
//   pragma ...              nothing (the server has no such settings)
//   a is [not] b            is [not] distinct from (values compared, nulls equal)
//   with x as (select …)    as materialized (computed once, as SQLite does)
//   rowid                   ctid (within one statement, a row's address)
//   unary +x                x (SQLite's way to keep an index out of use)
// An upsert's SET names the target table's own columns with the table's
// name (set n=k.n+excluded.n): both engines read that alike, while a bare
// name there is ambiguous on the server.
// And in column definitions of create table / alter table: text(n) and memo
// → citext when the column compares without regard to case, else text;
// Currency and yesno → bigint and integer; datetime → text (dates are
// texts); INTEGER PRIMARY KEY AUTOINCREMENT → an identity key.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace castrel {

struct ServerSql {
    QString text;          // the statement in PostgreSQL's dialect
    QStringList params;    // parameter names (lower case, no colon) by number - 1
    // Identifiers of the statement by lower-case spelling, so that result
    // columns read back with the spelling the statement gave them (the
    // server folds unquoted names to lower case).
    QHash<QString, QString> spellings;
};

ServerSql toServerSql(const QString &sqliteStatement);

// True for "postgresql://…" and "postgres://…" (the names a server ledger goes by).
bool isServerUri(const QString &name);

// The statements that install the dialect on a server database (the citext
// type, the emulated functions, the glob operator, the schema listing view);
// each can run again without harm.
QStringList serverDialectStatements();

} // namespace castrel
