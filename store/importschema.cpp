/*
 * Adds the import tables to a database. Each table in kTables that is missing is created along
 * with its indexes, and then ImportRule gains VehicleId if it lacks that column. Every change is
 * appended to changes as one line, so a second run finds everything present and adds nothing.
 */
#include "importschema.h"

#include "db.h"
#include "schema.h"

namespace castrel {

namespace {

// Describes one table to create: the index statements run right after its DDL, and only when this
// pass creates the table.
struct ImportTable {
    const char *name;
    const char *ddl;  // in the original engine's DDL, turned by toSqliteDdl
    QStringList indexes;
};

const ImportTable kTables[] = {
    {"ImportBatch",
     "create table ImportBatch (BatchNo COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, FileName text(255), "
     "Profile text(50), ImportedAt text(50), UserId text(50), EntryCount Integer, UndoneAt text(50))",
     {}},
    {"ImportEntry",
     "create table ImportEntry (BatchNo Integer, RecordId text(50), Reference text(255), Fingerprint memo)",
     {QStringLiteral("create index ix_importentry_batch on ImportEntry(BatchNo)"),
      QStringLiteral("create index ix_importentry_record on ImportEntry(RecordId)"),
      QStringLiteral("create index ix_importentry_ref on ImportEntry(Reference)")}},
    {"ImportRule",
     "create table ImportRule (RuleNo COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Keyword text(100), "
     "Field text(20), Kind text(20), TreeNodeID text(50), BankId text(50), OtherBankId text(50), "
     "PersonId text(50), Learned Integer, Sort Integer)",
     {QStringLiteral("create index ix_importrule_keyword on ImportRule(Keyword)")}},
    {"ImportProfile", "create table ImportProfile (ProfileName text(50), Mapping memo)", {}},
};

} // namespace

void upgradeImportTables(Connection &conn, QStringList &changes)
{
    // Tables are made in array order, so ImportRule exists before the column check below reads its
    // columns.
    for (const ImportTable &t : kTables) {
        const QString name = QString::fromLatin1(t.name);
        if (conn.hasTable(name))
            continue;
        conn.exec(toSqliteDdl(QString::fromLatin1(t.ddl)));
        for (const QString &ix : t.indexes)
            conn.exec(ix);
        changes << QStringLiteral("import: created %1").arg(name);
    }
    // A rule may name the vehicle its expense rows are for.
    if (!conn.columns(QStringLiteral("ImportRule")).contains(QStringLiteral("VehicleId"), Qt::CaseInsensitive)) {
        conn.exec(QStringLiteral("alter table ImportRule add column VehicleId text(50)"));
        changes << QStringLiteral("import: ImportRule.VehicleId");
    }
}

} // namespace castrel
