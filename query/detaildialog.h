// The detail dialog TFDataQueryMx ("查询明细"): the entries behind one row of
// the analysis (one category, or a category with those below it) in a date
// range, for a person and an account, with a count and a sum under them;
// printed or exported from its buttons. DetailQuery (rules) is its question.
//
// Named parts: LblTitle, DBGrid1, BtnPrint, BtnExport.
#pragma once

#include "breakdownquery.h"

#include <QDialog>

class QLabel;

namespace castrel {

class Grid;

class TFDataQueryMx : public QDialog {
    Q_OBJECT
public:
    explicit TFDataQueryMx(QWidget *parent = nullptr);
    ~TFDataQueryMx() override;
    // Runs the question; false (nothing to show) when no entry is found.
    bool load(AnalysisKind kind, const DetailScope &scope, const AnalysisFilter &filter);
    Grid *grid() const { return grid_; }
    RecordBuffer &data() { return data_; }
    QString titleText() const;

private:
    RecordBuffer data_;
    QLabel *title_ = nullptr;
    Grid *grid_ = nullptr;
};

// The entry function: shows the dialog modally when entries were found and
// returns whether it did.
bool showCategoryDetail(QWidget *owner, AnalysisKind kind, const DetailScope &scope, const AnalysisFilter &filter);

} // namespace castrel
