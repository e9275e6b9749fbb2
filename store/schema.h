// The database layout: the oldest (base) tables, the upgrade that brings any
// older database up to date at every start, the rows a usable database holds,
// and the check of a database against the current layout.
//
// A new database is built as the base layout and then upgraded by the very
// upgrade that runs at start-up, so that upgrade is exercised on every new
// database.
#pragma once

#include "db.h"

#include <QString>
#include <QStringList>

namespace castrel {

struct UpgradeResult {
    bool ok = true;
    QString error;         // the engine's text when !ok
    QStringList changes;   // one line per step that ran
};

// Creates the base tables (the layout the oldest shipped database had).
void createBaseLayout(Connection &conn);

// One pass of the start-up upgrade in one transaction: every missing table or
// column is created with the data it needs; a current database passes
// through unchanged. On failure everything is rolled back and the result
// carries the engine's text. Edition code decides the standard-menu step.
UpgradeResult upgradeSchema(Connection &conn, const QString &editionCode);

// The start-up form: runs the upgrade and reports a failure with
// "数据库升级失败，" + the engine's text (caption "程序提示：", error icon).
UpgradeResult runStartupUpgrade(Connection &conn);

// Upgrades until a pass changes nothing (a table created by one pass may get
// its later columns only on the next); at most three passes.
UpgradeResult upgradeFully(Connection &conn, const QString &editionCode);

// Inserts the rows a usable database holds into an upgraded, empty database:
// the administrator, the cash account, the counters, the edition's standard
// menu and the default category trees.
void seedStandardRows(Connection &conn, const QString &editionCode);

// Builds the standard database on an empty connection: base layout, the
// upgrade, the rows a usable database holds. Throws DbError.
void fillStandardDatabase(Connection &conn, const QString &editionCode);

// Creates a new standard database file at path, whole or not at all
// (buildDatabaseFile); refuses an existing file. Throws DbError.
void createStandardDatabase(const QString &path, const QString &editionCode);

// Gives a vehicle the usual reminders (regular service, inspection,
// compulsory insurance), each linked to the expense category that closes it.
void insertUsualReminders(Connection &conn, const QString &vehicleId);

// What is missing from a database compared with the current layout:
// "table X" / "column X.Y" lines; empty when complete.
QStringList missingLayoutItems(Connection &conn);

// The initial administrator password (the one the login's hint shows).
QString initialAdminPassword();

// Rewrites a statement in the original engine's DDL (text(n), memo, COUNTER,
// yesno, Currency, "alter COLUMN") into SQLite's: texts compare without regard
// to case, the auto-number becomes an integer key. Returns "" for a statement
// that has no SQLite counterpart and nothing to do.
QString toSqliteDdl(const QString &statement);

struct MenuRow {
    QString serial;
    int code;
    int image;
    QString hint;  // " " for none
};
// The standard menu sets by edition: this edition's, the household set and
// the goods-trade set.
QVector<MenuRow> standardMenuFor(const QString &editionCode);
QVector<MenuRow> householdMenuSet();
QVector<MenuRow> goodsTradeMenuSet();

} // namespace castrel
