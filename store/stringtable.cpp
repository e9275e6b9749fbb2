/*
 * Loads the numbered captions and messages once from a tab-separated resource into a hash, and
 * answers lookups by number. The enciphered entries pass through DecipherText with the fixed table
 * key. The first call to S, hasString or decipheredString triggers the load.
 */
#include "stringtable.h"

#include "sysutil.h"

#include <QFile>
#include <QHash>
#include <QTextStream>

// Resources of a static library must be initialised by name from the global
// namespace before first use.
static void initStringResources() { Q_INIT_RESOURCE(castrel_res); }

namespace castrel {

namespace {

QString unescape(const QString &t)
{
    QString out;
    out.reserve(t.size());
    for (int i = 0; i < t.size(); ++i) {
        if (t[i] == QLatin1Char('\\') && i + 1 < t.size()) {
            QChar c = t[++i];
            if (c == QLatin1Char('n')) out += QLatin1Char('\n');
            else if (c == QLatin1Char('t')) out += QLatin1Char('\t');
            else out += c;
        } else {
            out += t[i];
        }
    }
    return out;
}

const QHash<int, QString> &table()
{
    // Built on the first call only. If the resource cannot be opened, the table stays empty and
    // every number reads as "". A number listed twice keeps its later line, since insert replaces.
    static const QHash<int, QString> t = [] {
        initStringResources();
        QHash<int, QString> h;
        QFile f(QStringLiteral(":/castrel/strings.tsv"));
        if (!f.open(QIODevice::ReadOnly))
            return h;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const int tab = line.indexOf(QLatin1Char('\t'));
            // A line without a tab, or with the tab first (no number), is skipped.
            if (tab <= 0)
                continue;
            bool ok = false;
            const int n = line.left(tab).toInt(&ok);
            if (ok)
                h.insert(n, unescape(line.mid(tab + 1)));
        }
        return h;
    }();
    return t;
}

} // namespace

QString S(int number) { return table().value(number); }
bool hasString(int number) { return table().contains(number); }

QString stringTableKey() { return QStringLiteral("KESTRL"); }

// A number the table lacks gives "", and DecipherText turns a text shorter than two characters
// into "" as well.
QString decipheredString(int number) { return DecipherText(S(number), stringTableKey()); }

} // namespace castrel
