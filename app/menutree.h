// The data-driven menu as a plain tree: the Menus rows of a user placed by
// their serials, the edition's adjustments and the choice of each item's
// click handler. The main window turns the tree into widgets; tests check the
// tree and the widgets alike.
#pragma once

#include "db.h"
#include "sysutil.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <vector>

namespace castrel {

// What a click on an item does.
enum class MenuHandler {
    None,          // nothing (an item with a submenu, or one left unwired)
    Dispatch,      // the caption and hint go to RunFunction
    NotInEdition,  // "想要体验此功能..." and the maker's home page
    LogOff,        // menu code 64
    Help,          // menu code 1017, shortcut F1
    Exit,          // menu code 69
    NoSkin,        // menu code 62
};

struct MenuItemRow {
    QString serial;
    int code = 0;
    int image = -1;
    QString hint;
};

struct MenuNode {
    QString serial;      // trimmed MSerial
    int code = 0;        // MCode: the caption's string number
    int image = -1;      // MImage
    QString caption;     // S(code); items of the menu bar carry six trailing spaces
    QString hint;        // MHint as stored
    bool visible = true;
    bool shortcutF1 = false;
    bool skinMenu = false;  // "更换皮肤": receives the skin file items
    MenuHandler handler = MenuHandler::None;
    MenuNode *parent = nullptr;  // Not owned; null for items of the menu bar.
    std::vector<std::unique_ptr<MenuNode>> children;

    bool isSeparator() const { return caption.trimmed() == QLatin1String("-"); }
    bool hasChildren() const { return !children.empty(); }
    bool captionIs(int number) const;
};

struct MenuTree {
    std::vector<std::unique_ptr<MenuNode>> bar;  // items of the menu bar, in order
    QStringList notes;  // rows placed by a fallback rule (for the record, not shown)
};

// The user's rows ordered by MSerial, or the "standard" rows when the user has
// none. An empty user id reads nothing.
QVector<MenuItemRow> loadMenuRows(Connection &conn, const QString &userId);

// Places the rows by their trimmed serials (level = length / 2):
// length 2 goes to the menu bar; longer than the previous row's serial goes
// under the previous item (remembered as that level's parent with this
// length); as long as the previous one goes beside it; shorter goes under the
// parent remembered for a level whose length matches, searching from the
// previous row's level down, else under the previous item. A row with no item
// before it to hang under (the first row deeper than the bar) is put on the
// menu bar and noted.
MenuTree placeMenuRows(const QVector<MenuItemRow> &rows);

// The edition's changes to the children of the menu bar's items.
void applyEditionAdjustments(MenuTree &tree, const Edition &edition);
// Wires the dispatch handler where the menu rules say (fixed handlers kept).
void attachDispatchHandlers(MenuTree &tree, const Edition &edition);

// All three steps, as the main window builds its menu.
MenuTree buildMenuTree(Connection &conn, const QString &userId, const Edition &edition);

} // namespace castrel
