// The category picker: a modal dialog in which a bill row's income or expense
// category is chosen from its tree. Only leaves can be chosen.
#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace castrel {

struct PickedCategory {
    QString id;       // TreeNodeID
    QString caption;  // the leaf's own caption
    int mlv = 0;      // gross margin % of the linked stock item, 0 when none
    QString stockId;  // linked stock item; blank when none
};

class TFShowTypeTree : public QDialog {
    Q_OBJECT
public:
    explicit TFShowTypeTree(QWidget *parent = nullptr);

    // Fills the tree for kind "Consume" or "Earning". False when the tree is
    // empty (the user was told and the editor opened) or the kind is unknown;
    // the dialog must not be shown then.
    bool loadKind(const QString &kind);
    QTreeWidget *tree() const { return tree_; }
    // The chosen leaf after the dialog closed with OK.
    PickedCategory chosen() const { return chosen_; }

    // Button "选择(&S)" and Enter: nothing without a selection, string 362
    // on a node with children, OK on a leaf.
    void choose();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void acceptItem(QTreeWidgetItem *item);

    QTreeWidget *tree_;      // Owned (child).
    QPushButton *select_;    // Owned (child).
    PickedCategory chosen_;
};

// Runs the picker for kind "Consume" (expense tree) or "Earning" (income
// tree). True with the chosen leaf in out; false when nothing was chosen.
bool PickCategory(const QString &kind, PickedCategory &out);

} // namespace castrel
