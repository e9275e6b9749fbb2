// What the query windows share on the widget side: the toolbar of captioned
// actions with the program's images, the person and account choosers, the
// footer of a grid from a question's footer items, and the rule that picks
// the person a user starts with.
#pragma once

#include "querycommon.h"

#include <QString>
#include <QVector>
#include <functional>

class QAction;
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

// The grid's footer row from a question's footer items.
void applyFooter(Grid *grid, const QVector<FooterItem> &footer);

} // namespace castrel
