/*
 * Copies a ledger by building the current layout on the target, emptying it, moving each source
 * table row by row through named parameters, and then moving server key sequences past the copied
 * keys. tableFingerprints hashes each table's rows into a digest that does not depend on row
 * order, so the two sides of a copy can be compared. Both work on the connection's table list
 * without the engine's internal sqlite_ tables.
 */
#include "ledgercopy.h"

#include "schema.h"

#include <QCryptographicHash>
#include <QPair>
#include <QVector>
#include <algorithm>

namespace castrel {

namespace {

// The tables the entries' triggers keep; the copy leaves them to the triggers.
bool derived(const QString &table)
{
    return table.compare(QLatin1String("DayTotal"), Qt::CaseInsensitive) == 0
        || table.compare(QLatin1String("DayPersonTotal"), Qt::CaseInsensitive) == 0
        || table.compare(QLatin1String("DayNodeTotal"), Qt::CaseInsensitive) == 0;
}

QStringList ledgerTables(Connection &conn)
{
    QStringList out;
    for (const QString &t : conn.tables())
        if (!t.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            out << t;
    return out;
}

// After rows arrived with their keys given, the engine's own key counters
// continue after the largest (the file engine's counter follows given keys
// by itself; a server's identity sequence does not).
void continueKeys(Connection &conn)
{
    if (!conn.isServer())
        return;
    // The results are collected in full before any setval runs, so no statement runs while this
    // catalogue query is still being read.
    Statement keys = conn.prepare(QStringLiteral(
        "select table_name, column_name from information_schema.columns"
        " where table_schema = current_schema() and is_identity = 'YES'"));
    QVector<QPair<QString, QString>> found;
    while (keys.next())
        found.append({keys.text(0), keys.text(1)});
    // setval with false makes the next key exactly max+1: a column whose largest key is 41 next
    // gets 42, and an empty table gets 1.
    for (const auto &[table, column] : found)
        conn.exec(QStringLiteral("select setval(pg_get_serial_sequence('%1','%2'),"
                                 " coalesce((select max(%2) from %1),0)+1, false)")
                      .arg(table, column));
}

} // namespace

void copyLedger(Connection &from, Connection &to, const QString &editionCode)
{
    createBaseLayout(to);
    const UpgradeResult r = upgradeFully(to, editionCode);
    if (!r.ok)
        throw DbError(r.error);
    const QStringList target = ledgerTables(to);
    // The upgrade's own rows (counters, menus, festivals) give way to the source's.
    for (const QString &t : target)
        to.exec(QStringLiteral("delete from %1").arg(t));
    for (const QString &t : ledgerTables(from)) {
        if (derived(t))
            continue;
        // Table names match without regard to case, since the two engines may report them in
        // different case; a source table the layout lacks stops the copy.
        const auto match = std::find_if(target.cbegin(), target.cend(),
                                        [&](const QString &x) { return x.compare(t, Qt::CaseInsensitive) == 0; });
        if (match == target.cend())
            throw DbError(QStringLiteral("table %1 has no place in the current layout").arg(t));
        const QStringList have = to.columns(t);
        QStringList cols, params;
        // Every source column must exist in the target. Target columns the source lacks stay out
        // of the insert and take their defaults. Parameters are numbered by position, so three
        // columns give :p0,:p1,:p2.
        for (const QString &c : from.columns(t)) {
            if (!have.contains(c, Qt::CaseInsensitive))
                throw DbError(QStringLiteral("column %1.%2 has no place in the current layout").arg(t, c));
            cols << c;
            params << QStringLiteral(":p%1").arg(params.size());
        }
        Statement read = from.prepare(QStringLiteral("select %1 from %2").arg(cols.join(QLatin1Char(',')), t));
        Statement write = to.prepare(QStringLiteral("insert into %1(%2) values(%3)")
                                         .arg(t, cols.join(QLatin1Char(',')), params.join(QLatin1Char(','))));
        while (read.next()) {
            // The one prepared insert is reset and rebound for each row.
            write.reset();
            for (int i = 0; i < cols.size(); ++i)
                write.bind(params[i], read.value(i));
            write.exec();
        }
    }
    // Runs after every row is in, when each key column holds its final largest value.
    continueKeys(to);
}

QMap<QString, QByteArray> tableFingerprints(Connection &conn)
{
    QMap<QString, QByteArray> out;
    for (const QString &t : ledgerTables(conn)) {
        QStringList cols = conn.columns(t);
        Statement s = conn.prepare(QStringLiteral("select %1 from %2").arg(cols.join(QLatin1Char(',')), t));
        QStringList rows;
        while (s.next()) {
            QString row;
            for (int i = 0; i < s.columnCount(); ++i)
                row += (s.isNull(i) ? QStringLiteral("\x01") : s.text(i)) + QLatin1Char('\x02');
            rows << row;
        }
        // Sorting in the program rather than by the engine's collation puts equal tables' rows in
        // the same order on either engine.
        std::sort(rows.begin(), rows.end());
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (const QString &r : rows)
            h.addData(r.toUtf8() + '\n');
        // Lower-case keys put the same table under one name even when two engines report it in
        // different case.
        out.insert(t.toLower(), h.result().toHex());
    }
    return out;
}

} // namespace castrel
