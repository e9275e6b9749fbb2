// A statement file as lines of cells: the first reading step of an import.
//
// CSV files come in UTF-8 (with or without a byte-order mark) or in the
// Chinese national encodings (GBK, and GB18030 which contains it). The
// encoding is decided from the bytes: a UTF-8 mark, else text that is valid
// UTF-8, else text that is valid GB18030. A file that is neither is refused
// whole, so a statement is never read with the wrong encoding and its names
// turned into look-alike garbage. Workbooks (.xlsx, recognised by their zip
// signature, whatever their name) are read through xlsxreader.h.
//
// Every line keeps its line number in the file (a quoted cell may span
// lines: the row then has the number of its first line), so that every
// later message can name the line the user sees in a text editor or in the
// spreadsheet.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <stdexcept>

namespace castrel {

struct SourceLine {
    int line = 0;       // 1-based line of the file (row of the sheet)
    QStringList cells;  // as written, surrounding blanks and tabs removed
};

struct SourceTable {
    QString format;     // "UTF-8", "UTF-8 BOM", "GB18030", "xlsx"
    QVector<SourceLine> lines;
};

// A statement that cannot be read as a whole: the message (from the string
// table) says why, naming the file.
class StatementFileError : public std::runtime_error {
public:
    explicit StatementFileError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// The text of a CSV file's bytes and the encoding it was read in. Throws
// StatementFileError (string 3802) for bytes that are neither UTF-8 nor
// GB18030. fileName: named in the message.
struct DecodedText {
    QString text;
    QString encoding;
};
DecodedText decodeStatementText(const QByteArray &bytes, const QString &fileName);

// The cells of CSV text: comma-separated, or tab-separated when no line has
// a comma; cells may be quoted with '"' (doubled inside). A cell written
// ="..." (kept as text for spreadsheets) reads as its inner text.
QVector<SourceLine> splitCsv(const QString &text);

// Reads a statement from bytes (fileName names it in messages). Throws
// StatementFileError.
SourceTable readStatementBytes(const QByteArray &bytes, const QString &fileName);
// The same from a file; an unreadable or oversized file is refused (string 3801).
constexpr qint64 kMaxStatementBytes = 256LL * 1024 * 1024;
SourceTable readStatementFile(const QString &path);

} // namespace castrel
