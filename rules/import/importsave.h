// Writing an import and taking it back, through the bills' own saving.
//
// An import writes the plan's new rows as day bills: for every day one
// expense bill and one income bill (rules/bills/bill.h), entered row by row
// as the bill windows enter them and saved by the bills' save, and that
// day's transfers through the transfer writer, so that every balance moves
// exactly as if the rows had been typed. The whole import is one
// transaction: a bill refused or failing rolls every day back and the
// ledger is as before. Each entry written is kept in ImportEntry with its
// batch, the statement's reference of its row and its fingerprint; the
// choices made are learned for each counterparty (importrules.h).
//
// Undoing a batch deletes its entries one by one through the same bills
// (each loaded for itself and saved empty; transfers taken back by their
// writer), again all in one transaction. It is refused, naming them, when
// any entry was changed or deleted since the import: its fingerprint no
// longer matches (amount, account, date, category, person, remark,
// settlement). Trailing blanks of the remark do not count, since saving a
// day again appends one.
#pragma once

#include "db.h"
#include "importplan.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

namespace castrel {

// A refusal the user can mend or must know of; nothing has been written.
class ImportRefused : public DbError {
public:
    explicit ImportRefused(const QString &message) : DbError(message) {}
};

struct ImportBatchInfo {
    int batchNo = 0;
    QString fileName;
    QString profile;
    QString importedAt;  // "yyyy-mm-dd hh:mm:ss"
    QString userId;
    int entries = 0;
    QString undoneAt;    // empty while the batch stands
};

struct ImportOutcome {
    int batchNo = 0;
    int rows = 0;       // statement rows written
    int entries = 0;    // ledger entries (a transfer writes two)
    int bills = 0;      // day bills saved
};

class ImportSaver {
public:
    // userId / admin: the person importing (the bills' user).
    ImportSaver(Connection &conn, QString userId, bool admin);

    // Writes every New row of the plan. Refuses (ImportRefused) a plan that
    // is not ready or a bill that refuses its rows; nothing is written then.
    // Throws DbError when the engine fails (rolled back as well).
    ImportOutcome save(const ImportPlan &plan);

    // The entries of a batch that changed or are gone since it was written,
    // one line each ("XFH00000012 2024-05-03 300.00 中国石化…").
    QStringList changedEntries(int batchNo);
    // Deletes the batch's entries. Refuses (ImportRefused) a batch undone
    // before, unknown, or with changed entries (the message lists them).
    // Returns the number of entries deleted.
    int undo(int batchNo);

    static QVector<ImportBatchInfo> batches(Connection &conn);

private:
    Connection &conn_;
    QString userId_;
    bool admin_;
};

// The fingerprint of an entry as stored now; empty when it is gone.
QString entryFingerprint(Connection &conn, const QString &recordId);

} // namespace castrel
