// The table model over a record buffer: a thin mapping of indexes to the
// buffer's cells and of the buffer's signals to the model's.
#include "recordmodel.h"

#include "stringtable.h"

#include <QtMath>

namespace castrel {

// Each buffer signal is forwarded to the matching begin/end call of the model. resetting_ is true
// only between aboutToReset and reset, so that onFieldsChanged stays silent while a reset is open.
RecordModel::RecordModel(RecordBuffer *buffer, QObject *parent)
    : QAbstractTableModel(parent), buffer_(buffer)
{
    Q_ASSERT(buffer);
    connect(buffer, &RecordBuffer::aboutToReset, this, [this] {
        resetting_ = true;
        beginResetModel();
    });
    connect(buffer, &RecordBuffer::reset, this, [this] {
        resetting_ = false;
        endResetModel();
    });
    connect(buffer, &RecordBuffer::fieldsChanged, this, &RecordModel::onFieldsChanged);
    connect(buffer, &RecordBuffer::rowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(buffer, &RecordBuffer::rowsInserted, this, [this] { endInsertRows(); });
    connect(buffer, &RecordBuffer::rowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
    connect(buffer, &RecordBuffer::rowsRemoved, this, [this] { endRemoveRows(); });
    // A bulk change of values marks the whole table as changed. With no rows or no fields,
    // index(0, 0) would be invalid, so nothing is sent.
    connect(buffer, &RecordBuffer::valuesChanged, this, [this] {
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
    connect(buffer, &RecordBuffer::valueChanged, this, [this](int row, int field) {
        const QModelIndex i = index(row, field);
        emit dataChanged(i, i);
    });
}

// Announces every column header as changed, and then every cell, because the display text depends
// on the field definitions. With zero fields the last section would be -1, so it returns early.
void RecordModel::onFieldsChanged()
{
    // Inside a reset the new fields arrive with endResetModel.
    if (resetting_ || buffer_->fieldCount() == 0)
        return;
    emit headerDataChanged(Qt::Horizontal, 0, buffer_->fieldCount() - 1);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Only the root has more rows to fetch; the buffer decides whether any remain.
bool RecordModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && buffer_ && buffer_->canFetchMore();
}

void RecordModel::fetchMore(const QModelIndex &parent)
{
    // Each call asks the buffer for kPageRows (512) more rows. The buffer signals the insertion
    // itself, and the constructor's connections bracket it.
    if (!parent.isValid() && buffer_)
        buffer_->fetchMore(kPageRows);
}

int RecordModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !buffer_ ? 0 : buffer_->rowCount();
}

int RecordModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !buffer_ ? 0 : buffer_->fieldCount();
}

QVariant RecordModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !buffer_)
        return QVariant();
    // The column number is the buffer's field number, because the model maps columns one to one
    // onto fields, hidden ones included.
    const int row = index.row(), f = index.column();
    const FieldDef &def = buffer_->field(f);
    switch (role) {
    case Qt::DisplayRole:
        return buffer_->displayText(row, f);
    case Qt::EditRole:
        // Dates and yes/no fields hand editors their typed value. Text hands over a plain string.
        // Every other type, Money included, hands over its formatted text.
        switch (def.type) {
        case FieldType::Date:
        case FieldType::Bool:
            return buffer_->value(row, f);
        case FieldType::Text:
            return buffer_->value(row, f).toString();
        default:
            // Numbers are edited as their display text ("12.50").
            return buffer_->displayText(row, f);
        }
    case ValueRole:
        return buffer_->value(row, f);
    case FieldNameRole:
        return def.name;
    case Qt::TextAlignmentRole:
        // All three numeric types are right-aligned; every other type is left-aligned.
        if (def.type == FieldType::Money || def.type == FieldType::Real || def.type == FieldType::Integer)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // With no colour callback, or when it returns an invalid colour, the view's own colour is
        // used.
        if (rowColours_) {
            const QColor c = rowColours_(row).background;
            if (c.isValid())
                return c;
        }
        return QVariant();
    case Qt::ForegroundRole:
        if (rowColours_) {
            const QColor c = rowColours_(row).foreground;
            if (c.isValid())
                return c;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

void RecordModel::setTextCheck(const QString &field, TextCheck check)
{
    // Keys are lower-cased, so "Price" and "price" share one check; a second call for a field
    // replaces the first.
    textChecks_.insert(field.toLower(), std::move(check));
}

// Checks run in a fixed order: index and editability first, then the field's own check (which may
// leave refusal_ empty), then parsing by type. refusal_ is cleared first, so it only ever
// describes this call.
bool RecordModel::setTypedText(const QModelIndex &index, const QString &text)
{
    refusal_.clear();
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !buffer_
        || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const FieldDef &def = buffer_->field(index.column());
    const auto check = textChecks_.constFind(def.name.toLower());
    if (check != textChecks_.constEnd() && *check && !(*check)(index.row(), text, refusal_))
        return false;
    // Only what the buffer can store exactly: text it cannot read as an
    // amount (five decimals, "1e3", "nan") would otherwise empty the cell.
    const QString t = text.trimmed();
    // Only Money has its parsed value stored. Real, Integer and other types are stored as the
    // untrimmed text the user typed, and blank text skips parsing entirely.
    QVariant value = text;
    bool ok = true;
    if (!t.isEmpty()) {
        switch (def.type) {
        case FieldType::Money:
            if (const std::optional<Money> m = Money::parse(t))
                value = QVariant::fromValue(*m);
            else
                ok = false;
            break;
        case FieldType::Real: ok = qIsFinite(t.toDouble(&ok)) && ok; break;
        // Only whether the text parses as a 64-bit integer matters: "12" passes, while "12.5" and
        // "1e3" are refused.
        case FieldType::Integer: t.toLongLong(&ok); break;
        default: break;
        }
    }
    if (!ok) {
        // The refusal is the typed text in quotes, followed by a fixed message from the string
        // table.
        refusal_ = QLatin1Char('"') + text + QLatin1Char('"') + S(333);
        return false;
    }
    return setData(index, value, Qt::EditRole);
}

bool RecordModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Typed text takes the checked path and ends up back here with EditRole.
    if (role == TypedTextRole)
        return setTypedText(index, value.toString());
    if (role != Qt::EditRole && role != ValueRole)
        return false;
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !buffer_)
        return false;
    if (!(flags(index) & Qt::ItemIsEditable))
        return false;
    // The row must become current before the write. For example, if row 3 has an edit the buffer
    // will not let go of, a write to row 7 leaves row 3 current and returns false without writing.
    buffer_->setCurrentRow(index.row());
    if (buffer_->currentRow() != index.row())
        return false;  // the row being left was refused
    buffer_->setValue(index.row(), index.column(), value);
    return true;
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, and sections outside the field range, get the base class behaviour.
    if (orientation != Qt::Horizontal || !buffer_ || section < 0 || section >= buffer_->fieldCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const FieldDef &def = buffer_->field(section);
    // A field with no caption shows its name.
    if (role == Qt::DisplayRole)
        return def.caption.isEmpty() ? def.name : def.caption;
    if (role == FieldNameRole)
        return def.name;
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    return QVariant();
}

Qt::ItemFlags RecordModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !buffer_)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // A cell is editable only when both the model and the field allow it.
    if (!readOnly_ && !buffer_->field(index.column()).readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

void RecordModel::setReadOnly(bool readOnly)
{
    // No signal is sent; flags() reads the flag on every call.
    readOnly_ = readOnly;
}

void RecordModel::setRowColours(std::function<RowColours(int row)> colours)
{
    rowColours_ = std::move(colours);
    // Only the two colour roles are announced, so views need not refetch text.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
}

} // namespace castrel
