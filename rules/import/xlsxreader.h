// Reading the first worksheet of an .xlsx workbook as rows of cell texts,
// with QtCore and zlib only.
//
// A workbook is a zip archive of XML parts. The archive is read through its
// central directory (stored and deflated members; no ZIP64, no encryption),
// every member inflated into memory is checked against its declared size
// and CRC-32, and no member may grow beyond a fixed limit, so a damaged or
// hostile file is refused instead of read wrongly. The sheet is found
// through the workbook and its relationships, not by a fixed name.
//
// Cell values are the texts the cells hold: shared and inline strings as
// written, numbers in the spelling stored in the file (a date is its serial
// day number; the statement reader knows which columns hold dates), booleans
// as "1" / "0". Empty cells between filled ones read as "".
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <stdexcept>

namespace castrel {

// One worksheet row: its row number in the sheet (1-based) and its cells
// from column A on.
struct SheetRow {
    int row = 0;
    QStringList cells;
};

// Why a workbook could not be read, in plain words for the user's message.
class XlsxError : public std::runtime_error {
public:
    explicit XlsxError(const QString &why) : std::runtime_error(why.toStdString()), why_(why) {}
    const QString &why() const { return why_; }

private:
    QString why_;
};

// The members of a zip archive by name, inflated. Throws XlsxError.
QMap<QString, QByteArray> readZipMembers(const QByteArray &archive);

// The rows of the workbook's first worksheet. Throws XlsxError.
QVector<SheetRow> readFirstSheet(const QByteArray &workbook);

// True when the bytes start like a zip archive.
bool looksLikeZip(const QByteArray &bytes);

} // namespace castrel
