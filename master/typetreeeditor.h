// The category tree editor: the child window in which the user keeps the
// income tree (kind 1, 'earning_type') or the expense tree (kind 2,
// 'consume_type'). Nodes are added, renamed, deleted and rearranged in memory;
// Save rewrites every code from the tree's shape and replaces the stored rows
// of that tree in one transaction. Ledger rows refer to categories by id,
// which every save keeps.
#pragma once

#include <QTreeWidget>
#include <QWidget>

class QAction;
class QToolBar;

namespace castrel {

// The editor's tree view: captions edited in place, Ctrl+arrow moves, and
// drag and drop of a node (with its subtree) onto another node or onto
// empty space.
class TypeTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TypeTreeView(QWidget *parent = nullptr);

    // Ends an open in-place edit, keeping what was typed.
    void commitOpenEditor();
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    // The drag protocol, also used by the mouse handlers: the current node
    // becomes the dragged node; a drop makes it the last child of target (the
    // last top-level node when target is null), unless target lies below it.
    void beginDrag();
    QTreeWidgetItem *draggedItem() const { return dragged_; }
    bool canDropOn(QTreeWidgetItem *target) const;
    void dropOn(QTreeWidgetItem *target);

signals:
    // A drop ended (whether or not the tree changed).
    void dropped();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QTreeWidgetItem *dragged_ = nullptr;  // Not owned.
};

class TFtype_tree : public QWidget {
    Q_OBJECT
public:
    // kind 1 = income tree, 2 = expense tree. Loads the tree at once (a
    // failing query throws DbError).
    explicit TFtype_tree(int kind, QWidget *parent = nullptr);

    int kind() const { return kind_; }
    bool isModified() const { return modified_; }
    TypeTreeView *tree() const { return tree_; }
    // Whether this edition offers stock links (buttons and context menu).
    static bool editionShowsStockLinks();

    // The toolbar actions (also reachable by objectName).
    void saveTree();
    void deleteNode();
    void renameNode();
    void newNode();
    void newChildNode();
    void linkStock();
    void unlinkStock();
    void moveSelected(int move);  // a TreeMove, from the toolbar
    // Closes the window (its subwindow inside the main window).
    void closeWindow();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void loadTree();
    void addNewNode(bool asChild);
    bool checkLeafSelected(QTreeWidgetItem *&item);
    void captionEdited(QTreeWidgetItem *item);

    int kind_;
    bool modified_ = false;
    QToolBar *toolbar_;     // Owned (child).
    TypeTreeView *tree_;    // Owned (child).
    QAction *stockAction_ = nullptr;    // Owned (child).
    QAction *unstockAction_ = nullptr;  // Owned (child).
};

// Opens the editor for hint "Earning" (income) or "Consume" (expense), or
// brings the open one of that kind to the front. A new window becomes a
// subwindow of the main window's MDI area (setMainMdiArea) when there is one,
// otherwise a top-level window. Returns the editor (null for another hint).
QWidget *openTypeTreeEditor(const QString &hint);

// Registers the opener under the captions of strings 46 and 47.
void registerTypeTreeWindows();

} // namespace castrel
