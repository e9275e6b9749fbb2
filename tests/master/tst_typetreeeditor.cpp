// The category tree editor, driven through its real widgets offscreen.
#include "treefixture.h"
#include "testenv.h"

#include "typetreeeditor.h"
#include "qtmessages.h"
#include "stringtable.h"
#include "sysutil.h"
#include "treeview.h"
#include "windows.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QSignalSpy>
#include <QPointer>
#include <QTest>
#include <QTableView>
#include <QToolBar>
#include <memory>

using namespace castrel;
using castrel::test::describe;
using castrel::test::storedRows;
using castrel::test::storeTree;

namespace {

// Tree code of the expense tree, which the kind-2 editor loads and saves; the kind-1 editor writes
// its rows under a different code, so the rows stored here stay separate from it.
const QString kExpense = QStringLiteral("consume_type");

// Looks the action up by its object name, not its caption. A missing name fails the current test
// with that name as the message and returns before anything is triggered.
void trigger(QWidget *window, const char *action)
{
    // findChild searches the whole widget subtree, so toolbar and context-menu actions are both
    // found.
    auto *a = window->findChild<QAction *>(QString::fromLatin1(action));
    QVERIFY2(a, action);
    a->trigger();
}

// Makes the first item whose column-0 caption matches exactly the current item, searching all
// levels. If nothing matches, it returns null and leaves the current item unchanged.
QTreeWidgetItem *select(TFtype_tree &editor, const QString &caption)
{
    // With Qt::MatchRecursive a duplicate caption deeper in the tree can still be the first match,
    // so the fixtures keep captions unique.
    const auto found = editor.tree()->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        return nullptr;
    editor.tree()->setCurrentItem(found.first());
    return found.first();
}

// Reads the counter row keyed 'TID'. Each new node draws one id from it, so the difference between
// two reads counts the nodes created in between.
qint64 tidCounter(Connection &conn)
{
    return conn.scalar(QStringLiteral("select recnum from MaxSn where biaoshi='TID'")).toLongLong();
}

// Sends the events of a mouse drag of the dragged node onto target (empty
// space when null): enter, move, drop. Returns whether the move was accepted.
bool dropOn(TypeTreeView *view, QTreeWidgetItem *target)
{
    // The centre of the target's row lands on that item. A point 3 pixels above the viewport's
    // bottom edge at x=10 is taken to be below the last row, so tests that drop there size the
    // window to leave empty space.
    const QPoint at = target ? view->visualItemRect(target).center()
                             : QPoint(10, view->viewport()->height() - 3);
    // The mime data stays empty. The node being moved is the one the view recorded in beginDrag,
    // so no payload is needed.
    QMimeData mime;
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    // Acceptance is read from the move event, because that is where the view says yes or no. The
    // drop is sent even when the move was refused.
    const bool accepted = move.isAccepted();
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    return accepted;
}

} // namespace

// Each private slot is run by QtTest as one test. A slot ending in _data supplies the rows for the
// slot of the same name, and each test builds its own TestEnv with fresh data.
class TstTypeTreeEditor : public QObject {
    Q_OBJECT
private slots:
    void loadsExpandedWithToolbar();
    void firstOfThreeMovedDownTwice();
    void newNodesAreStored();
    void deleteNode_data();
    void deleteNode();
    void modifiedMarkOnClose_data();
    void modifiedMarkOnClose();
    void toolbarAltKeys_data();
    void toolbarAltKeys();
    void failingSaveChangesNothing_data();
    void failingSaveChangesNothing();
    void emptyCaptionKeepsOldOne();
    void dragAndDrop();
    void stockLinksByEdition();
    void linkStock();
    void unlinkStock();
    void openerOneWindowPerKind();
    void openerUsesMainWindowArea();
    void savingAnEmptyTree();
    void renderExpenseTree();
};

// Checks the state right after construction: the kind number shows up in the object name, each
// kind has its own title, the visible toolbar captions are in order, and the default data is
// loaded expanded.
void TstTypeTreeEditor::loadsExpandedWithToolbar()
{
    test::TestEnv env;
    TFtype_tree editor(2);
    QCOMPARE(editor.objectName(), QStringLiteral("Ftype_tree_2"));
    QCOMPARE(editor.windowTitle(), S(47));
    QCOMPARE(TFtype_tree(1).windowTitle(), S(46));
    QStringList captions;
    // Only visible actions are counted, because the stock-link actions exist but are hidden in the
    // default edition.
    for (QAction *a : editor.findChild<QToolBar *>(QStringLiteral("ToolBar1"))->actions())
        if (a->isVisible())
            captions << a->text();
    QCOMPARE(captions, (QStringList{S(231), S(89), S(232), S(233), S(234), S(235), S(236), S(237), S(238), S(95)}));
    QCOMPARE(editor.tree()->toolTip(), S(668));
    // The default expense data has seven top-level nodes.
    QCOMPARE(editor.tree()->topLevelItemCount(), 7);
    QTreeWidgetItem *fuel = select(editor, QStringLiteral("燃油能源"));
    QVERIFY(fuel && fuel->isExpanded());
    // imageIndex 0 marks a node with children and 1 marks a leaf; the linkStock test shows that 2
    // marks a stock-linked leaf.
    QCOMPARE(treeRec(fuel)->imageIndex, 0);
    QCOMPARE(treeRec(fuel->child(0))->imageIndex, 1);
    // Loading and expanding must not set the modified mark.
    QVERIFY(!editor.isModified());
}

// Entries are "code:caption", with two digits per level. Moving A down twice goes A,B,C → B,A,C →
// B,C,A, so on save the codes 00..02 are reassigned in that order.
void TstTypeTreeEditor::firstOfThreeMovedDownTwice()
{
    test::TestEnv env;
    storeTree(env.conn(), kExpense, {"00:A", "01:B", "02:C"});
    TFtype_tree editor(2);
    select(editor, "A");
    trigger(&editor, "ActDown");
    trigger(&editor, "ActDown");
    trigger(&editor, "ActSave");
    QCOMPARE(env.msgs().texts(), QStringList{S(313)});
    // Each stored row is code:caption:flag:stock id. The flag is 否 for a node without children,
    // and a blank stands for no stock link.
    QCOMPARE(storedRows(env.conn(), kExpense), (QStringList{"00:B:否: ", "01:C:否: ", "02:A:否: "}));
    // Ids stay with their nodes; the codes follow position.
    QCOMPARE(env.conn().scalar("select TreeNodeID from TreeStruMx where TreeNodeCode='02'").toString(), QStringLiteral("A"));
    // A successful save clears the mark and writes the new codes back into the open window's
    // records.
    QVERIFY(!editor.isModified());
    QCOMPARE(treeRec(select(editor, "A"))->bh, QStringLiteral("02"));
}

// Covers the three places a new node can go and the ids and codes it is stored with.
void TstTypeTreeEditor::newNodesAreStored()
{
    test::TestEnv env;
    TFtype_tree editor(2);
    // Read before any node is created, so that counter+n is the id of the n-th new node.
    const qint64 counter = tidCounter(env.conn());
    QTreeWidgetItem *fuel = select(editor, QStringLiteral("加油"));
    // 加油 sits under 00 with children up to 0002, so the new sibling gets code 0003.
    trigger(&editor, "ActNew");       // after the last sibling of 加油
    QCOMPARE(tidCounter(env.conn()), counter + 1);  // drawn at once
    QCOMPARE(editor.tree()->currentItem(), fuel);   // neither selected nor edited
    QVERIFY(!editor.tree()->isEditing());
    QVERIFY(editor.isModified());
    select(editor, QStringLiteral("违章罚款"));
    // 违章罚款 is 05 and already has child 0500, so the new child becomes 0501.
    trigger(&editor, "ActNewChild");  // last child of the selection
    editor.tree()->setCurrentItem(nullptr);
    // The seven top-level nodes hold 00..06, so the new one becomes 07.
    trigger(&editor, "ActNew");       // nothing selected: last top-level node
    QCOMPARE(tidCounter(env.conn()), counter + 3);
    trigger(&editor, "ActSave");

    Statement q = env.conn().prepare(QStringLiteral(
        "select TreeNodeCode,TreeNodeID,HasChildren,Stockid from TreeStruMx where TreeCode='consume_type' "
        "and TreeNodeCaption=:c order by TreeNodeCode"));
    // S(241) is the caption every new node starts with, so it picks out exactly the three new
    // rows.
    q.bind("c", S(241));
    QStringList got;
    while (q.next())
        got << q.text(0) + QLatin1Char('/') + q.text(1) + QLatin1Char('/') + q.text(2) + QLatin1Char('/') + q.text(3);
    // Ids are "TID" plus the counter padded to 8 digits. With counter 41, id(1) is TID00000042.
    const auto id = [&](int n) { return QStringLiteral("TID%1").arg(counter + n, 8, 10, QLatin1Char('0')); };
    // The query sorts codes as strings, and "0003" < "0501" < "07" gives this order.
    QCOMPARE(got, (QStringList{"0003/" + id(1) + "/否/ ", "0501/" + id(2) + "/否/ ", "07/" + id(3) + "/否/ "}));
    // Reopened, the new nodes are there under their parents.
    TFtype_tree again(2);
    // A second editor reads from the database, so this proves the parent link was stored and not
    // only kept in the first window.
    QCOMPARE(FindNodeById(again.tree(), id(2))->parent()->text(0), QStringLiteral("违章罚款"));
}

// Each row deletes one node. answer is the queued reply to the confirmation question, message is
// the one text expected to be shown, and removed and modified are the outcomes.
void TstTypeTreeEditor::deleteNode_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("renameTo");
    QTest::addColumn<bool>("ledgerRow");
    QTest::addColumn<int>("answer");  // -1 = no question expected
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("modified");
    // A node with children is refused with no question asked and nothing changed.
    QTest::newRow("with children") << "燃油能源" << "" << false << -1 << S(781) << false << false;
    // A node that has ledger rows is refused too. The message names the current caption, and the
    // earlier rename is why the mark is set.
    QTest::newRow("with ledger rows, renamed")
        << "加油" << "加油费" << true << -1 << QStringLiteral("项目'加油费'已经发生业务，不能删除！") << false << true;
    QTest::newRow("confirmed") << "充电" << "" << false << int(MsgAnswer::Ok) << S(242) << true << true;
    // Cancelling keeps the node, but the row expects the mark anyway.
    QTest::newRow("cancelled") << "充电" << "" << false << int(MsgAnswer::Cancel) << S(242) << false << true;
}

void TstTypeTreeEditor::deleteNode()
{
    QFETCH(QString, node);
    QFETCH(QString, renameTo);
    QFETCH(bool, ledgerRow);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(bool, removed);
    QFETCH(bool, modified);
    test::TestEnv env;
    TFtype_tree editor(2);
    QTreeWidgetItem *item = select(editor, node);
    QVERIFY(item);
    // The id is kept because the item pointer is gone after a successful delete, and FindNodeById
    // then returns null.
    const QString id = treeRec(item)->id;
    if (ledgerRow) {
        // One consume_record row that refers to the node is enough to count as a booked entry.
        Statement ins = env.conn().prepare(
            QStringLiteral("insert into consume_record(RecordId,TreeNodeID,RMoney) values('XFH00000001',:id,0)"));
        ins.bind("id", id);
        ins.exec();
    }
    if (!renameTo.isEmpty())
        item->setText(0, renameTo);  // what an in-place edit commits
    if (answer >= 0)
        env.msgs().answer(MsgAnswer(answer));
    // Clears the messages so only those shown by this delete are compared.
    env.msgs().clear();
    trigger(&editor, "ActDelete");
    QCOMPARE(env.msgs().texts(), QStringList{message});
    QCOMPARE(FindNodeById(editor.tree(), id) == nullptr, removed);
    QCOMPARE(editor.isModified(), modified);

    // With no current item, delete must show nothing and change nothing.
    editor.tree()->setCurrentItem(nullptr);
    env.msgs().clear();
    trigger(&editor, "ActDelete");  // nothing selected: nothing happens
    QVERIFY(env.msgs().shown.isEmpty());
}

// steps is a space-separated script run before the close. asks says whether closing must ask to
// discard changes.
void TstTypeTreeEditor::modifiedMarkOnClose_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("asks");
    QTest::newRow("untouched") << "" << false;
    // The four ctrl moves bring A back to where it started, and these key moves never set the
    // mark.
    QTest::newRow("ctrl+arrow moves alone") << "ctrl-down ctrl-right ctrl-left ctrl-up" << false;
    QTest::newRow("toolbar move") << "down" << true;
    // C is top-level, so Out cannot move it, yet the toolbar button still marks the editor.
    QTest::newRow("toolbar move that cannot move") << "select-last up-out" << true;
    QTest::newRow("cancelled delete") << "cancel-delete" << true;
    QTest::newRow("rename button with nothing selected") << "unselect rename" << true;
    QTest::newRow("caption edited") << "edit" << true;
    QTest::newRow("saved after a change") << "down save" << false;
    // A failure on the second statement, the removal in a save, must leave the mark set.
    QTest::newRow("failed save keeps the changes marked") << "down failing-save" << true;
}

void TstTypeTreeEditor::modifiedMarkOnClose()
{
    QFETCH(QString, steps);
    QFETCH(bool, asks);
    test::TestEnv env;
    storeTree(env.conn(), kExpense, {"00:A", "0000:A1", "01:B", "02:C"});
    // Created on the heap with WA_DeleteOnClose so the QPointer can show that a close really
    // destroys the window.
    auto *editor = new TFtype_tree(2);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TFtype_tree> alive(editor);
    editor->show();
    select(*editor, "A");
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        TypeTreeView *view = editor->tree();
        if (step == "ctrl-down")
            QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
        else if (step == "ctrl-right")
            QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
        else if (step == "ctrl-left")
            QTest::keyClick(view, Qt::Key_Left, Qt::ControlModifier);
        else if (step == "ctrl-up")
            QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
        else if (step == "down")
            trigger(editor, "ActDown");
        else if (step == "select-last")
            select(*editor, "C");
        else if (step == "up-out")
            trigger(editor, "ActOut");
        else if (step == "cancel-delete") {
            select(*editor, "B");
            env.msgs().answer(MsgAnswer::Cancel);
            trigger(editor, "ActDelete");
        } else if (step == "unselect")
            view->setCurrentItem(nullptr);
        else if (step == "rename")
            trigger(editor, "ActRename");
        else if (step == "edit")
            view->currentItem()->setText(0, QStringLiteral("甲"));
        else if (step == "save")
            trigger(editor, "ActSave");
        else if (step == "failing-save") {
            // 2 makes the removal the failing statement, following the begin=1 and removal=2 count
            // used in failingSaveChangesNothing.
            env.conn().failStatementAfter(2);
            trigger(editor, "ActSave");
        }
    }
    if (steps.startsWith("ctrl"))
        QCOMPARE(describe(editor->tree()), QStringLiteral("A(A1),B,C"));  // moved down, in, out, up again
    // Cleared so that only close questions are counted below.
    env.msgs().clear();
    // A Cancel reply makes close() return false and keeps the window. The Ok queued after it lets
    // the second close go through, so two questions are expected.
    if (asks) {
        env.msgs().answer(MsgAnswer::Cancel);
        QVERIFY(!editor->close());
        QCOMPARE(env.msgs().texts(), QStringList{S(970)});
        QVERIFY(alive && editor->isVisible());
        env.msgs().answer(MsgAnswer::Ok);
    }
    QVERIFY(editor->close());
    // With asks the question is shown twice, once refused and once accepted. A window that is not
    // modified closes with no question at all.
    QCOMPARE(env.msgs().texts().count(S(970)), asks ? 2 : 0);
    // QTRY is needed because the deletion is queued and happens only once the event loop runs.
    QTRY_VERIFY(!alive);  // a closed window is destroyed
}

// Each row presses Alt plus key in the tree while B, in A(A1),B,C, is current. shape is the
// resulting tree written with children in parentheses.
void TstTypeTreeEditor::toolbarAltKeys_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("shape");  // after the key, pressed in the tree on B
    QTest::newRow("save") << "ActSave" << int(Qt::Key_S) << "A(A1),B,C";
    QTest::newRow("delete") << "ActDelete" << int(Qt::Key_D) << "A(A1),C";
    QTest::newRow("rename") << "ActRename" << int(Qt::Key_R) << "A(A1),B,C";
    QTest::newRow("new") << "ActNew" << int(Qt::Key_N) << "A(A1),B,C,新项目";
    QTest::newRow("new child") << "ActNewChild" << int(Qt::Key_L) << "A(A1),B(新项目),C";
    QTest::newRow("up") << "ActUp" << int(Qt::Key_U) << "B,A(A1),C";
    // Down swaps B with the next sibling, C.
    QTest::newRow("down") << "ActDown" << int(Qt::Key_W) << "A(A1),C,B";
    // B is top-level, so Out leaves the shape as it is.
    QTest::newRow("out") << "ActOut" << int(Qt::Key_O) << "A(A1),B,C";
    // In moves B under C, the sibling after it, as its last child.
    QTest::newRow("in") << "ActIn" << int(Qt::Key_I) << "A(A1),C(B)";
    QTest::newRow("close") << "ActClose" << int(Qt::Key_C) << "A(A1),B,C";
}

// The captions' Alt keys press the toolbar buttons while the tree has the
// focus, with the buttons' own effects (and their modified mark).
void TstTypeTreeEditor::toolbarAltKeys()
{
    // The window is activated and the tree given focus, so the Alt shortcut reaches the action
    // from inside the tree.
    QFETCH(QString, action);
    QFETCH(int, key);
    QFETCH(QString, shape);
    test::TestEnv env;
    storeTree(env.conn(), kExpense, {"00:A", "0000:A1", "01:B", "02:C"});
    auto *editor = new TFtype_tree(2);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TFtype_tree> alive(editor);
    editor->show();
    QApplication::setActiveWindow(editor);
    QVERIFY(QTest::qWaitForWindowActive(editor));
    editor->tree()->setFocus();
    select(*editor, "B");
    auto *a = editor->findChild<QAction *>(action);
    QVERIFY(a);
    QCOMPARE(a->shortcut(), QKeySequence(Qt::AltModifier | Qt::Key(key)));
    // The spy shows that the key fired the action exactly once.
    QSignalSpy pressed(a, &QAction::triggered);
    // Queued for the delete question. Rows that ask nothing do not use it.
    env.msgs().answer(MsgAnswer::Ok);  // the delete question
    QTest::keyClick(editor->tree(), Qt::Key(key), Qt::AltModifier);
    QCOMPARE(pressed.count(), 1);
    // Close on an unmodified editor destroys it with no question, so nothing else can be checked
    // afterwards.
    if (action == QLatin1String("ActClose")) {
        QTRY_VERIFY(!alive);  // nothing changed: closes without a question
        QVERIFY(env.msgs().shown.isEmpty());
        return;
    }
    QCOMPARE(describe(editor->tree()), shape);
    // Every action except save sets the mark, including rename and the Out that did not move
    // anything.
    QCOMPARE(editor->isModified(), action != QLatin1String("ActSave"));
    if (action == QLatin1String("ActSave"))
        QCOMPARE(env.msgs().texts(), QStringList{S(313)});
    if (action == QLatin1String("ActRename"))
        QVERIFY(editor->tree()->isEditing());
    // Ends the in-place edit a rename left open, so the close is not handled while an editor is
    // still open.
    editor->tree()->commitOpenEditor();
    // The editor is modified here except after a save, so its close question is answered with Ok.
    env.msgs().answer(MsgAnswer::Ok);
    QVERIFY(editor->close());
}

// failAt is the number of the statement in a save that fails. Values of 0 or below are counted
// back from the commit.
void TstTypeTreeEditor::failingSaveChangesNothing_data()
{
    QTest::addColumn<int>("failAt");
    QTest::newRow("begin") << 1;
    QTest::newRow("removal") << 2;
    QTest::newRow("first insert") << 3;
    QTest::newRow("last insert") << -1;  // counted back from the commit
    QTest::newRow("commit") << 0;
}

void TstTypeTreeEditor::failingSaveChangesNothing()
{
    QFETCH(int, failAt);
    test::TestEnv env;
    const QStringList before = storedRows(env.conn(), kExpense);
    // A save runs begin (1), removal (2), one insert for each of the n rows (3..n+2) and then
    // commit (n+3). With 20 rows, 0 becomes 23, the commit, and -1 becomes 22, the last insert.
    if (failAt <= 0)
        failAt += 3 + int(before.size());  // begin, removal, one insert per node, commit
    TFtype_tree editor(2);
    select(editor, QStringLiteral("燃油能源"));
    // Moving one node down leaves the number of rows as it is, so the row count can be compared
    // after the retry.
    trigger(&editor, "ActDown");
    env.conn().failStatementAfter(failAt);
    trigger(&editor, "ActSave");
    // Turns injection off so the checks and the second save run normally.
    env.conn().failStatementAfter(0);
    QCOMPARE(env.msgs().shown.size(), 1);
    // One message combining S(98), a newline and the injected error text.
    QVERIFY2(env.msgs().lastText().startsWith(S(98) + QLatin1Char('\n') + QStringLiteral("injected failure")),
             qPrintable(env.msgs().lastText()));
    // The stored rows and the transaction state show that the whole save was rolled back.
    QCOMPARE(storedRows(env.conn(), kExpense), before);
    QVERIFY(!env.conn().inTransaction());
    QVERIFY(editor.isModified());
    // The window kept its tree: saving again stores it.
    trigger(&editor, "ActSave");
    QCOMPARE(env.msgs().lastText(), S(313));
    // 燃油能源 moved below its sibling, so 保养维修, which has children, is now stored at 00.
    QCOMPARE(storedRows(env.conn(), kExpense).first(), QStringLiteral("00:保养维修:是: "));
    QCOMPARE(storedRows(env.conn(), kExpense).size(), before.size());
}

// A caption that is blank or only spaces is refused in place and the old caption is kept.
void TstTypeTreeEditor::emptyCaptionKeepsOldOne()
{
    test::TestEnv env;
    TFtype_tree editor(2);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // 洗车 is stored at code 0400, which the last query reads back.
    QTreeWidgetItem *item = select(editor, QStringLiteral("洗车"));
    // Typed in place: Rename opens the editor on the caption, Enter ends it.
    const auto typeInPlace = [&](const QString &text) {
        trigger(&editor, "ActRename");
        // A failed QVERIFY inside the lambda returns only from the lambda.
        QVERIFY(editor.tree()->isEditing());
        auto *line = editor.tree()->viewport()->findChild<QLineEdit *>();
        QVERIFY(line);
        // The editor opens holding the current caption.
        QCOMPARE(line->text(), item->text(0));
        line->setText(text);
        QTest::keyClick(line, Qt::Key_Return);
        QTRY_VERIFY(!editor.tree()->isEditing());  // the delegate ends the edit from the event loop
    };
    typeInPlace(QStringLiteral("  "));
    QCOMPARE(item->text(0), QStringLiteral("洗车"));
    // The refusal shows exactly one message, and that message names the caption that was kept.
    QCOMPARE(env.msgs().shown.size(), 1);
    QVERIFY(env.msgs().lastText().contains(QStringLiteral("洗车")));
    typeInPlace(QStringLiteral("精洗"));
    QCOMPARE(item->text(0), QStringLiteral("精洗"));
    trigger(&editor, "ActSave");
    // After the save no stored caption is blank.
    QCOMPARE(env.conn().scalar("select count(*) from TreeStruMx where trim(TreeNodeCaption)=''").toInt(), 0);
    QCOMPARE(env.conn().scalar("select TreeNodeCaption from TreeStruMx where TreeNodeCode='0400'").toString(),
             QStringLiteral("精洗"));
}

void TstTypeTreeEditor::dragAndDrop()
{
    test::TestEnv env;
    // The fixture tree is A(A1(A11)),B: three levels, so a drop onto a grandchild can be tried.
    storeTree(env.conn(), kExpense, {"00:A", "0000:A1", "000000:A11", "01:B"});
    TFtype_tree editor(2);
    // The window is made tall enough that the point used for a drop onto empty space lies below
    // every row.
    editor.resize(500, 600);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    TypeTreeView *view = editor.tree();

    // Onto its own descendant: the tree stays as it was.
    select(editor, "A");
    view->beginDrag();
    // canDropOn refuses the dragged node itself.
    QVERIFY(!view->canDropOn(FindNodeById(view, "A")));  // not over itself
    // Over a descendant the move event is still accepted, but the drop leaves the tree unchanged
    // and only sets the mark.
    QVERIFY(dropOn(view, FindNodeById(view, "A11")));
    QCOMPARE(describe(view), QStringLiteral("A(A1(A11)),B"));
    QVERIFY(editor.isModified());
    QVERIFY(!view->draggedItem());  // forgotten after the drop

    // Onto another node: its last child, with the whole subtree.
    select(editor, "A1");
    view->beginDrag();
    // The dragged node goes to B's last child position and takes its subtree with it.
    QVERIFY(dropOn(view, FindNodeById(view, "B")));
    QCOMPARE(describe(view), QStringLiteral("A,B(A1(A11))"));

    // Onto empty space: the last top-level node.
    select(editor, "A11");
    view->beginDrag();
    QVERIFY(dropOn(view, nullptr));
    // A drop onto empty space makes the node the last top-level node, even when it came from a
    // deeper level.
    QCOMPARE(describe(view), QStringLiteral("A,B(A1),A11"));
    // The icons are updated at the drop: A, now a leaf, gets 1, and B, now a parent, gets 0.
    QCOMPARE(treeRec(FindNodeById(view, "A"))->imageIndex, 1);   // lost its children
    QCOMPARE(treeRec(FindNodeById(view, "B"))->imageIndex, 0);
    trigger(&editor, "ActSave");
    QCOMPARE(storedRows(env.conn(), kExpense),
             (QStringList{"00:A:否: ", "01:B:是: ", "0100:A1:否: ", "02:A11:否: "}));
}

// The default edition hides both stock actions and turns off the tree's context menu. Under the
// edition scope set here, both are shown and the menu lists the tree's own actions.
void TstTypeTreeEditor::stockLinksByEdition()
{
    test::TestEnv env;
    {
        TFtype_tree editor(2);
        QVERIFY(!editor.findChild<QAction *>("ActStock")->isVisible());
        QVERIFY(!editor.findChild<QAction *>("ActUnstock")->isVisible());
        QCOMPARE(editor.tree()->contextMenuPolicy(), Qt::NoContextMenu);
    }
    EditionScope quillon({QStringLiteral("Quillon"), QStringLiteral("Quillon"), 1});
    TFtype_tree editor(2);
    QVERIFY(editor.findChild<QAction *>("ActStock")->isVisible());
    QVERIFY(editor.findChild<QAction *>("ActUnstock")->isVisible());
    QCOMPARE(editor.tree()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList menu;
    for (QAction *a : editor.tree()->actions())
        menu << a->text();
    QCOMPARE(menu, (QStringList{S(657), QStringLiteral("取消对应库存")}));

    // The checks before a link: a selected leaf and some stock to choose from.
    editor.tree()->setCurrentItem(nullptr);
    trigger(&editor, "ActStock");
    select(editor, QStringLiteral("保养维修"));
    trigger(&editor, "ActStock");
    select(editor, QStringLiteral("维修"));
    trigger(&editor, "ActStock");
    QCOMPARE(env.msgs().texts(), (QStringList{S(659), S(660), S(661)}));
    QVERIFY(!editor.isModified());
}

void TstTypeTreeEditor::linkStock()
{
    test::TestEnv env;
    EditionScope quillon({QStringLiteral("Quillon"), QStringLiteral("Quillon"), 1});
    env.conn().exec("insert into Stockpile(Stockid,StockName,mlv,cbje,kcje) values('KCH00000001','机油',20,0,0),"
                    "('KCH00000002','滤芯',15,0,0)");
    storeTree(env.conn(), kExpense, {"00:A", "0000:A1", "0001:A2"});
    TFtype_tree editor(2);
    QTreeWidgetItem *leaf = select(editor, "A2");
    QString title;
    bool stockIdShown = true;
    // The hook runs in place of the picker's modal exec. It records what the dialog shows, picks
    // row 1 (滤芯, KCH00000002) and accepts with Return. installExecHook returns the previous hook
    // so it can be put back.
    ExecHook previous = installExecHook([&](QDialog *d) {
        title = d->windowTitle();
        auto *grid = d->findChild<QTableView *>(QStringLiteral("DBGridEh1"));
        // Column 0 holds the stock id and is expected to be hidden.
        stockIdShown = !grid->isColumnHidden(0);
        d->show();
        grid->setCurrentIndex(grid->model()->index(1, 1));  // the second stock item
        QTest::keyClick(grid, Qt::Key_Return);
        return d->result();
    });
    // MenuStock is the context-menu entry and has the same effect as ActStock.
    editor.findChild<QAction *>("MenuStock")->trigger();
    // Put back at once so later dialogs run normally.
    installExecHook(previous);
    QCOMPARE(title, S(662));
    QVERIFY(!stockIdShown);
    // Linking renames the leaf to the stock name, stores the stock id in xgbh and gives it icon 2.
    QCOMPARE(leaf->text(0), QStringLiteral("滤芯"));
    QCOMPARE(treeRec(leaf)->xgbh, QStringLiteral("KCH00000002"));
    QCOMPARE(treeRec(leaf)->imageIndex, 2);
    QVERIFY(editor.isModified());
    trigger(&editor, "ActSave");
    // The stock id is stored as the fourth field of the linked leaf's row.
    QCOMPARE(storedRows(env.conn(), kExpense),
             (QStringList{"00:A:是: ", "0000:A1:否: ", "0001:滤芯:否:KCH00000002"}));

    // Cancelling the picker links nothing.
    select(editor, "A1");
    // A rejecting hook stands for the user cancelling the picker.
    previous = installExecHook([](QDialog *d) { d->reject(); return d->result(); });
    trigger(&editor, "ActStock");
    installExecHook(previous);
    QCOMPARE(select(editor, "A1")->text(0), QStringLiteral("A1"));
    // Not modified, because the save above cleared the mark and the cancel set nothing.
    QVERIFY(!editor.isModified());
}

void TstTypeTreeEditor::unlinkStock()
{
    test::TestEnv env;
    EditionScope quillon({QStringLiteral("Quillon"), QStringLiteral("Quillon"), 1});
    env.conn().exec("insert into Stockpile(Stockid,StockName,mlv,cbje,kcje) values('KCH00000001','机油',20,0,0)");
    // The extra arguments store the node 机油 already linked to KCH00000001.
    storeTree(env.conn(), kExpense, {"00:A", "0000:机油", "0001:A2"}, QStringLiteral("机油"), "KCH00000001");
    TFtype_tree editor(2);
    QTreeWidgetItem *linked = select(editor, QStringLiteral("机油"));
    QCOMPARE(treeRec(linked)->imageIndex, 2);
    select(editor, "A2");
    // Unlinking a node with no link changes nothing and leaves the mark off.
    trigger(&editor, "ActUnstock");  // no link: left alone
    QVERIFY(!editor.isModified());
    editor.tree()->setCurrentItem(linked);
    editor.findChild<QAction *>("MenuUnstock")->trigger();
    // The unlinked node gets the new-node caption S(241) and the leaf icon 1.
    QCOMPARE(linked->text(0), S(241));
    QCOMPARE(treeRec(linked)->imageIndex, 1);
    QVERIFY(editor.isModified());
    trigger(&editor, "ActSave");
    // The saved row has no stock id, so its fourth field is blank.
    QCOMPARE(storedRows(env.conn(), kExpense), (QStringList{"00:A:是: ", "0000:新项目:否: ", "0001:A2:否: "}));
}

// The opener keeps one window per tree kind, and the hint decides the kind whichever caption the
// function was run with.
void TstTypeTreeEditor::openerOneWindowPerKind()
{
    test::TestEnv env;
    // Registration must come before RunFunction can find these captions.
    registerTypeTreeWindows();
    QVERIFY(RunFunction(S(47), QStringLiteral("Consume")));
    QWidget *expense = openTypeTreeEditor(QStringLiteral("Consume"));
    QVERIFY(expense);
    QCOMPARE(expense->objectName(), QStringLiteral("Ftype_tree_2"));
    // Either caption opens either tree: the hint decides.
    QVERIFY(RunFunction(S(46), QStringLiteral("Consume")));
    // Running with the income caption and the Consume hint gives back the same expense window.
    QCOMPARE(openTypeTreeEditor(QStringLiteral("Consume")), expense);
    int editors = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        editors += qobject_cast<TFtype_tree *>(w) ? 1 : 0;
    QCOMPARE(editors, 1);
    QWidget *income = openTypeTreeEditor(QStringLiteral("Earning"));
    QVERIFY(income && income != expense);
    QCOMPARE(income->objectName(), QStringLiteral("Ftype_tree_1"));
    // The default income data has two top-level nodes.
    QCOMPARE(static_cast<TFtype_tree *>(income)->tree()->topLevelItemCount(), 2);
    QPointer<QWidget> gone(income);
    QVERIFY(income->close());
    QTRY_VERIFY(!gone);
    // The expense window is a top-level widget that was never closed, so the test deletes it
    // itself.
    delete expense;
}

// Once a main MDI area is set, the opener places the editor in a subwindow of it, reuses that
// subwindow and routes its close through the editor's question.
void TstTypeTreeEditor::openerUsesMainWindowArea()
{
    test::TestEnv env;
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.resize(900, 700);
    main.show();
    setMainMdiArea(area);
    auto *editor = qobject_cast<TFtype_tree *>(openTypeTreeEditor(QStringLiteral("Earning")));
    QVERIFY(editor);
    QCOMPARE(area->subWindowList().size(), 1);
    QMdiSubWindow *sub = area->subWindowList().first();
    QCOMPARE(sub->widget(), editor);
    QCOMPARE(sub->windowTitle(), S(46));
    QCOMPARE(openTypeTreeEditor(QStringLiteral("Earning")), editor);
    QCOMPARE(area->subWindowList().size(), 1);

    // Closing the subwindow goes through the editor's question.
    select(*editor, QStringLiteral("其他收入"));
    // Moving a node sets the mark, so closing has to ask.
    trigger(editor, "ActDown");
    env.msgs().answer(MsgAnswer::Cancel);
    trigger(editor, "ActClose");
    QCOMPARE(env.msgs().lastText(), S(970));
    QCOMPARE(area->subWindowList().size(), 1);
    env.msgs().answer(MsgAnswer::Ok);
    trigger(editor, "ActClose");
    // QTRY is needed because the subwindow is removed through the event loop.
    QTRY_COMPARE(area->subWindowList().size(), 0);
    // Unset because main is destroyed at the end of the test, and later tests must open top-level
    // windows.
    setMainMdiArea(nullptr);
}

void TstTypeTreeEditor::savingAnEmptyTree()
{
    test::TestEnv env;
    const QStringList expense = storedRows(env.conn(), kExpense);
    TFtype_tree editor(1);
    // Deleting an item takes it out of its tree, so topLevelItem(0) returns null once the tree is
    // empty.
    while (QTreeWidgetItem *top = editor.tree()->topLevelItem(0))
        delete top;
    trigger(&editor, "ActSave");
    // Saving an empty tree leaves no rows under its code.
    QCOMPARE(storedRows(env.conn(), QStringLiteral("earning_type")), QStringList());
    // The save removes only rows under its own tree code.
    QCOMPARE(storedRows(env.conn(), kExpense), expense);  // the other tree is untouched
}

void TstTypeTreeEditor::renderExpenseTree()
{
    test::TestEnv env;
    TFtype_tree editor(2);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    select(editor, QStringLiteral("常规保养"));
    // The screenshots go to a screens directory next to the executable's directory. mkpath creates
    // it, including any missing parents.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
    QDir().mkpath(dir);
    QVERIFY(editor.grab().save(dir + QStringLiteral("/typetree_expense.png")));

    // An edition with stock links shows every button.
    EditionScope quillon({QStringLiteral("Quillon"), QStringLiteral("Quillon"), 1});
    TFtype_tree full(2);
    full.show();
    QVERIFY(QTest::qWaitForWindowExposed(&full));
    QVERIFY(full.grab().save(dir + QStringLiteral("/typetree_expense_stock.png")));
}

// QTEST_MAIN creates the application object and runs the private slots. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstTypeTreeEditor)
#include "tst_typetreeeditor.moc"
