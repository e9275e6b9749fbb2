/*
 * Empties the CalMsg table, refills it and reads it back as a date-ordered index.
 * rebuildReminderTable works inside one transaction: for each kind switched on in the
 * configuration section it calls insertKind, then adds the festival rows, and after committing it
 * groups the rows by date. insertKind handles the notes kind itself and asks moneyKindSelect for
 * the select of a money kind. RebuildReminders applies all this to the shared connection and the
 * current user.
 */
#include "reminders.h"

#include "daytotals.h"
#include "entrykinds.h"
#include "stringtable.h"
#include "sysvalue.h"

namespace castrel {

namespace {

// The money kinds come from the entry-kinds table: the daily totals of a
// kind (from the day totals, one row per day, whatever the size of the
// ledger), the due dates of its open loans, and the due dates of the open
// items it settles (both through the id index: they cost what is open).
// The person condition is bound, never spliced.
QString moneyKindSelect(const QString &key, bool everyone)
{
    // The first kind whose day, due or settled-due reminder name equals key decides the select; a
    // key that matches no kind gives an empty text, which insertKind skips.
    for (const EntryKind &k : entryKinds()) {
        // A string number of 0 means the kind has no such reminder, so S is never called with it.
        if (k.dayReminder && key == S(k.dayReminder))
            return dayTotalsSelect(k.prefix, everyone, k.dayPositiveOnly);
        if (k.dueReminder && key == S(k.dueReminder))
            return QStringLiteral("Format(Paydate,'yyyy-mm-dd') as MDate, sum(Rye) as MValue from consume_record"
                                  " where Customer like :userid and RecordId like '%1%' and Rye<>0 group by Paydate")
                .arg(k.prefix);
        if (k.settledDueReminder && key == S(k.settledDueReminder))
            return QStringLiteral("Format(NextDate,'yyyy-mm-dd') as MDate, sum(Rye) as MValue from fixedsz"
                                  " where Customer like :userid and fixedid like '%1%' and Rye<>0 group by NextDate")
                .arg(k.settles);
    }
    return {};
}

void insertKind(Connection &conn, const QString &key, int xlh, const TuserLog &user)
{
    // The notes kind reads Notepad instead of the ledger: the user's own notes plus those whose
    // NType is the public value.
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
    const QString select = moneyKindSelect(key, user.Admin);
    if (select.isEmpty())
        return;
    Statement s = conn.prepare(QStringLiteral("insert into CalMsg (xlh,MType,MDate,MValue) "
                                              "select :xlh as xlh, :mtype as MType, ") + select);
    s.bind(QStringLiteral("xlh"), xlh).bind(QStringLiteral("mtype"), key);
    // Only the money selects that filter by person have a :userid. An administrator gets the
    // like-pattern %, which matches every non-null Customer.
    if (s.hasParameter(QStringLiteral("userid")))
        s.bind(QStringLiteral("userid"), user.Admin ? QStringLiteral("%") : user.UserId);
    s.exec();
}

QString valueText(const Statement &row)
{
    // A null MValue, as notes and festivals leave it, gives an empty value after the '='.
    if (row.isNull(QStringLiteral("MValue")))
        return {};
    // MValue holds a raw count of ten-thousandths; for example, 125000 is shown as 12.5.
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
        // xlh is the key's 1-based place in the section, so a kind listed third gets 3 and sorts
        // after the first two on the same day.
        for (int i = 0; i < keys.size(); ++i) {
            if (kinds.contains(keys[i]) && config.readBool(section, keys[i], false))
                insertKind(conn, keys[i], i + 1, user);
        }
        Statement feast = conn.prepare(QStringLiteral(
            "insert into CalMsg (xlh,MDate,MType) select 0 as xlh, :tag||FDate as MDate, FSubject as MType "
            "from FeastSun where FLunar = :kind"));
        // One prepared insert runs twice, once for each kind of calendar; reset lets it be rebound
        // between the runs. The tags S and M are put in front of the stored month-day, so the two
        // kinds' dates stay apart.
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
    // Cleared first: if the rebuild throws, the index stays empty instead of keeping the old
    // reminders.
    s.reminderIndex.clear();
    s.reminderIndex = rebuildReminderTable(s.connection(), s.config(), CurrentUser);
}

} // namespace castrel
