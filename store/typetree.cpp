/*
 * Turns category rows into an in-memory tree and writes it back. readTreeRecords yields records,
 * TypeTree::fromRecords places each under the node its code names, the moves reshape the tree
 * through an adapter over the owning child vectors, and saveTypeTree recomputes every code from
 * position before replacing the stored rows. Each level's sibling position is two base-62 digits,
 * so siblingCode and siblingPosition are inverses and parentCodeOf strips one level.
 */
#include "typetree.h"

#include "db.h"
#include "stringtable.h"

namespace castrel {

QString siblingCode(int position)
{
    if (position < 0 || position >= kMaxSiblings)
        return {};
    // Position 100 gives digits 100/62 = 1 and 100%62 = 38, so "1c"; the range check keeps both
    // indexes inside kCodeDigits.
    return QString(QLatin1Char(kCodeDigits[position / kCodeBase])) + QLatin1Char(kCodeDigits[position % kCodeBase]);
}

// Maps one code digit back to its value in kCodeDigits order; any other character, non-ASCII
// included, gives -1.
static int digitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'Z')
        return 10 + (u - 'A');
    if (u >= 'a' && u <= 'z')
        return 36 + (u - 'a');
    return -1;
}

int siblingPosition(const QString &twoChars)
{
    if (twoChars.size() != 2)
        return -1;
    const int hi = digitValue(twoChars.at(0));
    const int lo = digitValue(twoChars.at(1));
    if (hi < 0 || lo < 0)
        return -1;
    // Inverse of siblingCode: "1c" gives 1*62 + (36+2) = 100.
    return hi * kCodeBase + lo;
}

QString parentCodeOf(const QString &code)
{
    // A code of one level (or a damaged shorter one) has no parent; an empty
    // parent code must never match a node whose own code is empty.
    if (code.size() <= 2)
        return {};
    // Example: "000A" gives "00", its parent's code.
    return code.left(code.size() - 2);
}

int loadedImageIndex(const TtreeRec &rec)
{
    if (rec.qx == QStringLiteral("是"))
        return 0;
    return rec.hasStockLink() ? 2 : 1;
}

// Unlike loadedImageIndex this looks at the real children, not qx, so it stays right after a move
// changed the shape.
int shapeImageIndex(const TtreeRec &rec, bool hasChildren)
{
    if (hasChildren)
        return 0;
    return rec.hasStockLink() ? 2 : 1;
}

QVector<TtreeRec> readTreeRecords(Statement &query)
{
    const int cId = query.columnIndex(QStringLiteral("id"));
    const int cBh = query.columnIndex(QStringLiteral("bh"));
    const int cMch = query.columnIndex(QStringLiteral("mch"));
    const int cQx = query.columnIndex(QStringLiteral("qx"));
    const int cSn = query.columnIndex(QStringLiteral("Sn"));
    const int cXgbh = query.columnIndex(QStringLiteral("xgbh"));
    const int cMlv = query.columnIndex(QStringLiteral("mlv"));
    // Without these three columns no record can be placed, so the whole read fails rather than
    // giving empty codes.
    if (cId < 0 || cBh < 0 || cMch < 0)
        throw DbError(QStringLiteral("分类查询缺少 id、bh 或 mch 列"));

    QVector<TtreeRec> out;
    while (query.next()) {
        TtreeRec r;
        r.id = query.text(cId);
        r.bh = query.text(cBh);
        r.mch = query.text(cMch);
        r.bhLen = int(r.bh.size());
        if (cQx >= 0)
            r.qx = query.text(cQx);
        if (cSn >= 0)
            r.Sn = query.text(cSn);
        if (cXgbh >= 0)
            r.xgbh = query.text(cXgbh);
        // mlv stays 0 when the column is absent or the value is null.
        if (cMlv >= 0 && !query.isNull(cMlv))
            r.mlv = int(query.integer(cMlv));
        r.imageIndex = loadedImageIndex(r);
        out.push_back(r);
    }
    return out;
}

int TreeNode::indexInParent() const
{
    if (!parent)
        return -1;
    // Linear scan of the parent's owning vector; -1 for the root, or for a node that take()
    // detached, whose parent is null.
    for (size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this)
            return int(i);
    return -1;
}

bool TreeNode::isAncestorOf(const TreeNode *other) const
{
    // The walk starts at other's parent, so a node is never its own ancestor, and a null other
    // gives false.
    for (const TreeNode *p = other ? other->parent : nullptr; p; p = p->parent)
        if (p == this)
            return true;
    return false;
}

TypeTree::TypeTree() : root_(std::make_unique<TreeNode>()) {}

TreeNode *TypeTree::append(TreeNode *parent, const TtreeRec &rec)
{
    // A null parent means the top level, held by the sentinel root.
    if (!parent)
        parent = root_.get();
    auto node = std::make_unique<TreeNode>();
    node->rec = rec;
    node->parent = parent;
    parent->children.push_back(std::move(node));
    return parent->children.back().get();
}

// Pre-order: each node is visited before its subtree; the sentinel root itself is never visited.
static void visitNodes(TreeNode &node, const std::function<void(TreeNode &)> &visit)
{
    for (auto &c : node.children) {
        visit(*c);
        visitNodes(*c, visit);
    }
}

void TypeTree::forEach(const std::function<void(TreeNode &)> &visit)
{
    visitNodes(*root_, visit);
}

int TypeTree::size() const
{
    int n = 0;
    // forEach is not const, hence the cast; the count leaves out the sentinel root.
    const_cast<TypeTree *>(this)->forEach([&](TreeNode &) { ++n; });
    return n;
}

// Depth-first in the same order as visitNodes, returning the first match, so with a duplicate code
// or id the earlier node wins.
static TreeNode *findFirst(TreeNode &node, const std::function<bool(const TreeNode &)> &match)
{
    for (auto &c : node.children) {
        if (match(*c))
            return c.get();
        if (TreeNode *hit = findFirst(*c, match))
            return hit;
    }
    return nullptr;
}

TreeNode *TypeTree::findByCode(const QString &code)
{
    return findFirst(*root_, [&](const TreeNode &n) { return n.rec.bh == code; });
}

TreeNode *TypeTree::findById(const QString &id)
{
    return findFirst(*root_, [&](const TreeNode &n) { return n.rec.id == id; });
}

TypeTree TypeTree::fromRecords(const QVector<TtreeRec> &records)
{
    TypeTree tree;
    for (const TtreeRec &rec : records) {
        const QString parentCode = parentCodeOf(rec.bh);
        // Only nodes placed so far are searched, so a parent must come before its children in
        // records; a row whose parent is missing or comes later becomes the last top-level node.
        TreeNode *parent = parentCode.isEmpty() ? nullptr : tree.findByCode(parentCode);
        tree.append(parent, rec);
    }
    return tree;
}

namespace {

// Shows the sentinel root to applyTreeMove as a null parent; real() turns null back into the root
// for lookups and inserts.
TreeMoveAdapter<TreeNode *> plainAdapter(TypeTree &tree)
{
    TreeNode *root = &tree.root();
    auto real = [root](TreeNode *p) { return p ? p : root; };
    TreeMoveAdapter<TreeNode *> a;
    a.parent = [root](TreeNode *n) { return n->parent == root ? nullptr : n->parent; };
    a.childCount = [real](TreeNode *p) { return int(real(p)->children.size()); };
    a.child = [real](TreeNode *p, int i) { return real(p)->children[size_t(i)].get(); };
    a.indexOf = [](TreeNode *n) { return n->indexInParent(); };
    // take() parks the node's ownership until insert() places it again.
    auto parked = std::make_shared<std::unique_ptr<TreeNode>>();
    // The parking slot is shared by every copy of this adapter, so each take must be followed by
    // its insert before another take.
    a.take = [parked](TreeNode *n) {
        auto &siblings = n->parent->children;
        // The node must be attached: its parent, the root included, is dereferenced here.
        const auto at = siblings.begin() + n->indexInParent();
        *parked = std::move(*at);
        siblings.erase(at);
        n->parent = nullptr;
    };
    a.insert = [real, parked](TreeNode *p, int i, TreeNode *n) {
        // Only the node just taken may be inserted; moving it out leaves the slot empty again.
        Q_ASSERT(parked->get() == n);
        TreeNode *target = real(p);
        n->parent = target;
        target->children.insert(target->children.begin() + i, std::move(*parked));
    };
    return a;
}

} // namespace

bool moveNode(TypeTree &tree, TreeNode *node, TreeMove move)
{
    // The sentinel root has no parent or siblings to move among.
    if (!node || node == &tree.root())
        return false;
    return applyTreeMove(plainAdapter(tree), node, move);
}

bool moveNodeUnder(TypeTree &tree, TreeNode *node, TreeNode *target)
{
    if (!node || node == &tree.root())
        return false;
    // Placing a node under itself or a descendant would make the subtree own itself, so it is
    // refused; a null target is the top level.
    if (target == node || node->isAncestorOf(target))
        return false;
    auto a = plainAdapter(tree);
    a.take(node);
    // take() runs first, so when target is the node's own parent the count no longer includes the
    // node and it still lands last.
    a.insert(target, a.childCount(target), node);
    return true;
}

static void checkSiblingCounts(const TreeNode &node)
{
    // The whole tree is checked before recode starts, so a throw leaves every code untouched; past
    // kMaxSiblings siblingCode would give "".
    if (int(node.children.size()) > kMaxSiblings) {
        const QString where = node.parent ? QStringLiteral("分类'%1'下").arg(node.rec.mch) : QStringLiteral("顶层");
        throw TreeShapeError(QStringLiteral("%1有%2个分类，超过了每层最多%3个的限制，无法保存。请把一部分分类移到其他分类下。")
                                 .arg(where)
                                 .arg(node.children.size())
                                 .arg(kMaxSiblings));
    }
    for (const auto &c : node.children)
        checkSiblingCounts(*c);
}

static void recode(TreeNode &node, const QString &prefix)
{
    for (size_t i = 0; i < node.children.size(); ++i) {
        TreeNode &c = *node.children[i];
        // Example: the first top-level node becomes "00" and its eleventh child "000A".
        c.rec.bh = prefix + siblingCode(int(i));
        c.rec.bhLen = int(c.rec.bh.size());
        // qx gets S(240) for a leaf and S(239) for a node with children.
        c.rec.qx = c.children.empty() ? S(240) : S(239);
        recode(c, c.rec.bh);
    }
}

void recomputeCodes(TypeTree &tree)
{
    checkSiblingCounts(tree.root());
    recode(tree.root(), QString());
}

QString treeCodeForKind(int kind)
{
    // Any kind other than 1 is stored as the expense tree.
    return kind == 1 ? QStringLiteral("earning_type") : QStringLiteral("consume_type");
}

void saveTypeTree(Connection &conn, const QString &treeCode, TypeTree &tree)
{
    recomputeCodes(tree);

    // The delete and all inserts share this transaction; commit is reached only when every
    // statement ran without throwing.
    Transaction tx(conn);
    Statement del = conn.prepare(QStringLiteral("delete from TreeStruMx where TreeCode=:TreeCode"));
    del.bind(QStringLiteral("TreeCode"), treeCode);
    del.exec();

    Statement ins = conn.prepare(QStringLiteral(
        "Insert into TreeStruMx(TreeCode,TreeNodeID,TreeNodeCode,TreeNodeCaption,HasChildren,Stockid) "
        " values(:TreeCode,:TreeNodeID,:TreeNodeCode,:TreeNodeCaption,:HasChildren,:Stockid) "));
    // Rows go in item order, so a parent's row is written before its children's.
    tree.forEach([&](TreeNode &n) {
        ins.reset();
        // The one prepared insert is reset and rebound for each node; an empty stock link is
        // written as " ".
        ins.bind(QStringLiteral("TreeCode"), treeCode)
            .bind(QStringLiteral("TreeNodeID"), n.rec.id)
            .bind(QStringLiteral("TreeNodeCode"), n.rec.bh)
            .bind(QStringLiteral("TreeNodeCaption"), n.rec.mch)
            .bind(QStringLiteral("HasChildren"), n.rec.qx)
            .bind(QStringLiteral("Stockid"), n.rec.xgbh.isEmpty() ? QStringLiteral(" ") : n.rec.xgbh);
        ins.exec();
    });
    tx.commit();
}

} // namespace castrel
