/*
 * Shows the ledger entries behind one analysis row in a fixed-size modal dialog. load runs
 * DetailQuery into data_, switches the footer to the one for the scope and sets the title from the
 * results. showCategoryDetail constructs the dialog, loads it, and runs it modally only when load
 * found entries. The print and export buttons work on the rows already loaded, and printing uses
 * the title label's text as its subtitle.
 */
#include "detaildialog.h"

#include "export.h"
#include "fonts.h"
#include "grid.h"
#include "gridprint.h"
#include "qtmessages.h"
#include "querywidgets.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace castrel {

TFDataQueryMx::TFDataQueryMx(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FDataQueryMx"));
    setWindowTitle(S(470));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    applyProgramFont(this);
    auto *layout = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("LblTitle"));
    title_->setStyleSheet(QStringLiteral("color: blue;"));
    QFont f = title_->font();
    f.setPointSize(f.pointSize() + 2);
    title_->setFont(f);
    layout->addWidget(title_);
    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setReadOnly(true);
    grid_->setRowSelect(true);
    // The fields are set once here with DetailQuery::fields(false); load changes only the rows,
    // the footer and the title.
    data_.setFields(DetailQuery::fields(false));
    grid_->setBuffer(&data_);
    applyFooter(grid_, DetailQuery::footer());
    layout->addWidget(grid_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *print = new QPushButton(S(93), this);
    print->setObjectName(QStringLiteral("BtnPrint"));
    auto *exportButton = new QPushButton(S(1545), this);
    exportButton->setObjectName(QStringLiteral("BtnExport"));
    buttons->addWidget(print);
    buttons->addWidget(exportButton);
    layout->addLayout(buttons);
    connect(print, &QPushButton::clicked, this, [this] { previewGrid(grid_, windowTitle(), titleText(), this); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportWithDialog(data_); });
    setFixedSize(900, 520);
}

TFDataQueryMx::~TFDataQueryMx() = default;

bool TFDataQueryMx::load(AnalysisKind kind, const DetailScope &scope, const AnalysisFilter &filter)
{
    // When no rows are found, false is returned before the footer or title changes, so the caller
    // can act instead and an empty dialog is never shown.
    if (DetailQuery::run(db(), kind, scope, filter, data_) == 0)
        return false;
    applyFooter(grid_, DetailQuery::footer(scope.withChildren));
    title_->setText(DetailQuery::title(data_, scope, filter.start, filter.end));
    return true;
}

QString TFDataQueryMx::titleText() const { return title_->text(); }

bool showCategoryDetail(QWidget *owner, AnalysisKind kind, const DetailScope &scope, const AnalysisFilter &filter)
{
    // The dialog is a stack object and is destroyed when the function returns, whether or not it
    // was shown.
    TFDataQueryMx dialog(owner);
    if (!dialog.load(kind, scope, filter))
        return false;
    execModal(&dialog);
    return true;
}

} // namespace castrel
