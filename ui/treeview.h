// Category trees in a tree view: filling a QTreeWidget from a category query,
// finding nodes by code or id, and the four node moves on the view's items.
//
// Every node of such a view is a TypeTreeItem carrying its TtreeRec; the rules
// themselves (placing rows by code, the moves, recomputing codes) live in
// store/typetree.h and are applied here to the view's items.
#pragma once

// By path: master/ has a header of the same name (the editor window).
#include "typetree.h"

#include <QIcon>
#include <QString>
#include <QTreeWidgetItem>

class QTreeWidget;

namespace castrel {

class TypeTreeItem : public QTreeWidgetItem {
public:
    static constexpr int ItemType = QTreeWidgetItem::UserType + 25;
    explicit TypeTreeItem(const TtreeRec &r) : QTreeWidgetItem(ItemType), rec(r) { setText(0, r.mch); }
    TtreeRec rec;  // the node's own record; goes with the item
};

// The record of a view item (null for items that carry none).
TtreeRec *treeRec(QTreeWidgetItem *item);
// The image of a tree node by its index: 0 node with children, 1 leaf,
// 2 leaf linked to a stock item.
QIcon treeImage(int imageIndex);
// Sets the record's image index and shows it as the item's icon.
void setTreeItemImage(QTreeWidgetItem *item, int imageIndex);

// Fills the view from the rows of sql (run on the shared connection): each
// row becomes a node under the first node whose code is its parent code, or
// at the top level. Returns false for an empty sql, and for an empty result
// when hint is not empty; then hint "Consume" / "Earning" tells the user
// (strings 968 / 969) and opens the tree editor on that tree (RunFunction
// with strings 47 / 46). An empty result without hint gives an empty view
// and true. Query errors propagate (DbError) with the view already empty.
bool LoadTypeTree(QTreeWidget *tree, const QString &sql, const QString &hint);

// First item in item order (top to bottom, parents before children) whose
// code / id equals the text exactly; null when none.
QTreeWidgetItem *FindNodeByCode(QTreeWidget *tree, const QString &code);
QTreeWidgetItem *FindNodeById(QTreeWidget *tree, const QString &id);

// The moves on the selected (current) item with its subtree; true when the
// tree changed. The moved item stays current and keeps its open branches.
bool MoveNodeUp(QTreeWidget *tree);
bool MoveNodeDown(QTreeWidget *tree);
bool MoveNodeOut(QTreeWidget *tree);
bool MoveNodeIn(QTreeWidget *tree);
bool moveTreeItem(QTreeWidget *tree, QTreeWidgetItem *item, TreeMove move);
// Makes item the last child of target (the last top-level item when target
// is null). Refused, nothing changed, when target is item or lies below it.
bool moveTreeItemUnder(QTreeWidget *tree, QTreeWidgetItem *item, QTreeWidgetItem *target);

// A plain copy of the view's tree, captions taken from the items' texts.
TypeTree typeTreeFromView(QTreeWidget *tree);
// Writes codes and children marks of a plain tree made by typeTreeFromView
// back into the view's records (same shape, item order).
void copyCodesToView(QTreeWidget *tree, TypeTree &plain);
// Shows every item with the image its present shape calls for.
void refreshTreeImages(QTreeWidget *tree);

} // namespace castrel
