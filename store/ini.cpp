#include "ini.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <iconv.h>

namespace castrel {

namespace {

QString fromGbk(const QByteArray &bytes)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLocal8Bit(bytes);
    QByteArray in = bytes;
    QByteArray out(in.size() * 4 + 16, '\0');
    char *ip = in.data();
    size_t il = size_t(in.size());
    char *op = out.data();
    size_t ol = size_t(out.size());
    while (il > 0) {
        if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) {
            // Skip a byte that is no character and go on.
            ++ip;
            --il;
        }
    }
    iconv_close(cd);
    out.truncate(int(op - out.data()));
    return QString::fromUtf8(out);
}

} // namespace

QString IniFile::decode(const QByteArray &raw)
{
    QByteArray bytes = raw;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    return fromGbk(bytes);
}

IniFile::IniFile(const QString &path) : path_(path) { reload(); }

void IniFile::reload()
{
    sections_.clear();
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QStringList lines = decode(f.readAll()).split(QLatin1Char('\n'));
    Section *cur = nullptr;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            cur = &ensure(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || !cur)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        for (Entry &e : cur->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                e.value = value;  // a repeated key: the last one counts
                replaced = true;
            }
        if (!replaced)
            cur->entries.push_back({key, value});
    }
}

const IniFile::Section *IniFile::find(const QString &section) const
{
    for (const Section &s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

IniFile::Section &IniFile::ensure(const QString &section)
{
    for (Section &s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return s;
    sections_.push_back({section, {}});
    return sections_.back();
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    if (const Section *s = find(section))
        for (const Entry &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    const QString v = readString(section, key).trimmed();
    int n = v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? v.mid(2).toInt(&ok, 16) : v.toInt(&ok);
    return ok ? n : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    if (!hasKey(section, key))
        return def;
    const QString v = readString(section, key).trimmed().toLower();
    if (v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("on"))
        return true;
    bool ok = false;
    int n = v.toInt(&ok);
    return ok ? n != 0 : def;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    if (const Section *s = find(section))
        for (const Entry &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

bool IniFile::hasSection(const QString &section) const { return find(section) != nullptr; }

QStringList IniFile::sectionKeys(const QString &section) const
{
    QStringList out;
    if (const Section *s = find(section))
        for (const Entry &e : s->entries)
            out << e.key;
    return out;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section &s : sections_)
        out << s.name;
    return out;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Section &s = ensure(section);
    QString clean = value;
    clean.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    bool found = false;
    for (Entry &e : s.entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = clean;
            found = true;
            break;
        }
    if (!found)
        s.entries.push_back({key, clean});
    return save();
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    for (Section &s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            for (int i = 0; i < s.entries.size(); ++i)
                if (s.entries[i].key.compare(key, Qt::CaseInsensitive) == 0) {
                    s.entries.remove(i);
                    return save();
                }
    return true;
}

bool IniFile::save() const
{
    QString text;
    for (const Section &s : sections_) {
        text += QLatin1Char('[') + s.name + QStringLiteral("]\n");
        for (const Entry &e : s.entries)
            text += e.key + QLatin1Char('=') + e.value + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    // Written whole through a temporary file, so a crash never leaves half a file.
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    return f.commit();
}

} // namespace castrel
