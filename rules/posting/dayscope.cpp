#include "dayscope.h"

#include "db.h"

namespace castrel {

QString DayScope::where(const QString &alias, bool withExtra) const
{
    const QString a = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    // The prefix comes from the kinds table, never from a person: it is
    // safe to splice, and a literal keeps the statement's plan fixed.
    QString w = QStringLiteral("+%1RecordId like '%2%' and %1Rdate=:rq and %1userid like :userid").arg(a, prefix);
    if (!recordFilter.isEmpty()) {
        if (filterMatchesPartner)
            w += QStringLiteral(" and (%1RecordId = :filter or %1TypeId = :filter)").arg(a);
        else
            w += QStringLiteral(" and %1RecordId = :filter").arg(a);
    }
    if (withExtra && !extraCondition.isEmpty())
        w += QStringLiteral(" and (") + QString(extraCondition).replace(QStringLiteral("%1"), a) + QLatin1Char(')');
    return w;
}

QString DayScope::dayText() const { return day.toString(QStringLiteral("yyyy-MM-dd")); }

void DayScope::bind(Statement &s) const
{
    if (s.hasParameter(QStringLiteral("rq")))
        s.bind(QStringLiteral("rq"), dayText());
    if (s.hasParameter(QStringLiteral("userid")))
        s.bind(QStringLiteral("userid"), userPattern);
    if (!recordFilter.isEmpty() && s.hasParameter(QStringLiteral("filter")))
        s.bind(QStringLiteral("filter"), recordFilter);
}

} // namespace castrel
