/*
 * Runs a modal picker over an income or expense category tree. The kind selects a query, the tree
 * is filled from it, and on showing the shallow levels are expanded and the tree takes the focus.
 * A leaf is chosen with the button, with Enter or by double-click; acceptItem copies the leaf's
 * record into chosen_ and closes with OK, and Escape closes without a choice. PickCategory runs
 * the whole sequence and hands back the choice.
 */
#include "categorypicker.h"

#include "fonts.h"
#include "messages.h"
#include "qtmessages.h"
#include "stringtable.h"
#include "treeview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace castrel {

namespace {

// Both queries return the columns Id, bh, Mch, xgbh and mlv in code order. The left join keeps a
// node that has no linked stock item, with an empty stock column.
QString pickerQuery(const QString &kind)
{
    // The income variant spells the tree code 'Earning_type'; tree codes are
    // compared without regard to case (NOCASE text columns).
    if (kind == QStringLiteral("Consume"))
        return QStringLiteral(
            "select a.TreeNodeId as Id,a.TreeNodeCode as bh,a.TreeNodeCaption as Mch,a.Stockid as xgbh,b.mlv   "
            "from TreeStruMx a left join Stockpile b on a.Stockid=b.Stockid where a.TreeCode='consume_type' "
            "order by a.TreeNodeCode");
    if (kind == QStringLiteral("Earning"))
        return QStringLiteral(
            "select a.TreeNodeId as Id,a.TreeNodeCode as bh,a.TreeNodeCaption as Mch,a.Stockid as xgbh,b.mlv   "
            "from TreeStruMx a left join Stockpile b on a.Stockid=b.Stockid where a.TreeCode='Earning_type' "
            "order by a.TreeNodeCode");
    // An unknown kind gives an empty query to LoadTypeTree.
    return {};
}

} // namespace

TFShowTypeTree::TFShowTypeTree(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FShowTypeTree"));
    applyProgramFont(this);
    setWindowTitle(S(360));
    resize(300, 420);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("TreeView1"));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Keep the selection visible when the focus moves to the button.
    QPalette pal = tree_->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    tree_->setPalette(pal);
    // The filter sees Enter and Escape in the tree before the tree itself does.
    tree_->installEventFilter(this);

    select_ = new QPushButton(S(361), this);
    select_->setObjectName(QStringLiteral("BtnSelect"));
    // Enter on the focused button presses it, as Enter in the tree does.
    select_->setAutoDefault(true);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel1"));
    auto *bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(6, 4, 6, 4);
    bl->addStretch();
    bl->addWidget(select_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tree_, 1);
    layout->addWidget(bottom);

    connect(select_, &QPushButton::clicked, this, &TFShowTypeTree::choose);
    // Only leaves are accepted here; a double-click on a node with children is left to the tree,
    // which expands or collapses it.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item->childCount() == 0)
            acceptItem(item);
    });
}

bool TFShowTypeTree::loadKind(const QString &kind)
{
    return LoadTypeTree(tree_, pickerQuery(kind), kind);
}

void TFShowTypeTree::choose()
{
    QTreeWidgetItem *item = tree_->currentItem();
    if (!item)
        return;
    if (item->childCount() > 0) {
        showInfo(S(362));
        return;
    }
    acceptItem(item);
}

void TFShowTypeTree::acceptItem(QTreeWidgetItem *item)
{
    // An item without a record leaves the dialog open with nothing chosen.
    const TtreeRec *rec = treeRec(item);
    if (!rec)
        return;
    chosen_.id = rec->id;
    chosen_.caption = rec->mch;
    chosen_.mlv = rec->mlv;
    chosen_.stockId = rec->xgbh;
    accept();
}

void TFShowTypeTree::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The tree is already filled when the dialog is shown. Every node whose code has at most four
    // characters is opened: "01" and "0102" are expanded, "010203" is not.
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if (const TtreeRec *r = treeRec(*it); r && r->bh.size() <= 4)
            (*it)->setExpanded(true);
    // With the focus in the tree, Enter and Escape reach the filter at once.
    tree_->setFocus();
}

bool TFShowTypeTree::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            choose();
            // Returning true consumes the key, so the tree does not act on it as well.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The dialog has no parent. When loading fails it is never shown, and out is written only after
// OK.
bool PickCategory(const QString &kind, PickedCategory &out)
{
    TFShowTypeTree dialog;
    if (!dialog.loadKind(kind))
        return false;
    if (execModal(&dialog) != QDialog::Accepted)
        return false;
    out = dialog.chosen();
    return true;
}

} // namespace castrel
