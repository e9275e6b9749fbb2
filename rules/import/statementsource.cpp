/*
 * Turns a statement file's bytes into numbered lines of cleaned cells. readStatementFile reads the
 * file and hands its bytes to readStatementBytes. That function sends zip-signed bytes to the
 * workbook reader and everything else through decodeStatementText and then splitCsv. Both paths
 * pass every cell through cleanCell, drop rows whose cells are all empty and cut trailing empty
 * cells, so later steps see the same shape from CSV and xlsx. Failures surface as
 * StatementFileError with a string-table message naming the file.
 */
#include "statementsource.h"

#include "stringtable.h"
#include "xlsxreader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace castrel {

namespace {

// Cells are compared and parsed without the blanks, tabs and the
// spreadsheet-text markers that statement exports pad them with.
QString cleanCell(QString c)
{
    c = c.trimmed();
    // Example: the cell ="00123" becomes 00123, while a lone =" of two characters stays as it is,
    // since the size test needs both an opening and a closing quote.
    if (c.size() >= 3 && c.startsWith(QLatin1String("=\"")) && c.endsWith(QLatin1Char('"')))
        c = c.mid(2, c.size() - 3).trimmed();
    return c;
}

bool decodesCleanly(QStringDecoder &d, const QByteArray &bytes, QString &out)
{
    out = d(bytes);
    // A decoder that met a bad sequence still returns text, so failure is read from hasError and
    // from any U+FFFD in the result; bytes that themselves spell U+FFFD are refused too.
    return d.isValid() && !d.hasError() && !out.contains(QChar::ReplacementCharacter);
}

} // namespace

DecodedText decodeStatementText(const QByteArray &bytes, const QString &fileName)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    QString text;
    // With a mark the file is read as UTF-8 or refused: GB18030 is not tried as a fallback.
    if (bytes.startsWith(bom)) {
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        if (decodesCleanly(d, bytes.mid(bom.size()), text))
            return {text, QStringLiteral("UTF-8 BOM")};
        throw StatementFileError(S(3802).arg(fileName));
    }
    {
        // Plain ASCII passes here and is reported as UTF-8.
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        if (decodesCleanly(d, bytes, text))
            return {text, QStringLiteral("UTF-8")};
    }
    {
        // GB18030 contains GBK and GB2312: one decoder reads all three.
        QStringDecoder d("GB18030", QStringDecoder::Flag::Stateless);
        // Bytes holding zeros, such as UTF-16 text, can decode as GB18030 with NUL characters;
        // such a reading is refused instead.
        if (decodesCleanly(d, bytes, text) && !text.contains(QChar(0)))
            return {text, QStringLiteral("GB18030")};
    }
    throw StatementFileError(S(3802).arg(fileName));
}

QVector<SourceLine> splitCsv(const QString &text)
{
    // Separator: a comma unless no line outside quotes has one.
    QChar sep = QLatin1Char('\t');
    {
        // Tab is the default; the first comma found outside quotes anywhere in the text switches
        // to comma, even if most lines use tabs.
        bool quoted = false;
        for (QChar c : text) {
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            else if (!quoted && c == QLatin1Char(',')) {
                sep = QLatin1Char(',');
                break;
            }
        }
    }

    QVector<SourceLine> lines;
    SourceLine cur;
    QString cell;
    // line advances on every newline, quoted or not, and endLine stamps the next row with it, so
    // numbers keep matching the file after dropped blank lines and multi-line cells.
    int line = 1;
    cur.line = 1;
    // wasQuoted keeps a second quote from reopening quoting in the same cell: "ab"c"d" reads as
    // abc"d", the text after the closing quote being appended as plain characters.
    bool quoted = false, wasQuoted = false;
    auto endCell = [&] {
        cur.cells << cleanCell(cell);
        cell.clear();
        wasQuoted = false;
    };
    auto endLine = [&] {
        endCell();
        bool empty = true;
        for (const QString &c : cur.cells)
            empty = empty && c.isEmpty();
        if (!empty) {
            // Trailing empty cells (a separator closing every line) carry nothing.
            while (!cur.cells.isEmpty() && cur.cells.back().isEmpty())
                cur.cells.removeLast();
            lines.push_back(cur);
        }
        cur = SourceLine{};
        cur.line = line;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Only \n advances the count inside quotes, so a quoted \r\n counts once and a
                // lone quoted \r not at all; both stay in the cell.
                if (c == QLatin1Char('\n'))
                    ++line;
                cell += c;
            }
            continue;
        }
        // A quote opens quoting only at the cell's start, blanks before it allowed, and only once
        // per cell.
        if (c == QLatin1Char('"') && !wasQuoted && cell.trimmed().isEmpty()) {
            quoted = wasQuoted = true;
            cell.clear();
        } else if (c == QLatin1Char('"') && cell.trimmed() == QLatin1String("=")) {
            quoted = wasQuoted = true;  // ="..."
            cell.clear();
        } else if (c == sep) {
            endCell();
        } else if (c == QLatin1Char('\r')) {
            // For \r\n the \r is skipped and the \n ends the line, so the pair counts once; a lone
            // \r ends a line by itself.
            if (i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                continue;
            ++line;
            endLine();
        } else if (c == QLatin1Char('\n')) {
            ++line;
            endLine();
        } else {
            cell += c;
        }
    }
    // The last line needs no newline; text ending in a newline has nothing pending here and adds
    // no row.
    if (!cell.isEmpty() || !cur.cells.isEmpty())
        endLine();
    return lines;
}

SourceTable readStatementBytes(const QByteArray &bytes, const QString &fileName)
{
    SourceTable t;
    if (looksLikeZip(bytes)) {
        QVector<SheetRow> rows;
        try {
            rows = readFirstSheet(bytes);
        } catch (const XlsxError &e) {
            // The workbook reader's reason is wrapped with the file name, so callers only catch
            // StatementFileError.
            throw StatementFileError(S(3808).arg(fileName, e.why()));
        }
        t.format = QStringLiteral("xlsx");
        for (SheetRow &r : rows) {
            SourceLine l;
            // Rows take the sheet's row number, which skips numbers where the sheet has no row
            // element.
            l.line = r.row;
            bool empty = true;
            for (QString &c : r.cells) {
                l.cells << cleanCell(c);
                empty = empty && l.cells.back().isEmpty();
            }
            while (!l.cells.isEmpty() && l.cells.back().isEmpty())
                l.cells.removeLast();
            if (!empty)
                t.lines.push_back(l);
        }
        return t;
    }
    const DecodedText d = decodeStatementText(bytes, fileName);
    t.format = d.encoding;
    t.lines = splitCsv(d.text);
    return t;
}

SourceTable readStatementFile(const QString &path)
{
    QFile f(path);
    const QString name = QFileInfo(path).fileName();
    if (!f.open(QIODevice::ReadOnly))
        throw StatementFileError(S(3801).arg(name, f.errorString()));
    // Years of statements are a few megabytes; a file far beyond that is no
    // statement and is not read into memory.
    if (f.size() > kMaxStatementBytes)
        throw StatementFileError(S(3801).arg(name, S(3824)));
    return readStatementBytes(f.readAll(), name);
}

} // namespace castrel
