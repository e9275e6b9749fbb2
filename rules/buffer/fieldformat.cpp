#include "fieldformat.h"

namespace castrel {

QString qtDateFormat(const QString &fmt)
{
    if (fmt.isEmpty())
        return QStringLiteral("yyyy-MM-dd");
    QString out = fmt;
    const bool hasTime = fmt.contains(u'h', Qt::CaseInsensitive);
    if (!hasTime) {
        out.replace(u'm', u'M');
    } else {
        // month: the "mm" before the first 'h'; minutes: "nn" or "mm" after it
        const int h = int(out.indexOf(u'h', 0, Qt::CaseInsensitive));
        for (int i = 0; i < h; ++i)
            if (out.at(i) == u'm')
                out[i] = u'M';
        out.replace(u'n', u'm');
    }
    return out;
}

int formatDecimals(const QString &format, int fallback)
{
    if (format.isEmpty())
        return fallback;
    const int dot = int(format.indexOf(QLatin1Char('.')));
    return dot < 0 ? 0 : int(format.size() - dot - 1);
}

Qt::Alignment fieldAlignment(FieldType type)
{
    switch (type) {
    case FieldType::Money:
    case FieldType::Integer:
    case FieldType::Real:
        return Qt::AlignRight;
    case FieldType::Bool:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace castrel
