// The record picker dialog and the column set-up of its two known lists.
#include "recordpicker.h"

#include "grid.h"
#include "messages.h"
#include "qtmessages.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace castrel {

namespace {

// One column's set-up: the field name, the string-table number of its caption, and its width in
// characters.
struct ColumnSetUp {
    const char *field;
    int caption;  // string number
    int width;    // characters
};

const ColumnSetUp kContacts[] = {
    {"LinkCode", 282, 10}, {"Linkman", 283, 28}, {"Linkadd", 284, 26},
    {"Linkphone", 285, 20}, {"Email", 287, 20}, {"QQMSN", 288, 20},
};

const ColumnSetUp kStock[] = {
    {"StockName", 248, 20}, {"mlv", 249, 10}, {"cbje", 250, 10}, {"kcje", 251, 10},
};

// Fields that the caller's query did not return are skipped. Each one found is copied, given its
// caption and width, and written back through updateField, so the buffer sends its own
// field-change signal.
template <size_t N>
void applySetUp(RecordBuffer &data, const ColumnSetUp (&columns)[N])
{
    for (const ColumnSetUp &c : columns) {
        const QString name = QString::fromLatin1(c.field);
        if (data.fieldIndex(name) < 0)
            continue;
        FieldDef def = data.field(name);
        def.caption = S(c.caption);
        def.widthChars = c.width;
        data.updateField(def);
    }
}

} // namespace

// The grid is read-only with whole-row selection. OK, Enter in the grid and a double-click each
// accept the dialog; Cancel rejects it.
TFzlselect::TFzlselect(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Fzlselect"));
    setFont(QFont(S(774), S(775).toInt()));
    setWindowTitle(S(355));

    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("DBGridEh1"));
    grid_->setReadOnly(true);
    grid_->setRowSelect(true);
    grid_->setEnterConfirms(true);
    grid_->setHorizontalKeysScroll(true);
    // The grid font and the dialog font both take their face from string 774. The grid uses a
    // fixed 10-point size, and the dialog takes its size from string 775.
    grid_->setGridFont(QFont(S(774), 10));

    ok_ = new QPushButton(S(166), this);
    ok_->setObjectName(QStringLiteral("BtnOk"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(S(167), this);
    cancel_->setObjectName(QStringLiteral("BtnCancel"));
    // Enter on the focused Cancel button cancels; elsewhere it confirms.
    cancel_->setAutoDefault(true);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(8, 6, 8, 6);
    bl->addStretch();
    bl->addWidget(ok_);
    bl->addSpacing(12);
    bl->addWidget(cancel_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(grid_, 1);
    layout->addWidget(bar);

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &Grid::confirmed, this, &QDialog::accept);
    connect(grid_, &Grid::cellDoubleClicked, this, [this] { accept(); });
}

void TFzlselect::setData(const QString &title, RecordBuffer &data)
{
    setWindowTitle(title);
    // Setting the buffer first lets the grid apply the fields' widths and visibility, which the
    // width sum below reads.
    grid_->setBuffer(&data);
    // Wide enough for the visible columns within reason; the dialog keeps
    // its size (it cannot be resized).
    int width = 2 * grid_->frameWidth() + grid_->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < data.fieldCount(); ++c)
        if (!grid_->isColumnHidden(c))
            width += grid_->columnWidth(c);
    width = qBound(420, width, 860);
    setFixedSize(width, 380);
    // Centred on the window it belongs to (the main window).
    QWidget *over = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    // Without a usable owner window, the dialog is centred on its screen's free area, or on a
    // 1024×768 rectangle when it has no screen.
    QRect area = over && over != this ? over->frameGeometry()
                                      : (screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768));
    move(area.center() - QPoint(width / 2, 380 / 2));
    if (data.currentRow() < 0)
        data.first();
    grid_->setFocus();
}

bool SelectFromList(const QString &title, RecordBuffer &data, QWidget *parent)
{
    // The title is compared exactly with the string-table texts. Only these two titles check for
    // emptiness and apply a set-up.
    if (title == S(327)) {
        if (data.isEmpty()) {
            showInfo(S(971));
            RunFunction(S(45), QStringLiteral("AddessList"));
            return false;
        }
        applySetUp(data, kContacts);
    } else if (title == S(662)) {
        if (data.isEmpty()) {
            showInfo(S(973));
            RunFunction(S(48), QString());
            return false;
        }
        applySetUp(data, kStock);
    }
    TFzlselect dialog(parent);
    dialog.setData(title, data);
    // execModal lets a test hook drive the dialog. Only an Accepted result counts as a choice.
    return execModal(&dialog) == QDialog::Accepted;
}

} // namespace castrel
