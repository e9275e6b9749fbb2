/*
 * Builds category trees from query rows and manipulates them through TypeTreeItem items, each
 * carrying its own TtreeRec. Loading reads rows, builds a plain TypeTree and turns its nodes into
 * items. Moves hand the view to the shared move rules through an adapter whose callbacks work on
 * items, where a null parent stands for the top level. Recomputing codes goes the other way:
 * typeTreeFromView copies the view into a plain tree, and copyCodesToView writes the results back
 * by pairing nodes with items in iteration order.
 */
#include "treeview.h"

#include "db.h"
#include "messages.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace castrel {

TtreeRec *treeRec(QTreeWidgetItem *item)
{
    // The type check must come first: a static_cast of an item that is not a TypeTreeItem would
    // read a record that is not there.
    if (!item || item->type() != TypeTreeItem::ItemType)
        return nullptr;
    return &static_cast<TypeTreeItem *>(item)->rec;
}

QIcon treeImage(int imageIndex)
{
    QStyle *style = QApplication::style();
    switch (imageIndex) {
    case 0:
        return style->standardIcon(QStyle::SP_DirIcon);
    case 2:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    // Index 1 and any unknown index, such as 5, get the file icon.
    default:
        return style->standardIcon(QStyle::SP_FileIcon);
    }
}

void setTreeItemImage(QTreeWidgetItem *item, int imageIndex)
{
    if (TtreeRec *r = treeRec(item))
        r->imageIndex = imageIndex;
    // The icon is set even when the item carries no record to store the index in.
    item->setIcon(0, treeImage(imageIndex));
}

// Builds the item and its whole subtree; the caller owns the result until it is added to a tree.
static QTreeWidgetItem *makeItems(const TreeNode &node)
{
    auto *item = new TypeTreeItem(node.rec);
    item->setIcon(0, treeImage(node.rec.imageIndex));
    for (const auto &c : node.children)
        item->addChild(makeItems(*c));
    return item;
}

bool LoadTypeTree(QTreeWidget *tree, const QString &sql, const QString &hint)
{
    // Cleared before any check, so every false return leaves an empty view.
    tree->clear();
    if (sql.isEmpty())
        return false;
    Statement query = db().prepare(sql);
    const QVector<TtreeRec> records = readTreeRecords(query);
    if (records.isEmpty() && !hint.isEmpty()) {
        if (hint == QStringLiteral("Consume")) {
            showInfo(S(968));
            RunFunction(S(47), hint);
        } else if (hint == QStringLiteral("Earning")) {
            showInfo(S(969));
            RunFunction(S(46), hint);
        }
        // Any other non-empty hint also returns false, without a message.
        return false;
    }
    const TypeTree plain = TypeTree::fromRecords(records);
    QList<QTreeWidgetItem *> top;
    for (const auto &c : plain.root().children)
        top.append(makeItems(*c));
    tree->addTopLevelItems(top);
    return true;
}

static QTreeWidgetItem *findFirst(QTreeWidget *tree, const std::function<bool(const TtreeRec &)> &match)
{
    // The iterator visits parents before their children, so the nearest-to-top match wins; items
    // without a record are skipped.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (const TtreeRec *r = treeRec(*it); r && match(*r))
            return *it;
    return nullptr;
}

QTreeWidgetItem *FindNodeByCode(QTreeWidget *tree, const QString &code)
{
    return findFirst(tree, [&](const TtreeRec &r) { return r.bh == code; });
}

QTreeWidgetItem *FindNodeById(QTreeWidget *tree, const QString &id)
{
    return findFirst(tree, [&](const TtreeRec &r) { return r.id == id; });
}

namespace {

// Which items of a subtree are open, so that a move can reopen them: a taken
// item loses its open state in the view.
void collectOpen(QTreeWidgetItem *item, QList<QTreeWidgetItem *> &open)
{
    // Records the item itself and then its descendants, so the whole moved subtree's open branches
    // are remembered.
    if (item->isExpanded())
        open.append(item);
    for (int i = 0; i < item->childCount(); ++i)
        collectOpen(item->child(i), open);
}

TreeMoveAdapter<QTreeWidgetItem *> viewAdapter(QTreeWidget *tree)
{
    TreeMoveAdapter<QTreeWidgetItem *> a;
    a.parent = [](QTreeWidgetItem *n) { return n->parent(); };
    // The lambdas capture the tree pointer, so the adapter must not be used after the tree is
    // gone.
    a.childCount = [tree](QTreeWidgetItem *p) { return p ? p->childCount() : tree->topLevelItemCount(); };
    a.child = [tree](QTreeWidgetItem *p, int i) { return p ? p->child(i) : tree->topLevelItem(i); };
    a.indexOf = [tree](QTreeWidgetItem *n) {
        return n->parent() ? n->parent()->indexOfChild(n) : tree->indexOfTopLevelItem(n);
    };
    // Taking only detaches the item; it stays alive and is owned by the caller until insert puts
    // it back.
    a.take = [tree](QTreeWidgetItem *n) {
        if (QTreeWidgetItem *p = n->parent())
            p->takeChild(p->indexOfChild(n));
        else
            tree->takeTopLevelItem(tree->indexOfTopLevelItem(n));
    };
    a.insert = [tree](QTreeWidgetItem *p, int i, QTreeWidgetItem *n) {
        if (p)
            p->insertChild(i, n);
        else
            tree->insertTopLevelItem(i, n);
    };
    return a;
}

void settleMovedItem(QTreeWidget *tree, QTreeWidgetItem *item, const QList<QTreeWidgetItem *> &open)
{
    // Reopening happens after the insert because the taken items lost their open state; opening
    // the ancestors makes the item visible before it becomes current and is scrolled to.
    for (QTreeWidgetItem *o : open)
        o->setExpanded(true);
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    tree->setCurrentItem(item);
    tree->scrollToItem(item);
}

} // namespace

bool moveTreeItem(QTreeWidget *tree, QTreeWidgetItem *item, TreeMove move)
{
    if (!item)
        return false;
    QList<QTreeWidgetItem *> open;
    // Must run before the move, while the subtree is still in the view and its open state can be
    // read.
    collectOpen(item, open);
    if (!applyTreeMove(viewAdapter(tree), item, move))
        return false;
    settleMovedItem(tree, item, open);
    return true;
}

bool MoveNodeUp(QTreeWidget *tree) { return moveTreeItem(tree, tree->currentItem(), TreeMove::Up); }
bool MoveNodeDown(QTreeWidget *tree) { return moveTreeItem(tree, tree->currentItem(), TreeMove::Down); }
bool MoveNodeOut(QTreeWidget *tree) { return moveTreeItem(tree, tree->currentItem(), TreeMove::Out); }
bool MoveNodeIn(QTreeWidget *tree) { return moveTreeItem(tree, tree->currentItem(), TreeMove::In); }

bool moveTreeItemUnder(QTreeWidget *tree, QTreeWidgetItem *item, QTreeWidgetItem *target)
{
    if (!item || target == item)
        return false;
    // The walk starts at target's parent because target equal to item is already refused; for item
    // A with child B, target B has parent A, so the move is refused.
    for (QTreeWidgetItem *p = target ? target->parent() : nullptr; p; p = p->parent())
        if (p == item)
            return false;
    QList<QTreeWidgetItem *> open;
    collectOpen(item, open);
    const auto a = viewAdapter(tree);
    a.take(item);
    // childCount is read after the take, so when item was already a child of target the count has
    // dropped by one and the index still lies in range, making item the last child.
    a.insert(target, a.childCount(target), item);
    settleMovedItem(tree, item, open);
    return true;
}

static void copyToPlain(TypeTree &plain, TreeNode *parent, QTreeWidgetItem *item)
{
    TtreeRec rec;
    if (const TtreeRec *r = treeRec(item))
        rec = *r;
    // The caption comes from the item's text, so renames made in the view win over the stored
    // name; items without a record start from a default TtreeRec.
    rec.mch = item->text(0);
    TreeNode *node = plain.append(parent, rec);
    for (int i = 0; i < item->childCount(); ++i)
        copyToPlain(plain, node, item->child(i));
}

TypeTree typeTreeFromView(QTreeWidget *tree)
{
    TypeTree plain;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        copyToPlain(plain, nullptr, tree->topLevelItem(i));
    return plain;
}

void copyCodesToView(QTreeWidget *tree, TypeTree &plain)
{
    QTreeWidgetItemIterator it(tree);
    plain.forEach([&](TreeNode &n) {
        // Nodes are paired with items purely by position; once the items run out, the remaining
        // nodes are left unwritten.
        if (!*it)
            return;
        if (TtreeRec *r = treeRec(*it)) {
            r->bh = n.rec.bh;
            r->bhLen = n.rec.bhLen;
            r->qx = n.rec.qx;
            r->mch = n.rec.mch;
        }
        ++it;
    });
}

void refreshTreeImages(QTreeWidget *tree)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (TtreeRec *r = treeRec(*it)) {
            const int image = shapeImageIndex(*r, (*it)->childCount() > 0);
            // Items whose image is already right and shown are left alone, so their icons are not
            // needlessly reset.
            if (image != r->imageIndex || (*it)->icon(0).isNull())
                setTreeItemImage(*it, image);
        }
}

} // namespace castrel
