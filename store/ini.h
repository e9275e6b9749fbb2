// The configuration file: a plain ini file of "[section]" lines and
// "key=value" lines beside the program.
//
// Keys are kept in file order (the reminder kinds take their order from it),
// every write goes to disk at once, the file is written as UTF-8 and a file
// saved in the GBK code page reads correctly. A missing or unreadable file
// reads as empty, so every value takes its default; the first write creates
// it. Section and key names compare without regard to case.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace castrel {

class IniFile {
public:
    explicit IniFile(const QString &path);

    const QString &path() const { return path_; }
    void reload();

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    // "1", "-1", "true", "yes", "on" (any non-zero number) are true.
    bool readBool(const QString &section, const QString &key, bool def) const;
    bool hasKey(const QString &section, const QString &key) const;
    bool hasSection(const QString &section) const;
    QStringList sectionKeys(const QString &section) const;  // file order
    QStringList sections() const;

    // Writes through to the file; returns false when the file cannot be written.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool deleteKey(const QString &section, const QString &key);

    // Decodes file bytes: UTF-8 when they are valid UTF-8, else GBK.
    static QString decode(const QByteArray &bytes);

private:
    struct Entry { QString key, value; };
    struct Section { QString name; QVector<Entry> entries; };
    const Section *find(const QString &section) const;
    Section &ensure(const QString &section);
    bool save() const;

    QString path_;
    QVector<Section> sections_;
};

} // namespace castrel
