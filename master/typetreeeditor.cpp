/*
 * Edits an income or expense category tree in memory and saves it as a whole. TypeTreeView is the
 * tree widget: it edits captions in place, moves nodes with Ctrl+arrow, and runs an internal drag
 * and drop in which the view itself rearranges the items and reports each finished drop through
 * dropped(). TFtype_tree loads the stored nodes into that view, wires a toolbar of actions to it,
 * and sets modified_ on each change so that closing asks first. Every action first commits any
 * open caption edit, so typed text is not lost to a move or a save. openTypeTreeEditor reuses an
 * open window of the same kind, found by its object name.
 */
#include "typetreeeditor.h"

#include "db.h"
#include "fonts.h"
#include "images.h"
#include "messages.h"
#include "recordbuffer.h"
#include "recordpicker.h"
#include "stringtable.h"
#include "sysutil.h"
#include "sysvalue.h"
#include "treeview.h"
#include "windows.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace castrel {

// ---------------------------------------------------------------- the view

TypeTreeView::TypeTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts with the platform's edit key (F2 on Windows) or a click on the item already
    // selected, so a first click only selects.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Move is the default action, but dragEnterEvent lets in only this view's own drags.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void TypeTreeView::commitOpenEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The open editor is found as a QLineEdit child of the viewport. commitData passes its text
    // into the item, which fires itemChanged and so captionEdited, before the editor closes.
    const auto editors = viewport()->findChildren<QLineEdit *>();
    for (QLineEdit *editor : editors) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TypeTreeView::keyPressEvent(QKeyEvent *event)
{
    // Ctrl alone with an arrow moves the current node.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // The keypad flag was masked off so keypad arrows count as well, but Ctrl together with Shift
    // or Alt is not a move. While an edit is open, Ctrl+arrow goes to the base class.
    if (mods == Qt::ControlModifier && state() != QAbstractItemView::EditingState) {
        switch (event->key()) {
        case Qt::Key_Left:
            // Left and Right change a node's level, which can change which nodes have children, so
            // they are followed by refreshTreeImages; Up and Down are not.
            MoveNodeOut(this);
            refreshTreeImages(this);
            return;
        case Qt::Key_Up:
            MoveNodeUp(this);
            return;
        case Qt::Key_Right:
            MoveNodeIn(this);
            refreshTreeImages(this);
            return;
        case Qt::Key_Down:
            MoveNodeDown(this);
            return;
        default:
            break;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void TypeTreeView::beginDrag()
{
    // currentItem may be null, and then no drag is in progress.
    dragged_ = currentItem();
}

bool TypeTreeView::canDropOn(QTreeWidgetItem *target) const
{
    // A null target stands for empty space and is allowed: the node then becomes the last
    // top-level node.
    return dragged_ && target != dragged_;
}

void TypeTreeView::dropOn(QTreeWidgetItem *target)
{
    if (!dragged_)
        return;
    // moveTreeItemUnder refuses a drop onto the node's own subtree.
    if (target != dragged_)
        moveTreeItemUnder(this, dragged_, target);
    // The images are refreshed and dropped() is emitted even when nothing moved; the window counts
    // dropped() as a change.
    refreshTreeImages(this);
    dragged_ = nullptr;
    emit dropped();
}

void TypeTreeView::startDrag(Qt::DropActions)
{
    // Only the current node is dragged, not the selection; with no current node there is no drag.
    beginDrag();
    if (!dragged_)
        return;
    auto *drag = new QDrag(this);
    // The payload is built from dragged_ alone; the drop reads dragged_ itself, not this data.
    drag->setMimeData(mimeData({dragged_}));
    drag->setPixmap(dragged_->icon(0).pixmap(16, 16));
    // The drop itself rearranges the items; nothing is removed here.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // exec returns once the drag is over. Clearing dragged_ here covers a cancelled drag, or a
    // drop elsewhere, where dropOn never ran.
    dragged_ = nullptr;
}

// Only drags of this view's own nodes are taken: dragged_ is set by startDrag
// alone.
void TypeTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (dragged_)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TypeTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeWidget::dragMoveEvent(event);  // auto-scroll and the drop indicator
    // itemAt gives null over empty space, which canDropOn accepts; only hovering over the dragged
    // node itself is refused.
    if (canDropOn(itemAt(event->position().toPoint())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TypeTreeView::dropEvent(QDropEvent *event)
{
    if (!dragged_) {
        event->ignore();
        return;
    }
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    // A drop on the node itself is refused and leaves dragged_ set; startDrag clears it when exec
    // returns.
    if (target == dragged_) {
        event->ignore();
        return;
    }
    // Report a copy, so that the drag's origin removes nothing.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    dropOn(target);
}

// ---------------------------------------------------------------- the window

namespace {

// The toolbar's images, one per button in the order the buttons stand (the
// two "new" buttons share one).
const char kToolbarImages[] =
    "BMP_SAVE,BMP_DEL,BMP_MODIF,BMP_NEW,BMP_NEW,BMP_STOCK,BMP_ELSE,BMP_UP,BMP_DOWN,BMP_LEFT,BMP_RIGHT,BMP_EXIT";

QString editorQuery(int kind)
{
    // Gives one row per stored node of this tree, ordered by TreeNodeCode. treeCodeForKind
    // supplies the tree code from kind_, which the constructor limits to 1 or 2.
    return QStringLiteral(
               "select TreeNodeId as Id,TreeNodeCode as bh,TreeNodeCaption as Mch,Stockid as xgbh,HasChildren as qx   "
               "from TreeStruMx where TreeCode='%1' order by TreeNodeCode ")
        .arg(treeCodeForKind(kind));
}

QMdiSubWindow *subWindowOf(QWidget *w)
{
    // A window shown inside an MDI area has its QMdiSubWindow as parent; a top-level window, or a
    // null w, gives null.
    return w ? qobject_cast<QMdiSubWindow *>(w->parentWidget()) : nullptr;
}

} // namespace

bool TFtype_tree::editionShowsStockLinks()
{
    // The list is built on the first call; every edition whose code is not in it shows the stock
    // links.
    static const QStringList withoutStock = {QStringLiteral("Orvanel"), QStringLiteral("Tesmira"),
                                             QStringLiteral("Brevant"), QStringLiteral("Lumetra")};
    return !withoutStock.contains(currentEdition().code);
}

// Any kind other than 1 becomes 2, so an unknown kind opens the expense tree.
TFtype_tree::TFtype_tree(int kind, QWidget *parent) : QWidget(parent), kind_(kind == 1 ? 1 : 2)
{
    // openTypeTreeEditor looks up this name, e.g. Ftype_tree_2 for the expense tree, to reuse a
    // window that is already open.
    setObjectName(QStringLiteral("Ftype_tree_%1").arg(kind_));
    applyProgramFont(this);
    setWindowTitle(kind_ == 2 ? S(47) : S(46));
    // The wider size makes room for the two stock buttons, which are shown only in the same case.
    resize(editionShowsStockLinks() ? 860 : 660, 540);  // room for every toolbar button

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("ToolBar1"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(20, 20));

    tree_ = new TypeTreeView(this);
    tree_->setObjectName(QStringLiteral("TreeView1"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(tree_, 1);

    // itemChanged also fires for data other than captions, such as images, so captionEdited
    // compares with the stored caption before counting a change.
    connect(tree_, &QTreeWidget::itemChanged, this, &TFtype_tree::captionEdited);
    connect(tree_, &TypeTreeView::dropped, this, [this] { modified_ = true; });

    // The connections come before loading, but loadTree blocks the tree's signals, so the load
    // itself marks nothing modified.
    loadTree();
}

void TFtype_tree::loadTree()
{
    // Toolbar captions and images, in the order the buttons stand.
    ImageList images;
    LoadBitmapList(images, QString::fromLatin1(kToolbarImages), false);
    int nextImage = 0;
    // Each call hands out the next image, in the order of kToolbarImages; if the list runs short,
    // the button gets an empty icon.
    const auto image = [&]() { return nextImage < images.size() ? QIcon(images[nextImage++]) : QIcon(); };

    struct Button {
        const char *name;
        int caption;
        void (TFtype_tree::*slot)();
    };
    // The order here fixes both the order of the buttons and the image each one takes. The numbers
    // are string-table ids passed to S.
    const Button buttons[] = {
        {"ActSave", 231, &TFtype_tree::saveTree},
        {"ActDelete", 89, &TFtype_tree::deleteNode},
        {"ActRename", 232, &TFtype_tree::renameNode},
        {"ActNew", 233, &TFtype_tree::newNode},
        {"ActNewChild", 234, &TFtype_tree::newChildNode},
        {"ActStock", 657, &TFtype_tree::linkStock},
        {"ActUnstock", 658, &TFtype_tree::unlinkStock},
    };
    for (const Button &b : buttons) {
        QAction *a = toolbar_->addAction(image(), S(b.caption));
        a->setObjectName(QString::fromLatin1(b.name));
        connect(a, &QAction::triggered, this, b.slot);
        // The two stock actions are picked out by caption number, so that further down they can be
        // hidden in editions without stock links.
        if (b.caption == 657)
            stockAction_ = a;
        if (b.caption == 658)
            unstockAction_ = a;
    }
    struct MoveButton {
        const char *name;
        int caption;
        TreeMove move;
    };
    const MoveButton moves[] = {
        {"ActUp", 235, TreeMove::Up},
        {"ActDown", 236, TreeMove::Down},
        {"ActOut", 237, TreeMove::Out},
        {"ActIn", 238, TreeMove::In},
    };
    for (const MoveButton &m : moves) {
        QAction *a = toolbar_->addAction(image(), S(m.caption));
        a->setObjectName(QString::fromLatin1(m.name));
        // The move buttons come out as Up, Down, Out, In, which matches BMP_UP, BMP_DOWN, BMP_LEFT
        // and BMP_RIGHT. Each passes its TreeMove to moveSelected as an int.
        const int move = int(m.move);
        connect(a, &QAction::triggered, this, [this, move] { moveSelected(move); });
    }
    QAction *close = toolbar_->addAction(image(), S(95));
    close->setObjectName(QStringLiteral("ActClose"));
    connect(close, &QAction::triggered, this, &TFtype_tree::closeWindow);
    // The captions' Alt keys ("保存(&S)": Alt+S) press their buttons from
    // anywhere inside this window, the tree included; the toolbar shows the
    // caption without its '&'.
    for (QAction *a : toolbar_->actions()) {
        // mnemonic takes the letter marked with '&' in the caption; a caption without one gets an
        // empty shortcut.
        a->setShortcut(QKeySequence::mnemonic(a->text()));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    // The actions are added to this window as well, so their WidgetWithChildrenShortcut context
    // covers the tree and not only the toolbar.
    addActions(toolbar_->actions());

    tree_->setToolTip(S(668));

    // Stays blocked until loadTree returns: loading, setting flags and expanding must not reach
    // captionEdited.
    QSignalBlocker block(tree_);
    LoadTypeTree(tree_, editorQuery(kind_), QString());
    // Every loaded node is made editable, so the edit key or a second click renames it in place.
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        (*it)->setFlags((*it)->flags() | Qt::ItemIsEditable);
    tree_->expandAll();

    const bool stock = editionShowsStockLinks();
    stockAction_->setVisible(stock);
    unstockAction_->setVisible(stock);
    if (stock) {
        // These two actions belong to tree_, and ActionsContextMenu shows only tree_'s own
        // actions. The toolbar actions were added to the window, not to the tree, so they do not
        // appear on a right-click.
        auto *menuLink = new QAction(S(657), tree_);
        menuLink->setObjectName(QStringLiteral("MenuStock"));
        connect(menuLink, &QAction::triggered, this, &TFtype_tree::linkStock);
        auto *menuUnlink = new QAction(QStringLiteral("取消对应库存"), tree_);
        menuUnlink->setObjectName(QStringLiteral("MenuUnstock"));
        connect(menuUnlink, &QAction::triggered, this, &TFtype_tree::unlinkStock);
        tree_->addAction(menuLink);
        tree_->addAction(menuUnlink);
        tree_->setContextMenuPolicy(Qt::ActionsContextMenu);
    } else {
        tree_->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

void TFtype_tree::captionEdited(QTreeWidgetItem *item)
{
    TtreeRec *rec = treeRec(item);
    // A null rec covers items without a record. An unchanged caption covers itemChanged fired for
    // other data, such as an image.
    if (!rec || item->text(0) == rec->mch)
        return;
    if (item->text(0).trimmed().isEmpty()) {
        // A category without a name cannot be stored: keep the old one.
        QSignalBlocker block(tree_);
        // setText runs with signals blocked, so putting the old caption back does not call this
        // method again.
        item->setText(0, rec->mch);
        showInfo(QStringLiteral("分类名称不能为空，已保留原来的名称'%1'。").arg(rec->mch));
        return;
    }
    // The caption is stored exactly as typed; only the emptiness test ignores spaces.
    rec->mch = item->text(0);
    modified_ = true;
}

void TFtype_tree::saveTree()
{
    tree_->commitOpenEditor();
    // saveTypeTree works on this plain copy; the view is touched again only after the write has
    // succeeded.
    TypeTree plain = typeTreeFromView(tree_);
    try {
        saveTypeTree(db(), treeCodeForKind(kind_), plain);
    } catch (const TreeShapeError &e) {
        // Nothing was written; the changes are still only in this window.
        showInfo(e.message());
        return;
    } catch (const DbError &e) {
        // Rolled back whole: the stored tree is as it was, and the window's
        // changes stay unsaved (the mark stays, so closing still asks).
        showInfo(S(98) + QLatin1Char('\n') + e.message());
        return;
    }
    {
        QSignalBlocker block(tree_);
        // The codes that the save worked out from the tree's shape are written back into the
        // items. Signals are blocked, so captionEdited sees none of it.
        copyCodesToView(tree_, plain);
    }
    showInfo(S(313));
    modified_ = false;
}

void TFtype_tree::deleteNode()
{
    tree_->commitOpenEditor();
    QTreeWidgetItem *item = tree_->currentItem();
    TtreeRec *rec = treeRec(item);
    if (!rec)
        return;
    // Only leaves can be deleted here; a parent must be emptied first.
    if (item->childCount() > 0) {
        showInfo(S(781));
        return;
    }
    // Counts the consume_record rows that point at this node's id; a node that is in use is kept.
    Statement count = db().prepare(
        QStringLiteral("select count(*) as Count from consume_record   where TreeNodeId=:TreeNodeId "));
    count.bind(QStringLiteral("TreeNodeId"), rec->id);
    // A statement that yields no row counts as zero rows.
    const qint64 rows = count.next() ? count.integer(0) : 0;
    if (rows == 0) {
        const bool ok = askOkCancel(S(242));
        modified_ = true;
        if (ok) {
            QTreeWidgetItem *parent = item->parent();
            // Deleting the item takes it out of the view, and the stored row goes only at the next
            // save. Its former parent may now have no children, so the images are refreshed.
            delete item;
            if (parent)
                refreshTreeImages(tree_);
        }
        return;
    }
    // The message puts the node's caption in single quotes between strings 243 and 244.
    showInfo(S(243) + QLatin1Char('\'') + item->text(0) + QLatin1Char('\'') + S(244));
}

void TFtype_tree::renameNode()
{
    tree_->commitOpenEditor();
    modified_ = true;
    if (QTreeWidgetItem *item = tree_->currentItem()) {
        // The tree gets focus first so that the in-place editor opens in it; the new caption then
        // arrives through captionEdited.
        tree_->setFocus();
        tree_->editItem(item, 0);
    }
}

void TFtype_tree::newNode() { addNewNode(false); }
void TFtype_tree::newChildNode() { addNewNode(true); }

void TFtype_tree::addNewNode(bool asChild)
{
    tree_->commitOpenEditor();
    // The counter advances now, even if the tree is never saved.
    const QString id = NextRecordId(db(), QStringLiteral("TID"));
    if (id.isEmpty())
        return;  // the failure was reported
    TtreeRec rec;
    rec.id = id;
    rec.mch = S(241);
    rec.imageIndex = 1;
    auto *item = new TypeTreeItem(rec);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    QSignalBlocker block(tree_);
    setTreeItemImage(item, 1);
    QTreeWidgetItem *current = tree_->currentItem();
    // Example: with "Fuel" current under "Car", New adds a node at the end of "Car"'s children and
    // New Child adds one under "Fuel". With no current node, or for New with a top-level current
    // node, the node goes to the top level.
    QTreeWidgetItem *parent = asChild ? current : (current ? current->parent() : nullptr);
    if (parent) {
        parent->addChild(item);
        parent->setExpanded(true);
        // The parent now has at least one child, so it takes the image of a node with children.
        setTreeItemImage(parent, shapeImageIndex(*treeRec(parent), true));
    } else {
        tree_->addTopLevelItem(item);
    }
    modified_ = true;
}

bool TFtype_tree::checkLeafSelected(QTreeWidgetItem *&item)
{
    // item is set even when the check fails, so callers must test the return value before using
    // it.
    item = tree_->currentItem();
    if (!treeRec(item)) {
        showInfo(S(659));
        return false;
    }
    if (item->childCount() > 0) {
        showInfo(S(660));
        return false;
    }
    return true;
}

void TFtype_tree::linkStock()
{
    tree_->commitOpenEditor();
    QTreeWidgetItem *item = nullptr;
    if (!checkLeafSelected(item))
        return;
    Statement q = db().prepare(QStringLiteral("select Stockid,StockName,mlv,cbje,kcje from Stockpile   order by Stockid"));
    RecordBuffer stock;
    FieldDef id;
    id.name = QStringLiteral("Stockid");
    id.visible = false;
    FieldDef margin;
    margin.name = QStringLiteral("mlv");
    margin.type = FieldType::Integer;
    FieldDef cost;
    cost.name = QStringLiteral("cbje");
    cost.type = FieldType::Money;
    cost.displayFormat = QStringLiteral("0.00");
    // amount starts as a copy of cost, so it shares the money type and the 0.00 format and differs
    // only in name.
    FieldDef amount = cost;
    amount.name = QStringLiteral("kcje");
    stock.defineFields(q, {id, margin, cost, amount});
    stock.load(q);
    if (stock.isEmpty()) {
        showInfo(S(661));
        return;
    }
    // A false return means the list was closed without a choice. Otherwise the chosen item is read
    // from stock's current row.
    if (!SelectFromList(S(662), stock, this))
        return;
    TtreeRec *rec = treeRec(item);
    QSignalBlocker block(tree_);
    // The node takes the stock item's name as its caption and the stock id as xgbh; image 2 is the
    // image of a linked leaf.
    rec->mch = stock.currentText(QStringLiteral("StockName"));
    rec->xgbh = stock.currentText(QStringLiteral("Stockid"));
    item->setText(0, rec->mch);
    setTreeItemImage(item, 2);
    modified_ = true;
}

void TFtype_tree::unlinkStock()
{
    tree_->commitOpenEditor();
    QTreeWidgetItem *item = nullptr;
    if (!checkLeafSelected(item))
        return;
    TtreeRec *rec = treeRec(item);
    // A leaf without a link is left unchanged and is not marked modified.
    if (!rec->hasStockLink())
        return;
    QSignalBlocker block(tree_);
    // The caption goes back to string 241, the one new nodes get, and xgbh becomes a single space.
    rec->mch = S(241);
    item->setText(0, rec->mch);
    rec->xgbh = QStringLiteral(" ");
    setTreeItemImage(item, 1);
    modified_ = true;
}

void TFtype_tree::moveSelected(int move)
{
    tree_->commitOpenEditor();
    moveTreeItem(tree_, tree_->currentItem(), TreeMove(move));
    // The toolbar moves, unlike Ctrl+Up and Ctrl+Down, are always followed by an image refresh,
    // and each one marks the window modified.
    refreshTreeImages(tree_);
    modified_ = true;
}

void TFtype_tree::closeWindow()
{
    // Inside the main window the framed subwindow is closed; a top-level window closes itself.
    if (QMdiSubWindow *sub = subWindowOf(this))
        sub->close();
    else
        close();
}

void TFtype_tree::closeEvent(QCloseEvent *event)
{
    // Committing first lets a caption that is still being typed set modified_ before the question
    // is asked.
    tree_->commitOpenEditor();
    // Cancel ignores the event, which keeps the window and its unsaved changes open.
    if (modified_ && !askOkCancel(S(970))) {
        event->ignore();
        return;
    }
    event->accept();
}

// ---------------------------------------------------------------- opening

QWidget *openTypeTreeEditor(const QString &hint)
{
    int kind = 0;
    // Hints are matched without regard to case, so "earning" also opens the income tree.
    if (hint.compare(QStringLiteral("Earning"), Qt::CaseInsensitive) == 0)
        kind = 1;
    else if (hint.compare(QStringLiteral("Consume"), Qt::CaseInsensitive) == 0)
        kind = 2;
    if (kind == 0)
        return nullptr;

    const QString name = QStringLiteral("Ftype_tree_%1").arg(kind);
    // The name built here is the constructor's object name, so an editor of this kind that is
    // already open is brought forward instead of a second one being made.
    if (QWidget *open = FindFormByName(name)) {
        activateForm(name);
        return open;
    }
    auto *editor = new TFtype_tree(kind);
    // A child window of the main window (its subwindow is deleted on close),
    // or a top-level window before there is one.
    if (!mainMdiArea())
        editor->setAttribute(Qt::WA_DeleteOnClose);
    showChildWindow(editor);
    return editor;
}

void registerTypeTreeWindows()
{
    // The caption argument is ignored and the hint alone picks the kind, so both registrations
    // share one opener.
    const ShowProc open = [](const QString &, const QString &hint) { openTypeTreeEditor(hint); };
    RegisterFunction(S(46), open);
    RegisterFunction(S(47), open);
}

} // namespace castrel
