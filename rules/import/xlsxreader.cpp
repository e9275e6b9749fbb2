/*
 * Reads the first worksheet of an xlsx workbook held in memory. readFirstSheet runs the steps in
 * order. First readZipMembers unpacks and checks every archive member into a name-to-bytes map.
 * Then firstSheetPath follows workbook.xml and its relationships to the sheet part, and
 * sharedStrings collects the string table. Finally the sheet XML is streamed into rows. The zip
 * layer reads fields through u16 and u32 and tests offsets against the archive's bounds before
 * reading at them. Failures throw XlsxError through fail with a string-table reason.
 */
#include "xlsxreader.h"

#include "stringtable.h"

#include <QXmlStreamReader>
#include <zlib.h>

namespace castrel {

namespace {

// Statement workbooks are small; anything far beyond this is damage or a
// decompression bomb, not a month of payments.
constexpr qint64 kMaxMemberSize = 256LL * 1024 * 1024;
// Caps the column index so the padding in readFirstSheet never grows a row past 16384 cells;
// column XFD is the last one allowed.
constexpr int kMaxColumns = 16384;  // the format's own limit (XFD)

// Little-endian reads, as zip stores its fields: bytes 50 4B 05 06 give 0x06054b50. Callers keep
// the offset plus the width inside the array.
quint32 u16(const QByteArray &b, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8;
}
quint32 u32(const QByteArray &b, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

[[noreturn]] void fail(int reason) { throw XlsxError(S(reason)); }

// Raw deflate (negative window bits, no zlib header, as zip stores it) into a buffer of exactly
// the declared size. Data that would grow larger runs out of room without reaching Z_STREAM_END
// and is refused, as is data that ends short.
QByteArray inflateRaw(const QByteArray &data, qint64 expected)
{
    QByteArray out;
    out.resize(qsizetype(expected));
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        fail(3823);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const qint64 produced = qint64(z.total_out);
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced != expected)
        fail(3823);
    return out;
}

} // namespace

bool looksLikeZip(const QByteArray &bytes)
{
    return bytes.size() >= 4 && bytes.startsWith(QByteArray("PK\x03\x04", 4));
}

QMap<QString, QByteArray> readZipMembers(const QByteArray &a)
{
    const qint64 n = a.size();
    // End of central directory: 22 bytes plus a comment of at most 65535.
    qint64 eocd = -1;
    // The record is searched backward from the end over at most the 65535 comment bytes; an
    // archive shorter than 22 bytes skips the loop and fails.
    for (qint64 at = n - 22; at >= 0 && at >= n - 22 - 65535; --at)
        if (u32(a, at) == 0x06054b50) {
            eocd = at;
            break;
        }
    if (eocd < 0)
        fail(3820);
    const quint32 entries = u16(a, eocd + 10);
    const qint64 dirSize = u32(a, eocd + 12);
    const qint64 dirOffset = u32(a, eocd + 16);
    // All-ones offset or count are the ZIP64 markers and are refused; the directory must also end
    // before the end record.
    if (dirOffset == 0xffffffff || entries == 0xffff || dirOffset + dirSize > eocd)
        fail(3821);

    QMap<QString, QByteArray> members;
    qint64 at = dirOffset;
    for (quint32 i = 0; i < entries; ++i) {
        if (at + 46 > eocd || u32(a, at) != 0x02014b50)
            fail(3821);
        const quint32 flags = u16(a, at + 8);
        const quint32 method = u16(a, at + 10);
        const quint32 crc = u32(a, at + 16);
        // Sizes come from the central directory, which holds them even when a local header leaves
        // them zero.
        const qint64 packed = u32(a, at + 20);
        const qint64 size = u32(a, at + 24);
        const qint64 nameLen = u16(a, at + 28), extraLen = u16(a, at + 30), commentLen = u16(a, at + 32);
        const qint64 local = u32(a, at + 42);
        if (at + 46 + nameLen > eocd)
            fail(3821);
        const QString name = QString::fromUtf8(a.constData() + at + 46, qsizetype(nameLen));
        at += 46 + nameLen + extraLen + commentLen;
        if (name.endsWith(QLatin1Char('/')))
            continue;  // a folder
        if (flags & 0x1)
            fail(3822);  // encrypted
        if (packed == 0xffffffff || size == 0xffffffff || size > kMaxMemberSize)
            fail(3824);
        if (local + 30 > n || u32(a, local) != 0x04034b50)
            fail(3821);
        // The data starts after the local header's own name and extra fields, whose lengths may
        // differ from the central directory's.
        const qint64 data = local + 30 + u16(a, local + 26) + u16(a, local + 28);
        if (data + packed > n)
            fail(3821);
        const QByteArray raw = a.mid(qsizetype(data), qsizetype(packed));
        QByteArray content;
        if (method == 0) {
            if (packed != size)
                fail(3823);
            content = raw;
        } else if (method == 8) {
            content = inflateRaw(raw, size);
        } else {
            fail(3822);
        }
        // The CRC is checked for stored members too, so a damaged byte is refused either way.
        if (crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size())) != crc)
            fail(3823);
        members.insert(name, content);
    }
    return members;
}

namespace {

// "xl/worksheets/sheet1.xml" from a relationship target relative to "xl/".
QString partPath(const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QString t = target;
    QString base = QStringLiteral("xl");
    // Examples: /xl/worksheets/sheet2.xml gives xl/worksheets/sheet2.xml, and ../sheet.xml gives
    // sheet.xml; any number of leading ../ leads to the archive root.
    while (t.startsWith(QLatin1String("../"))) {
        t = t.mid(3);
        base.clear();
    }
    return base.isEmpty() ? t : base + QLatin1Char('/') + t;
}

QString firstSheetPath(const QMap<QString, QByteArray> &m)
{
    QString relId;
    {
        QXmlStreamReader x(m.value(QStringLiteral("xl/workbook.xml")));
        // Only the first sheet element is used; name() is the local name, so the r:id attribute
        // matches id.
        while (!x.atEnd() && relId.isEmpty())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("sheet"))
                for (const QXmlStreamAttribute &at : x.attributes())
                    if (at.name() == QLatin1String("id"))
                        relId = at.value().toString();
    }
    // A missing part reads as empty data, leaving relId empty or unmatched and falling through to
    // the conventional name.
    if (!relId.isEmpty()) {
        QXmlStreamReader x(m.value(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("Relationship")
                && x.attributes().value(QStringLiteral("Id")) == relId)
                return partPath(x.attributes().value(QStringLiteral("Target")).toString());
    }
    // A workbook without relationships: the conventional name.
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// The text of an <si> or <is> element: its <t> runs, phonetic runs left out.
QString readStringItem(QXmlStreamReader &x)
{
    const QString end = x.name().toString();
    QString text;
    // phonetic counts open rPh elements, so t runs inside them are skipped while the t runs of
    // rich-text r elements are joined.
    int phonetic = 0;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (x.name() == QLatin1String("t") && !phonetic)
                text += x.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (t == QXmlStreamReader::EndElement) {
            if (x.name() == QLatin1String("rPh"))
                --phonetic;
            else if (x.name() == end)
                break;
        }
    }
    return text;
}

QStringList sharedStrings(const QMap<QString, QByteArray> &m)
{
    QStringList out;
    QXmlStreamReader x(m.value(QStringLiteral("xl/sharedStrings.xml")));
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("si"))
            out << readStringItem(x);
    // A missing sharedStrings part gives empty data, whose premature-end error is tolerated, so
    // the workbook reads with no shared strings.
    if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        fail(3826);
    return out;
}

// Column index (0-based) of a reference such as "AB12"; -1 when none.
int columnOf(QStringView ref)
{
    int col = 0, letters = 0;
    for (QChar c : ref) {
        // Letters in either case count in base 26 from A=1: AB12 gives 1*26+2 = 28, returned as
        // 27. XFD gives 16384, returned as 16383. More than three letters give -1.
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            col = col * 26 + (c.unicode() - 'A' + 1);
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            col = col * 26 + (c.unicode() - 'a' + 1);
        else
            break;
        if (++letters > 3)
            return -1;
    }
    return letters ? col - 1 : -1;
}

} // namespace

QVector<SheetRow> readFirstSheet(const QByteArray &workbook)
{
    const QMap<QString, QByteArray> m = readZipMembers(workbook);
    const QString sheetPath = firstSheetPath(m);
    if (!m.contains(sheetPath))
        fail(3825);
    const QStringList shared = sharedStrings(m);

    QVector<SheetRow> rows;
    QXmlStreamReader x(m.value(sheetPath));
    SheetRow *row = nullptr;
    int nextRow = 1;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = x.attributes().value(QStringLiteral("r")).toInt(&ok);
            // A row without a usable r gets the number after the previous row's, and the first row
            // gets 1.
            rows.push_back({ok && r > 0 ? r : nextRow, {}});
            // The pointer is taken after push_back, since growing the vector moves earlier rows;
            // cells before any row element are ignored.
            row = &rows.back();
            nextRow = row->row + 1;
        } else if (x.name() == QLatin1String("c") && row) {
            const QXmlStreamAttributes at = x.attributes();
            const QString type = at.value(QStringLiteral("t")).toString();
            int col = columnOf(at.value(QStringLiteral("r")));
            if (col < 0)
                col = int(row->cells.size());
            if (col >= kMaxColumns)
                fail(3826);
            QString value;
            while (!x.atEnd()) {
                const auto ct = x.readNext();
                if (ct == QXmlStreamReader::StartElement) {
                    // A formula's f element is passed over; only the cached v value or the inline
                    // string is kept.
                    if (x.name() == QLatin1String("v"))
                        value = x.readElementText();
                    else if (x.name() == QLatin1String("is"))
                        value = readStringItem(x);
                } else if (ct == QXmlStreamReader::EndElement && x.name() == QLatin1String("c")) {
                    break;
                }
            }
            // Only s cells are looked up in the shared table, and an index that is not a number or
            // lies outside it is refused. Other types keep their stored text.
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int i = value.toInt(&ok);
                if (!ok || i < 0 || i >= shared.size())
                    fail(3826);
                value = shared.at(i);
            }
            // Columns the sheet skips are filled with empty strings; a repeated column overwrites
            // the earlier value.
            while (row->cells.size() <= col)
                row->cells << QString();
            row->cells[col] = value;
        }
    }
    // Unlike the shared strings, the sheet may not end early: any XML error, truncation included,
    // is refused.
    if (x.hasError())
        fail(3826);
    return rows;
}

} // namespace castrel
