/*
 * Reads an ini file into a list of lines, each keeping its original bytes and line end, and writes
 * it back by joining those bytes, so only the lines the program changes or adds ever differ.
 * reload checks the path and rejects folders, oversized, binary or section-less files. It then
 * hands the bytes to parse, which strips a byte-order mark, picks UTF-8 or GB18030 for the whole
 * file and sorts each line into section, key or other. Reads go through findKey, which returns the
 * first case-insensitive match. writeString and deleteKey refuse an Unreadable file; otherwise
 * they edit or insert a line and call save at once.
 */
#include "ini.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <cstdio>
#include <iconv.h>

namespace castrel {

namespace {

// A configuration file is a few hundred bytes; anything near this size is
// something else that took its name.
constexpr qint64 kMaxBytes = 1 << 20;

// Converts between two iconv encodings and is used in both directions; an unknown pair returns the
// bytes unchanged. The output buffer is sized at four bytes per input byte plus 16, and a byte
// iconv rejects is skipped so the loop always consumes the whole input.
QByteArray convert(const QByteArray &bytes, const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return bytes;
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
    // The converted length is how far op has moved from the start of the buffer.
    out.truncate(int(op - out.data()));
    return out;
}

// Decodes bytes that failed UTF-8 validation; GB18030 includes GBK, so GBK files decode through
// it.
QString fromGbk(const QByteArray &bytes) { return QString::fromUtf8(convert(bytes, "UTF-8", "GB18030")); }

// True when the whole byte run decodes with no UTF-8 error; an empty run passes, so an empty file
// counts as UTF-8.
bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(bytes);  // decodes only when made a string
    Q_UNUSED(decoded);
    return !utf8.hasError();
}

// Expects already trimmed text. It keeps comment lines from being read as sections or keys, and
// tells reload whether a file without sections holds anything but comments.
bool isBlankOrComment(const QString &trimmed)
{
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

} // namespace

// Makes the same choice as parse, but once on any bytes: the mark is dropped and the rest is read
// as UTF-8 when valid, else as GB18030.
QString IniFile::decode(const QByteArray &raw)
{
    QByteArray bytes = raw;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return isUtf8(bytes) ? QString::fromUtf8(bytes) : fromGbk(bytes);
}

IniFile::IniFile(const QString &path) : path_(path) { reload(); }

void IniFile::reload()
{
    // Every piece of parsed state is reset first, so a reload after setAside or an outside edit
    // never keeps old lines.
    lines_.clear();
    bom_.clear();
    eol_ = "\n";
    gbk_ = false;
    problem_.clear();
    state_ = State::Missing;
    const QFileInfo fi(path_);
    // A dangling symbolic link is not Missing: it fails the isFile test below and becomes
    // Unreadable, so no write goes through it.
    if (!fi.exists() && !fi.isSymLink())
        return;
    // From here on, every early return leaves the file Unreadable with its reason in problem_.
    state_ = State::Unreadable;
    if (fi.isDir()) {
        problem_ = QStringLiteral("这是一个文件夹，不是配置文件");
        return;
    }
    QFile f(path_);
    if (!fi.isFile() || !f.open(QIODevice::ReadOnly)) {
        problem_ = QStringLiteral("文件无法读取");
        return;
    }
    if (f.size() > kMaxBytes) {
        problem_ = QStringLiteral("文件过大（%1 字节），不是配置文件").arg(f.size());
        return;
    }
    const QByteArray bytes = f.readAll();
    // UTF-8 and GBK text never hold a zero byte, so one marks binary data.
    if (bytes.contains('\0')) {
        problem_ = QStringLiteral("文件内容不是文本");
        return;
    }
    parse(bytes);
    // A file passes when it has a section header or holds only blank and comment lines. Real text
    // with no section at all, for instance a note saved under this name, makes it Unreadable, and
    // its lines are dropped so nothing reads from them.
    bool anySection = false, anyOther = false;
    for (const Line &l : lines_) {
        anySection = anySection || l.kind == Line::Section;
        anyOther = anyOther || (l.kind == Line::Other && !isBlankOrComment(l.name));
    }
    if (anyOther && !anySection) {
        lines_.clear();
        problem_ = QStringLiteral("文件内容不是配置文件的格式");
        return;
    }
    state_ = State::Read;
}

// Splits the bytes at each '\n' and keeps each line's own end. A final '\n' closes the last line
// rather than starting an empty one, and trailing text without '\n' becomes a line with an empty
// eol. Sections and keys come from the decoded, trimmed text, while raw keeps the bytes that save
// writes back.
void IniFile::parse(const QByteArray &fileBytes)
{
    QByteArray bytes = fileBytes;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bom_ = bytes.left(3);
        bytes.remove(0, 3);
    }
    // The encoding is chosen once for the whole file, so every line and every later write use the
    // same one.
    gbk_ = !isUtf8(bytes);
    // A single CRLF anywhere gives new lines CRLF; existing lines keep their own ends either way.
    if (bytes.contains("\r\n"))
        eol_ = "\r\n";
    QString section;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        Line line;
        if (end < 0) {
            line.raw = bytes.mid(start);
            end = bytes.size();
        } else {
            line.raw = bytes.mid(start, end - start);
            line.eol = "\n";
            if (line.raw.endsWith('\r')) {
                line.raw.chop(1);
                line.eol = "\r\n";
            }
            ++end;
        }
        start = end;
        const QString text = (gbk_ ? fromGbk(line.raw) : QString::fromUtf8(line.raw)).trimmed();
        line.name = text;  // for other lines: their text
        if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')) && !isBlankOrComment(text)) {
            line.kind = Line::Section;
            line.name = text.mid(1, text.size() - 2).trimmed();
            section = line.name;
        } else if (!isBlankOrComment(text) && !section.isNull() && text.indexOf(QLatin1Char('=')) > 0) {
            const int eq = int(text.indexOf(QLatin1Char('=')));
            line.kind = Line::Key;
            line.name = text.left(eq).trimmed();
            line.value = text.mid(eq + 1).trimmed();
            line.section = section;
            // '=' is never part of a multi-byte character in UTF-8 or GBK.
            int at = int(line.raw.indexOf('=')) + 1;
            while (at < line.raw.size() && (line.raw[at] == ' ' || line.raw[at] == '\t'))
                ++at;
            // valueAt is a byte offset into raw, past the '=' and any spaces or tabs. For example,
            // "Port = 80" has '=' at 5 and valueAt 7, so a write replaces "80" and keeps "Port =
            // ".
            line.valueAt = at;
        }
        lines_.push_back(line);
    }
}

// New text goes out in the file's own encoding, so a GBK file never gets UTF-8 lines.
QByteArray IniFile::encode(const QString &text) const
{
    return gbk_ ? convert(text.toUtf8(), "GB18030", "UTF-8") : text.toUtf8();
}

// Builds an Other line with the file's usual line end; callers then set kind, name and value for
// section and key lines.
IniFile::Line IniFile::makeLine(const QString &text) const
{
    Line l;
    l.raw = encode(text);
    l.eol = eol_;
    l.name = text;
    return l;
}

// Only an Unreadable file is moved. If a file with the stamped name already exists (for instance
// from a second call within the same second) or the rename fails, nothing changes and "" is
// returned. After a rename, reload finds the path Missing, so writes work again.
QString IniFile::setAside()
{
    if (state_ != State::Unreadable)
        return QString();
    const QString aside = path_ + QStringLiteral(".unreadable-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (QFileInfo::exists(aside)
        || std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(aside).constData()) != 0)
        return QString();
    reload();
    return aside;
}

// A linear scan that returns the first line matching both names without regard to case, so of a
// repeated key the first wins for reading and writing; -1 when none matches.
int IniFile::findKey(const QString &section, const QString &key) const
{
    for (int i = 0; i < lines_.size(); ++i) {
        const Line &l = lines_[i];
        if (l.kind == Line::Key && l.name.compare(key, Qt::CaseInsensitive) == 0
            && l.section.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const int i = findKey(section, key);
    return i < 0 ? def : lines_[i].value;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    const QString v = readString(section, key).trimmed();
    // A "0x" prefix reads the rest as hex, so "0x1F" gives 31. An empty, missing or non-numeric
    // value fails toInt and yields def.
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

bool IniFile::hasKey(const QString &section, const QString &key) const { return findKey(section, key) >= 0; }

bool IniFile::hasSection(const QString &section) const
{
    for (const Line &l : lines_)
        if (l.kind == Line::Section && l.name.compare(section, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Keys are compared without case and each is kept once, in the spelling of its first line: "Port"
// then "PORT" gives just "Port".
QStringList IniFile::sectionKeys(const QString &section) const
{
    QStringList out;
    for (const Line &l : lines_)
        if (l.kind == Line::Key && l.section.compare(section, Qt::CaseInsensitive) == 0
            && !out.contains(l.name, Qt::CaseInsensitive))
            out << l.name;
    return out;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Line &l : lines_)
        if (l.kind == Line::Section && !out.contains(l.name, Qt::CaseInsensitive))
            out << l.name;
    return out;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (state_ == State::Unreadable)
        return false;
    QString clean = value;
    // Line breaks become spaces because a value must stay on its one line, so "a\nb" is written as
    // "a b".
    clean.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const int i = findKey(section, key);
    if (i >= 0) {
        Line &l = lines_[i];
        // Both the trimmed value and the exact bytes after valueAt must match, so a value that
        // differs only in spacing is still rewritten.
        if (l.value == clean.trimmed() && l.raw.mid(l.valueAt) == encode(clean))
            return true;  // already so: the file is left alone
        // Only the bytes after valueAt change; the key, the spacing before the value and the line
        // end stay as they were read.
        l.raw = l.raw.left(l.valueAt) + encode(clean);
        l.value = clean.trimmed();
        return save();
    }
    Line added = makeLine(key + QLatin1Char('=') + clean);
    added.kind = Line::Key;
    added.name = key;
    added.value = clean.trimmed();
    added.section = section;
    // The value's offset in "key=value" as encoded: the key's byte length plus one for the '='.
    added.valueAt = int(encode(key).size()) + 1;
    // After the last key of the section (its last occurrence), else after
    // its header; a new section goes at the end.
    int at = -1;
    // The scan covers the whole file, so at ends one past the last header or key of the section;
    // when a header appears twice, the later block gets the key.
    for (int j = 0; j < lines_.size(); ++j) {
        const Line &l = lines_[j];
        if (l.kind == Line::Section && l.name.compare(section, Qt::CaseInsensitive) == 0)
            at = j + 1;
        else if (l.kind == Line::Key && l.section.compare(section, Qt::CaseInsensitive) == 0)
            at = j + 1;
    }
    // For a missing section, the last line first gets a line end if it lacks one, so the header
    // does not join it. A blank line separates the new section unless the file already ends in
    // one, and an empty or missing file gets just the header and key.
    if (at < 0) {
        if (!lines_.isEmpty()) {
            if (lines_.back().eol.isEmpty())
                lines_.back().eol = eol_;
            if (!lines_.back().name.isEmpty() || lines_.back().kind != Line::Other)
                lines_.push_back(makeLine(QString()));
        }
        Line header = makeLine(QLatin1Char('[') + section + QLatin1Char(']'));
        header.kind = Line::Section;
        header.name = section;
        lines_.push_back(header);
        lines_.push_back(added);
    } else {
        // When inserting after the file's last line, that line may have no end yet and needs one
        // before the new line follows it.
        if (lines_[at - 1].eol.isEmpty())
            lines_[at - 1].eol = eol_;
        if (at == lines_.size())
            lines_.push_back(added);
        else
            lines_.insert(at, added);
    }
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
    if (state_ == State::Unreadable)
        return false;
    bool removed = false;
    // The search runs again after each removal, since indexes shift, until no copy of the key is
    // left; removing nothing writes nothing.
    for (int i = findKey(section, key); i >= 0; i = findKey(section, key)) {
        lines_.remove(i);
        removed = true;
    }
    return removed ? save() : true;
}

bool IniFile::save()
{
    // The file is rebuilt from the byte-order mark and each line's raw bytes and end, so unchanged
    // lines come back byte for byte.
    QByteArray bytes = bom_;
    for (const Line &l : lines_)
        bytes += l.raw + l.eol;
    // Written whole through a temporary file, so a crash never leaves half a file.
    // A new file is its user's alone; an existing one keeps its mode.
    const bool isNew = !QFileInfo::exists(path_);
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (isNew)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(bytes);
    if (!f.commit())
        return false;
    // Once written, the file is one the program reads.
    state_ = State::Read;
    return true;
}

} // namespace castrel
