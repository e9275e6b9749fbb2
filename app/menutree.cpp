/*
 * Turns Menus rows into a tree of MenuNode and chooses each node's click handler. buildMenuTree
 * runs the steps in order: read the rows, hang each row by the length of its serial relative to
 * the previous row, apply the edition's hiding, renaming and disabling, then wire the remaining
 * leaves to Dispatch. Fixed handlers for a few codes are set as each node is made. The edition
 * step must come before wiring, because wiring skips the items it has marked with DownClick.
 */
#include "menutree.h"

#include "stringtable.h"

#include <QMap>

namespace castrel {

namespace {

// This hint value marks an item as outside the edition; attachDispatchHandlers never wires an item
// that carries it.
const QString kDownClick = QStringLiteral("DownClick");

std::unique_ptr<MenuNode> makeNode(const MenuItemRow &row)
{
    auto n = std::make_unique<MenuNode>();
    n->serial = row.serial.trimmed();
    n->code = row.code;
    n->image = row.image;
    // The later steps recognise items by comparing this caption with S(number), not by their code.
    n->caption = S(row.code);
    n->hint = row.hint;
    switch (row.code) {
    case 62: n->handler = MenuHandler::NoSkin; break;
    case 64: n->handler = MenuHandler::LogOff; break;
    case 1017:
        n->handler = MenuHandler::Help;
        n->shortcutF1 = true;
        break;
    case 69: n->handler = MenuHandler::Exit; break;
    default: break;
    }
    return n;
}

MenuNode *addTo(MenuTree &tree, MenuNode *parent, std::unique_ptr<MenuNode> node)
{
    MenuNode *raw = node.get();
    if (!parent) {
        raw->parent = nullptr;
        // Bar captions get six trailing spaces; captionIs and isSeparator trim before comparing,
        // so the padding does not affect matching.
        raw->caption += QStringLiteral("      ");
        tree.bar.push_back(std::move(node));
    } else {
        raw->parent = parent;
        parent->children.push_back(std::move(node));
    }
    return raw;
}

bool captionIn(const MenuNode &n, std::initializer_list<int> numbers)
{
    for (int k : numbers)
        if (n.captionIs(k))
            return true;
    return false;
}

} // namespace

bool MenuNode::captionIs(int number) const
{
    // A number whose string is empty matches nothing, even an empty caption.
    return caption.trimmed() == S(number).trimmed() && !S(number).isEmpty();
}

QVector<MenuItemRow> loadMenuRows(Connection &conn, const QString &userId)
{
    QVector<MenuItemRow> rows;
    // An empty user id reads nothing, not even the standard rows.
    if (userId.isEmpty())
        return rows;
    Statement q = conn.prepare(QStringLiteral(
        "select MUser,MSerial,MCode,MImage,MHint from Menus where MUser=:UserId order by MSerial"));
    // The one prepared statement is rebound: first with the user, then with "standard" only if the
    // user had no rows.
    for (const QString &user : {userId, QStringLiteral("standard")}) {
        q.reset();
        q.bind(QStringLiteral("UserId"), user);
        while (q.next())
            rows.push_back({q.text(QStringLiteral("MSerial")), int(q.integer(QStringLiteral("MCode"))),
                            q.isNull(QStringLiteral("MImage")) ? -1 : int(q.integer(QStringLiteral("MImage"))),
                            q.text(QStringLiteral("MHint"))});
        if (!rows.isEmpty())
            break;
    }
    return rows;
}

MenuTree placeMenuRows(const QVector<MenuItemRow> &rows)
{
    MenuTree tree;
    MenuNode *prev = nullptr;
    qsizetype prevLen = 0;
    // Per level: the parent remembered for it and the serial length that
    // went under that parent.
    QMap<qsizetype, QPair<MenuNode *, qsizetype>> remembered;

    for (const MenuItemRow &row : rows) {
        auto node = makeNode(row);
        const qsizetype len = node->serial.size();
        MenuNode *placed = nullptr;
        // Example: the serials 01, 0101, 010101, 0102, 02 place 01 on the bar and 0101 under 01,
        // remembered as level 1 with length 4. 010101 goes under 0101, level 2 with length 6. For
        // 0102 the search runs from level 3 down, and level 1's length 4 matches, so 0102 goes
        // under 01. 02 goes on the bar.
        if (len == 2) {
            placed = addTo(tree, nullptr, std::move(node));
        } else if (!prev) {
            tree.notes << QStringLiteral("%1: no item before it, placed on the menu bar").arg(row.serial.trimmed());
            placed = addTo(tree, nullptr, std::move(node));
        } else if (len > prevLen) {
            remembered[prevLen / 2] = {prev, len};
            placed = addTo(tree, prev, std::move(node));
        } else if (len == prevLen) {
            // A sibling of the previous item; when that item is on the bar, its null parent puts
            // this row on the bar as well.
            placed = addTo(tree, prev->parent, std::move(node));
        } else {
            MenuNode *parent = nullptr;
            bool found = false;
            for (qsizetype level = prevLen / 2; level >= 0 && !found; --level) {
                auto it = remembered.constFind(level);
                if (it != remembered.constEnd() && it->second == len) {
                    parent = it->first;
                    found = true;
                }
            }
            if (!found) {
                tree.notes << QStringLiteral("%1: no level of its length, placed under the previous item").arg(row.serial.trimmed());
                parent = prev;
            }
            placed = addTo(tree, parent, std::move(node));
        }
        // prev is the node just placed, whichever rule placed it, so a fallback placement shapes
        // where the next row goes.
        prev = placed;
        prevLen = len;
    }
    return tree;
}

void applyEditionAdjustments(MenuTree &tree, const Edition &edition)
{
    // Only the direct children of bar items are adjusted; bar items and deeper levels are left as
    // they are.
    for (auto &top : tree.bar) {
        for (auto &child : top->children) {
            MenuNode &c = *child;
            if (edition.code == QLatin1String("Tesmira")) {
                if (c.captionIs(43)) {
                    c.hint = kDownClick;
                    c.handler = MenuHandler::NotInEdition;
                }
            } else if (edition.code == QLatin1String("Orvanel")) {
                if (captionIn(c, {21, 22, 35, 48, 28, 49, 50, 27, 30, 40, 45, 788, 789, 823, 978}))
                    c.visible = false;
                if (c.captionIs(31))
                    c.caption = S(829);
                // Among Orvanel editions, only the one whose name equals S(70) also disables these
                // items.
                if (edition.name == S(70) && captionIn(c, {16, 17, 19, 26, 29, 36, 37, 38, 43, 44, 52, 55, 56, 23, 39})) {
                    c.hint = kDownClick;
                    c.handler = MenuHandler::NotInEdition;
                }
            }
        }
    }
}

void attachDispatchHandlers(MenuTree &tree, const Edition &edition)
{
    // Only a leaf whose trimmed hint is not DownClick is wired.
    auto wireable = [](const MenuNode &n) { return !n.hasChildren() && n.hint.trimmed() != kDownClick; };
    for (auto &top : tree.bar) {
        for (auto &child : top->children) {
            MenuNode &c = *child;
            // These captions keep the handler they already have, and their children are not
            // visited.
            if (captionIn(c, {64, 1017, 69, 832}))
                continue;
            // The skin menu's own children are never wired here.
            if (c.captionIs(61)) {
                c.skinMenu = true;
                continue;
            }
            if (wireable(c))
                c.handler = MenuHandler::Dispatch;
            // Grandchildren are wired by the same rule, but 832 is not excluded at this level;
            // deeper levels are never wired.
            for (auto &grand : c.children) {
                MenuNode &g = *grand;
                if (!captionIn(g, {64, 1017, 69}) && wireable(g))
                    g.handler = MenuHandler::Dispatch;
            }
        }
        // Only in the Tesmira edition can a bar item dispatch by itself, and only when it has no
        // children.
        if (edition.code == QLatin1String("Tesmira") && wireable(*top))
            top->handler = MenuHandler::Dispatch;
    }
}

MenuTree buildMenuTree(Connection &conn, const QString &userId, const Edition &edition)
{
    MenuTree tree = placeMenuRows(loadMenuRows(conn, userId));
    applyEditionAdjustments(tree, edition);
    attachDispatchHandlers(tree, edition);
    return tree;
}

} // namespace castrel
