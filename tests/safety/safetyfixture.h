// Helpers the data-safety tests share: a file's checksum, a folder's
// listing (hidden files included, to catch leftovers) and a dump of every
// row of a database for "the same data" comparisons.
#pragma once

#include "db.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace castrel::test {

inline QByteArray checksum(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
}

inline QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Every row of every table in rowid order, and the schema's objects.
inline QString dump(Connection &c)
{
    QString out;
    for (const QString &t : c.tables()) {
        out += QStringLiteral("## ") + t + QLatin1Char(' ') + c.columns(t).join(QLatin1Char(',')) + QLatin1Char('\n');
        Statement s = c.prepare(QStringLiteral("select * from [%1] order by rowid").arg(t));
        while (s.next()) {
            for (int i = 0; i < s.columnCount(); ++i)
                out += s.text(i) + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    out += c.scalar(QStringLiteral("select group_concat(name) from (select name from sqlite_master where type='index' order by name)")).toString();
    return out;
}

inline QString dumpFile(const QString &path)
{
    Connection c;
    c.open(path, Connection::Mode::ReadOnly);
    return dump(c);
}

} // namespace castrel::test
