/*
 * Builds the pieces the query windows share: a larger centred heading, a toolbar whose captions
 * come from the string table and whose Alt shortcuts work only inside their owner, combo boxes
 * that carry ids as item data, the rights rules for the person chooser, a deferred refresh on
 * ledger notices that puts the grid's row and scroll position back, round value-axis ranges, and
 * chart value labels that follow their data points. The functions share no state; each window
 * calls the ones it needs while it builds or refreshes itself.
 */
#include "querywidgets.h"

#include "grid.h"
#include "images.h"
#include "ledgernotice.h"
#include "session.h"
#include "stringtable.h"

#include <QAbstractSeries>
#include <QAction>
#include <QChart>
#include <QGraphicsSimpleTextItem>
#include <QValueAxis>
#include <cmath>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

namespace castrel {

QLabel *addWindowHeading(QWidget *panel, QLayout *layout, const QString &caption)
{
    auto *heading = new QLabel(caption, panel);
    heading->setObjectName(QStringLiteral("LblHeading"));
    QFont big = heading->font();
    // Six points above the inherited size, e.g. a 9-point font becomes a 15-point bold one.
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    heading->setFont(big);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    return heading;
}

QToolBar *makeQueryToolbar(QWidget *owner, const QString &images, const QVector<ToolAction> &actions)
{
    auto *bar = new QToolBar(owner);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(24, 24));
    bar->setMovable(false);
    ImageList list;
    // A list that does not load has been reported by the loader; the
    // buttons then stay without images.
    const bool haveImages = LoadBitmapList(list, images, false);
    // The separator goes in just before the last action, so actions A, B, Close read "A B |
    // Close"; an empty vector adds nothing.
    for (int i = 0; i < actions.size(); ++i) {
        const ToolAction &t = actions[i];
        if (i == actions.size() - 1)
            bar->addSeparator();
        const QString caption = S(t.caption);
        QAction *a = bar->addAction(caption);
        a->setObjectName(QString::fromLatin1(t.objectName));
        // An image index past the end of the loaded list leaves the action without an icon instead
        // of reading outside the list.
        if (haveImages && t.image < list.size())
            a->setIcon(QIcon(list[t.image]));
        // The shortcut comes from the '&' in the caption, e.g. "刷新(&R)" gives Alt+R; the tooltip
        // is the caption with every '&' removed.
        a->setShortcut(QKeySequence::mnemonic(caption));
        // With this context the shortcut fires only while the focus is inside the widget that
        // holds the action, so several open windows with the same captions do not compete for one
        // key.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setToolTip(QString(caption).remove(QLatin1Char('&')));
        QObject::connect(a, &QAction::triggered, owner, t.run);
    }
    // Adding the actions to owner as well lets their shortcuts fire while the focus is anywhere
    // inside owner, not only inside the toolbar.
    owner->addActions(bar->actions());
    return bar;
}

void fillChooser(QComboBox *box, const QVector<Choice> &choices)
{
    // Blocking signals keeps clear() and addItem() from emitting currentIndexChanged, so a window
    // connected to the chooser does not refresh once for each entry.
    const QSignalBlocker block(box);
    box->clear();
    for (const Choice &c : choices)
        box->addItem(c.name, c.id);
}

QString chosenId(const QComboBox *box)
{
    // No selection (index -1, as in an empty box) counts as the all-entries id.
    return box->currentIndex() < 0 ? allId() : box->currentData().toString();
}

void chooseId(QComboBox *box, const QString &id)
{
    const int i = box->findData(id);
    box->setCurrentIndex(i < 0 ? 0 : i);
}

QString initialPersonId(bool ownWhenNotAdmin)
{
    // A user with an empty id also starts with every person, so the chooser is never set to an
    // empty id.
    if (CurrentUser.Admin || !ownWhenNotAdmin || CurrentUser.UserId.isEmpty())
        return allId();
    return CurrentUser.UserId;
}

bool personChooserLocked()
{
    return !CurrentUser.Admin && !CurrentUser.query;
}

void closeQueryWindow(QWidget *w)
{
    // Inside an MDI area the widget's parent is its QMdiSubWindow; closing that removes the frame,
    // whereas window() there would be the main window.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        sub->close();
    else
        w->window()->close();
}

void refreshOnLedgerChange(QWidget *window, Grid *grid, const QString &keyField, std::function<void()> refresh)
{
    // The timer is a child of window, so the timer and its connection to the notice singleton end
    // with the window.
    auto *timer = new QTimer(window);
    timer->setSingleShot(true);
    // A zero-interval single-shot timer that each notice restarts turns a burst of changed()
    // signals into one refresh once control is back in the event loop.
    timer->setInterval(0);
    QObject::connect(&LedgerNotice::instance(), &LedgerNotice::changed, timer, qOverload<>(&QTimer::start));
    QObject::connect(timer, &QTimer::timeout, window, [grid, keyField, refresh = std::move(refresh)] {
        // Before refresh replaces the rows, the current row, its key value, the current field name
        // and both scroll positions are captured.
        RecordBuffer *data = grid->buffer();
        const int row = data ? data->currentRow() : -1;
        const QString key = row >= 0 && !keyField.isEmpty() ? data->text(row, keyField) : QString();
        const QString field = grid->currentField();
        const int v = grid->verticalScrollBar()->value(), h = grid->horizontalScrollBar()->value();
        refresh();
        if (data && !data->isEmpty() && row >= 0) {
            // Without a key field the row comes back by position, clamped to the new last row (row
            // 7 with 5 rows left becomes row 4); with one, -1 starts a search for the first row
            // whose key matches, and no match leaves the row refresh chose.
            int again = keyField.isEmpty() ? qMin(row, data->rowCount() - 1) : -1;
            for (int r = 0; again < 0 && r < data->rowCount(); ++r)
                if (data->text(r, keyField) == key)
                    again = r;
            if (again >= 0) {
                data->setCurrentRow(again);
                // The column is looked up again by field name after refresh.
                const int column = field.isEmpty() ? -1 : grid->columnOf(field);
                if (column >= 0)
                    grid->setCurrentIndex(grid->model()->index(again, column));
            }
        }
        // Scroll positions are set last, after setCurrentIndex may have scrolled the grid to the
        // row.
        grid->verticalScrollBar()->setValue(v);
        grid->horizontalScrollBar()->setValue(h);
    });
}

void setRoundRange(QValueAxis *axis, double low, double high)
{
    // Both ends are widened to take in 0; a range still empty afterwards (both 0, or a NaN)
    // becomes 0 to 100.
    low = qMin(low, 0.0);
    high = qMax(high, 0.0);
    if (!(high > low)) {
        low = 0;
        high = 100;
    }
    // About five steps of 1, 2 or 5 times a power of ten.
    const double rough = (high - low) / 5;
    // Worked example: low 0, high 730 gives rough 146, a power of ten of 100, 100 too small, 200
    // enough; the axis runs 0 to 800 in 5 ticks.
    double step = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double f : {1.0, 2.0, 5.0, 10.0})
        if (step * f >= rough) {
            step *= f;
            break;
        }
    // The step is kept at 1 or more so "%.0f" labels stay distinct: high 2 gives rough 0.4 and a
    // step of 0.5, raised to 1, so 0 to 2 in 3 ticks.
    step = qMax(step, 1.0);
    const double from = std::floor(low / step) * step, to = std::ceil(high / step) * step;
    axis->setRange(from, to);
    axis->setTickType(QValueAxis::TicksFixed);
    // lround keeps a quotient that lands just below a whole number in floating point from losing a
    // tick.
    axis->setTickCount(int(std::lround((to - from) / step)) + 1);
    axis->setLabelFormat(QStringLiteral("%.0f"));
}

// The marks object is a child of the chart and is deleted with it; plotAreaChanged moves every
// mark whenever the plot area is resized or laid out again.
ChartValueMarks::ChartValueMarks(QChart *chart) : QObject(chart), chart_(chart)
{
    connect(chart, &QChart::plotAreaChanged, this, &ChartValueMarks::place);
}

void ChartValueMarks::clear()
{
    for (const Mark &m : marks_)
        delete m.item;
    marks_.clear();
}

void ChartValueMarks::add(QAbstractSeries *series, const QPointF &at, Money amount, qreal angle, const QPointF &offset)
{
    // The text item is a child of the chart, so its position is in the chart coordinates that
    // mapToPosition returns.
    auto *item = new QGraphicsSimpleTextItem(amount.toString(), chart_);
    QFont small = chart_->font();
    small.setPointSize(7);
    item->setFont(small);
    item->setRotation(angle);
    // A high Z value keeps the label drawn above the series.
    item->setZValue(20);
    marks_.push_back({item, series, at, offset});
    place();
}

QStringList ChartValueMarks::texts() const
{
    QStringList l;
    for (const Mark &m : marks_)
        l << m.item->text();
    return l;
}

void ChartValueMarks::place()
{
    for (const Mark &m : marks_) {
        // mapToPosition turns the value point into chart coordinates through the series' axes; the
        // pixel offset is added afterwards.
        const QPointF p = chart_->mapToPosition(m.at, m.series) + m.offset;
        m.item->setPos(p);
        // A mark whose position lies more than 40 pixels outside the plot area is hidden, so
        // labels of points off the axes' range don't spill over the margins.
        m.item->setVisible(chart_->plotArea().adjusted(-40, -40, 40, 40).contains(p));
    }
}

void applyFooter(Grid *grid, const QVector<FooterItem> &footer)
{
    // Clearing first keeps items of an earlier question from staying; Text and Count items pass
    // f.text along, Sum uses only the field.
    grid->clearFooter();
    for (const FooterItem &f : footer) {
        switch (f.kind) {
        case FooterItem::Text: grid->setFooterText(f.field, f.text); break;
        case FooterItem::Sum: grid->setFooterSum(f.field); break;
        case FooterItem::Count: grid->setFooterCount(f.field, f.text); break;
        }
    }
}

} // namespace castrel
