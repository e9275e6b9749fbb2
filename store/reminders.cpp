#include "reminders.h"

#include "stringtable.h"
#include "sysvalue.h"

namespace castrel {

namespace {

// Kind name string -> the select that yields (MDate, MValue) for it; the
// person condition ":userid" is bound, never spliced.
struct MoneyKind {
    int string;
    const char *select;
};
const MoneyKind kMoneyKinds[] = {
    {134, "Format(RDate,'yyyy-mm-dd') as MDate, sum(Rmoney) as MValue from consume_record "
          "where Customer like :userid and RecordId like 'SRH%' group by RDate"},
    {135, "Format(RDate,'yyyy-mm-dd') as MDate, sum(Rmoney) as MValue from consume_record "
          "where Customer like :userid and RecordId like 'XFH%' group by RDate"},
    {136, "Format(RDate,'yyyy-mm-dd') as MDate, sum(Rmoney) as MValue from consume_record "
          "where Customer like :userid and RecordId like 'BCK%' and Rmoney>0 group by RDate"},
    {137, "Format(Paydate,'yyyy-mm-dd') as MDate, sum(Rye) as MValue from consume_record "
          "where Customer like :userid and RecordId like 'JCH%' and Rye<>0 group by Paydate"},
    {138, "Format(Paydate,'yyyy-mm-dd') as MDate, sum(Rye) as MValue from consume_record "
          "where Customer like :userid and RecordId like 'JRH%' and Rye<>0 group by Paydate"},
    {139, "Format(NextDate,'yyyy-mm-dd') as MDate, sum(Rye) as MValue from fixedsz "
          "where Customer like :userid and fixedid like 'YSH%' and Rye<>0 group by NextDate"},
    {140, "Format(NextDate,'yyyy-mm-dd') as MDate, sum(Rye) as MValue from fixedsz "
          "where Customer like :userid and fixedid like 'YFH%' and Rye<>0 group by NextDate"},
};

void insertKind(Connection &conn, const QString &key, int xlh, const TuserLog &user)
{
    if (key == S(133)) {
        Statement s = conn.prepare(QStringLiteral(
            "insert into CalMsg (xlh,MDate,MType,UserId) "
            "select :xlh as xlh, Format(NDate,'yyyy-mm-dd') as MDate, NSubject as MType, NUserId "
            "from Notepad where NUserId = :userid or NType = :public"));
        s.bind(QStringLiteral("xlh"), xlh).bind(QStringLiteral("userid"), user.UserId)
            .bind(QStringLiteral("public"), S(141));
        s.exec();
        return;
    }
    for (const MoneyKind &k : kMoneyKinds) {
        if (key != S(k.string))
            continue;
        Statement s = conn.prepare(QStringLiteral("insert into CalMsg (xlh,MType,MDate,MValue) "
                                                  "select :xlh as xlh, :mtype as MType, ")
                                   + QString::fromUtf8(k.select));
        s.bind(QStringLiteral("xlh"), xlh).bind(QStringLiteral("mtype"), key)
            .bind(QStringLiteral("userid"), user.Admin ? QStringLiteral("%") : user.UserId);
        s.exec();
        return;
    }
}

QString valueText(const Statement &row)
{
    if (row.isNull(QStringLiteral("MValue")))
        return {};
    return Money::fromRaw(row.integer(QStringLiteral("MValue"))).toPlain();
}

} // namespace

QStringList reminderKinds()
{
    return {S(134), S(135), S(136), S(137), S(138), S(139), S(140), S(133)};
}

ReminderIndex rebuildReminderTable(Connection &conn, const IniFile &config, const TuserLog &user)
{
    const QString section = S(132);
    const QStringList keys = config.sectionKeys(section);
    const QStringList kinds = reminderKinds();
    {
        Transaction tx(conn);
        conn.exec(QStringLiteral("delete from CalMsg "));
        for (int i = 0; i < keys.size(); ++i) {
            if (kinds.contains(keys[i]) && config.readBool(section, keys[i], false))
                insertKind(conn, keys[i], i + 1, user);
        }
        Statement feast = conn.prepare(QStringLiteral(
            "insert into CalMsg (xlh,MDate,MType) select 0 as xlh, :tag||FDate as MDate, FSubject as MType "
            "from FeastSun where FLunar = :kind"));
        feast.bind(QStringLiteral("tag"), QStringLiteral("S")).bind(QStringLiteral("kind"), S(142));
        feast.exec();
        feast.reset();
        feast.bind(QStringLiteral("tag"), QStringLiteral("M")).bind(QStringLiteral("kind"), S(143));
        feast.exec();
        tx.commit();
    }

    ReminderIndex index;
    Statement rows = conn.prepare(QStringLiteral(
        "select xlh,MDate,MType,MValue from CalMsg where MDate<>'' order by MDate,xlh"));
    while (rows.next()) {
        const QString date = rows.text(QStringLiteral("MDate"));
        if (index.isEmpty() || index.back().first != date)
            index.push_back({date, {}});
        index.back().second << rows.text(QStringLiteral("MType")) + QLatin1Char('=') + valueText(rows);
    }
    return index;
}

void RebuildReminders()
{
    Tsysvalue &s = sys();
    s.reminderIndex.clear();
    s.reminderIndex = rebuildReminderTable(s.connection(), s.config(), CurrentUser);
}

} // namespace castrel
