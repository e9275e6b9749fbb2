// The one table model over a RecordBuffer.
//
// One column per field of the buffer (hidden fields included; the grid hides
// their columns), one row per row the buffer's filter lets through. Nothing
// is copied: every call reads the buffer, so a million-row ledger costs the
// model nothing. Changes of the buffer arrive through its signals and are
// bracketed with the matching begin/end calls.
#pragma once

#include "recordbuffer.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPointer>

namespace castrel {

// Colours of one row; an invalid colour keeps the grid's own.
struct RowColours {
    QColor background;
    QColor foreground;
};

class RecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The typed value of a cell (Money as castrel::Money, dates as QDate).
    static constexpr int ValueRole = Qt::UserRole + 1;
    // The field name of a column (also from headerData).
    static constexpr int FieldNameRole = Qt::UserRole + 2;
    // setData with text a user typed into a cell: the field's text check
    // runs first, then the text is read as the field's type (an amount, a
    // number), and only then is the value written. Refused text writes
    // nothing; refusal() says why.
    static constexpr int TypedTextRole = Qt::UserRole + 3;

    explicit RecordModel(RecordBuffer *buffer, QObject *parent = nullptr);  // buffer: Not owned.
    RecordBuffer *buffer() const { return buffer_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole: the display text with the field's format; EditRole: the
    // text to edit for Text and number fields, QDate for dates, bool for
    // yes/no; ValueRole: the typed value.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // EditRole / ValueRole write through RecordBuffer::setValue; the row is
    // made current first (which may be refused by the row being left).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A buffer read page by page: the view asks for the next page as its
    // rows come into view.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    static constexpr int kPageRows = 512;

    // The check of text typed into a field's cells: false refuses the text
    // (a non-empty message says why). Number fields refuse text that is no
    // number of their type by themselves.
    using TextCheck = std::function<bool(int row, const QString &text, QString &message)>;
    void setTextCheck(const QString &field, TextCheck check);
    // Why the last typed text was refused; empty when it was taken or a
    // check refused it without a word (it has dealt with the text itself).
    const QString &refusal() const { return refusal_; }

    // A grid shown only for choosing makes every cell read-only.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }

    // Per-row colours for BackgroundRole / ForegroundRole (empty = none).
    void setRowColours(std::function<RowColours(int row)> colours);

private:
    void onFieldsChanged();
    bool setTypedText(const QModelIndex &index, const QString &text);

    QPointer<RecordBuffer> buffer_;  // Not owned.
    bool readOnly_ = false;
    bool resetting_ = false;
    std::function<RowColours(int row)> rowColours_;
    QHash<QString, TextCheck> textChecks_;  // by lower-case field name
    QString refusal_;
};

} // namespace castrel
