// Export of the data set behind a grid to a spreadsheet workbook (.xlsx).
//
// The workbook is written directly with libxlsxwriter; no spreadsheet
// application is started. Layout of its first worksheet:
//   row 1     the caption of every exported field, in field order;
//   row 2...  one row per record, in the order the buffer shows them (the
//             rows its filter lets through), each cell the plain value:
//             money and numbers as numbers (12.5, not "12.50"), dates as real
//             spreadsheet dates shown "yyyy-mm-dd", yes/no as spreadsheet booleans
//             (TRUE/FALSE, not the grid's 是/否), text as
//             text; a null value leaves the cell empty.
// Columns are filled from the first without gaps; hidden fields take none.
//
// The file appears only when it is complete: the workbook is written under a
// temporary name in the target folder and renamed over the target at the
// end, so a failure leaves neither a partial file nor a damaged old one.
#pragma once

#include <QString>

namespace castrel {

class RecordBuffer;

// The general export. A field is exported when its tag is not greater than
// `limit`; visible fields carry tag 0 and hidden ones tag 1, so limit 0
// exports the visible fields and limit 1 all of them.
// `show`: open the written workbook with the desktop's spreadsheet program.
// `fileName` empty: ask for one with a save dialog (a cancelled dialog
// writes nothing and returns false).
// Returns true when the workbook was written. A buffer without fields (not
// open) returns false at once; a write failure is shown to the user
// (S(98) + the reason) and returns false. The buffer's current row and rows
// are untouched.
bool ExportDataSetToExcel(const RecordBuffer &data, int limit, bool show, const QString &fileName);

// What every caller uses: the visible fields, nothing opened, under fileName.
bool SaveDataSetAsExcel(const RecordBuffer &data, const QString &fileName);

// The save-dialog filter of the export callers: the table's text for the
// spreadsheet filter (string 114) with the extension ".xls" turned into
// ".xlsx", since the file written is an .xlsx workbook.
QString excelFileFilter();

// The callers' save dialog (through the message service): filter
// excelFileFilter(), default extension "xlsx". Returns the chosen path, with
// ".xlsx" appended when the user typed no extension, or "" when cancelled.
QString askExportFile(const QString &suggestedName = QString());

// The whole export action of a window: the save dialog, then
// SaveDataSetAsExcel. False when cancelled or when writing failed.
bool exportWithDialog(const RecordBuffer &data, const QString &suggestedName = QString());

} // namespace castrel
