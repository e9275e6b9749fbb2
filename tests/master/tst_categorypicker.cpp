// The category picker, driven through the real dialog offscreen.
#include "treefixture.h"
#include "testenv.h"

#include "typetreeeditor.h"
#include "categorypicker.h"
#include "qtmessages.h"
#include "stringtable.h"
#include "treeview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>

using namespace castrel;
using castrel::test::storeTree;

namespace {

// Runs PickCategory with a hook that shows the dialog and hands it to drive.
bool pick(const QString &kind, PickedCategory &out, const std::function<void(TFShowTypeTree *)> &drive,
          bool *shown = nullptr)
{
    // Cleared first, so the caller can tell when PickCategory returned without running the dialog.
    if (shown)
        *shown = false;
    // The lambda captures by reference. That is sound only because the hook is removed again
    // before pick returns. The dialog is shown so that visibility, focus and key clicks behave as
    // on a real window; drive may close it, and its result is returned as the exec result.
    ExecHook previous = installExecHook([&](QDialog *d) {
        if (shown)
            *shown = true;
        auto *picker = qobject_cast<TFShowTypeTree *>(d);
        d->show();
        drive(picker);
        return d->result();
    });
    // When PickCategory returns without showing the picker, for an unknown kind or an empty tree,
    // the hook never runs and shown stays false.
    const bool chosen = PickCategory(kind, out);
    // Puts back the hook that was installed before, so the next test starts from the same state.
    installExecHook(previous);
    return chosen;
}

void selectCaption(TFShowTypeTree *d, const QString &caption)
{
    // The recursive, exact search also reaches nested items. With duplicate captions the first
    // match is used.
    const auto found = d->tree()->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY2(!found.isEmpty(), qPrintable(caption));
    d->tree()->setCurrentItem(found.first());
}

void doubleClick(TFShowTypeTree *d, const QString &caption)
{
    const auto found = d->tree()->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!found.isEmpty());
    d->tree()->setCurrentItem(found.first());
    // visualItemRect is in viewport coordinates, which is what mouse events sent to the viewport
    // expect. A single click comes before the double click, as from a real mouse.
    const QPoint at = d->tree()->visualItemRect(found.first()).center();
    QTest::mouseClick(d->tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(d->tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

class TstCategoryPicker : public QObject {
    Q_OBJECT
private slots:
    void onlyLeavesCanBeChosen_data();
    void onlyLeavesCanBeChosen();
    void firstTwoLevelsOpenFocusInTree();
    void returnsMarginAndStockLink();
    void incomeTree();
    void emptyTreeOpensEditor_data();
    void emptyTreeOpensEditor();
    void unknownKind();
    void editedTreeIsPickable();
    void renderPicker();
};

void TstCategoryPicker::onlyLeavesCanBeChosen_data()
{
    // steps is a space-separated script run against the open picker. chosen is the expected return
    // of PickCategory, and caption is the leaf it must hand back.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("caption");
    // How many times the parent-cannot-be-chosen message S(362) must appear. For example, the
    // first row tries a parent once, then a leaf, and expects one message.
    QTest::addColumn<int>("parentMessages");
    QTest::newRow("enter on a parent, then on a leaf") << "select:保养维修 enter check-open select:轮胎 enter" << true << "轮胎" << 1;
    QTest::newRow("button on a parent, then on a leaf") << "select:保险税费 button check-open select:年检 button" << true << "年检" << 1;
    QTest::newRow("button with nothing selected") << "unselect button check-open escape" << false << "" << 0;
    QTest::newRow("double-click on a parent does not choose") << "dclick:路桥停车 check-open escape" << false << "" << 0;
    QTest::newRow("double-click on a leaf") << "dclick:停车费" << true << "停车费" << 0;
    QTest::newRow("escape") << "select:洗车 escape" << false << "" << 0;
    QTest::newRow("close box") << "select:洗车 close" << false << "" << 0;
    // Key presses go to the focused button rather than to the tree.
    QTest::newRow("Enter on the button, on a parent, then on a leaf")
        << "select:保险税费 button-enter check-open select:年检 button-enter" << true << "年检" << 1;
}

void TstCategoryPicker::onlyLeavesCanBeChosen()
{
    QFETCH(QString, steps);
    QFETCH(bool, chosen);
    QFETCH(QString, caption);
    QFETCH(int, parentMessages);
    test::TestEnv env;
    PickedCategory out;
    const bool got = pick(QStringLiteral("Consume"), out, [&](TFShowTypeTree *d) {
        // Each word of the script is one action. They run in order on the dialog while it is
        // shown.
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            // mid(7) strips the seven-character prefix "select:" or "dclick:", leaving the
            // caption.
            if (step.startsWith("select:"))
                selectCaption(d, step.mid(7));
            else if (step.startsWith("dclick:"))
                doubleClick(d, step.mid(7));
            else if (step == "unselect")
                d->tree()->setCurrentItem(nullptr);
            else if (step == "enter")
                QTest::keyClick(d->tree(), Qt::Key_Return);
            else if (step == "button")
                d->findChild<QPushButton *>("BtnSelect")->click();
            else if (step == "button-enter") {
                auto *button = d->findChild<QPushButton *>("BtnSelect");
                // Focus moves to the button so that Return activates it rather than the tree.
                button->setFocus();
                QTest::keyClick(button, Qt::Key_Return);
            }
            else if (step == "escape")
                QTest::keyClick(d->tree(), Qt::Key_Escape);
            else if (step == "close")
                d->close();
            else if (step == "check-open")
                QVERIFY2(d->isVisible() && d->result() == 0, "the dialog closed");
        }
    });
    QCOMPARE(got, chosen);
    QCOMPARE(env.msgs().texts().count(S(362)), parentMessages);
    // Also compared with the total number of messages shown, so no message other than S(362) may
    // appear.
    QCOMPARE(env.msgs().shown.size(), parentMessages);
    if (chosen) {
        QCOMPARE(out.caption, caption);  // the leaf's own caption, without its parents'
        // The returned id must be the one stored for that caption in the consume tree.
        const QString id = env.conn()
                               .scalar(QStringLiteral("select TreeNodeID from TreeStruMx where TreeCode='consume_type' "
                                                      "and TreeNodeCaption='%1'").arg(caption))
                               .toString();
        QCOMPARE(out.id, id);
    }
}

void TstCategoryPicker::firstTwoLevelsOpenFocusInTree()
{
    test::TestEnv env;
    // Six stored rows: A on the first level, B on the second, C on the third, D on the fourth, E
    // on the first and F under E. Only the first two levels are opened, so C stays closed and D
    // stays hidden.
    storeTree(env.conn(), QStringLiteral("consume_type"), {"00:A", "0000:B", "000000:C", "00000000:D", "01:E", "0100:F"});
    PickedCategory out;
    QStringList open;
    QWidget *focus = nullptr;
    QWidget *tree = nullptr;
    QString title, button, name;
    pick(QStringLiteral("Consume"), out, [&](TFShowTypeTree *d) {
        for (const char *c : {"A", "B", "C", "E"})
            if (d->tree()->findItems(c, Qt::MatchExactly | Qt::MatchRecursive).first()->isExpanded())
                open << QString::fromLatin1(c);
        focus = d->focusWidget();
        tree = d->tree();
        title = d->windowTitle();
        name = d->objectName();
        button = d->findChild<QPushButton *>("BtnSelect")->text();
        // The dialog is rejected after the checks; this test only inspects the picker and chooses
        // nothing.
        d->reject();
    });
    QCOMPARE(open, (QStringList{"A", "B", "E"}));
    // Keyboard focus must start in the tree, so arrow keys and Enter work at once.
    QCOMPARE(focus, tree);
    QCOMPARE(title, S(360));
    QCOMPARE(button, S(361));
    QCOMPARE(name, QStringLiteral("FShowTypeTree"));
}

void TstCategoryPicker::returnsMarginAndStockLink()
{
    test::TestEnv env;
    // A stock item with a margin of 30, linked below to the 机油 node.
    env.conn().exec("insert into Stockpile(Stockid,StockName,mlv,cbje,kcje) values('KCH00000003','机油',30,0,0)");
    storeTree(env.conn(), QStringLiteral("consume_type"), {"00:A", "0000:机油", "0001:洗车"}, QStringLiteral("机油"),
              QStringLiteral("KCH00000003"));
    PickedCategory out;
    QVERIFY(pick(QStringLiteral("Consume"), out, [](TFShowTypeTree *d) {
        selectCaption(d, QStringLiteral("机油"));
        // Keypad Enter chooses a leaf; the next pick uses Return, so both keys are covered.
        QTest::keyClick(d->tree(), Qt::Key_Enter);
    }));
    // The id handed back here is the caption itself, as this tree was stored.
    QCOMPARE(out.id, QStringLiteral("机油"));
    QCOMPARE(out.mlv, 30);
    QCOMPARE(out.stockId, QStringLiteral("KCH00000003"));
    QVERIFY(pick(QStringLiteral("Consume"), out, [](TFShowTypeTree *d) {
        selectCaption(d, QStringLiteral("洗车"));
        QTest::keyClick(d->tree(), Qt::Key_Return);
    }));
    QCOMPARE(out.caption, QStringLiteral("洗车"));
    // The same out is filled again. Its margin must fall back to 0 and its stock link to blank.
    // trimmed() allows for an unlinked node whose link is a single space, as loadRecords shows.
    QCOMPARE(out.mlv, 0);
    QVERIFY(out.stockId.trimmed().isEmpty());
}

void TstCategoryPicker::incomeTree()
{
    test::TestEnv env;
    PickedCategory out;
    int tops = 0;
    QVERIFY(pick(QStringLiteral("Earning"), out, [&](TFShowTypeTree *d) {
        tops = d->tree()->topLevelItemCount();
        selectCaption(d, QStringLiteral("保险理赔"));
        QTest::keyClick(d->tree(), Qt::Key_Return);
    }));
    // The income tree as the test database stores it has two top-level items.
    QCOMPARE(tops, 2);  // 报销收入, 其他收入
    QCOMPARE(out.caption, QStringLiteral("保险理赔"));
}

void TstCategoryPicker::emptyTreeOpensEditor_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("treeCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("editor");
    // Each row names the tree that is emptied, the message expected instead of the picker, and the
    // object name of the editor window that must open.
    QTest::newRow("expense") << "Consume" << "consume_type" << S(968) << "Ftype_tree_2";
    QTest::newRow("income") << "Earning" << "earning_type" << S(969) << "Ftype_tree_1";
}

void TstCategoryPicker::emptyTreeOpensEditor()
{
    QFETCH(QString, kind);
    QFETCH(QString, treeCode);
    QFETCH(QString, message);
    QFETCH(QString, editor);
    test::TestEnv env;
    // The editor windows are registered so that PickCategory can open one when the tree is empty.
    registerTypeTreeWindows();
    // Only the rows of this tree code are removed; the other tree stays as it was.
    Statement del = env.conn().prepare(QStringLiteral("delete from TreeStruMx where TreeCode=:t"));
    del.bind("t", treeCode);
    del.exec();
    PickedCategory out;
    bool shown = true;
    QVERIFY(!pick(kind, out, [](TFShowTypeTree *d) { d->reject(); }, &shown));
    QVERIFY(!shown);  // the picker is not shown
    QCOMPARE(env.msgs().texts(), QStringList{message});
    QWidget *opened = nullptr;
    // Finds the editor among the top-level windows. It is deleted afterwards, so it cannot match
    // in the next data row.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == editor)
            opened = w;
    QVERIFY(opened);
    delete opened;
}

void TstCategoryPicker::unknownKind()
{
    test::TestEnv env;
    PickedCategory out;
    bool shown = true;
    // A kind with no tree behind it: false is returned, nothing is shown and no message is given.
    QVERIFY(!pick(QStringLiteral("Loan"), out, [](TFShowTypeTree *d) { d->reject(); }, &shown));
    QVERIFY(!shown);
    QVERIFY(env.msgs().shown.isEmpty());
}

// The expense tree reshaped, renamed and extended in the editor, saved, and
// picked from.
void TstCategoryPicker::editedTreeIsPickable()
{
    test::TestEnv env;
    {
        // The 2 matches the expense editor's object name, Ftype_tree_2, in emptyTreeOpensEditor;
        // the changes are picked from Consume below.
        TFtype_tree editor(2);
        const auto item = [&](const QString &c) {
            return editor.tree()->findItems(c, Qt::MatchExactly | Qt::MatchRecursive).value(0);
        };
        editor.tree()->setCurrentItem(item(QStringLiteral("充电")));
        // Moves 充电 out of its parent. As in the typetree move rules, it then stands before its old
        // parent.
        editor.findChild<QAction *>("ActOut")->trigger();  // a top-level leaf now
        item(QStringLiteral("罚款"))->setText(0, QStringLiteral("违章罚款单"));
        editor.tree()->setCurrentItem(item(QStringLiteral("洗车")));
        // Adds an item named S(241) next to 洗车. The next line finds it by that default name and
        // renames it.
        editor.findChild<QAction *>("ActNew")->trigger();
        item(S(241))->setText(0, QStringLiteral("打蜡"));
        editor.findChild<QAction *>("ActSave")->trigger();
        // Saving must end with message S(313).
        QCOMPARE(env.msgs().lastText(), S(313));
    }
    const QString waxId = env.conn().scalar("select TreeNodeID from TreeStruMx where TreeNodeCaption='打蜡'").toString();
    // The new node gets an id starting with TID when saved.
    QVERIFY(waxId.startsWith(QStringLiteral("TID")));
    QStringList tops;
    PickedCategory out;
    QVERIFY(pick(QStringLiteral("Consume"), out, [&](TFShowTypeTree *d) {
        for (int i = 0; i < d->tree()->topLevelItemCount(); ++i)
            tops << d->tree()->topLevelItem(i)->text(0);
        selectCaption(d, QStringLiteral("打蜡"));
        QTest::keyClick(d->tree(), Qt::Key_Return);
    }));
    // 充电 moved out before its top-level parent and so must come first.
    QCOMPARE(tops.first(), QStringLiteral("充电"));
    QCOMPARE(out.id, waxId);
    QCOMPARE(out.caption, QStringLiteral("打蜡"));
    QVERIFY(pick(QStringLiteral("Consume"), out, [&](TFShowTypeTree *d) {
        selectCaption(d, QStringLiteral("充电"));
        QTest::keyClick(d->tree(), Qt::Key_Return);
    }));
    QCOMPARE(out.caption, QStringLiteral("充电"));
    QVERIFY(pick(QStringLiteral("Consume"), out, [&](TFShowTypeTree *d) {
        selectCaption(d, QStringLiteral("违章罚款单"));
        QTest::keyClick(d->tree(), Qt::Key_Return);
    }));
    QCOMPARE(out.caption, QStringLiteral("违章罚款单"));
}

void TstCategoryPicker::renderPicker()
{
    test::TestEnv env;
    PickedCategory out;
    pick(QStringLiteral("Consume"), out, [](TFShowTypeTree *d) {
        selectCaption(d, QStringLiteral("车船税"));
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
        QDir().mkpath(dir);
        // Unlike shot() in the other tests, this checks that the picture was written.
        QVERIFY(d->grab().save(dir + QStringLiteral("/categorypicker.png")));
        // Rejected after the picture, since the test only wants the image.
        d->reject();
    });
}

QTEST_MAIN(TstCategoryPicker)
#include "tst_categorypicker.moc"
