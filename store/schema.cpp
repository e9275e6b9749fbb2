/*
 * Creates the ledger's SQLite tables and brings older ones up to date. Table definitions are
 * written in an older DDL dialect and pass through toSqliteDdl. upgradeSchema runs, in one
 * transaction, the numbered steps (each skipped when its table or column already exists), then the
 * menu, vehicle, reminder, index, import and day-total steps. upgradeFully repeats it until a pass
 * changes nothing. createStandardDatabase builds a new file from the base layout, a full upgrade
 * and the seed rows, and missingLayoutItems compares a database against a reference built the same
 * way in memory.
 */
#include "schema.h"

#include "importschema.h"

#include "daytotals.h"
#include "dbfile.h"
#include "messages.h"
#include "stringtable.h"
#include "sysutil.h"
#include "sysvalue.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace castrel {

namespace {

// Adds a record-number counter starting at 0. prefix and remark are spliced in unquoted, so only
// fixed texts without a quote may be passed.
QString maxSnInsert(const char *prefix, const char *remark)
{
    return QStringLiteral("insert into MaxSn(biaoshi,recnum,remark) values('%1',0,'%2')")
        .arg(QLatin1String(prefix), QString::fromUtf8(remark));
}

// Column definitions of the tables the upgrade creates, in the original
// engine's DDL; toSqliteDdl turns them into SQLite's.
const char *kStockpile = "create table Stockpile (Stockid text(50) PRIMARY KEY NOT NULL, StockName text(50), mlv int, cbje Currency, kcje Currency)";
const char *kStockRecord = "create table Stock_record (sn COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Stockid text(50), RecordId text(50), RecordType text(50), mlv int, cbje Currency, kcje Currency, ml Currency, RDate text(50), Rtime text(50), Remark text(50), UserId text(50), Customer text(50), TypeId text(50), TreeNodeID text(50))";
const char *kAddressList = "create table AddressList (Linkid text(50) PRIMARY KEY NOT NULL, LinkCode text(50), Linkman text(50), Linkadd text(100), Linkphone text(50), ysye Currency, yfye Currency, Linkaccount text(50), Email text(50), QQMSN text(50), xinde Currency, xindq Integer, beactive yesno, Remark text(50))";
const char *kCalMsg = "create table CalMsg (xlh Integer, MDate text(50), MType text(100), MValue Currency)";
const char *kNotepad = "create table Notepad (NDate text(50), NUserId text(50), NSubject text(50), NMatter memo)";
const char *kFeastSun = "create table FeastSun (FDate text(50), FLunar text(50), FSubject text(50), FMatter text(100))";
const char *kZCbudget = "create table ZCbudget (BdgMonth text(10), BdgType text(50), BdgMan text(50), BdgJe Currency, UseJe Currency, Action text(50), UserId text(50), Remark text(50))";
const char *kGoods = "create table Goods (Goodsid text(50), GoodsCode text(50), Goodsname text(50), Goodsgg text(50), Goodscd text(50), CostDj Currency, SellDj Currency, CostJe Currency, zjm text(50), kcshl Currency, beactive yesno, Remark text(50))";
const char *kGoodsRecord = "create table Goods_record (djbh text(50), Goodsid text(50), Sort Integer, RDate text(50), RTime text(50), Stockid text(50), shl Currency, CostDj Currency, SellDj Currency, koul Currency, dj Currency, CostJe Currency, je Currency, ml Currency, zftype Integer, Remark text(50))";
const char *kMenus = "create table Menus (MUser text(50), MSerial text(50), MCode Integer, MImage Integer, MHint text(50), Remark text(50))";
const char *kHzZjm = "create table hz_zjm (hanzi text(10), quanpin text(10), zjm text(10))";
// Quantities of fuel and energy (TankSize, consume_record.FuelQty) are whole
// thousandths of a litre or a kWh, so sums stay exact; the odometer at
// purchase is whole kilometres; dates are texts "yyyy-mm-dd". FuelKind: 0
// petrol, 1 diesel, 2 electric, 3 hybrid.
const char *kVehicle = "create table Vehicle (VehicleId text(50) PRIMARY KEY NOT NULL, VehicleName text(50), "
                       "Plate text(50), FuelKind Integer, TankSize Integer, StartKm Integer, BuyDate text(50), "
                       "BuyPrice Currency, SoldDate text(50), SoldPrice Currency, Retired yesno, Remark text(50))";

// A vehicle's reminders: a service every EveryMonths months and/or EveryKm
// km from the last time it was done (LastDate, LastKm), or a one-off date
// (DueDate: 年检, 保险到期). An expense of the vehicle in the category
// TreeNodeID (or below it) is the item done again. Blank dates are " ",
// unknown kilometres null.
const char *kReminder = "create table Reminder (ReminderId text(50) PRIMARY KEY NOT NULL, VehicleId text(50), "
                        "Subject text(50), EveryMonths Integer, EveryKm Integer, LastDate text(50), LastKm Integer, "
                        "DueDate text(50), TreeNodeID text(50), Remark text(50))";

// One festival for FeastSun: the month-day text, the kind of calendar and the subject.
struct Festival { const char *date; const char *lunar; const char *subject; };
const Festival kFestivals[] = {
    {"01-01", "阳历", "元旦"}, {"02-14", "阳历", "情人节"}, {"04-05", "阳历", "清明节"},
    {"05-01", "阳历", "劳动节"}, {"06-01", "阳历", "儿童节"}, {"08-01", "阳历", "建军节"},
    {"09-10", "阳历", "教师节"}, {"10-01", "阳历", "国庆节"}, {"12-25", "阳历", "圣诞节"},
    {"01-01", "阴历", "春节"}, {"01-15", "阴历", "元宵节"}, {"05-05", "阴历", "端午节"},
    {"07-07", "阴历", "七夕节"}, {"08-15", "阴历", "中秋节"}, {"09-09", "阴历", "重阳节"},
    {"12-08", "阴历", "腊八节"},
};

// A numbered upgrade step. Its statements run only when its table lacks its column, or, when
// column is null, only when the table itself is missing.
struct Step {
    int number;
    const char *table;
    const char *column;  // null: the test is for the whole table
    // Run in order, each one converted by toSqliteDdl.
    QStringList statements;
};

// One insert per festival, in table order, with FMatter set to a single space.
QStringList festivalInserts()
{
    QStringList out;
    for (const Festival &f : kFestivals)
        out << QStringLiteral("insert into FeastSun(FDate,FLunar,FSubject,FMatter)  values ('%1','%2','%3',' ') ")
                   .arg(QLatin1String(f.date), QString::fromUtf8(f.lunar), QString::fromUtf8(f.subject));
    return out;
}

// Steps 1-18, run before the standard menu step.
QVector<Step> stepsBeforeMenu()
{
    // The statements are UTF-8 literals; L turns each one into a QString.
    const auto L = [](const char *s) { return QString::fromUtf8(s); };
    // Seventeen entries, with step 8 left out, so index 7 holds step 9; upgradeSchema splits the
    // list there with mid(0, 7) and mid(7) to run step 8 in between.
    return {
        {1, "consume_record", "Rye",
         {L("alter table consume_record add Rye Currency "),
          L("update consume_record set Rye=RMoney where recordid like 'JCH%' or recordid like 'JRH%' "),
          L("update consume_record set Rye=0 where (recordid like 'JCH%' or recordid like 'JRH%') and TreeNodeID<>' ' ")}},
        {2, "consume_record", "Paydate", {L("alter table consume_record add Paydate datetime ")}},
        {3, "UserDoc", "sexid", {L("alter table UserDoc add sexid text(50) ")}},
        {4, "fixedsz", "Rye",
         {L("alter table fixedsz add Rye Currency "), maxSnInsert("YSH", "应收号"), maxSnInsert("YFH", "应付号")}},
        {5, "fixedsz", "Stockid",
         {L("alter table fixedsz add Stockid text(50) "), L("alter table fixedsz add mlv int "),
          L("alter table consume_record add Stockid text(50) "), L("alter table consume_record add mlv int "),
          L("alter table TreeStruMx add Stockid text(50) "), maxSnInsert("KCH", "库存号"),
          maxSnInsert("KTZ", "库存调整"), L(kStockpile), L(kStockRecord)}},
        {6, "consume_record", "Linkid",
         {L("alter table fixedsz add Linkid text(50) "), L("alter table consume_record add Linkid text(50) "),
          maxSnInsert("TXH", "通讯簿号"), L(kAddressList)}},
        {7, "CalMsg", nullptr, {L(kCalMsg)}},
        // Step 8 has two branches and is run by hand (see runStep8).
        {9, "FeastSun", nullptr, QStringList{L(kFeastSun)} + festivalInserts()},
        {10, "ZCbudget", nullptr, {L(kZCbudget)}},
        {11, "UserDoc", "IDCard",
         {L("alter table UserDoc add IDCard text(50) "), L("alter table AddressList add LinkName text(50) "),
          L("alter table AddressList add LinkSj text(50) "), L("alter table AddressList add LinkFax text(50) ")}},
        {12, "Stock_record", "Linkid", {L("alter table Stock_record add Linkid text(50) ")}},
        {13, "consume_record", "piaohao", {L("alter table consume_record add piaohao text(50) ")}},
        {14, "consume_record", "usuf",
         {L("alter table AddressList add usye Currency "), L("alter table AddressList add ufye Currency "),
          L("alter table fixedsz add TypeId text(50) "), L("alter table fixedsz add Rtime text(50) "),
          L("alter table consume_record add usuf YESNO "), L("update AddressList set usye=0,ufye=0 "),
          maxSnInsert("USH", "预收号"), maxSnInsert("UFH", "预付号")}},
        {15, "UserDoc", "pasask",
         {L("alter table UserDoc add pasask text(50) "), L("alter table UserDoc add pasans text(50) ")}},
        {16, "Goods", nullptr,
         {L(kGoods), L(kGoodsRecord), maxSnInsert("JHH", "进货号"), maxSnInsert("JHT", "进货退出"),
          maxSnInsert("XSH", "销售号"), maxSnInsert("XST", "销售退回"), maxSnInsert("SYH", "损益号")}},
        {17, "fixedsz", "piaohao",
         {L("alter table fixedsz add piaohao text(50) "), L("alter table fixedsz add djbh text(50) "),
          L("alter table consume_record add djbh text(50) ")}},
        {18, "Menus", nullptr, {L(kMenus)}},
    };
}

// Steps 19 to 22, which upgradeSchema runs after the standard menu step.
QVector<Step> stepsAfterMenu()
{
    const auto L = [](const char *s) { return QString::fromUtf8(s); };
    return {
        {19, "hz_zjm", nullptr, {L(kHzZjm)}},
        {20, "UserDoc", "query", {L("alter table UserDoc add query yesno ")}},
        {21, "fixedsz", "zftypename",
         {L("alter table fixedsz add zftypename text(20) "), L("alter table consume_record add zftypename text(20) ")}},
        {22, "fixedsz", "Custom1",
         {L("alter table fixedsz add Custom1 text(50) "), L("alter table fixedsz add Custom2 text(50) "),
          L("alter table fixedsz add Custom3 text(50) "), L("alter table consume_record add Custom1 text(50) "),
          L("alter table consume_record add Custom2 text(50) "), L("alter table consume_record add Custom3 text(50) ")}},
    };
}

// Indexes for what the ledger's queries filter, join and sort on. Each is
// created only when its table and columns exist. A partial index (where)
// holds only the few rows that carry a link, so it costs the many rows
// without one nothing; a statement uses it only when its own condition
// contains the index's condition word for word ("c.Stockid<>' '").
struct IndexDef {
    const char *name;
    const char *table;
    // Each name is checked against the table's columns, ignoring case, before the index is made;
    // if any is missing, the index is skipped.
    QStringList columns;
    // When set, it is spliced after " where " to make a partial index.
    const char *where = nullptr;
    const char *replaces = nullptr;  // an older index this one makes redundant
    // Run once, when the index is created: repairs that belong with it.
    QStringList alsoRun = {};
};
// Built once on the first call and shared by every later one; runIndexes walks it in this order.
const QVector<IndexDef> &indexDefs()
{
    static const QVector<IndexDef> defs = {
        // The day a bill loads and takes back; the flows and queries by date,
        // by account and date, by person and date, by category and date.
        {"ix_consume_rdate", "consume_record", {"Rdate", "sn"}},
        {"ix_consume_recordid", "consume_record", {"RecordId"}},
        {"ix_consume_bank", "consume_record", {"BankId", "Rdate"}},
        {"ix_consume_customer", "consume_record", {"Customer", "Rdate"}},
        {"ix_consume_node_date", "consume_record", {"TreeNodeID", "Rdate"}, nullptr, "ix_consume_node"},
        // Entries linked to a stock item, a contact or an open item, and
        // advances: what the stock, contact, settlement and advance
        // recounts read.
        {"ix_consume_stock", "consume_record", {"Stockid"}, "Stockid<>' '"},
        {"ix_consume_link", "consume_record", {"Linkid"}, "Linkid<>' '"},
        {"ix_consume_typeid", "consume_record", {"TypeId"}, "TypeId<>' '"},
        // Yes/no values read as the original engine reads them: a null is
        // no. Rows that an older upgrade left null get the stored no.
        {"ix_consume_advance", "consume_record", {"RecordId"}, "usuf<>0", nullptr,
         {QStringLiteral("update consume_record set usuf=0 where usuf is null")}},
        {"ix_stockrec_rdate", "Stock_record", {"RDate"}},
        {"ix_stockrec_recordid", "Stock_record", {"RecordId"}},
        {"ix_tree_code", "TreeStruMx", {"TreeCode", "TreeNodeCode"}},
        {"ix_tree_node", "TreeStruMx", {"TreeNodeID"}},
        {"ix_userdoc_code", "UserDoc", {"UserCode"}},
        {"ix_userdoc_id", "UserDoc", {"userid"}, nullptr, nullptr,
         {QStringLiteral("update UserDoc set query=0 where query is null")}},
        {"ix_bank_id", "BankType", {"BankId"}},
        {"ix_maxsn", "MaxSn", {"biaoshi"}},
        {"ix_menus", "Menus", {"MUser", "MSerial"}},
        {"ix_fixedsz_id", "fixedsz", {"fixedid"}},
        {"ix_fixedsz_typeid", "fixedsz", {"TypeId"}},
        {"ix_budget", "ZCbudget", {"BdgMonth", "BdgType", "BdgMan"}},
        // A vehicle's entries by date: its year in the cost report and the
        // overview, its previous reading in the bill's checks. Entries
        // without a vehicle (null) are not in it; "VehicleId=:v" implies
        // the condition, so every such statement may use it.
        {"ix_consume_vehicle", "consume_record", {"VehicleId", "Rdate"}, "VehicleId is not null"},
        // A vehicle's latest expense of a category: what closes a reminder.
        {"ix_consume_vehicle_node", "consume_record", {"VehicleId", "TreeNodeID", "Rdate"}, "VehicleId is not null"},
        {"ix_reminder_vehicle", "Reminder", {"VehicleId"}},
    };
    return defs;
}

// Converts one statement and runs it; a statement that converts to nothing (a column widening)
// runs nothing.
void runStatement(Connection &conn, const QString &jet)
{
    const QString sql = toSqliteDdl(jet);
    if (!sql.isEmpty())
        conn.exec(sql);
}

// True when the step's table, or its column, is not there yet, so a step whose result already
// exists is never run twice.
bool stepNeeded(Connection &conn, const Step &s)
{
    const QString table = QString::fromUtf8(s.table);
    if (!s.column)
        return !conn.hasTable(table);
    return !conn.hasColumn(table, QString::fromUtf8(s.column));
}

// For example, step 2 gives "step 2: added consume_record.Paydate", and step 7 gives "step 7:
// created CalMsg".
QString describe(const Step &s)
{
    return s.column ? QStringLiteral("step %1: added %2.%3").arg(s.number).arg(QLatin1String(s.table), QLatin1String(s.column))
                    : QStringLiteral("step %1: created %2").arg(s.number).arg(QLatin1String(s.table));
}

// Each step runs all its statements before the next step is tested, so a later step sees what an
// earlier one added. A line goes into changes only for a step that ran.
void runSteps(Connection &conn, const QVector<Step> &steps, QStringList &changes)
{
    for (const Step &s : steps) {
        if (!stepNeeded(conn, s))
            continue;
        for (const QString &st : s.statements)
            runStatement(conn, st);
        changes << describe(s);
    }
}

// CalMsg comes from step 7, which runs first, so it exists when UserId is added here. A Notepad
// just created from kNotepad has no NType, so the second branch runs on the next pass of
// upgradeFully.
void runStep8(Connection &conn, QStringList &changes)
{
    if (!conn.hasTable(QStringLiteral("Notepad"))) {
        runStatement(conn, QString::fromUtf8(kNotepad));
        changes << QStringLiteral("step 8: created Notepad");
    } else if (!conn.hasColumn(QStringLiteral("Notepad"), QStringLiteral("NType"))) {
        // This statement converts to nothing (see toSqliteDdl), because text and memo are the same
        // type here.
        runStatement(conn, QStringLiteral("alter table Notepad alter COLUMN NMatter memo "));
        runStatement(conn, QStringLiteral("alter table Notepad add NType text(50) "));
        runStatement(conn, QStringLiteral("alter table CalMsg add UserId text(50) "));
        changes << QStringLiteral("step 8: added Notepad.NType and CalMsg.UserId");
    }
}

// The vehicles: their table, the columns of the expense rows that name a
// vehicle and carry the fuel bought (quantity, filled up, a fill-up missed
// before this one), and their counter. A ledger kept before vehicles
// existed took each driver as a car: every driver with odometer readings
// gets a vehicle named after them, and all that driver's expenses are
// assigned to it, so the cost per kilometre reads as before.
void runVehicleStep(Connection &conn, QStringList &changes)
{
    // Skipped once Vehicle exists, so drivers are turned into vehicles only on the first run.
    if (conn.hasTable(QStringLiteral("Vehicle")))
        return;
    runStatement(conn, QString::fromUtf8(kVehicle));
    const QString columns[][2] = {{QStringLiteral("VehicleId"), QStringLiteral("text(50)")},
                                  {QStringLiteral("FuelQty"), QStringLiteral("Integer")},
                                  {QStringLiteral("FullFill"), QStringLiteral("yesno")},
                                  {QStringLiteral("MissedFill"), QStringLiteral("yesno")}};
    // Each column is added only when it is missing, so a table that already has some of them still
    // gets the rest.
    for (const auto &c : columns)
        if (!conn.hasColumn(QStringLiteral("consume_record"), c[0]))
            runStatement(conn, QStringLiteral("alter table consume_record add %1 %2").arg(c[0], c[1]));
    // The CAR counter is added only when missing; the vehicle ids below are drawn from it.
    if (conn.scalar(QStringLiteral("select count(*) from MaxSn where biaoshi='CAR'")).toLongLong() == 0)
        runStatement(conn, maxSnInsert("CAR", "车辆号"));

    // Readings as the cost report takes them: whole kilometres, at most
    // eight digits.
    Statement drivers = conn.prepare(QStringLiteral(
        "select distinct a.Customer,u.UserName from consume_record a left join UserDoc u on u.userid=a.Customer"
        " where substr(a.RecordId,1,3)='XFH' and trim(coalesce(a.piaohao,''))<>''"
        " and length(trim(a.piaohao))<=8 and trim(a.piaohao) not glob '*[^0-9]*' order by a.Customer"));
    // All drivers are read into memory before any insert or update runs, so no row is written
    // while the select is still stepping.
    QVector<QPair<QString, QString>> found;
    while (drivers.next())
        found.push_back({drivers.text(0), drivers.text(1).trimmed()});
    Statement vehicle = conn.prepare(QStringLiteral(
        "insert into Vehicle(VehicleId,VehicleName,Plate,FuelKind,TankSize,StartKm,BuyDate,BuyPrice,SoldDate,"
        "SoldPrice,Retired,Remark) values(:id,:name,' ',0,0,null,' ',0,' ',0,0,' ')"));
    Statement assign = conn.prepare(QStringLiteral(
        "update consume_record set VehicleId=:id where Customer=:driver and substr(RecordId,1,3)='XFH'"));
    // A ledger without readings (a new one too) starts with one vehicle,
    // which every expense row then names without asking.
    if (found.isEmpty()) {
        // The single vehicle gets the next CAR id and a fixed name from the string table.
        vehicle.reset();
        vehicle.bind(QStringLiteral("id"), NextRecordIdOrThrow(conn, QStringLiteral("CAR")))
            .bind(QStringLiteral("name"), S(3615));
        vehicle.exec();
    }
    for (const auto &[driver, name] : found) {
        // Each driver gets the next CAR id. For example, two drivers give two vehicles, and every
        // XFH row of each driver is set to that driver's vehicle.
        const QString id = NextRecordIdOrThrow(conn, QStringLiteral("CAR"));
        vehicle.reset();
        // The string-table text has a placeholder that takes the user's name, or the driver's id
        // when the name is blank.
        vehicle.bind(QStringLiteral("id"), id).bind(QStringLiteral("name"), S(3600).arg(name.isEmpty() ? driver : name));
        vehicle.exec();
        assign.reset();
        assign.bind(QStringLiteral("id"), id).bind(QStringLiteral("driver"), driver);
        assign.exec();
    }
    changes << QStringLiteral("vehicles: created Vehicle with %1 vehicles from the drivers' readings").arg(found.size());
}

// The usual reminders: the regular service (every 6 months or 5,000 km),
// the yearly inspection and the compulsory insurance, each closed by an
// expense of its category.
struct UsualReminder {
    int subject;
    int months, km;
    const char *category;
};
// subject is a string-table number, months and km go into EveryMonths and EveryKm, and category is
// a caption looked up in the expense tree.
const UsualReminder kUsualReminders[] = {{3720, 6, 5000, "常规保养"}, {3721, 12, 0, "年检"}, {3722, 12, 0, "交强险"}};

// Finds the expense category with this caption in the consume_type tree. If several rows match,
// the first the select returns is taken; with no match (for example before the tree is seeded) it
// returns ' ', the blank the reminders store.
QString expenseNodeOf(Connection &conn, const char *caption)
{
    Statement node = conn.prepare(QStringLiteral(
        "select TreeNodeID from TreeStruMx where TreeCode='consume_type' and TreeNodeCaption=:c"));
    node.bind(QStringLiteral("c"), QString::fromUtf8(caption));
    return node.next() ? node.text(0) : QStringLiteral(" ");
}

// A new database makes its vehicle's reminders before its categories
// exist: they are linked to them once the categories are there.
void linkUsualReminders(Connection &conn)
{
    // Only reminders whose TreeNodeID is blank or null are touched, so a link that is already set
    // is kept.
    Statement link = conn.prepare(QStringLiteral(
        "update Reminder set TreeNodeID=:node where Subject=:s and trim(coalesce(TreeNodeID,''))=''"));
    for (const UsualReminder &u : kUsualReminders) {
        link.reset();
        link.bind(QStringLiteral("node"), expenseNodeOf(conn, u.category)).bind(QStringLiteral("s"), S(u.subject));
        link.exec();
    }
}
// The vehicles' reminders, each vehicle starting with the usual ones.
void runReminderStep(Connection &conn, QStringList &changes)
{
    // Skipped once Reminder exists. Vehicle is created by the step before, so its ids are read
    // here and every vehicle gets the usual reminders.
    if (conn.hasTable(QStringLiteral("Reminder")))
        return;
    runStatement(conn, QString::fromUtf8(kReminder));
    // Step 6 adds a counter with the same prefix. When that counter is there, none is added here
    // and the reminder ids are drawn from it.
    if (conn.scalar(QStringLiteral("select count(*) from MaxSn where biaoshi='TXH'")).toLongLong() == 0)
        runStatement(conn, maxSnInsert("TXH", "提醒号"));
    Statement vehicles = conn.prepare(QStringLiteral("select VehicleId from Vehicle order by VehicleId"));
    QStringList ids;
    // The ids are collected first, so the vehicle select has finished before any reminder is
    // inserted.
    while (vehicles.next())
        ids << vehicles.text(0);
    for (const QString &v : ids)
        insertUsualReminders(conn, v);
    changes << QStringLiteral("reminders: created Reminder with the usual reminders of %1 vehicles").arg(ids.size());
}

// Rows go in under MUser 'standard', with a blank hint stored as ' '. With withRemark, Remark gets
// the string-table text numbered by the row's code.
void insertMenuRows(Connection &conn, const QVector<MenuRow> &rows, bool withRemark)
{
    Statement st = conn.prepare(withRemark
        ? QStringLiteral("insert into Menus(MUser,MSerial,MCode,MImage,MHint,Remark) values('standard',:s,:c,:i,:h,:r)")
        : QStringLiteral("insert into Menus(MUser,MSerial,MCode,MImage,MHint) values('standard',:s,:c,:i,:h)"));
    for (const MenuRow &r : rows) {
        st.reset();
        st.bind(QStringLiteral("s"), r.serial).bind(QStringLiteral("c"), r.code).bind(QStringLiteral("i"), r.image);
        st.bind(QStringLiteral("h"), r.hint.isEmpty() ? QStringLiteral(" ") : r.hint);
        if (withRemark)
            st.bind(QStringLiteral("r"), S(r.code));
        st.exec();
    }
}

void runMenuStep(Connection &conn, const QString &edition, QStringList &changes)
{
    // Only the number of rows is compared: a standard set whose count already equals the chosen
    // set's size is kept as it is, even if its rows differ.
    const qint64 count = conn.scalar(QStringLiteral("select count(*) from Menus where MUser='standard' ")).toLongLong();
    QVector<MenuRow> set;
    bool withRemark = false;
    // This edition code and the two below select fixed sets that replace an empty standard set
    // too.
    if (edition == QLatin1String("Brevant")) {
        set = goodsTradeMenuSet();
        withRemark = true;
    } else if (edition == QLatin1String("Orvanel") || edition == QLatin1String("Quillon")) {
        set = householdMenuSet();
    } else {
        // This edition's rows come with its database; one made by an older
        // release (a different count) gets the current rows, so functions
        // added since appear in its menu.
        set = standardMenuFor(edition);
        // An empty standard set is left for seedStandardRows, which fills it when a new database
        // is made.
        if (count == 0)
            return;
    }
    if (count == set.size())
        return;
    // The old rows are deleted before the new ones go in, so the set is replaced whole and no
    // serial appears twice.
    conn.exec(QStringLiteral("delete from Menus where MUser='standard' "));
    insertMenuRows(conn, set, withRemark);
    changes << QStringLiteral("standard menu: replaced with %1 rows").arg(set.size());
}

void runIndexes(Connection &conn, QStringList &changes)
{
    // Prepared once and reused for every lookup; exists resets it after reading so it holds no
    // open read between uses.
    Statement has = conn.prepare(QStringLiteral("select 1 from sqlite_master where type='index' and name=:n"));
    auto exists = [&](const char *name) {
        has.reset();
        has.bind(QStringLiteral("n"), QString::fromUtf8(name));
        const bool found = has.next();
        has.reset();
        return found;
    };
    for (const IndexDef &ix : indexDefs()) {
        const QString table = QString::fromUtf8(ix.table);
        // An empty column list stands for a missing table, and all indexes on that table are
        // skipped.
        const QStringList cols = conn.columns(table);
        if (cols.isEmpty())
            continue;
        bool ok = true;
        for (const QString &c : ix.columns)
            ok = ok && cols.contains(c, Qt::CaseInsensitive);
        // An index that already exists is left alone, so its alsoRun repairs run only once, when
        // the index is created.
        if (!ok || exists(ix.name))
            continue;
        for (const QString &st : ix.alsoRun)
            conn.exec(st);
        // For example, ix_consume_stock gives "create index ix_consume_stock on
        // consume_record(Stockid) where Stockid<>' '".
        conn.exec(QStringLiteral("create index %1 on %2(%3)%4")
                      .arg(QLatin1String(ix.name), table, ix.columns.join(QLatin1Char(',')),
                           ix.where ? QStringLiteral(" where ") + QString::fromUtf8(ix.where) : QString()));
        // The older index is dropped only after the new one exists, and only if it is there; for
        // example, ix_consume_node goes once ix_consume_node_date is made.
        if (ix.replaces && exists(ix.replaces))
            conn.exec(QStringLiteral("drop index %1").arg(QLatin1String(ix.replaces)));
        changes << QStringLiteral("index %1 on %2").arg(QLatin1String(ix.name), table);
    }
}

// Builds one menu row; the serial and hint are Latin-1, and an omitted hint is ' '.
MenuRow M(const char *serial, int code, int image, const char *hint = " ")
{
    return {QString::fromLatin1(serial), code, image, QString::fromLatin1(hint)};
}

// A two-digit code is a top-level category, and a four-digit code that starts with it is one of
// its children.
struct TreeSeed { const char *code; const char *caption; };

// The default car-costs expense tree and a small income tree, two levels.
const TreeSeed kExpenseTree[] = {
    {"00", "燃油能源"}, {"0000", "加油"}, {"0001", "充电"}, {"0002", "车用尿素"},
    {"01", "保养维修"}, {"0100", "常规保养"}, {"0101", "维修"}, {"0102", "轮胎"}, {"0103", "配件"},
    {"02", "保险税费"}, {"0200", "交强险"}, {"0201", "商业险"}, {"0202", "车船税"}, {"0203", "年检"},
    {"03", "路桥停车"}, {"0300", "过路费"}, {"0301", "过桥费"}, {"0302", "停车费"},
    {"04", "洗车美容"}, {"0400", "洗车"}, {"0401", "美容装饰"},
    {"05", "违章罚款"}, {"0500", "罚款"},
    {"06", "其他费用"}, {"0600", "车辆用品"}, {"0601", "其他"},
};
const TreeSeed kIncomeTree[] = {
    {"00", "报销收入"}, {"0000", "油费报销"}, {"0001", "差旅报销"},
    {"01", "其他收入"}, {"0100", "保险理赔"}, {"0101", "出售旧件"}, {"0102", "其他"},
};

} // namespace

// Rewrites one statement from the older dialect into SQLite's. For example, "alter table fixedsz
// add Rye Currency " becomes "alter table fixedsz add COLUMN Rye Currency ", and an alter column
// statement gives an empty text.
QString toSqliteDdl(const QString &statement)
{
    QString s = statement;
    static const QRegularExpression alterColumn(QStringLiteral("^\\s*alter\\s+table\\s+\\S+\\s+alter\\s+column\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    // Texts and memos are one type in SQLite; widening a text to a memo has
    // nothing to do.
    if (alterColumn.match(s).hasMatch())
        return {};
    static const QRegularExpression counter(QStringLiteral("\\bCOUNTER\\s+CONSTRAINT\\s+\\w+\\s+PRIMARY\\s+KEY\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // For example, "sn COUNTER CONSTRAINT PrimaryKey PRIMARY KEY" becomes "sn INTEGER PRIMARY KEY
    // AUTOINCREMENT".
    s.replace(counter, QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"));
    static const QRegularExpression text(QStringLiteral("\\btext\\((\\d+)\\)"), QRegularExpression::CaseInsensitiveOption);
    // text(50) becomes TEXT(50) COLLATE NOCASE, so comparisons on these columns ignore ASCII case,
    // as the string columns of the older dialect do.
    s.replace(text, QStringLiteral("TEXT(\\1) COLLATE NOCASE"));
    static const QRegularExpression memo(QStringLiteral("\\bmemo\\b"), QRegularExpression::CaseInsensitiveOption);
    s.replace(memo, QStringLiteral("TEXT COLLATE NOCASE"));
    // A yes/no column added to a table reads no (0) in the rows already
    // there, as in the original engine, never null.
    static const QRegularExpression addYesNo(QStringLiteral("^(\\s*alter\\s+table\\s+\\S+\\s+add\\s+\\w+\\s+yesno)\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // This runs before COLUMN is inserted, because its pattern expects the column name right after
    // add. The statement must end after yesno (trailing spaces are allowed); a yesno column in a
    // create table statement is left as it is.
    s.replace(addYesNo, QStringLiteral("\\1 DEFAULT 0"));
    static const QRegularExpression addColumn(QStringLiteral("^(\\s*alter\\s+table\\s+\\S+\\s+add)\\s+(?!column\\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The negative lookahead leaves a statement that already says add column unchanged, so a
    // statement is never given COLUMN twice.
    s.replace(addColumn, QStringLiteral("\\1 COLUMN "));
    return s;
}

// Creates, in one transaction, the six tables that the upgrade steps alter and extend; everything
// else comes from upgradeSchema.
void createBaseLayout(Connection &conn)
{
    const char *base[] = {
        "create table consume_record (sn COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, RecordId text(50), "
        "RecordType text(100), TypeId text(50), RMoney Currency, BankId text(50), Rdate datetime, Rtime text(50), "
        "userid text(50), Customer text(50), TreeNodeID text(50), Remark text(255))",
        "create table BankType (BankId text(50), BankName text(50), ShortName text(50), RMoney Currency, "
        "Borrow Currency, Loan Currency, Owner text(50), Iskzf yesno, Beactive yesno)",
        "create table UserDoc (userid text(50), UserCode text(50), UserName text(50), UserPassword text(50), "
        "Relation text(50), Birthday text(50), Admin yesno)",
        "create table TreeStruMx (TreeCode text(50), TreeNodeID text(50), TreeNodeCode text(50), "
        "TreeNodeCaption text(50), HasChildren text(10))",
        "create table MaxSn (biaoshi text(10), recnum Integer, remark text(50))",
        "create table fixedsz (fixedid text(50), fixedtype text(100), lastdate datetime, Customer text(50), "
        "userid text(50), TreeNodeID text(50), Remark text(255), NextDate datetime)",
    };
    Transaction tx(conn);
    for (const char *st : base)
        conn.exec(toSqliteDdl(QString::fromUtf8(st)));
    tx.commit();
}

// Every step shares one transaction. A DbError anywhere leaves it uncommitted and is reported in
// the result with no changes; only DbError is caught here.
UpgradeResult upgradeSchema(Connection &conn, const QString &editionCode)
{
    UpgradeResult result;
    try {
        Transaction tx(conn);
        // Step 8 runs between 7 and 9 because it alters CalMsg, which step 7 creates.
        runSteps(conn, stepsBeforeMenu().mid(0, 7), result.changes);  // steps 1-7
        runStep8(conn, result.changes);
        runSteps(conn, stepsBeforeMenu().mid(7), result.changes);     // steps 9-18
        // The menu step comes after step 18, which creates Menus.
        runMenuStep(conn, editionCode, result.changes);
        runSteps(conn, stepsAfterMenu(), result.changes);
        // The vehicle step comes before the reminder and index steps: reminders are made for each
        // vehicle, and the vehicle indexes find VehicleId on the same pass.
        runVehicleStep(conn, result.changes);
        runReminderStep(conn, result.changes);
        runIndexes(conn, result.changes);
        upgradeImportTables(conn, result.changes);
        // The ledger's day totals, kept by triggers from here on.
        if (!conn.hasTable(QStringLiteral("DayTotal"))) {
            createDayTotals(conn);
            result.changes << QStringLiteral("day totals: created DayTotal and DayPersonTotal");
        }
        if (!conn.hasTable(QStringLiteral("DayNodeTotal"))) {
            createDayNodeTotals(conn);
            result.changes << QStringLiteral("day totals: created DayNodeTotal");
        }
        tx.commit();
    } catch (const DbError &e) {
        result.ok = false;
        result.error = e.message();
        // Cleared so that a failed run reports no changes, since none of them were committed.
        result.changes.clear();
    }
    return result;
}

UpgradeResult runStartupUpgrade(Connection &conn)
{
    UpgradeResult r = upgradeSchema(conn, currentEdition().code);
    if (!r.ok)
        // "程序提示：" has no entry of its own in the string table.
        showMessage(QStringLiteral("数据库升级失败，") + r.error, QStringLiteral("程序提示："), MsgIcon::Error);
    return r;
}

// Runs upgradeSchema until a pass changes nothing, at most three passes, collecting the changes of
// every pass. A failure is returned as it stands, without the changes of earlier passes. For
// example, a newly created Notepad gets its NType on the second pass.
UpgradeResult upgradeFully(Connection &conn, const QString &editionCode)
{
    UpgradeResult all;
    for (int pass = 0; pass < 3; ++pass) {
        UpgradeResult r = upgradeSchema(conn, editionCode);
        if (!r.ok)
            return r;
        if (r.changes.isEmpty())
            break;
        all.changes += r.changes;
    }
    return all;
}

// The plain password that seedStandardRows scrambles into the admin row.
QString initialAdminPassword() { return QStringLiteral("c"); }

// Fills a database that has just been laid out and upgraded, all in one transaction: the admin
// user, one account, the record counters, the standard menu if it is empty, both category trees,
// the reminder links and the TID counter.
void seedStandardRows(Connection &conn, const QString &editionCode)
{
    Transaction tx(conn);
    Statement user = conn.prepare(QStringLiteral(
        "insert into UserDoc(userid,UserCode,UserName,UserPassword,Relation,Birthday,sexid,Admin,pasask,pasans,query) "
        "values('HRH00000001','admin',:name,:pw,' ',' ',' ',-1,' ',' ',-1)"));
    user.bind(QStringLiteral("name"), S(840)).bind(QStringLiteral("pw"), ScramblePassword(initialAdminPassword()));
    user.exec();

    Statement bank = conn.prepare(QStringLiteral(
        "insert into BankType(BankId,BankName,ShortName,RMoney,Borrow,Loan,Owner,Iskzf,Beactive) "
        "values('BAK00000001',:n,:n,0,0,0,'',-1,-1)"));
    bank.bind(QStringLiteral("n"), S(212));
    bank.exec();

    struct Counter { const char *prefix; const char *remark; };
    const Counter shipped[] = {{"SRH", "收入号"}, {"XFH", "支出号"}, {"BCK", "转帐号"}, {"BTZ", "帐户调整"},
                               {"JCH", "借出号"}, {"JRH", "借入号"}, {"HJC", "还借出号"}, {"HJR", "还借入号"},
                               {"HRH", "人员号"}, {"TID", "类型号"}, {"BAK", "帐户号"}};
    Statement counter = conn.prepare(QStringLiteral("insert into MaxSn(biaoshi,recnum,remark) values(:b,0,:r)"));
    for (const Counter &c : shipped) {
        counter.reset();
        counter.bind(QStringLiteral("b"), QString::fromLatin1(c.prefix)).bind(QStringLiteral("r"), QString::fromUtf8(c.remark));
        counter.exec();
    }
    // HRH and BAK start at 1 because the admin row and the account above already use the ids
    // ending in 00000001.
    conn.exec(QStringLiteral("update MaxSn set recnum=1 where biaoshi in ('HRH','BAK')"));

    // Editions with a standard set have it inserted by the upgrade already.
    if (conn.scalar(QStringLiteral("select count(*) from Menus where MUser='standard'")).toLongLong() == 0)
        insertMenuRows(conn, standardMenuFor(editionCode), false);

    // The node ids continue from one tree to the next: the expense tree's 26 rows take TID00000001
    // to TID00000026, and the income tree starts at TID00000027.
    int nodeNumber = 0;
    Statement node = conn.prepare(QStringLiteral(
        "insert into TreeStruMx(TreeCode,TreeNodeID,TreeNodeCode,TreeNodeCaption,HasChildren,Stockid) "
        "values(:tree,:id,:code,:cap,:kids,' ')"));
    auto seedTree = [&](const QString &treeCode, const TreeSeed *rows, int n) {
        for (int i = 0; i < n; ++i) {
            const QString code = QString::fromLatin1(rows[i].code);
            // A row is a parent when the next row's code extends its own. For example, "00"
            // followed by "0000" is a parent, but "0002" followed by "01" is not. This relies on
            // each parent being followed directly by its children.
            const bool parent = i + 1 < n && QString::fromLatin1(rows[i + 1].code).startsWith(code)
                                && qstrlen(rows[i + 1].code) > qstrlen(rows[i].code);
            node.reset();
            node.bind(QStringLiteral("tree"), treeCode)
                .bind(QStringLiteral("id"), QStringLiteral("TID%1").arg(++nodeNumber, 8, 10, QLatin1Char('0')))
                .bind(QStringLiteral("code"), code)
                .bind(QStringLiteral("cap"), QString::fromUtf8(rows[i].caption))
                .bind(QStringLiteral("kids"), parent ? QStringLiteral("是") : QStringLiteral("否"));
            node.exec();
        }
    };
    // consume_type is the tree that expenseNodeOf searches, so the usual reminder categories must
    // be among its captions.
    seedTree(QStringLiteral("consume_type"), kExpenseTree, int(std::size(kExpenseTree)));
    seedTree(QStringLiteral("earning_type"), kIncomeTree, int(std::size(kIncomeTree)));
    // Runs after both trees exist: the reminders made during the upgrade were inserted before the
    // categories, with TreeNodeID set to ' '.
    linkUsualReminders(conn);
    // Set to the last number used (33 after both trees), so the next TID id follows on from the
    // seeded ones.
    Statement tid = conn.prepare(QStringLiteral("update MaxSn set recnum=:n where biaoshi='TID'"));
    tid.bind(QStringLiteral("n"), nodeNumber);
    tid.exec();
    tx.commit();
}

// Adds the three usual reminders for one vehicle, each with a fresh TXH id, blank dates as ' ', a
// null LastKm and the category found by caption.
void insertUsualReminders(Connection &conn, const QString &vehicleId)
{
    Statement add = conn.prepare(QStringLiteral(
        "insert into Reminder(ReminderId,VehicleId,Subject,EveryMonths,EveryKm,LastDate,LastKm,DueDate,TreeNodeID,"
        "Remark) values(:id,:v,:s,:m,:k,' ',null,' ',:node,' ')"));
    for (const UsualReminder &u : kUsualReminders) {
        add.reset();
        add.bind(QStringLiteral("id"), NextRecordIdOrThrow(conn, QStringLiteral("TXH")))
            .bind(QStringLiteral("v"), vehicleId)
            .bind(QStringLiteral("s"), S(u.subject))
            .bind(QStringLiteral("m"), u.months)
            .bind(QStringLiteral("k"), u.km)
            .bind(QStringLiteral("node"), expenseNodeOf(conn, u.category));
        add.exec();
    }
}

void fillStandardDatabase(Connection &conn, const QString &editionCode)
{
    createBaseLayout(conn);
    UpgradeResult r = upgradeFully(conn, editionCode);
    // A failed upgrade is turned back into a DbError with its message, so the caller sees the same
    // kind of error as from any other step.
    if (!r.ok)
        throw DbError(r.error);
    seedStandardRows(conn, editionCode);
}

void createStandardDatabase(const QString &path, const QString &editionCode)
{
    // Passes the fill as a callback to buildDatabaseFile, which supplies the connection.
    buildDatabaseFile(path, [&](Connection &conn) { fillStandardDatabase(conn, editionCode); });
}

// Builds a reference layout in memory with the same steps and lists every table, and every column
// of a shared table, that the given database lacks. For example, it gives "column
// fixedsz.Custom1". Names are compared ignoring case, engine tables starting with sqlite_ are
// skipped, and indexes are not compared.
QStringList missingLayoutItems(Connection &conn)
{
    Connection ref;
    ref.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
    createBaseLayout(ref);
    upgradeFully(ref, currentEdition().code);
    QStringList missing;
    const QStringList have = conn.tables();
    for (const QString &t : ref.tables()) {
        if (t.startsWith(QLatin1String("sqlite_")))
            continue;
        if (!have.contains(t, Qt::CaseInsensitive)) {
            missing << QStringLiteral("table %1").arg(t);
            continue;
        }
        const QStringList cols = conn.columns(t);
        for (const QString &c : ref.columns(t))
            if (!cols.contains(c, Qt::CaseInsensitive))
                missing << QStringLiteral("column %1.%2").arg(t, c);
    }
    return missing;
}

// Serials give the tree: two digits per level, so 010601 sits under 0106, which sits under 01.
QVector<MenuRow> householdMenuSet()
{
    return {
        M("01", 1013, 0), M("0101", 1014, 0), M("0102", 1015, 0), M("0103", 1016, -1), M("0104", 16, 0),
        M("0105", 1016, -1), M("0106", 17, 0), M("010601", 17, 0, "loan"), M("010602", 18, 0, "loan"),
        M("0107", 19, 0), M("010701", 19, 0, "borrow"), M("010702", 20, 0, "borrow"), M("0108", 1016, -1),
        M("0109", 21, 0, "receivable"), M("0110", 22, 0, "payable"), M("0111", 1016, -1),
        M("0112", 788, 0, "Unearned"), M("0113", 789, 0, "subsist"), M("0114", 1016, -1),
        M("0115", 23, 0, "zcysd"),
        M("02", 24, 1), M("0201", 25, 1, "user"), M("0202", 26, 1, "bank"), M("0203", 27, 1),
        M("0204", 28, 1), M("0205", 1016, -1), M("0206", 29, 1, "BankQry"), M("0207", 30, 1, "AccountYe"),
        M("0208", 1016, -1), M("0210", 31, 1, "ysyf"), M("0211", 823, 1, "usuf"),
        M("03", 32, 2), M("0301", 33, 2, "Earning"), M("0302", 34, 2, "Consume"), M("0303", 1016, -1),
        M("0304", 35, 2, "Earning"), M("0305", 36, 2, "payout"), M("0306", 1016, -1), M("0307", 37, 2),
        M("0308", 38, 2), M("0309", 978, 2), M("0310", 1016, -1), M("0311", 39, 2, "yscx"),
        M("0312", 1016, -1), M("0313", 40, 2),
        M("04", 41, 3), M("0401", 42, 4), M("0402", 1016, -1), M("0403", 43, 5), M("0404", 44, 6, "BankDoc"),
        M("0405", 45, 5, "AddessList"), M("0406", 1016, -1), M("0407", 46, 7, "Earning"),
        M("0408", 47, 8, "Consume"), M("0409", 1016, -1), M("0410", 48, 6),
        M("05", 51, 9), M("0501", 52, 9), M("0502", 55, 9), M("0503", 56, 9), M("0504", 786, 9),
        M("0505", 61, 23), M("050501", 62, 24), M("050502", 1016, -1), M("0506", 1016, -1),
        M("0507", 57, 12), M("050701", 58, 12), M("050702", 59, 13),
        M("06", 63, 17), M("0601", 64, 18), M("0602", 1016, -1),
        M("07", 65, 19), M("0701", 1017, 18), M("0702", 1016, -1), M("0704", 1016, -1), M("0705", 68, 21),
        M("0706", 1016, -1), M("0707", 69, 22),
    };
}

// The goods rows come first, then the household rows, with 01 given a different code. Serials 0204
// to 0208 are dropped and new rows 0206 to 0209 follow 0203; the four-digit rows 0403 to 0410 are
// replaced after 0402; and 0506 and the 0507 branch are replaced after 050502.
QVector<MenuRow> goodsTradeMenuSet()
{
    QVector<MenuRow> out = {
        M("00", 877, 0), M("0001", 873, 0, "JHRK"), M("0002", 874, 0, "JHTC"), M("0003", 1016, -1),
        M("0004", 875, 0, "XSCK"), M("0005", 876, 0, "XSTH"), M("0006", 1016, -1), M("0007", 922, 1, "JH"),
        M("0008", 923, 1, "XS"), M("0009", 1016, -1), M("0010", 847, 1), M("0011", 846, 1, "GoodsYe"),
    };
    // Each row is copied by value, so changing its code leaves householdMenuSet's rows untouched.
    for (MenuRow r : householdMenuSet()) {
        const QString &s = r.serial;
        if (s == QLatin1String("01"))
            r.code = 878;
        if (s == QLatin1String("0204") || s == QLatin1String("0205") || s == QLatin1String("0206")
            || s == QLatin1String("0207") || s == QLatin1String("0208"))
            continue;  // replaced below
        // QString comparison is by character, so with four characters this covers 0403 to 0410 and
        // nothing deeper in the tree.
        if (s >= QLatin1String("0403") && s <= QLatin1String("0410") && s.size() == 4)
            continue;
        if (s == QLatin1String("0506") || s.startsWith(QLatin1String("0507")))
            continue;
        out << r;
        // The rows inserted here take the serials freed by the skips above, so no serial appears
        // twice.
        if (s == QLatin1String("0203")) {
            out << M("0206", 1016, -1) << M("0207", 29, 1, "BankQry") << M("0208", 30, 1, "AccountYe")
                << M("0209", 1016, -1);
        } else if (s == QLatin1String("0402")) {
            out << M("0403", 844, 6, "GoodsList") << M("0404", 1016, -1) << M("0405", 46, 7, "Earning")
                << M("0406", 47, 8, "Consume") << M("0407", 1016, -1) << M("0408", 43, 5)
                << M("0409", 44, 6, "BankDoc") << M("0410", 45, 5, "AddessList");
        } else if (s == QLatin1String("050502")) {
            out << M("0506", 1018, 9) << M("0507", 1016, -1) << M("0508", 57, 12) << M("050801", 58, 12)
                << M("050802", 59, 13);
        }
    }
    return out;
}

// Returns the same set that runMenuStep chooses for the same edition code, and the car-costs set
// for any other code.
QVector<MenuRow> standardMenuFor(const QString &editionCode)
{
    if (editionCode == QLatin1String("Brevant"))
        return goodsTradeMenuSet();
    if (editionCode == QLatin1String("Orvanel") || editionCode == QLatin1String("Quillon"))
        return householdMenuSet();
    // The car-costs edition's own set.
    return {
        M("01", 1013, 0), M("0101", 1014, 0), M("0102", 1015, 0), M("0103", 1016, -1), M("0104", 16, 0),
        M("0105", 1016, -1), M("0106", 17, 0), M("010601", 17, 0, "loan"), M("010602", 18, 0, "loan"),
        M("0107", 19, 0), M("010701", 19, 0, "borrow"), M("010702", 20, 0, "borrow"),
        M("0108", 1016, -1), M("0109", 3800, 0),
        M("02", 24, 1), M("0201", 25, 1, "user"), M("0202", 26, 1, "bank"),
        M("03", 32, 2), M("0301", 33, 2, "Earning"), M("0302", 34, 2, "Consume"), M("0303", 1016, -1),
        M("0304", 833, 2), M("0305", 1440, 2), M("0306", 3740, 2),
        M("04", 41, 3), M("0401", 42, 4), M("0402", 1016, -1), M("0403", 43, 5), M("0404", 44, 6, "BankDoc"),
        M("0405", 1016, -1), M("0406", 46, 7, "Earning"), M("0407", 47, 8, "Consume"), M("0408", 3410, 8),
        M("0409", 1016, -1), M("0410", 3620, 6), M("0411", 3700, 6),
        M("05", 51, 9), M("0501", 61, 23), M("050101", 62, 24), M("050102", 1016, -1), M("0502", 1016, -1),
        M("0503", 57, 12), M("050301", 58, 12), M("050302", 59, 13), M("0504", 1016, -1),
        M("0505", 1401, 18), M("0506", 3680, 9),
        M("06", 63, 17), M("0601", 64, 18),
        M("07", 65, 19), M("0701", 1017, 18), M("0702", 1016, -1), M("0703", 68, 21), M("0704", 1016, -1),
        M("0705", 69, 22),
    };
}

} // namespace castrel
