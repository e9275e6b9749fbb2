// The configuration file: a plain ini file of "[section]" lines and
// "key=value" lines beside the program.
//
// The file is the user's as much as the program's: every line the program
// does not write stays exactly as it was (order, comments, blank lines,
// unknown keys, lines it cannot parse, line ends, a UTF-8 byte-order mark),
// and a write changes only the value of the one key it names, or adds the
// key (and its section) when missing. A file saved in the GBK code page is
// read correctly and stays GBK: the lines the program writes into it are
// encoded in GBK too, so the file never mixes two encodings. Other files are
// written as UTF-8.
//
// Every write goes to disk at once (whole, through a temporary file). A
// missing file reads as empty, so every value takes its default; the first
// write creates it. Section and key names compare without regard to case;
// of a key given twice, the first counts (reading and writing), and the
// repetition is kept as it is.
//
// A file that is there but cannot be a configuration file (a folder, an
// unreadable file, binary data, text without a single section, more than a
// megabyte) reads as empty and is never written over: its owner decides
// (setAside renames it out of the way).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace castrel {

class IniFile {
public:
    enum class State { Missing, Read, Unreadable };

    explicit IniFile(const QString &path);

    const QString &path() const { return path_; }
    void reload();
    State state() const { return state_; }
    // Why the file is unreadable (a short Chinese reason); "" otherwise.
    const QString &problem() const { return problem_; }
    // Renames an unreadable file to a new name beside it (its name +
    // ".unreadable-yyyyMMdd-hhmmss") and starts empty; returns the new path,
    // "" when it cannot be renamed (the file then stays unreadable and
    // untouched).
    QString setAside();

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    // "1", "-1", "true", "yes", "on" (any non-zero number) are true.
    bool readBool(const QString &section, const QString &key, bool def) const;
    bool hasKey(const QString &section, const QString &key) const;
    bool hasSection(const QString &section) const;
    QStringList sectionKeys(const QString &section) const;  // file order, each key once
    QStringList sections() const;                          // file order, each section once

    // Writes through to the file; returns false when the file cannot be
    // written (or is unreadable and so never written).
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    // Removes every line of the key in the section.
    bool deleteKey(const QString &section, const QString &key);

    // Decodes file bytes: UTF-8 when they are valid UTF-8, else GBK.
    static QString decode(const QByteArray &bytes);

private:
    struct Line {
        enum Kind { Other, Section, Key };
        QByteArray raw;    // the bytes as read or written, without the line end
        QByteArray eol;    // "\n", "\r\n" or "" (a last line without an end)
        Kind kind = Other;
        QString name;      // the section's name, or the key
        QString value;     // the key's value, trimmed
        QString section;   // the section a key line belongs to
        int valueAt = 0;   // where the value starts in raw (key lines)
    };
    void parse(const QByteArray &bytes);
    Line makeLine(const QString &text) const;
    QByteArray encode(const QString &text) const;
    int findKey(const QString &section, const QString &key) const;
    bool save();

    QString path_;
    State state_ = State::Missing;
    QString problem_;
    QVector<Line> lines_;
    QByteArray bom_;
    QByteArray eol_ = "\n";  // the line end new lines get
    bool gbk_ = false;
};

} // namespace castrel
