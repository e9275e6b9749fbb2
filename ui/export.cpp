#include "export.h"

#include "fieldformat.h"
#include "longwork.h"
#include "messages.h"
#include "recordbuffer.h"
#include "stringtable.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <xlsxwriter.h>

namespace castrel {

namespace {

// The largest text a worksheet cell holds, in UTF-16 units (what the
// spreadsheet programs count); longer texts are cut there.
constexpr int kMaxCellText = 32767;

// A cell's text as the workbook must carry it. The file format reads
// "_xHHHH_" as an escaped character (the library writes a carriage return
// as "_x000D_"), so such a run typed by a person is itself escaped: its
// "_" becomes "_x005F_". The text is cut at the cell limit first, never
// between the two halves of a surrogate pair; and cut further when the
// escapes would carry it past the library's own limit, which counts the
// escaped text.
QByteArray cellText(const QString &text)
{
    static const QRegularExpression escapeLike(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    QString cut = text;
    int limit = kMaxCellText;
    for (;;) {
        if (cut.size() > limit) {
            cut.truncate(limit);
            if (cut.back().isHighSurrogate())
                cut.chop(1);
        }
        QString escaped = cut;
        escaped.replace(escapeLike, QStringLiteral("_x005F_\\1"));
        if (escaped.toUcs4().size() <= kMaxCellText)
            return escaped.toUtf8();
        limit = cut.size() - int(escaped.toUcs4().size() - kMaxCellText);
    }
}

// Shows the wait cursor for as long as it lives.
class WaitCursor {
public:
    WaitCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            active_ = true;
        }
    }
    ~WaitCursor()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool active_ = false;
};

QString withXlsxSuffix(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QStringLiteral(".xlsx");
}

// Whether a reader finds exactly the amount in a number cell holding d, the
// double nearest to it. The library spells a number with 16 significant
// digits ("%.16G": 68.04 goes as 68.04000000000001); a reader turns that
// text into the nearest double and shows the double's shortest spelling. So
// the 16 digits must lead back to d, and d's shortest spelling must be the
// amount. Every amount of up to 15 significant digits passes; beyond, two
// amounts may share a double, and then one of them does not.
bool readsBackExactly(Money m, double d)
{
    char spelled[64];
    std::snprintf(spelled, sizeof spelled, "%.16G", d);
    if (std::strtod(spelled, nullptr) != d)
        return false;
    char shortest[64];
    const auto res = std::to_chars(shortest, shortest + sizeof shortest, d, std::chars_format::fixed);
    if (res.ec != std::errc())
        return false;
    // A zero amount is the double +0, never "-0".
    const QByteArray plain = m.toPlain().toLatin1();
    return std::string_view(shortest, size_t(res.ptr - shortest)) == std::string_view(plain.constData(), size_t(plain.size()));
}

// Writes one cell (a null value leaves it empty); returns the library's
// error code.
lxw_error writeCell(lxw_worksheet *ws, lxw_row_t r, lxw_col_t c, FieldType type, const QVariant &v,
                    lxw_format *dateFormat)
{
    if (!v.isValid() || v.isNull())
        return LXW_NO_ERROR;
    switch (type) {
    case FieldType::Money: {
        // Always a number, so that sums and sorting see every amount: the
        // nearest double, which a spreadsheet shows as the amount itself.
        // Where it cannot (beyond 15 significant digits two amounts may
        // share one double), the cell's comment holds the exact amount.
        const Money m = v.value<Money>();
        const double d = m.toDouble();
        const lxw_error err = worksheet_write_number(ws, r, c, d, nullptr);
        if (err != LXW_NO_ERROR || readsBackExactly(m, d))
            return err;
        return worksheet_write_comment(ws, r, c, S(3300).arg(m.toPlain()).toUtf8().constData());
    }
    case FieldType::Integer:
        return worksheet_write_number(ws, r, c, double(v.toLongLong()), nullptr);
    case FieldType::Real: {
        // NaN and infinity have no spelling a spreadsheet reads: empty cell.
        const double x = v.toDouble();
        if (!std::isfinite(x))
            return LXW_NO_ERROR;
        return worksheet_write_number(ws, r, c, x, nullptr);
    }
    case FieldType::Bool:
        // The plain yes/no value, not the grid's 是/否: a spreadsheet boolean.
        return worksheet_write_boolean(ws, r, c, v.toBool() ? 1 : 0, nullptr);
    case FieldType::Date: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return LXW_NO_ERROR;
        if (d.year() < 1900 || d.year() > 9999)  // outside the spreadsheet's calendar: keep the text
            return worksheet_write_string(ws, r, c, d.toString(QStringLiteral("yyyy-MM-dd")).toUtf8().constData(), nullptr);
        lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
        return worksheet_write_datetime(ws, r, c, &dt, dateFormat);
    }
    case FieldType::Text:
        break;
    }
    // As the grid shows it: without the stored padding blanks.
    const QString text = withoutTrailingBlanks(v.toString());
    if (text.isEmpty())
        return LXW_NO_ERROR;
    return worksheet_write_string(ws, r, c, cellText(text).constData(), nullptr);
}

// Writes the workbook to `path` (which must not be the user's target: the
// caller renames it into place). Returns "" or the reason of the failure.
QString writeWorkbook(const RecordBuffer &data, const QVector<int> &columns, const QString &path)
{
    const QByteArray nativePath = QFile::encodeName(path);
    // Constant-memory mode streams each finished row to a temporary file, so
    // a ledger of a million rows does not have to fit in memory twice.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(nativePath.constData(), &options);
    if (!wb)
        return QStringLiteral("无法创建工作簿");
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *header = workbook_add_format(wb);
    format_set_bold(header);
    lxw_format *dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd");

    lxw_error err = LXW_NO_ERROR;
    for (int c = 0; c < columns.size(); ++c) {
        const FieldDef &f = data.field(columns[c]);
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), qMax(f.widthChars, 4) + 1, nullptr);
        const QString caption = f.caption.isEmpty() ? f.name : f.caption;
        if (err == LXW_NO_ERROR)
            err = worksheet_write_string(ws, 0, lxw_col_t(c), cellText(caption).constData(), header);
    }
    QVector<FieldType> types;
    for (int f : columns)
        types << data.field(f).type;
    const int rows = data.rowCount();
    for (int row = 0; row < rows && err == LXW_NO_ERROR; ++row) {
        for (int c = 0; c < columns.size() && err == LXW_NO_ERROR; ++c)
            err = writeCell(ws, lxw_row_t(row + 1), lxw_col_t(c), types[c], data.value(row, columns[c]), dateFormat);
    }
    const lxw_error closeErr = workbook_close(wb);  // frees wb whatever happens
    if (err != LXW_NO_ERROR)
        return QString::fromUtf8(lxw_strerror(err));
    if (closeErr != LXW_NO_ERROR)
        return QString::fromUtf8(lxw_strerror(closeErr));
    return {};
}

void reportFailure(const QString &target, const QString &reason)
{
    showInfo(S(98) + QStringLiteral("\n无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(target), reason));
}

// Writes to a fresh temporary name beside the target, then renames it over
// the target. On any failure the temporary file is removed, the target is
// as it was, and why is returned ("" when written). Says nothing itself, so
// that it may run beside the windows.
QString writeInPlace(const RecordBuffer &data, const QVector<int> &columns, const QString &target)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        return QStringLiteral("文件夹不存在");
    }
    if (info.isDir()) {
        return QStringLiteral("这是一个文件夹");
    }
    QString tmpPath;
    {
        // Reserve a unique name in the target folder (same file system, so
        // the final rename is atomic).
        QTemporaryFile reserve(folder + QStringLiteral("/.castrel-export-XXXXXX.tmp"));
        reserve.setAutoRemove(false);
        if (!reserve.open() || reserve.fileName().isEmpty()) {
            return reserve.errorString().isEmpty() ? QStringLiteral("无法建立临时文件") : reserve.errorString();
        }
        tmpPath = reserve.fileName();
    }
    const QString reason = writeWorkbook(data, columns, tmpPath);
    if (!reason.isEmpty()) {
        QFile::remove(tmpPath);
        return reason;
    }
    // The reserved name was created private to the user; give the workbook
    // the permissions an ordinary new file gets (or the replaced file's).
    const QByteArray tmpNative = QFile::encodeName(tmpPath);
    struct stat old{};
    if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &old) == 0) {
        ::chmod(tmpNative.constData(), old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(tmpNative.constData(), 0666 & ~mask);
    }
    if (std::rename(tmpNative.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(tmpPath);
        return why;
    }
    return {};
}

} // namespace

QString excelFileFilter()
{
    QString filter = S(114);
    static const QRegularExpression xls(QStringLiteral("\\.xls(?!x)"), QRegularExpression::CaseInsensitiveOption);
    filter.replace(xls, QStringLiteral(".xlsx"));
    return filter;
}

QString askExportFile(const QString &suggestedName)
{
    FileRequest req;
    req.kind = FileRequest::Save;
    req.filter = excelFileFilter();
    req.defaultSuffix = QStringLiteral("xlsx");
    req.fileName = suggestedName;
    return withXlsxSuffix(messages().chooseFile(req));
}

bool ExportDataSetToExcel(const RecordBuffer &data, int limit, bool show, const QString &fileName)
{
    if (data.fieldCount() == 0)
        return false;
    // Tags: visible fields 0, hidden fields 1.
    QVector<int> columns;
    for (int i = 0; i < data.fieldCount(); ++i) {
        const int tag = data.field(i).visible ? 0 : 1;
        if (tag <= limit)
            columns << i;
    }

    QString target = fileName;
    if (target.isEmpty()) {
        FileRequest req;
        req.kind = FileRequest::Save;
        req.filter = QStringLiteral("Microsoft Excel 文件|*.xlsx");
        req.defaultSuffix = QStringLiteral("xlsx");
        target = withXlsxSuffix(messages().chooseFile(req));
        if (target.isEmpty())
            return false;
    }
    if (data.rowCount() + 1 > LXW_ROW_MAX) {
        reportFailure(target, QStringLiteral("记录数超过工作表的最大行数 %1").arg(LXW_ROW_MAX));
        return false;
    }

    QString reason;
    {
        WaitCursor wait;
        // A large export is written beside the windows, which stay painted.
        constexpr int kLargeRows = 10000;
        if (data.rowCount() >= kLargeRows)
            reason = runBesideWindows<QString>(QApplication::activeWindow(), S(4201),
                                               [&data, &columns, &target] { return writeInPlace(data, columns, target); });
        else
            reason = writeInPlace(data, columns, target);
    }
    if (!reason.isEmpty())
        reportFailure(target, reason);
    const bool ok = reason.isEmpty();
    if (ok && show)
        messages().openExternal(QFileInfo(target).absoluteFilePath());
    return ok;
}

bool SaveDataSetAsExcel(const RecordBuffer &data, const QString &fileName)
{
    return ExportDataSetToExcel(data, 0, false, fileName);
}

bool exportWithDialog(const RecordBuffer &data, const QString &suggestedName)
{
    const QString file = askExportFile(suggestedName);
    if (file.isEmpty())
        return false;
    return SaveDataSetAsExcel(data, file);
}

} // namespace castrel
