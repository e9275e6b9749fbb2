// Shared by the output tests: a small bill-like record buffer, and readers for
// what the output services write (the cells of an .xlsx workbook, the text and
// page count of a PDF), through the unzip and poppler command-line tools.
#pragma once

#include "db.h"
#include "recordbuffer.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QMap>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QtTest>

namespace castrel::test {

inline FieldDef field(const QString &name, FieldType type, const QString &caption, int width = 10,
                      const QString &format = QString(), bool visible = true)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.caption = caption;
    f.widthChars = width;
    f.displayFormat = format;
    f.visible = visible;
    return f;
}

// The expense bill's columns as the bill buffer holds them (recordid hidden).
inline QVector<FieldDef> billFields()
{
    return {field(QStringLiteral("recordid"), FieldType::Text, QStringLiteral("recordid"), 12, {}, false),
            field(QStringLiteral("recordtype"), FieldType::Text, QStringLiteral("支出类型"), 20),
            field(QStringLiteral("Rmoney"), FieldType::Money, QStringLiteral("支出金额"), 12, QStringLiteral("0.00")),
            field(QStringLiteral("BankId"), FieldType::Text, QStringLiteral("支出帐户"), 14),
            field(QStringLiteral("Rdate"), FieldType::Date, QStringLiteral("支出日期"), 12, QStringLiteral("yyyy-mm-dd")),
            field(QStringLiteral("Customer"), FieldType::Text, QStringLiteral("支出人"), 12),
            field(QStringLiteral("remark"), FieldType::Text, QStringLiteral("备  注"), 22),
            field(QStringLiteral("piaohao"), FieldType::Text, QStringLiteral("里程表(公里)"), 18),
            field(QStringLiteral("mlv"), FieldType::Integer, QStringLiteral("毛利率"), 6),
            field(QStringLiteral("usuf"), FieldType::Bool, QStringLiteral("是否预付款"), 10)};
}

// Fills `buf` with `rows` generated bill rows through an in-memory database
// (the way windows fill their buffers). Row i: amount 12.5 + i, date
// 2024-03-05 + i days, odometer 10000 + i; row 1 has a null remark.
inline void loadBill(Connection &db, RecordBuffer &buf, int rows)
{
    db.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
    db.exec(QStringLiteral("create table b(recordid text, recordtype text, Rmoney integer, BankId text, "
                           "Rdate text, Customer text, remark text, piaohao text, mlv integer, usuf integer)"));
    const QString n = QString::number(rows);
    db.exec(QStringLiteral("with recursive n(i) as (select 0 union all select i+1 from n where i+1 < ") + n +
            QStringLiteral(") insert into b select 'XFH' || substr('0000000' || (i+1), -8), '加油费', "
                           "125000 + i*10000, '现金', date('2024-03-05', '+' || i || ' days'), '管理员', "
                           "iif(i=1, null, '备注' || i), cast(10000+i as text), i, iif(i % 2 = 0, -1, 0) "
                           "from n where ") + n + QStringLiteral(" > 0"));
    buf.setFields(billFields());
    Statement q = db.prepare(QStringLiteral("select * from b order by recordid"));
    buf.load(q);
}

// The program maps its Song face "宋体" to an installed CJK serif face when it
// starts; the printing tests do the same so pages look as they do there.
inline void useProgramFonts()
{
    for (const QString &face : {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")}) {
        if (QFontDatabase::hasFamily(face)) {
            QFont::insertSubstitution(QStringLiteral("宋体"), face);
            return;
        }
    }
}

inline QByteArray runTool(const QString &tool, const QStringList &args)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) {
        qWarning("%s is missing (scripts/install-deps.sh installs it)", qPrintable(tool));
        return QByteArray();
    }
    QProcess p;
    p.start(exe, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// One worksheet cell as stored: its type attribute ("s" shared string,
// "inlineStr", "str", "b", "" number), its value (strings resolved) and
// its style index.
struct XlsxCell {
    QString type;
    QString value;
    int style = 0;
};

// Cells of the first worksheet by reference ("A1", "B2", ...).
inline QMap<QString, XlsxCell> readSheet(const QString &xlsx)
{
    QStringList shared;
    {
        QXmlStreamReader x(runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/sharedStrings.xml")}));
        QString current;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (x.isStartElement() && x.name() == QLatin1String("t") && inSi) {
                current += x.readElementText();
            } else if (x.isEndElement() && x.name() == QLatin1String("si")) {
                shared << current;
                inSi = false;
            }
        }
    }
    QMap<QString, XlsxCell> cells;
    QXmlStreamReader x(runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")}));
    QString ref;
    XlsxCell cell;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("c")) {
            ref = x.attributes().value(QLatin1String("r")).toString();
            cell = XlsxCell{x.attributes().value(QLatin1String("t")).toString(), QString(),
                            x.attributes().value(QLatin1String("s")).toInt()};
        } else if (x.isStartElement() && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t"))) {
            cell.value += x.readElementText();
        } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
            if (cell.type == QLatin1String("s"))
                cell.value = shared.value(cell.value.toInt());
            cells.insert(ref, cell);
        }
    }
    return cells;
}

// The text of a PDF, pages separated by form feeds.
inline QString pdfText(const QString &pdf)
{
    return QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

// How `text` reads back from a PDF printed in the program's face. A CJK font
// draws several code points with one glyph (水 and the radical ⽔, 户 and 戶),
// and the PDF's text map names each glyph by the lowest code point that the
// font draws with it; the same mapping is applied to the expected text.
inline QString asPrinted(const QString &text)
{
    static const QHash<quint32, QChar> lowest = [] {
        QHash<quint32, QChar> map;
        const QRawFont raw = QRawFont::fromFont(QFont(QStringLiteral("宋体")));
        QString all;
        for (int u = 0x2000; u < 0x10000; ++u)  // ideographs, radicals, punctuation
            if (!QChar::isSurrogate(char32_t(u)))
                all += QChar(u);
        const QVector<quint32> glyphs = raw.glyphIndexesForString(all);
        for (int i = 0; i < all.size() && i < glyphs.size(); ++i)
            if (glyphs[i] && !map.contains(glyphs[i]))
                map.insert(glyphs[i], all[i]);
        return map;
    }();
    const QRawFont raw = QRawFont::fromFont(QFont(QStringLiteral("宋体")));
    const QVector<quint32> glyphs = raw.glyphIndexesForString(text);
    QString out = text;
    for (int i = 0; i < out.size() && i < glyphs.size(); ++i)
        if (out[i].unicode() >= 0x2000)
            out[i] = lowest.value(glyphs[i], out[i]);
    return out;
}

// Whether a page's text holds `expected` as printed.
inline bool printed(const QString &pageText, const QString &expected)
{
    return pageText.contains(asPrinted(expected));
}

inline int pdfPages(const QString &pdf)
{
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}));
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace castrel::test
