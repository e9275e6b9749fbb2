// The category tree rules (codes, placing rows by code, moves, saving) and the
// tree view filled from a category query.
#include "treefixture.h"
#include "testenv.h"

#include "typetreeeditor.h"
#include "stringtable.h"
#include "treeview.h"

#include <QApplication>
#include <QTest>

using namespace castrel;
using castrel::test::describe;
using castrel::test::recordsFrom;
using castrel::test::storedRows;
using castrel::test::storeTree;

// Only id and caption are set; the codes come later from recomputeCodes.
static TtreeRec plainRec(const QString &id, const QString &caption)
{
    TtreeRec r;
    r.id = id;
    r.mch = caption;
    return r;
}

class TstTypeTree : public QObject {
    Q_OBJECT
private slots:
    void siblingCodes_data();
    void siblingCodes();
    void parentCodes();
    void placement_data();
    void placement();
    void moves_data();
    void moves();
    void dropUnder();
    void recomputeFollowsShape();
    void tooManyChildrenRefused();
    void loadRecords();
    void loadEmptyTree_data();
    void loadEmptyTree();
    void findNodes();
    void damagedTreeSavesWellFormed();
};

void TstTypeTree::siblingCodes_data()
{
    // Each code is two base-62 digits, 0-9 then A-Z then a-z. So 10 is "0A", 36 is "0a", 61 is
    // "0z" and 62 carries over to "10". There are 62 × 62 = 3844 codes, so 3843 is "zz" and 3844
    // or a negative position gives an empty code.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("code");
    QTest::newRow("first") << 0 << "00";
    QTest::newRow("tenth") << 9 << "09";
    QTest::newRow("eleventh") << 10 << "0A";
    QTest::newRow("thirty-seventh") << 36 << "0a";
    QTest::newRow("sixty-second") << 61 << "0z";
    QTest::newRow("sixty-third") << 62 << "10";
    QTest::newRow("last possible") << 3843 << "zz";
    QTest::newRow("one too many") << 3844 << "";
    QTest::newRow("negative") << -1 << "";
}

void TstTypeTree::siblingCodes()
{
    QFETCH(int, position);
    QFETCH(QString, code);
    QCOMPARE(siblingCode(position), code);
    // siblingPosition must reverse siblingCode; an empty code maps back to -1.
    QCOMPARE(siblingPosition(code), code.isEmpty() ? -1 : position);
}

void TstTypeTree::parentCodes()
{
    // The parent code drops the last two characters; a top-level or empty code has no parent.
    QCOMPARE(parentCodeOf(QStringLiteral("0A0b")), QStringLiteral("0A"));
    QCOMPARE(parentCodeOf(QStringLiteral("0A0b01")), QStringLiteral("0A0b"));
    QCOMPARE(parentCodeOf(QStringLiteral("0A")), QString());
    QCOMPARE(parentCodeOf(QString()), QString());
    // A character outside the 62 digits, or a code of odd length, gives -1.
    QCOMPARE(siblingPosition(QStringLiteral("0-")), -1);
    QCOMPARE(siblingPosition(QStringLiteral("0")), -1);
}

void TstTypeTree::placement_data()
{
    // Each row is "code:caption". shape lists the resulting tree, with children in brackets after
    // their parent: A(B,C) means B and C are children of A.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("shape");
    QTest::newRow("well formed") << QStringList{"00:A", "0000:B", "0001:C", "01:D", "0100:E"} << "A(B,C),D(E)";
    // A row whose parent code is absent goes to the top level in row order, even when its code has
    // more levels.
    QTest::newRow("missing parent goes to the top")
        << QStringList{"00:A", "0300:B", "01:C", "0305:D"} << "A,B,C,D";
    QTest::newRow("grandchild without parent") << QStringList{"00:A", "000000:B"} << "A,B";
    QTest::newRow("duplicate codes: children join the first")
        << QStringList{"00:A", "00:B", "0000:C", "0001:D"} << "A(C,D),B";
    QTest::newRow("gaps in codes keep row order") << QStringList{"05:A", "0507:B", "0502:C", "09:D"} << "A(B,C),D";
    QTest::newRow("empty and one-character codes stay at the top")
        << QStringList{":A", "0:B", "00:C", "0000:D"} << "A,B,C(D)";
    // "0A" and "0a" are different codes, so each child joins only the parent whose code matches
    // exactly.
    QTest::newRow("letter case is exact") << QStringList{"0A:A", "0a:B", "0a00:C", "0A00:D"} << "A(D),B(C)";
}

void TstTypeTree::placement()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, shape);
    TypeTree plain = TypeTree::fromRecords(recordsFrom(rows));
    QCOMPARE(describe(plain.root()), shape);
}

void TstTypeTree::moves_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("move");
    QTest::addColumn<QString>("shape");
    // Start: A(B,C(D),E),F
    const int up = int(TreeMove::Up), down = int(TreeMove::Down), out = int(TreeMove::Out), in = int(TreeMove::In);
    QTest::newRow("up before previous sibling") << "C" << up << "A(C(D),B,E),F";
    QTest::newRow("up of first child: nothing") << "B" << up << "A(B,C(D),E),F";
    QTest::newRow("up at the top level") << "F" << up << "F,A(B,C(D),E)";
    QTest::newRow("down before next-but-one") << "B" << down << "A(C(D),B,E),F";
    QTest::newRow("down of next-to-last becomes last") << "C" << down << "A(B,E,C(D)),F";
    QTest::newRow("down of last child: nothing") << "E" << down << "A(B,C(D),E),F";
    QTest::newRow("down at the top level") << "A" << down << "F,A(B,C(D),E)";
    QTest::newRow("out stands before the parent") << "C" << out << "C(D),A(B,E),F";
    QTest::newRow("out of a grandchild") << "D" << out << "A(B,D,C,E),F";
    QTest::newRow("out of a top-level node: nothing") << "A" << out << "A(B,C(D),E),F";
    QTest::newRow("in: last child of next sibling") << "B" << in << "A(C(D,B),E),F";
    QTest::newRow("in with subtree") << "C" << in << "A(B,E(C(D))),F";
    QTest::newRow("in at the top level") << "A" << in << "F(A(B,C(D),E))";
    QTest::newRow("in of the last child: nothing") << "E" << in << "A(B,C(D),E),F";
}

// The same table drives the plain tree and the tree view, so both follow one
// rule.
void TstTypeTree::moves()
{
    QFETCH(QString, node);
    QFETCH(int, move);
    QFETCH(QString, shape);
    const QStringList rows{"00:A", "0000:B", "0001:C", "000100:D", "0002:E", "01:F"};
    // A move counts as a change exactly when the expected shape differs from the start tree, so
    // the no-op rows expect false.
    const bool changes = shape != QStringLiteral("A(B,C(D),E),F");

    TypeTree plain = TypeTree::fromRecords(recordsFrom(rows));
    QCOMPARE(moveNode(plain, plain.findById(node), TreeMove(move)), changes);
    QCOMPARE(describe(plain.root()), shape);

    test::TestEnv env;
    storeTree(env.conn(), QStringLiteral("consume_type"), rows);
    QTreeWidget view;
    // The same rows stored and loaded into a view, so the view functions are checked against the
    // same table.
    QVERIFY(LoadTypeTree(&view,
                         QStringLiteral("select TreeNodeId as Id,TreeNodeCode as bh,TreeNodeCaption as Mch from TreeStruMx "
                                        "where TreeCode='consume_type' order by TreeNodeCode"),
                         QString()));
    // Opened first, so the check below can see that a moved parent keeps its branch open.
    view.expandAll();
    QTreeWidgetItem *item = FindNodeById(&view, node);
    QVERIFY(item);
    view.setCurrentItem(item);
    bool moved = false;
    switch (TreeMove(move)) {
    case TreeMove::Up: moved = MoveNodeUp(&view); break;
    case TreeMove::Down: moved = MoveNodeDown(&view); break;
    case TreeMove::Out: moved = MoveNodeOut(&view); break;
    case TreeMove::In: moved = MoveNodeIn(&view); break;
    }
    QCOMPARE(moved, changes);
    QCOMPARE(describe(&view), shape);
    QCOMPARE(view.currentItem(), item);              // the moved node stays selected
    if (item->childCount() > 0)
        QVERIFY(item->isExpanded());                 // and keeps its open branches

    view.setCurrentItem(nullptr);
    QVERIFY(!MoveNodeDown(&view));  // nothing selected: nothing happens
    QCOMPARE(describe(&view), shape);
}

void TstTypeTree::dropUnder()
{
    TypeTree plain = TypeTree::fromRecords(recordsFrom({"00:A", "0000:B", "000000:C", "01:D"}));
    // A node cannot move under its own descendant or under itself; both are refused and the tree
    // stays as it was.
    QVERIFY(!moveNodeUnder(plain, plain.findById("A"), plain.findById("C")));  // own descendant
    QVERIFY(!moveNodeUnder(plain, plain.findById("A"), plain.findById("A")));
    QCOMPARE(describe(plain.root()), QStringLiteral("A(B(C)),D"));
    // B moves with its subtree, so C goes along under D.
    QVERIFY(moveNodeUnder(plain, plain.findById("B"), plain.findById("D")));
    QCOMPARE(describe(plain.root()), QStringLiteral("A,D(B(C))"));
    // A null target puts the node on the top level, after the last top-level node.
    QVERIFY(moveNodeUnder(plain, plain.findById("C"), nullptr));
    QCOMPARE(describe(plain.root()), QStringLiteral("A,D(B),C"));
}

void TstTypeTree::recomputeFollowsShape()
{
    // The old codes are out of order and duplicated on purpose, to show that recomputing looks
    // only at the shape.
    TypeTree plain = TypeTree::fromRecords(recordsFrom({"07:A", "0709:B", "070900:C", "07:D", "zz:E"}));
    recomputeCodes(plain);
    QStringList got;
    plain.forEach([&](TreeNode &n) { got << n.rec.mch + QLatin1Char('=') + n.rec.bh + QLatin1Char('/') + n.rec.qx; });
    // Codes are renumbered by position: the duplicate 07 becomes 01 and zz becomes 02. qx is 是 for
    // nodes with children and 否 for leaves.
    QCOMPARE(got, (QStringList{"A=00/是", "B=0000/是", "C=000000/否", "D=01/否", "E=02/否"}));
}

void TstTypeTree::tooManyChildrenRefused()
{
    test::TestEnv env;
    const QStringList before = storedRows(env.conn(), QStringLiteral("consume_type"));

    // 3844 children under one parent are the most that codes can number.
    TypeTree full;
    // The parent is on the top level, so its code is 00 and its children's codes are 00 followed
    // by two digits.
    TreeNode *parent = full.append(nullptr, plainRec("TIDP", "P"));
    for (int i = 0; i < kMaxSiblings; ++i)
        full.append(parent, plainRec(QStringLiteral("TID%1").arg(i), QStringLiteral("n%1").arg(i)));
    recomputeCodes(full);
    // The last of 3844 children gets 00zz, the highest two-digit suffix.
    QCOMPARE(full.root().children[0]->children.back()->rec.bh, QStringLiteral("00zz"));

    // 4000 are refused with a clear message, and nothing is saved.
    for (int i = kMaxSiblings; i < 4000; ++i)
        full.append(parent, plainRec(QStringLiteral("TID%1").arg(i), QStringLiteral("n%1").arg(i)));
    // Saving must throw TreeShapeError. Its message names the parent's caption and the 3844 limit.
    try {
        saveTypeTree(env.conn(), QStringLiteral("consume_type"), full);
        QFAIL("a parent with 4000 children was saved");
    } catch (const TreeShapeError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("P")) && e.message().contains(QStringLiteral("3844")),
                 qPrintable(e.message()));
    }
    // The stored rows are unchanged, so the refusal comes before anything is written.
    QCOMPARE(storedRows(env.conn(), QStringLiteral("consume_type")), before);
}

void TstTypeTree::loadRecords()
{
    test::TestEnv env;
    // A stock item with a 25 margin. C is linked to it; D is then pointed at KCH9, which has no
    // stock row, so the left join gives no margin.
    env.conn().exec(QStringLiteral("insert into Stockpile(Stockid,StockName,mlv,cbje,kcje) values('KCH1','机油',25,0,0)"));
    storeTree(env.conn(), QStringLiteral("consume_type"), {"00:A", "0000:B", "0001:C", "0002:D"}, "C", "KCH1");
    env.conn().exec(QStringLiteral("update TreeStruMx set Stockid='KCH9' where TreeNodeID='D'"));  // gone from stock
    // The picker's query: the margin joined from the stock items, no children mark.
    QTreeWidget view;
    // The rows are found even though the query writes the tree code with other letter case.
    QVERIFY(LoadTypeTree(&view,
                         QStringLiteral("select a.TreeNodeId as Id,a.TreeNodeCode as bh,a.TreeNodeCaption as Mch,"
                                        "a.Stockid as xgbh,b.mlv from TreeStruMx a left join Stockpile b on "
                                        "a.Stockid=b.Stockid where a.TreeCode='Consume_Type' order by a.TreeNodeCode"),
                         QStringLiteral("Consume")));
    QCOMPARE(describe(&view), QStringLiteral("A(B,C,D)"));
    const TtreeRec *a = treeRec(FindNodeById(&view, "A"));
    const TtreeRec *b = treeRec(FindNodeById(&view, "B"));
    const TtreeRec *c = treeRec(FindNodeById(&view, "C"));
    const TtreeRec *d = treeRec(FindNodeById(&view, "D"));
    // An unlinked leaf shows icon 1, a linked one icon 2. Without a qx column every parent is also
    // shown with icon 1.
    QCOMPARE(a->imageIndex, 1);  // no qx in this query: parents look like leaves
    // An unlinked node holds a single space as its link, not an empty string.
    QCOMPARE(b->xgbh, QStringLiteral(" "));
    QCOMPARE(b->imageIndex, 1);
    QCOMPARE(b->mlv, 0);
    QCOMPARE(c->mlv, 25);
    QCOMPARE(c->imageIndex, 2);
    QCOMPARE(d->mlv, 0);  // stock item no longer there
    // bhLen is the length of the node's code: 4 for 0002.
    QCOMPARE(d->bhLen, 4);
    QVERIFY(a->qx.isEmpty() && a->Sn.isEmpty());

    // The editor's query carries the children mark: "是" shows as a parent.
    env.conn().exec(QStringLiteral("update TreeStruMx set HasChildren='是' where TreeNodeID='B'"));
    // The column aliases are upper case here and load the same, so they are read without regard to
    // case.
    QVERIFY(LoadTypeTree(&view,
                         QStringLiteral("select TreeNodeId as ID,TreeNodeCode as BH,TreeNodeCaption as MCH,"
                                        "Stockid as XGBH,HasChildren as QX from TreeStruMx order by TreeNodeCode"),
                         QString()));
    // A was already stored as a parent and B is marked by hand; both show icon 0. C stays icon 2
    // because it is linked.
    QCOMPARE(treeRec(FindNodeById(&view, "A"))->imageIndex, 0);
    QCOMPARE(treeRec(FindNodeById(&view, "B"))->imageIndex, 0);
    QCOMPARE(treeRec(FindNodeById(&view, "C"))->imageIndex, 2);
    QCOMPARE(FindNodeById(&view, "C")->text(0), QStringLiteral("C"));
}

void TstTypeTree::loadEmptyTree_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("editor");
    // After all rows are deleted, the Consume and Earning hints must show their message and open
    // their editor. An empty or unknown hint says nothing.
    QTest::newRow("no hint") << "" << "" << "";
    QTest::newRow("expense") << "Consume" << S(968) << "Ftype_tree_2";
    QTest::newRow("income") << "Earning" << S(969) << "Ftype_tree_1";
    QTest::newRow("other hint") << "Loan" << "" << "";
}

void TstTypeTree::loadEmptyTree()
{
    QFETCH(QString, hint);
    QFETCH(QString, message);
    QFETCH(QString, editor);
    test::TestEnv env;
    registerTypeTreeWindows();
    env.conn().exec(QStringLiteral("delete from TreeStruMx"));

    QTreeWidget view;
    // A stale item that must be gone after loading, whatever the result.
    view.addTopLevelItem(new QTreeWidgetItem(QStringList{"old"}));
    const bool filled = LoadTypeTree(
        &view, QStringLiteral("select TreeNodeId as Id,TreeNodeCode as bh,TreeNodeCaption as Mch from TreeStruMx"), hint);
    // With no hint an empty result still counts as loaded; with a hint it returns false.
    QCOMPARE(filled, hint.isEmpty());
    QCOMPARE(view.topLevelItemCount(), 0);
    QCOMPARE(env.msgs().texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QWidget *opened = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!editor.isEmpty() && w->objectName() == editor)
            opened = w;
    QCOMPARE(opened != nullptr, !editor.isEmpty());
    if (opened) {
        auto *e = qobject_cast<TFtype_tree *>(opened);
        QVERIFY(e);
        // The editor opened on the empty tree has no items.
        QCOMPARE(e->tree()->topLevelItemCount(), 0);  // the very tree that was empty
        delete opened;
    }

    QVERIFY(!LoadTypeTree(&view, QString(), QString()));  // no query
}

void TstTypeTree::findNodes()
{
    test::TestEnv env;
    // The query has no order by, so rows come in stored order, and "00" is used twice.
    storeTree(env.conn(), QStringLiteral("consume_type"), {"00:A", "0000:B", "01:C", "00:D", "0000:E"});
    QTreeWidget view;
    QVERIFY(LoadTypeTree(&view, QStringLiteral("select TreeNodeId as Id,TreeNodeCode as bh,TreeNodeCaption as Mch "
                                               "from TreeStruMx where TreeCode='consume_type'"),
                         QString()));
    // Duplicates: the first in item order wins, and later children join it.
    QCOMPARE(describe(&view), QStringLiteral("A(B,E),D,C"));
    // FindNodeByCode returns the first item with that code: B, not E.
    QCOMPARE(FindNodeByCode(&view, "0000")->text(0), QStringLiteral("B"));
    QCOMPARE(FindNodeByCode(&view, "00")->text(0), QStringLiteral("A"));
    QVERIFY(!FindNodeByCode(&view, "02"));
    QCOMPARE(FindNodeById(&view, "E")->parent()->text(0), QStringLiteral("A"));
    // The id match is exact, so lower-case "e" does not find E.
    QVERIFY(!FindNodeById(&view, "e"));  // exact text
}

void TstTypeTree::damagedTreeSavesWellFormed()
{
    test::TestEnv env;
    // A deliberately damaged tree. B and C share 0307. F's parent 22 does not exist, so F goes to
    // the top. G's code extends 0307 and joins the first holder, B.
    storeTree(env.conn(), QStringLiteral("earning_type"),
              {"03:A", "0307:B", "0307:C", "09:D", "0900:E", "2200:F", "0307zz:G", "0a:H"});
    const QString query = QStringLiteral(
        "select TreeNodeId as Id,TreeNodeCode as bh,TreeNodeCaption as Mch,Stockid as xgbh,HasChildren as qx "
        "from TreeStruMx where TreeCode='earning_type' order by TreeNodeCode");
    QTreeWidget view;
    QVERIFY(LoadTypeTree(&view, query, QString()));
    const QString shape = describe(&view);
    TypeTree plain = typeTreeFromView(&view);
    saveTypeTree(env.conn(), QStringLiteral("earning_type"), plain);

    // Each stored row is code:caption:qx:link. The codes are renumbered from the loaded shape: B
    // keeps child G as 000000, C becomes 0001, and H and F follow D on the top level as 02 and 03.
    QCOMPARE(storedRows(env.conn(), QStringLiteral("earning_type")),
             (QStringList{"00:A:是: ", "0000:B:是: ", "000000:G:否: ", "0001:C:否: ", "01:D:是: ", "0100:E:否: ",
                          "02:H:否: ", "03:F:否: "}));
    // Reloading gives the same shape.
    QVERIFY(LoadTypeTree(&view, query, QString()));
    // Loading again gives the same shape, so the new codes describe the tree exactly.
    QCOMPARE(describe(&view), shape);
    QCOMPARE(shape, QStringLiteral("A(B(G),C),D(E),H,F"));
}

QTEST_MAIN(TstTypeTree)
#include "tst_typetree.moc"
