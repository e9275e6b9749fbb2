// What the query windows share on the widget side: the toolbar of captioned
// actions with the program's images, the person and account choosers, the
// footer of a grid from a question's footer items, and the rule that picks
// the person a user starts with.
#pragma once

#include "money.h"
#include "querycommon.h"

#include <QObject>
#include <QPointF>
#include <QStringList>

#include <QString>
#include <QVector>
#include <functional>

class QAbstractSeries;
class QAction;
class QChart;
class QGraphicsSimpleTextItem;
class QValueAxis;
class QLayout;
class QComboBox;
class QLabel;
class QToolBar;
class QWidget;

namespace castrel {

class Grid;

struct ToolAction {
    const char *objectName;  // "ActRefresh"
    int caption;             // string number, e.g. 90 "刷新(&R)"
    int image;               // index into the toolbar's image list
    std::function<void()> run;
};

// A toolbar (objectName "ToolBar1") with the images of `images` (the
// names LoadBitmapList takes) and the actions in order; each action's Alt
// key works inside owner. A separator goes before the last action (close).
QToolBar *makeQueryToolbar(QWidget *owner, const QString &images, const QVector<ToolAction> &actions);

// The window's heading: a centred, larger bold caption (objectName
// "LblHeading") as the first widget of the panel's layout.
QLabel *addWindowHeading(QWidget *panel, QLayout *layout, const QString &caption);

// Fills a chooser with the entries (name shown, id as item data).
void fillChooser(QComboBox *box, const QVector<Choice> &choices);
QString chosenId(const QComboBox *box);
// Selects the entry of the id (the first entry when there is none).
void chooseId(QComboBox *box, const QString &id);

// The person a user starts with: an administrator every person ("%"); any
// other user their own when ownWhenNotAdmin, else every person. The chooser
// is locked for a user who is neither administrator nor holds the query right.
QString initialPersonId(bool ownWhenNotAdmin);
bool personChooserLocked();

// Closes a query window: its MDI subwindow, or the dialog or top-level
// window it lives in.
void closeQueryWindow(QWidget *w);

// Brings a query window up to date whenever the ledger's entries change (a
// bill saved in another window): `refresh` runs once for a burst of
// notices, after the event that sent them; the grid then keeps its current
// row (found again by the value of keyField, or by its position when
// keyField is empty) and its scroll position.
void refreshOnLedgerChange(QWidget *window, Grid *grid, const QString &keyField, std::function<void()> refresh);

// The grid's footer row from a question's footer items.
void applyFooter(Grid *grid, const QVector<FooterItem> &footer);

// A value axis over [low, high] (0 always included) with round, distinct
// ticks: a step of 1, 2 or 5 times a power of ten, never below 1, so that
// whole-number labels never repeat. An empty range gets 0 to 100.
void setRoundRange(QValueAxis *axis, double low, double high);

// Value marks on a chart written as the grid writes amounts (the money's
// own two decimals), each kept at its point (in the coordinates of its
// series) as the plot area moves; drawn upright (angle -90) or level.
class ChartValueMarks : public QObject {
public:
    explicit ChartValueMarks(QChart *chart);
    void clear();
    // offset: screen pixels from the point (applied before the turn).
    void add(QAbstractSeries *series, const QPointF &at, Money amount, qreal angle, const QPointF &offset);
    QStringList texts() const;

private:
    struct Mark {
        QGraphicsSimpleTextItem *item;  // Owned by the chart.
        QAbstractSeries *series;        // Not owned.
        QPointF at, offset;
    };
    void place();
    QChart *chart_;  // Not owned (the marks' parent).
    QVector<Mark> marks_;
};

} // namespace castrel
