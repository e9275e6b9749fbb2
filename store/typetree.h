// The category trees: node codes, the per-node record, a plain tree of those
// records and the rules that act on it (placing rows by their codes, the four
// node moves, recomputing codes from the tree's shape, writing the tree).
//
// The income and expense categories live in TreeStruMx, one row per node,
// told apart by TreeCode ('earning_type' / 'consume_type'). A node's code is
// two characters per level; the parent of a node is found by dropping its
// last two characters. Codes are not stable: every save rewrites them from
// the position of each node, ids stay.
//
// Uses QtCore only; the tree views of the window layer apply the same rules
// to their items through the adapter of applyTreeMove().
#pragma once

#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace castrel {

class Connection;
class Statement;

// The 62 digits of a code position: digits, upper-case, lower-case letters.
inline constexpr char kCodeDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr int kCodeBase = 62;
// Two digits per level: one parent holds at most 62 x 62 children.
inline constexpr int kMaxSiblings = kCodeBase * kCodeBase;

// The two characters that stand for a position among siblings (0-based):
// 0 -> "00", 9 -> "09", 10 -> "0A", 36 -> "0a", 62 -> "10". A position
// outside 0..3843 has no code: "" is returned.
QString siblingCode(int position);
// The inverse: the position that two characters stand for, -1 when they are
// not two code digits. Exact in letter case ("0A" is 10, "0a" is 36).
int siblingPosition(const QString &twoChars);
// The code of the parent a code names: the code less its last two
// characters; "" for a top-level code (and for malformed codes shorter than
// three characters), meaning "no parent".
QString parentCodeOf(const QString &code);

// One tree node's data, attached to the node and going with it.
struct TtreeRec {
    QString id;         // TreeNodeID, "TID" + 8 digits
    QString bh;         // node code
    QString mch;        // caption shown in the tree
    QString qx;         // HasChildren: "是" / "否" (only the editor's query supplies it)
    QString Sn;         // carried only
    QString xgbh;       // linked stock item; " " or "" when none
    int bhLen = 0;      // length of bh
    int mlv = 0;        // gross margin % of the linked stock item; 0 when null
    int imageIndex = 1; // 0 = node with children, 1 = plain leaf, 2 = leaf linked to stock

    bool hasStockLink() const { return !xgbh.trimmed().isEmpty(); }
};

// The image a record is shown with when it is loaded: 0 when qx is exactly
// "是", else 2 when it is linked to a stock item, else 1.
int loadedImageIndex(const TtreeRec &rec);
// The image that fits a node's present shape (used after the tree changed):
// 0 with children, else 2 when linked, else 1.
int shapeImageIndex(const TtreeRec &rec, bool hasChildren);

// Reads every row of an open query into records in row order. Columns are
// matched without regard to case: id, bh, mch always; qx, Sn, xgbh and mlv
// only when the query has them.
QVector<TtreeRec> readTreeRecords(Statement &query);

// A plain tree of records. The root is a sentinel without a record; its
// children are the top-level nodes.
struct TreeNode {
    TtreeRec rec;
    TreeNode *parent = nullptr;  // Not owned; null for the root.
    std::vector<std::unique_ptr<TreeNode>> children;  // Owned.

    int indexInParent() const;
    bool isAncestorOf(const TreeNode *other) const;
};

class TypeTree {
public:
    TypeTree();
    TypeTree(TypeTree &&) noexcept = default;
    TypeTree &operator=(TypeTree &&) noexcept = default;

    // Places the records in order: each becomes the last child of the first
    // node (in item order) whose code equals its parent code, or the last
    // top-level node when there is none. Damaged codes (gaps, duplicates,
    // unknown parents) therefore still give a tree.
    static TypeTree fromRecords(const QVector<TtreeRec> &records);

    TreeNode &root() { return *root_; }
    const TreeNode &root() const { return *root_; }
    // Appends a record as the last child of parent (the root for top level).
    TreeNode *append(TreeNode *parent, const TtreeRec &rec);
    // Every node in item order: top to bottom, each parent before its children.
    void forEach(const std::function<void(TreeNode &)> &visit);
    int size() const;

    // First node in item order whose code / id equals the text exactly.
    TreeNode *findByCode(const QString &code);
    TreeNode *findById(const QString &id);

private:
    std::unique_ptr<TreeNode> root_;
};

// The four moves. Each acts on one node with its subtree and changes only the
// tree in memory; when its condition is not met nothing happens.
enum class TreeMove { Up, Down, Out, In };

// What a tree needs to offer for the moves. Node is a handle; a null handle
// as parent stands for the top level.
template <class Node>
struct TreeMoveAdapter {
    std::function<Node(Node)> parent;             // null at the top level
    std::function<int(Node)> childCount;          // of a parent (null = top level)
    std::function<Node(Node, int)> child;         // of a parent (null = top level)
    std::function<int(Node)> indexOf;             // position among its siblings
    std::function<void(Node)> take;               // detach (with its subtree)
    std::function<void(Node, int, Node)> insert;  // (parent, position, node)
};

// Applies a move to node through the adapter; true when the tree changed.
//   Up:   has a previous sibling P -> stands immediately before P.
//   Down: has a next sibling N -> stands just after N (before N's next
//         sibling, or last among its siblings).
//   Out:  has a parent P -> stands immediately before P among P's siblings.
//   In:   has a next sibling N -> becomes the last child of N.
template <class Node>
bool applyTreeMove(const TreeMoveAdapter<Node> &a, Node node, TreeMove move)
{
    if (!node)
        return false;
    const Node parent = a.parent(node);
    const int index = a.indexOf(node);
    const int count = a.childCount(parent);
    switch (move) {
    case TreeMove::Up:
        if (index <= 0)
            return false;
        a.take(node);
        a.insert(parent, index - 1, node);
        return true;
    case TreeMove::Down:
        if (index + 1 >= count)
            return false;
        a.take(node);
        a.insert(parent, index + 1, node);
        return true;
    case TreeMove::Out: {
        if (!parent)
            return false;
        const Node grand = a.parent(parent);
        const int parentIndex = a.indexOf(parent);
        a.take(node);
        a.insert(grand, parentIndex, node);
        return true;
    }
    case TreeMove::In: {
        if (index + 1 >= count)
            return false;
        const Node next = a.child(parent, index + 1);
        a.take(node);
        a.insert(next, a.childCount(next), node);
        return true;
    }
    }
    return false;
}

// The moves on the plain tree.
bool moveNode(TypeTree &tree, TreeNode *node, TreeMove move);
// Makes node (with its subtree) the last child of target, or the last
// top-level node when target is null. Refused (false, nothing changes) when
// target is node itself or one of its descendants.
bool moveNodeUnder(TypeTree &tree, TreeNode *node, TreeNode *target);

// A parent holds more children than codes can number.
class TreeShapeError : public std::runtime_error {
public:
    explicit TreeShapeError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// Rewrites every node's code from its position (parent's code + two code
// digits) and its qx from whether it has children ("是" / "否"), in item
// order. Throws TreeShapeError, before changing anything, when some parent
// holds more than kMaxSiblings children.
void recomputeCodes(TypeTree &tree);

// The tree code a tree kind is stored under: 1 = 'earning_type' (income),
// 2 = 'consume_type' (expense).
QString treeCodeForKind(int kind);

// Saves a whole tree under its tree code: recomputes codes and children
// marks, then replaces the stored rows of that tree in one transaction (a
// failure leaves the stored tree as it was). Captions are the records' mch;
// a record without a stock link is stored with Stockid " ". Throws
// TreeShapeError (nothing written) or DbError (rolled back).
void saveTypeTree(Connection &conn, const QString &treeCode, TypeTree &tree);

} // namespace castrel
