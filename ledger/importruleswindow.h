// "导入规则": the list of import rules, typed and learned, to read and
// change. Each row is a keyword in a field (any, counterparty, description,
// payment method) and what it decides: the kind, the category, the
// account, a transfer's other account and the person. Rows learned from
// the user's choices are listed first and may be changed or deleted like
// typed ones. Saving writes every row through ImportRuleBook.
#pragma once

#include "importrules.h"
#include "recordbuffer.h"

#include <QDialog>

namespace castrel {

class Grid;

class TFImportRules : public QDialog {
    Q_OBJECT
public:
    explicit TFImportRules(QWidget *parent = nullptr);
    RecordBuffer &buffer() { return buffer_; }
    Grid *grid() const { return grid_; }

public slots:
    void reload();
    void addRule();
    void deleteRule();
    // Writes every row; a row without keyword is refused (its row made
    // current). True when saved.
    bool saveRules();

private:
    ImportRuleBook book_;
    RecordBuffer buffer_;
    Grid *grid_;
    QVector<int> deleted_;
};

} // namespace castrel
