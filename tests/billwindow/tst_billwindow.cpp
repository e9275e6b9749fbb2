// The income and expense bill windows on the real widgets, offscreen: the
// column set-up by edition, typed values, the row checks' messages and focus,
// the expense grid's right-click menu, modify mode, loading a day, a whole
// bill entered through the widgets and saved twice with the ledger checked,
// opening one entry, the openers; and a picture of an expense bill.
#include "billwindow.h"

#include "categorypicker.h"
#include "entryopeners.h"
#include "grid.h"
#include "griddelegates.h"
#include "ledgercheck.h"
#include "pickers.h"
#include "qtmessages.h"
#include "session.h"
#include "stringtable.h"
#include "sysutil.h"
#include "sysvalue.h"
#include "testenv.h"
#include "windows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <deque>
#include <memory>

using namespace castrel;
using castrel::test::TestEnv;

namespace {

// The admin's id and the fixed day every bill window is set to, so saved rows can be found by
// date.
const QString kAdmin = QStringLiteral("HRH00000001");
const QDate kDay(2024, 3, 15);

// The user is reset first so no field from an earlier test lingers; init calls this before every
// test.
void logInAdmin()
{
    CurrentUser = TuserLog{};
    CurrentUser.UserId = kAdmin;
    CurrentUser.UserCode = QStringLiteral("admin");
    CurrentUser.UserName = S(840);
    CurrentUser.Admin = true;
    CurrentUser.query = true;
}

// Answers our modal dialogs in order; records the class of each.
class Dialogs {
public:
    using Step = std::function<int(QDialog *)>;
    // Every modal dialog passes through this hook, and its class name is recorded with the
    // namespace, e.g. "castrel::TFShowTypeTree". Queued steps answer dialogs first in, first out;
    // with none queued, the dialog is rejected.
    Dialogs()
    {
        previous_ = installExecHook([this](QDialog *d) {
            seen << QString::fromLatin1(d->metaObject()->className());
            if (steps.empty())
                return int(QDialog::Rejected);
            Step s = steps.front();
            steps.pop_front();
            return s(d);
        });
    }
    // Puts the previous hook back, so queued steps end with the Dialogs object.
    ~Dialogs() { installExecHook(previous_); }

    // The category picker choosing a leaf by caption.
    void pickCategory(const QString &caption)
    {
        steps.push_back([caption](QDialog *d) {
            auto *p = qobject_cast<TFShowTypeTree *>(d);
            if (!p)
                return int(QDialog::Rejected);
            const auto found = p->tree()->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
            if (found.isEmpty())
                return int(QDialog::Rejected);
            p->tree()->setCurrentItem(found.first());
            p->choose();
            return p->result();
        });
    }
    // Returns a fixed result without touching the dialog.
    void answer(int result)
    {
        steps.push_back([result](QDialog *) { return result; });
    }

    QStringList seen;
    std::deque<Step> steps;

private:
    ExecHook previous_;
};

// Expense gets a TFConsume and income a TFearning. The window is shown and made active because key
// clicks need an active window. The date is set to kDay so the rows land on that day.
std::unique_ptr<TFBill> makeWindow(BillKind kind)
{
    std::unique_ptr<TFBill> w(kind == BillKind::Expense ? static_cast<TFBill *>(new TFConsume) : new TFearning);
    w->resize(1100, 520);
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("window not active");
    w->dayPicker()->setDate(kDay);
    w->focusGrid();
    return w;
}

// Null when the grid's delegate is not a GridDelegate.
QWidget *openEditor(Grid *g)
{
    auto *d = qobject_cast<GridDelegate *>(g->itemDelegate());
    return d ? d->openEditor() : nullptr;
}

// Types text into a cell of the current row through its editor and
// confirms it with Enter.
void typeCell(Grid *g, const QString &field, const QString &text)
{
    g->setCurrentField(field);
    if (!g->isEditingCell())
        g->edit(g->currentIndex());
    QWidget *e = openEditor(g);
    QVERIFY2(e, qPrintable(field));
    if (auto *combo = qobject_cast<QComboBox *>(e))
        combo->setEditText(text);
    else if (auto *line = qobject_cast<QLineEdit *>(e))
        line->setText(text);
    else
        QFAIL("no text editor");
    QTest::keyClick(e, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// The cell's rectangle in viewport coordinates.
QRect cellRect(Grid *g, int row, const QString &field)
{
    return g->visualRect(g->model()->index(row, g->columnOf(field)));
}

// One row through the widgets: the category by the way given, then the
// amount, the remark and (expense) the odometer.
enum class PickBy { Typing, DoubleClick, Button };
// The picker's answer is queued before anything opens it. A typed letter, a double click or the
// cell's button must each open exactly one dialog, the picker, leaving the category set and the
// cursor on the amount. The double click lands 20 px left of the centre, away from the button. The
// odometer is typed only for a non-null string, so "" would still be typed but QString() is not.
void enterRow(TFBill &w, Dialogs &dialogs, PickBy by, const QString &category, const QString &amount,
              const QString &remark, const QString &odometer = QString())
{
    Grid *g = w.grid();
    const int before = dialogs.seen.size();
    dialogs.pickCategory(category);
    g->setCurrentField(QStringLiteral("recordtype"));
    const int row = g->currentIndex().row();
    switch (by) {
    case PickBy::Typing:
        QTest::keyClick(g, Qt::Key_J);
        break;
    case PickBy::DoubleClick:
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, Qt::NoModifier,
                           cellRect(g, row, QStringLiteral("recordtype")).center() - QPoint(20, 0));
        break;
    case PickBy::Button: {
        auto *d = qobject_cast<GridDelegate *>(g->itemDelegate());
        const QModelIndex idx = g->model()->index(row, g->columnOf(QStringLiteral("recordtype")));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier,
                          d->buttonRect(g->visualRect(idx), idx).center());
        break;
    }
    }
    QCOMPARE(dialogs.seen.size(), before + 1);
    QCOMPARE(dialogs.seen.last(), QStringLiteral("castrel::TFShowTypeTree"));
    QCOMPARE(w.bill().buffer().currentText(QStringLiteral("recordtype")), category);
    // Moving on: the amount column follows the category.
    QCOMPARE(g->currentField(), QStringLiteral("Rmoney"));
    typeCell(g, QStringLiteral("Rmoney"), amount);
    typeCell(g, QStringLiteral("remark"), remark);
    if (!odometer.isNull())
        typeCell(g, QStringLiteral("piaohao"), odometer);
}

// Captions come in visual order, and hidden columns are skipped.
QStringList visibleHeaders(Grid *g)
{
    QStringList l;
    QHeaderView *h = g->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (!g->isColumnHidden(c))
            l << g->model()->headerData(c, Qt::Horizontal).toString();
    }
    return l;
}

int count(Connection &c, const QString &sql)
{
    return c.scalar(sql).toInt();
}

// A missing account gives a default Money rather than an error.
Money balanceOf(Connection &c, const QString &bankId)
{
    Statement s = c.prepare(QStringLiteral("select RMoney from BankType where BankId=:b"));
    s.bind(QStringLiteral("b"), bankId);
    return s.next() ? s.money(0) : Money();
}

// An empty string means the ledger agrees; otherwise QCOMPARE prints every difference found.
QString ledgerDifferences(Connection &c)
{
    QStringList l;
    for (const LedgerDifference &d : checkLedger(c))
        l << d.text();
    return l.join(QLatin1Char('\n'));
}

// A saved day of two expense rows, written through the window.
void saveTwoRows(TFBill &w, Dialogs &dialogs)
{
    enterRow(w, dialogs, PickBy::Typing, QStringLiteral("加油"), QStringLiteral("300"), QStringLiteral("92号"));
    w.newRow();
    enterRow(w, dialogs, PickBy::Typing, QStringLiteral("洗车"), QStringLiteral("25"), QStringLiteral("精洗"));
    QCOMPARE(w.save(), Bill::SaveResult::Saved);
}

} // namespace

class TstBillWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { logInAdmin(); }

    // Columns: bill kind, edition name, edition level, and the visible captions in order.
    void columnSetUp_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("edition");
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("expense, this edition")
            << int(BillKind::Expense) << QStringLiteral("Tesmira") << 0
            << QStringList{S(322), S(323), S(324), S(325), S(326), S(3640), S(109), S(834), S(3641), S(3644),
                           S(3642), S(3643)};
        QTest::newRow("income, this edition")
            << int(BillKind::Income) << QStringLiteral("Tesmira") << 0
            << QStringList{S(369), S(370), S(371), S(674), S(372), S(283), S(109), S(486), S(798)};
        QTest::newRow("expense, Orvanel") << int(BillKind::Expense) << QStringLiteral("Orvanel") << 1
                                          << QStringList{S(322), S(323), S(324), S(325), S(326), S(109)};
        QTest::newRow("expense, richer edition")
            << int(BillKind::Expense) << QStringLiteral("Brevant") << 2
            << QStringList{S(322), S(323), S(324), S(325), S(326), S(283), S(109), S(486), S(802)};
    }
    void columnSetUp()
    {
        QFETCH(int, kind);
        QFETCH(QString, edition);
        QFETCH(int, level);
        QFETCH(QStringList, captions);
        TestEnv env;
        // The edition holds only while scope lives, so the next test starts from the default
        // again.
        EditionScope scope(Edition{edition, QStringLiteral("Castrel"), level});
        auto w = makeWindow(BillKind(kind));
        const BillKindInfo &k = billKindInfo(BillKind(kind));
        QCOMPARE(w->objectName(), k.day.windowName);
        QCOMPARE(w->windowTitle(), S(k.day.title));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("LblTitle"))->text(), S(k.day.title));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("LblPerson"))->text(), S(k.day.personLabel));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("LblDate"))->text(), S(365));
        QCOMPARE(visibleHeaders(w->grid()), captions);
        // Widths in characters, where the room is there for every column:
        // the category column is wider than the amount.
        Grid *g = w->grid();
        // At 1700 px there is room for every column, so the widths reflect their settings rather
        // than squeezing.
        w->resize(1700, 520);
        QCoreApplication::processEvents();
        QVERIFY(g->columnWidth(g->columnOf(QStringLiteral("recordtype")))
                > g->columnWidth(g->columnOf(QStringLiteral("Rmoney"))));
        // Fonts: the window's and the bill grid's.
        QCOMPARE(w->font().pointSize(), S(775).toInt());
        QCOMPARE(g->font().pointSize(), S(777).toInt());
        // Toolbar, left to right; the draw button only above level 1.
        QStringList toolbar;
        for (QAction *a : w->findChild<QToolBar *>(QStringLiteral("ToolBar1"))->actions())
            if (!a->isSeparator())
                toolbar << a->text();
        // Separators are skipped. The fifth caption depends on the bill kind.
        QCOMPARE(toolbar, (QStringList{S(231), S(88), S(957), S(958), k.drawCaption, S(94), S(95)}));
        // True only for the level 2 row.
        QCOMPARE(w->action(QStringLiteral("ActDraw"))->isVisible(), level > 1);
        QVERIFY(!w->action(QStringLiteral("ActSave"))->icon().isNull());
        // The person box offers the persons with the user selected.
        QCOMPARE(w->personBox()->currentText(), S(840));
        // The footer text of the category column.
        QCOMPARE(g->footerText(QStringLiteral("recordtype")), S(102));
    }

    void withoutAnAccountNoBillStarts()
    {
        TestEnv env;
        // Setting Iskzf=0 on every account leaves the expense bill with none to offer.
        env.conn().exec(QStringLiteral("update BankType set Iskzf=0"));
        auto w = makeWindow(BillKind::Expense);
        // The missing account is told once, when the window opens.
        QCOMPARE(env.msgs().texts(), QStringList{S(669)});
        QVERIFY(!w->bill().isReady());
        QCOMPARE(w->bill().buffer().rowCount(), 0);
        env.msgs().clear();
        // A key, the new-row action and a save all leave the bill empty and say nothing more.
        QTest::keyClick(w->grid(), Qt::Key_Down);
        w->action(QStringLiteral("ActNewRow"))->trigger();
        QCOMPARE(w->save(), Bill::SaveResult::Refused);
        QCOMPARE(w->bill().buffer().rowCount(), 0);
        QVERIFY(env.msgs().texts().isEmpty());
        // The income bill offers every account, so it starts.
        for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
            w->resize(size);
            QCoreApplication::processEvents();
            QVERIFY(w->grab().save(QCoreApplication::applicationDirPath()
                                   + QStringLiteral("/billwindow_expense_%1.png").arg(size.width())));
        }
        auto income = makeWindow(BillKind::Income);
        QVERIFY(income->bill().isReady());
    }

    // Columns: the field, the typed text, the cell's text afterwards, and the expected message (""
    // for none). For a refused amount the cell keeps the 10 that enterRow typed, shown as 10.00. A
    // refused account or an unknown person keeps the row's earlier value. A non-whole odometer
    // reading clears the cell.
    void typedValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");     // the cell afterwards
        QTest::addColumn<QString>("message");   // "" for none
        QTest::newRow("amount") << "Rmoney" << "12.5" << "12.50" << "";
        QTest::newRow("amount not a number") << "Rmoney" << "12元" << "10.00" << "\"12元\"" + S(333);
        QTest::newRow("account offered") << "BankId" << "银行卡" << "银行卡" << "";
        QTest::newRow("account not offered") << "BankId" << "存折" << "现金" << "";
        QTest::newRow("person offered") << "Customer" << "李四" << "李四" << "";
        QTest::newRow("person unknown") << "Customer" << "王五" << S(840) << "";
        // Kept as typed; shown without the trailing blank.
        QTest::newRow("odometer whole km") << "piaohao" << " 12345 " << " 12345" << "";
        QTest::newRow("odometer not whole km") << "piaohao" << "12345.5" << "" << S(1450);
    }
    void typedValues()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        TestEnv env;
        Connection &c = env.conn();
        // Of the two accounts, only the first has Iskzf=-1, so the second is the one the expense
        // cell does not offer.
        c.exec(QStringLiteral("insert into BankType(BankId,BankName,ShortName,RMoney,Iskzf,Beactive)"
                              " values('BAK00000002','银行卡','银行卡',0,-1,-1),('BAK00000003','存折','存折',0,0,-1)"));
        c.exec(QStringLiteral("insert into UserDoc(userid,UserCode,UserName,UserPassword,Admin,query)"
                              " values('HRH00000002','li','李四','',0,-1)"));
        auto w = makeWindow(BillKind::Expense);
        Dialogs dialogs;
        // A full row is entered first, so every typed value replaces an existing one.
        enterRow(*w, dialogs, PickBy::Typing, QStringLiteral("加油"), QStringLiteral("10"), QStringLiteral("x"));
        // Clears what the set-up said so only the typed value's message is compared.
        env.msgs().clear();
        RecordBuffer &b = w->bill().buffer();
        const int row = b.currentRow();
        typeCell(w->grid(), field, text);
        QCOMPARE(b.displayText(row, b.fieldIndex(field)), shown);
        QCOMPARE(env.msgs().texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    // Enter goes from editable cell to editable cell, out of an editor too,
    // then to the next row's first cell (a new row after the last); a
    // refused text keeps the cursor in its cell.
    void enterWalksTheEditableCells()
    {
        TestEnv env;
        auto w = makeWindow(BillKind::Expense);
        Dialogs dialogs;
        Grid *g = w->grid();
        RecordBuffer &b = w->bill().buffer();
        // Return goes to whatever has focus, the open editor or the grid, so it works both inside
        // and outside an editor.
        auto enter = [] {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QTest::keyClick(focus, Qt::Key_Return);
            QCoreApplication::processEvents();
        };
        auto typeHere = [&](const QString &text) {
            if (!g->isEditingCell())
                g->edit(g->currentIndex());
            QCoreApplication::processEvents();
            auto *line = qobject_cast<QLineEdit *>(openEditor(g));
            QVERIFY(line);
            line->setText(text);
            enter();
        };
        dialogs.pickCategory(QStringLiteral("加油"));
        g->setCurrentField(QStringLiteral("recordtype"));
        QTest::keyClick(g, Qt::Key_J);
        QCOMPARE(g->currentField(), QStringLiteral("Rmoney"));
        typeHere(QStringLiteral("25"));
        QCOMPARE(g->currentField(), QStringLiteral("BankId"));
        // These cells are passed through without typing.
        for (const char *next : {"Rdate", "Customer", "VehicleName", "remark"}) {
            enter();
            QCOMPARE(g->currentField(), QString::fromLatin1(next));
        }
        typeHere(QStringLiteral("92号"));
        QCOMPARE(g->currentField(), QStringLiteral("piaohao"));
        env.msgs().clear();
        // The refusal keeps the cursor on the odometer, so the next typing lands in the same cell.
        typeHere(QStringLiteral("12345.5"));
        QCOMPARE(env.msgs().texts(), QStringList{S(1450)});
        QCOMPARE(g->currentField(), QStringLiteral("piaohao"));
        typeHere(QStringLiteral("12345"));
        // The litres, then past the price (read-only) to the two marks.
        QCOMPARE(g->currentField(), QStringLiteral("FuelQty"));
        typeHere(QStringLiteral("3.2"));
        QCOMPARE(g->currentField(), QStringLiteral("FullFill"));
        enter();
        QCOMPARE(g->currentField(), QStringLiteral("MissedFill"));
        enter();
        QCOMPARE(b.rowCount(), 2);
        QCOMPARE(g->currentIndex().row(), 1);
        QCOMPARE(g->currentField(), QStringLiteral("recordtype"));
        QCOMPARE(b.text(0, QStringLiteral("piaohao")), QStringLiteral("12345"));
        // 25 / 3.2 = 7.8125, stored as 7.81.
        QCOMPARE(b.real(0, QStringLiteral("UnitPrice")), 7.81);  // 25 / 3.2
        // An untouched new row is not followed by another.
        g->setCurrentField(QStringLiteral("MissedFill"));
        enter();
        QCOMPARE(b.rowCount(), 2);

        // The income bill's last column is read-only: from the one before,
        // Enter goes to the next row.
        auto income = makeWindow(BillKind::Income);
        Grid *ig = income->grid();
        dialogs.pickCategory(QStringLiteral("油费报销"));
        ig->setCurrentField(QStringLiteral("recordtype"));
        QTest::keyClick(ig, Qt::Key_J);
        // The amount is set through the bill rather than the grid.
        QVERIFY(income->bill().typeAmount(QStringLiteral("100")));
        ig->setCurrentField(QStringLiteral("piaohao"));
        QTest::keyClick(ig, Qt::Key_Return);
        QCOMPARE(income->bill().buffer().rowCount(), 2);
        QCOMPARE(ig->currentField(), QStringLiteral("recordtype"));
    }

    // Columns: the set-up name, the string number of the single message, and the field the cursor
    // should end on. A row with only a remark is refused for its account, like a row with no
    // account.
    void rowChecks_data()
    {
        QTest::addColumn<QString>("setUp");   // what the row is given
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("amount without category") << "amount" << 328 << "recordtype";
        QTest::newRow("category without amount") << "category" << 329 << "Rmoney";
        QTest::newRow("amount 0") << "zero" << 329 << "Rmoney";
        QTest::newRow("no account") << "noAccount" << 330 << "BankId";
        QTest::newRow("no date") << "noDate" << 331 << "Rdate";
        QTest::newRow("no person") << "noPerson" << 332 << "Customer";
        QTest::newRow("only a remark") << "remark" << 330 << "BankId";
    }
    void rowChecks()
    {
        QFETCH(QString, setUp);
        QFETCH(int, message);
        QFETCH(QString, focus);
        TestEnv env;
        auto w = makeWindow(BillKind::Expense);
        Dialogs dialogs;
        Grid *g = w->grid();
        RecordBuffer &b = w->bill().buffer();
        QCOMPARE(b.rowCount(), 1);  // the empty row a new bill offers
        if (setUp == QLatin1String("amount")) {
            typeCell(g, QStringLiteral("Rmoney"), QStringLiteral("5"));
        } else if (setUp == QLatin1String("remark")) {
            typeCell(g, QStringLiteral("remark"), QStringLiteral("只有备注"));
        } else {
            dialogs.pickCategory(QStringLiteral("停车费"));
            g->setCurrentField(QStringLiteral("recordtype"));
            QTest::keyClick(g, Qt::Key_T);
            if (setUp == QLatin1String("zero"))
                typeCell(g, QStringLiteral("Rmoney"), QStringLiteral("0"));
            else if (setUp != QLatin1String("category"))
                typeCell(g, QStringLiteral("Rmoney"), QStringLiteral("8"));
            // Blanks the widgets cannot type (the pick lists refuse them).
            if (setUp == QLatin1String("noAccount"))
                b.setValue(QStringLiteral("BankId"), QStringLiteral("  "));
            if (setUp == QLatin1String("noDate"))
                b.setValue(QStringLiteral("Rdate"), QVariant());
            if (setUp == QLatin1String("noPerson"))
                b.setValue(QStringLiteral("Customer"), QString());
        }
        // The cursor starts on the remark, so any move to the focus field is made by the check
        // itself.
        g->setCurrentField(QStringLiteral("remark"));
        QCoreApplication::processEvents();
        env.msgs().clear();
        QTest::keyClick(g, Qt::Key_Down);  // storing the row
        // Storing the row says its fault once, with caption S(82). The cursor is put on the faulty
        // field, and the row stays in edit with no row added.
        QCOMPARE(env.msgs().texts(), QStringList{S(message)});  // told once
        QCOMPARE(env.msgs().shown.first().caption, S(82));
        QCOMPARE(g->currentField(), focus);
        QCOMPARE(b.rowCount(), 1);
        QVERIFY(b.isEditing());
        // Saving is refused the same way and writes nothing.
        env.msgs().clear();
        // Save repeats the same message and writes no entry.
        QCOMPARE(w->save(), Bill::SaveResult::Refused);
        QCOMPARE(env.msgs().texts(), QStringList{S(message)});
        QCOMPARE(count(env.conn(), QStringLiteral("select count(*) from consume_record")), 0);
    }

    void untouchedRowIsNoEntry()
    {
        TestEnv env;
        auto w = makeWindow(BillKind::Expense);
        QCOMPARE(w->bill().buffer().rowCount(), 1);  // the empty row a new bill offers
        // A bill with only its offered empty row refuses to save, with S(273).
        QCOMPARE(w->save(), Bill::SaveResult::Refused);
        QCOMPARE(env.msgs().texts(), QStringList{S(273)});
        QCOMPARE(count(env.conn(), QStringLiteral("select count(*) from consume_record")), 0);
    }

    void rightClickMenuAndModifyMode()
    {
        TestEnv env;
        auto w = makeWindow(BillKind::Expense);
        Dialogs dialogs;
        RecordBuffer &b = w->bill().buffer();
        QAction *add = w->findChild<QAction *>(QStringLiteral("MenuAdd"));
        QAction *del = w->findChild<QAction *>(QStringLiteral("MenuDelete"));
        QVERIFY(add && del);
        QCOMPARE(add->text(), QStringLiteral("增加"));
        QCOMPARE(del->text(), QStringLiteral("删除"));
        QCOMPARE(w->grid()->contextMenuPolicy(), Qt::CustomContextMenu);

        // "增加" adds nothing to an empty bill.
        b.cancel();
        QVERIFY(b.isEmpty());
        add->trigger();
        QVERIFY(b.isEmpty());
        w->focusGrid();

        enterRow(*w, dialogs, PickBy::Typing, QStringLiteral("加油"), QStringLiteral("300"), QStringLiteral("a"));
        // The row is added after the current one and becomes current.
        add->trigger();
        QCOMPARE(b.rowCount(), 2);
        QCOMPARE(b.currentRow(), 1);
        enterRow(*w, dialogs, PickBy::Typing, QStringLiteral("洗车"), QStringLiteral("25"), QStringLiteral("b"));

        // "删除" asks; Cancel keeps the row, OK deletes it.
        env.msgs().clear();
        // Each answer is queued before the delete that asks.
        env.msgs().answer(MsgAnswer::Cancel);
        del->trigger();
        QCOMPARE(env.msgs().texts(), QStringList{S(321)});
        QCOMPARE(b.rowCount(), 2);
        env.msgs().answer(MsgAnswer::Ok);
        del->trigger();
        QCOMPARE(b.rowCount(), 1);

        // The income bill has no such menu.
        for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
            w->resize(size);
            QCoreApplication::processEvents();
            QVERIFY(w->grab().save(QCoreApplication::applicationDirPath()
                                   + QStringLiteral("/billwindow_expense_%1.png").arg(size.width())));
        }
        auto income = makeWindow(BillKind::Income);
        QVERIFY(!income->findChild<QAction *>(QStringLiteral("MenuAdd")));
        QCOMPARE(income->grid()->contextMenuPolicy(), Qt::NoContextMenu);

        // Modify mode takes no new rows: Down, New row and "增加".
        QCOMPARE(w->save(), Bill::SaveResult::Saved);
        w->dayPicker()->setDate(kDay);
        QCOMPARE(w->modify(), Bill::LoadResult::Loaded);
        QCOMPARE(w->bill().mode(), Bill::Mode::Modify);
        QCOMPARE(b.rowCount(), 1);
        w->grid()->setFocus();
        QTest::keyClick(w->grid(), Qt::Key_Down);
        w->action(QStringLiteral("ActNewRow"))->trigger();
        add->trigger();
        QCOMPARE(b.rowCount(), 1);
        QVERIFY(!b.isEditing());
        // Drawing is refused while a loaded day is open (after the question
        // whether to drop the rows).
        env.msgs().clear();
        w->draw();
        // The discard question S(334) comes first; after it, S(337) refuses the drawing and the
        // row stays.
        QCOMPARE(env.msgs().texts(), (QStringList{S(334), S(337)}));
        QCOMPARE(b.rowCount(), 1);
    }

    // The day query failing: the expense bill leaves it to the general error
    // report (the engine's text), the income bill says so itself.
    void failingDayQuery_data()
    {
        // Columns: kind, the message's caption, its icon, and the string number the text begins
        // with (0 to skip that check).
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("lead");  // string the message starts with, 0 for none
        QTest::newRow("expense") << int(BillKind::Expense) << S(82) << int(MsgIcon::Error) << 0;
        QTest::newRow("income") << int(BillKind::Income) << QString() << int(MsgIcon::None) << 375;
    }
    void failingDayQuery()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QFETCH(int, lead);
        TestEnv env;
        auto w = makeWindow(BillKind(kind));
        env.msgs().clear();
        // The fault is armed only around the day query and is switched off right after, so the
        // checks below can use the database.
        env.conn().failStatementAfter(1);
        QCOMPARE(w->modify(), Bill::LoadResult::Cancelled);
        env.conn().failStatementAfter(0);
        QCOMPARE(env.msgs().shown.size(), 1);
        const MessageRequest &m = env.msgs().shown.first();
        QCOMPARE(m.caption, caption);
        QCOMPARE(int(m.icon), icon);
        QVERIFY(!m.text.isEmpty());
        // The income text begins with S(375) and a carriage return, with the details after it.
        if (lead)
            QVERIFY(m.text.startsWith(S(lead) + QLatin1Char('\r')));
        // The failed load leaves the bill in new mode.
        QCOMPARE(w->bill().mode(), Bill::Mode::New);
    }

    void loadingADay()
    {
        TestEnv env;
        Connection &c = env.conn();
        auto w = makeWindow(BillKind::Expense);
        Dialogs dialogs;
        RecordBuffer &b = w->bill().buffer();

        // A fresh bill's empty row is no unsaved work: no question, and an
        // empty day says so.
        env.msgs().clear();
        // The empty day is reported as the date followed by S(335).
        QCOMPARE(w->modify(), Bill::LoadResult::Empty);
        QCOMPARE(env.msgs().texts(), QStringList{QStringLiteral("2024-03-15") + S(335)});
        QCOMPARE(w->bill().mode(), Bill::Mode::New);

        // Rows entered: the discard question; Cancel keeps them.
        w->focusGrid();
        enterRow(*w, dialogs, PickBy::Typing, QStringLiteral("加油"), QStringLiteral("300"), QStringLiteral("a"));
        env.msgs().clear();
        env.msgs().answer(MsgAnswer::Cancel);
        QCOMPARE(w->modify(), Bill::LoadResult::Cancelled);
        QCOMPARE(env.msgs().texts(), QStringList{S(334)});
        QCOMPARE(b.rowCount(), 1);

        // A day holding an entry of a goods bill: rows cannot be added or
        // deleted.
        c.exec(QStringLiteral(
            "insert into consume_record(recordid,recordtype,rmoney,BankId,remark,userid,Customer,rdate,rtime,"
            "TreeNodeID,TypeId,Stockid,mlv,Linkid,piaohao,usuf,djbh) values('XFH00000100','配件',50,'BAK00000001',' ',"
            "'HRH00000001','HRH00000001','2024-03-15','10:00:00',' ',' ',' ',0,' ',' ',0,'SP0001')"));
        c.exec(QStringLiteral("update BankType set RMoney=RMoney-50 where BankId='BAK00000001'"));
        // Ok answers the question about the unsaved row, so the load goes ahead.
        env.msgs().answer(MsgAnswer::Ok);
        QCOMPARE(w->modify(), Bill::LoadResult::Loaded);
        QCOMPARE(b.rowCount(), 1);
        QCOMPARE(b.currentText(QStringLiteral("recordtype")), QStringLiteral("配件"));
        // New and delete rows are disabled while save stays enabled; saving is still refused, with
        // S(977).
        QVERIFY(!w->action(QStringLiteral("ActDeleteRow"))->isEnabled());
        QVERIFY(!w->action(QStringLiteral("ActNewRow"))->isEnabled());
        QVERIFY(w->action(QStringLiteral("ActSave"))->isEnabled());
        env.msgs().clear();
        QCOMPARE(w->save(), Bill::SaveResult::Refused);
        QCOMPARE(env.msgs().texts(), QStringList{S(977)});
    }

    void wholeBillSavedTwice()
    {
        TestEnv env;
        Connection &c = env.conn();
        auto w = makeWindow(BillKind::Expense);
        Dialogs dialogs;
        Grid *g = w->grid();
        RecordBuffer &b = w->bill().buffer();

        // Three rows, the category chosen each way the window offers.
        enterRow(*w, dialogs, PickBy::Typing, QStringLiteral("加油"), QStringLiteral("300"), QStringLiteral("中石化 92号"),
                 QStringLiteral("12345"));
        w->newRow();
        QCOMPARE(b.rowCount(), 2);
        enterRow(*w, dialogs, PickBy::DoubleClick, QStringLiteral("停车费"), QStringLiteral("15.5"), QStringLiteral("商场"));
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(b.rowCount(), 3);
        enterRow(*w, dialogs, PickBy::Button, QStringLiteral("洗车"), QStringLiteral("30"), QStringLiteral("精洗"));
        // Entering the remark column opens its editor for free text.
        g->setCurrentField(QStringLiteral("Rdate"));
        g->setCurrentField(QStringLiteral("remark"));
        QTRY_VERIFY(g->isEditingCell());
        QVERIFY(openEditor(g)->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(openEditor(g)->property("imeName").isValid());
        // 300 + 15.5 + 30 = 345.50.
        QCOMPARE(g->footerText(QStringLiteral("Rmoney")), QStringLiteral("345.50"));

        // Saved without a report template: the plain confirmation, then a new bill.
        env.msgs().clear();
        QCOMPARE(w->save(), Bill::SaveResult::Saved);
        QCOMPARE(env.msgs().texts(), QStringList{S(313)});
        QCOMPARE(w->bill().mode(), Bill::Mode::New);
        // After saving, a new bill starts on today's date with at most its offered empty row.
        QVERIFY(b.rowCount() <= 1);
        QCOMPARE(w->dayPicker()->date(), QDate::currentDate());
        QCOMPARE(count(c, QStringLiteral("select count(*) from consume_record where RecordId like 'XFH%' and Rdate='2024-03-15'")), 3);
        // The odometer is stored as typed, with its trailing blank.
        QCOMPARE(c.scalar(QStringLiteral("select piaohao from consume_record where recordtype='加油'")).toString(),
                 QStringLiteral("12345 "));
        // Three expenses from the one account: 0 - 345.50, i.e. -34550 cents.
        QCOMPARE(balanceOf(c, QStringLiteral("BAK00000001")), -Money::fromCents(34550));
        QCOMPARE(ledgerDifferences(c), QString());

        // The day again: change an amount, delete a row, save with the
        // report template present: the print prompt, answered "取消".
        QVERIFY(QFile::copy(QStringLiteral(CASTREL_SOURCE_DIR "/res/templates/Payout.fr3"),
                            env.file(QStringLiteral("Payout.fr3"))));
        w->dayPicker()->setDate(kDay);
        env.msgs().clear();
        QCOMPARE(w->modify(), Bill::LoadResult::Loaded);
        QVERIFY(env.msgs().texts().isEmpty());  // the offered empty row is no unsaved work
        QCOMPARE(b.rowCount(), 3);
        b.setCurrentRow(1);
        // The parking row goes from 15.5 to 20, and the car-wash row of 30 is deleted. The account
        // then stands at -(300 + 20) = -320.
        typeCell(g, QStringLiteral("Rmoney"), QStringLiteral("20"));
        b.setCurrentRow(2);
        env.msgs().answer(MsgAnswer::Ok);
        w->deleteRow();
        QCOMPARE(b.rowCount(), 2);
        dialogs.answer(TFPrintMegBox::Cancel);
        env.msgs().clear();
        QCOMPARE(w->save(), Bill::SaveResult::Saved);
        QCOMPARE(dialogs.seen.last(), QStringLiteral("castrel::TFPrintMegBox"));
        QVERIFY(env.msgs().texts().isEmpty());
        QCOMPARE(count(c, QStringLiteral("select count(*) from consume_record where Rdate='2024-03-15'")), 2);
        QCOMPARE(c.scalar(QStringLiteral("select rmoney from consume_record where recordtype='停车费'")).toLongLong(),
                 Money::fromUnits(20).raw());
        QCOMPARE(balanceOf(c, QStringLiteral("BAK00000001")), -Money::fromUnits(320));
        QCOMPARE(ledgerDifferences(c), QString());
    }

    // Closing a bill with rows not saved asks whether to save them, by
    // every way the window can be closed.
    void closingAsksToSave_data()
    {
        // Columns: how it is closed, what the rows hold, the answer given (-1 for none queued),
        // whether the window ends up closed, and how many entries the day has afterwards.
        QTest::addColumn<QString>("how");     // 关闭, the close box, the child window's close box
        QTest::addColumn<QString>("rows");    // "none", "complete", "no amount"
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("written");     // entries of the day afterwards
        QTest::newRow("nothing typed: no question") << "button" << "none" << -1 << true << 0;
        QTest::newRow("取消 keeps it") << "button" << "complete" << int(MsgAnswer::Cancel) << false << 0;
        QTest::newRow("否 drops the rows") << "button" << "complete" << int(MsgAnswer::No) << true << 0;
        QTest::newRow("是 saves") << "closebox" << "complete" << int(MsgAnswer::Yes) << true << 1;
        QTest::newRow("是, save refused: stays") << "closebox" << "no amount" << int(MsgAnswer::Yes) << false << 0;
        QTest::newRow("child window: 是 saves") << "mdi" << "complete" << int(MsgAnswer::Yes) << true << 1;
        QTest::newRow("child window: 取消") << "mdi" << "complete" << int(MsgAnswer::Cancel) << false << 0;
    }

    void closingAsksToSave()
    {
        QFETCH(QString, how);
        QFETCH(QString, rows);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(int, written);
        TestEnv env;
        Connection &c = env.conn();
        Dialogs dialogs;
        std::unique_ptr<QMdiArea> area;
        // In the child-window rows, an MDI area becomes the main one, so openBillWindow puts the
        // bill inside it.
        if (how == QLatin1String("mdi")) {
            area = std::make_unique<QMdiArea>();
            area->resize(1100, 600);
            area->show();
            setMainMdiArea(area.get());
        }
        // The QPointer becomes null once the window is deleted, which is how closing is checked.
        QPointer<TFBill> w = openBillWindow(BillKind::Expense);
        QVERIFY(w);
        w->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        w->dayPicker()->setDate(kDay);
        w->focusGrid();
        if (rows == QLatin1String("complete")) {
            enterRow(*w, dialogs, PickBy::Typing, QStringLiteral("加油"), QStringLiteral("300"), QStringLiteral("92号"));
        } else if (rows == QLatin1String("no amount")) {
            dialogs.pickCategory(QStringLiteral("洗车"));
            w->grid()->setCurrentField(QStringLiteral("recordtype"));
            QTest::keyClick(w->grid(), Qt::Key_J);
            QCOMPARE(w->bill().buffer().currentText(QStringLiteral("recordtype")), QStringLiteral("洗车"));
        }
        env.msgs().clear();
        if (answer >= 0)
            env.msgs().answer(MsgAnswer(answer));

        if (how == QLatin1String("button"))
            w->action(QStringLiteral("ActClose"))->trigger();
        else if (how == QLatin1String("closebox"))
            w->close();
        else
            area->subWindowList().first()->close();
        QCoreApplication::processEvents();
        // processEvents alone does not carry out a deleteLater here, so the pending deletions are
        // sent explicitly before w is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Any typed row brings the save question. A row with no amount then gets the refusal
        // S(329); a saved one gets the confirmation S(313).
        QStringList expected;
        if (rows != QLatin1String("none"))
            expected << S(3400).arg(S(307));
        if (rows == QLatin1String("no amount"))
            expected << S(329);
        else if (written)
            expected << S(313);  // saved (no report template here)
        QCOMPARE(env.msgs().texts(), expected);
        if (rows != QLatin1String("none"))
            QCOMPARE(env.msgs().shown.first().buttons, MsgButtons::YesNoCancel);
        QCOMPARE(w.isNull(), closes);
        if (!closes)
            QCOMPARE(w->bill().buffer().rowCount(), 1);  // the typed row is still there
        QCOMPARE(count(c, QStringLiteral("select count(*) from consume_record where Rdate='2024-03-15'")), written);
        QCOMPARE(ledgerDifferences(c), QString());
        if (area)
            QCOMPARE(area->subWindowList().size(), closes ? 0 : 1);
        // Delete is a no-op when w is already null; otherwise it removes the window that stayed
        // open.
        setMainMdiArea(nullptr);
        delete w.data();
    }

    // The window of one entry asks the same before its changes are lost.
    void closingOneEntryAsksToSave()
    {
        TestEnv env;
        Connection &c = env.conn();
        {
            auto w = makeWindow(BillKind::Expense);
            Dialogs dialogs;
            saveTwoRows(*w, dialogs);
        }
        const QString first = c.scalar(QStringLiteral("select min(recordid) from consume_record")).toString();
        bool keptOnCancel = false, closedOnYes = false;
        // Inside the entry's dialog the amount becomes 280. A close answered Cancel must leave the
        // dialog visible; a close answered Yes must save and hide it.
        ExecHook previous = installExecHook([&](QDialog *d) {
            auto *w = d->findChild<TFBill *>();
            if (!w)
                return int(QDialog::Rejected);
            d->show();
            typeCell(w->grid(), QStringLiteral("Rmoney"), QStringLiteral("280"));
            env.msgs().answer(MsgAnswer::Cancel);
            d->close();
            keptOnCancel = d->isVisible();
            env.msgs().answer(MsgAnswer::Yes);
            d->close();
            closedOnYes = !d->isVisible();
            return d->result();
        });
        env.msgs().clear();
        QVERIFY(openBillForEntry(BillKind::Expense, QStringLiteral("2024-03-15"), S(840), first));
        installExecHook(previous);
        QVERIFY(keptOnCancel);
        QVERIFY(closedOnYes);
        // Both closes asked the same question; the save's confirmation may follow them.
        QCOMPARE(env.msgs().texts().mid(0, 2), (QStringList{S(3400).arg(S(307)), S(3400).arg(S(307))}));
        QCOMPARE(c.scalar(QStringLiteral("select rmoney from consume_record where recordid='%1'").arg(first)).toLongLong(),
                 Money::fromUnits(280).raw());
        QCOMPARE(ledgerDifferences(c), QString());
    }

    void printPromptAnswers_data()
    {
        // Columns: the prompt's answer and the class names of the dialogs that follow it. Cancel
        // and the close box open nothing.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("then");  // the dialogs that follow the prompt
        QTest::newRow("打印") << int(TFPrintMegBox::Print) << QStringList{QStringLiteral("QPrintPreviewDialog")};
        QTest::newRow("设计打印") << int(TFPrintMegBox::DesignPrint)
                              << QStringList{QStringLiteral("castrel::ReportDesigner")};
        QTest::newRow("取消") << int(TFPrintMegBox::Cancel) << QStringList();
        QTest::newRow("close box") << int(TFPrintMegBox::Closed) << QStringList();
    }
    void printPromptAnswers()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, then);
        TestEnv env;
        QVERIFY(QFile::copy(QStringLiteral(CASTREL_SOURCE_DIR "/res/templates/Income.fr3"),
                            env.file(QStringLiteral("Income.fr3"))));
        auto w = makeWindow(BillKind::Income);
        Dialogs dialogs;
        enterRow(*w, dialogs, PickBy::Typing, QStringLiteral("油费报销"), QStringLiteral("120"), QStringLiteral("三月"));
        QString prompt;
        // Records the prompt's title and its Label1 text, joined by '|'.
        dialogs.steps.push_back([&prompt, answer](QDialog *d) {
            prompt = d->windowTitle() + QLatin1Char('|') + d->findChild<QLabel *>(QStringLiteral("Label1"))->text();
            return answer;
        });
        env.msgs().clear();
        QCOMPARE(w->save(), Bill::SaveResult::Saved);
        // The first seen dialog is enterRow's category picker, so the list is compared from the
        // second on.
        QCOMPARE(dialogs.seen.mid(1), QStringList{QStringLiteral("castrel::TFPrintMegBox")} + then);
        QCOMPARE(prompt, S(82) + QLatin1Char('|') + S(903));
        QVERIFY(env.msgs().texts().isEmpty());
        // The entry is written whatever the prompt is answered.
        QCOMPARE(count(env.conn(), QStringLiteral("select count(*) from consume_record where RecordId like 'SRH%'")), 1);
    }

    // The income bill of this edition shows the contact and advance columns.
    void incomeContactAndAdvance()
    {
        TestEnv env;
        Connection &c = env.conn();
        // Two contacts; only the second name contains "保险".
        c.exec(QStringLiteral("insert into AddressList(Linkid,LinkCode,Linkman,ysye,yfye,usye,ufye,beactive)"
                              " values('TXH00000001','01','修理厂',0,0,0,0,-1),('TXH00000002','02','保险公司',0,0,0,0,-1)"));
        auto w = makeWindow(BillKind::Income);
        Dialogs dialogs;
        Grid *g = w->grid();
        RecordBuffer &b = w->bill().buffer();
        enterRow(*w, dialogs, PickBy::Typing, QStringLiteral("保险理赔"), QStringLiteral("800"), QStringLiteral("理赔款"));

        // The advance flag needs a contact first.
        env.msgs().clear();
        // Setting the advance flag without a contact says S(828) and leaves the flag off.
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, cellRect(g, 0, QStringLiteral("usuf")).center());
        QCOMPARE(env.msgs().texts(), QStringList{S(828)});
        QVERIFY(!b.boolean(0, QStringLiteral("usuf")));

        // Text typed into the contact cell searches with it; the picked
        // contact fills the row and the cursor moves on.
        QString offered;
        // The search window's list is read: its first name followed by its row count. "保险公司1"
        // therefore means the typed text left exactly one match.
        dialogs.steps.push_back([&offered](QDialog *d) {
            auto *grid = d->findChild<Grid *>();
            offered = grid->buffer()->text(0, QStringLiteral("Linkman")) + QString::number(grid->buffer()->rowCount());
            d->accept();
            return d->result();
        });
        typeCell(g, QStringLiteral("Linkman"), QStringLiteral("保险"));
        // The search window may open only after the edit ends, so the count is waited for.
        QTRY_COMPARE(dialogs.seen.size(), 2);
        QCOMPARE(dialogs.seen.last(), QStringLiteral("castrel::TFzlselect"));
        QCOMPARE(offered, QStringLiteral("保险公司1"));
        QCOMPARE(b.currentText(QStringLiteral("Linkman")), QStringLiteral("保险公司"));
        QCOMPARE(b.currentText(QStringLiteral("Linkid")), QStringLiteral("TXH00000002"));
        QCOMPARE(g->currentField(), QStringLiteral("remark"));

        QTest::mouseDClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, cellRect(g, 0, QStringLiteral("usuf")).center());
        QVERIFY(b.boolean(0, QStringLiteral("usuf")));
        // Saving with the flag set puts the 800 into the contact's usye.
        QCOMPARE(w->save(), Bill::SaveResult::Saved);
        QCOMPARE(c.scalar(QStringLiteral("select usye from AddressList where Linkid='TXH00000002'")).toLongLong(),
                 Money::fromUnits(800).raw());
        QCOMPARE(ledgerDifferences(c), QString());
    }

    // Above edition level 1 the draw button brings open payables into a new bill.
    void drawingPayables()
    {
        TestEnv env;
        EditionScope scope(Edition{QStringLiteral("Brevant"), QStringLiteral("Castrel"), 2});
        Connection &c = env.conn();
        // Both the contact's yfye and the payable's Rye start at raw 500000. After paying 30 both
        // are 20 units, so raw 500000 is 50 units.
        c.exec(QStringLiteral("insert into AddressList(Linkid,LinkCode,Linkman,ysye,yfye,usye,ufye,beactive)"
                              " values('TXH00000001','01','修理厂',0,500000,0,0,-1)"));
        c.exec(QStringLiteral("insert into fixedsz(fixedid,fixedtype,lastdate,Rye,Customer,userid,TreeNodeID,Remark,"
                              "Stockid,mlv,Linkid,djbh) values('YFH00000001','维修','2024-03-01',500000,'HRH00000001',"
                              "'HRH00000001','TID00000007','欠款',' ',0,'TXH00000001','')"));
        auto w = makeWindow(BillKind::Expense);
        QVERIFY(w->action(QStringLiteral("ActDraw"))->isVisible());
        Dialogs dialogs;
        // The selection dialog is accepted as it is, bringing in its payable.
        dialogs.steps.push_back([](QDialog *d) {
            d->accept();
            return d->result();
        });
        w->draw();
        QCOMPARE(dialogs.seen, QStringList{QStringLiteral("castrel::TFsel_dj")});
        RecordBuffer &b = w->bill().buffer();
        QCOMPARE(b.rowCount(), 1);
        QCOMPARE(b.text(0, QStringLiteral("TypeId")), QStringLiteral("YFH00000001"));
        QCOMPARE(b.text(0, QStringLiteral("Linkman")), QStringLiteral("修理厂"));
        QCOMPARE(b.date(0, QStringLiteral("Rdate")), kDay);
        // S(802) is not a visible column.
        QVERIFY(!visibleHeaders(w->grid()).contains(S(802)));
        QCOMPARE(w->bill().mode(), Bill::Mode::New);
        // Saving needs an account for the drawn row.
        env.msgs().clear();
        // The drawn row has no account until one is typed, so saving is refused with S(311).
        QCOMPARE(w->save(), Bill::SaveResult::Refused);
        QCOMPARE(env.msgs().texts(), QStringList{S(311)});
        typeCell(w->grid(), QStringLiteral("BankId"), QStringLiteral("现金"));
        typeCell(w->grid(), QStringLiteral("Rmoney"), QStringLiteral("30"));
        QCOMPARE(w->save(), Bill::SaveResult::Saved);
        QCOMPARE(c.scalar(QStringLiteral("select Rye from fixedsz")).toLongLong(), Money::fromUnits(20).raw());
        QCOMPARE(c.scalar(QStringLiteral("select yfye from AddressList")).toLongLong(), Money::fromUnits(20).raw());
        QCOMPARE(ledgerDifferences(c), QString());
    }

    void openingOneEntry()
    {
        TestEnv env;
        Connection &c = env.conn();
        {
            auto w = makeWindow(BillKind::Expense);
            Dialogs dialogs;
            saveTwoRows(*w, dialogs);
        }
        // The second of the two saved entries.
        const QString second = c.scalar(QStringLiteral("select max(recordid) from consume_record")).toString();
        int rows = -1;
        bool modifyEnabled = true, drawEnabled = true, shown = false;
        QString person, title;
        // The hook reads the entry's window and then closes it with ActClose, so openBillForEntry
        // returns.
        ExecHook previous = installExecHook([&](QDialog *d) {
            auto *w = d->findChild<TFBill *>();
            if (!w)
                return int(QDialog::Rejected);
            rows = w->bill().buffer().rowCount();
            modifyEnabled = w->action(QStringLiteral("ActModify"))->isEnabled();
            drawEnabled = w->action(QStringLiteral("ActDraw"))->isEnabled();
            person = w->personBox()->currentText();
            title = d->windowTitle();
            shown = d->windowState().testFlag(Qt::WindowMaximized);
            w->action(QStringLiteral("ActClose"))->trigger();
            return d->result();
        });
        const bool closed = openBillForEntry(BillKind::Expense, QStringLiteral("2024-03-15"), S(840), second);
        QVERIFY(closed);
        // Only the chosen entry is loaded. Modify and draw are disabled, and the dialog is
        // maximised.
        QCOMPARE(rows, 1);
        QVERIFY(!modifyEnabled);
        QVERIFY(!drawEnabled);
        QCOMPARE(person, S(840));
        QCOMPARE(title, S(307));
        QVERIFY(shown);

        // A flow window reaches the same window through the entry openers.
        registerBillWindows();
        rows = -1;
        // The hook is still installed, so this opening is read and closed the same way.
        QVERIFY(openEntry(nullptr, {second, QString(), QStringLiteral("2024-03-15"), S(840), QString()}));
        installExecHook(previous);
        QCOMPARE(rows, 1);
        QCOMPARE(title, S(307));
    }

    void openersBringTheOpenWindowForward()
    {
        TestEnv env;
        registerBillWindows();
        QVERIFY(isFunctionRegistered(S(1015)));
        QVERIFY(isFunctionRegistered(S(1014)));
        // The form is looked up by different letter cases, and each finds the same window.
        QVERIFY(!FormExists(QStringLiteral("fconsume")));
        QVERIFY(RunFunction(S(1015), QStringLiteral("Consume")));
        QPointer<QWidget> first = FindFormByName(QStringLiteral("FCONSUME"));
        QVERIFY(first);
        QVERIFY(qobject_cast<TFConsume *>(first.data()));
        // Running the function again brings back the open window instead of making a second one.
        QVERIFY(RunFunction(S(1015), QString()));
        QCOMPARE(FindFormByName(QStringLiteral("FConsume")), first.data());
        QVERIFY(RunFunction(S(1014), QString()));
        QVERIFY(qobject_cast<TFearning *>(FindFormByName(QStringLiteral("Fearning"))));
        // Closing frees the window.
        qobject_cast<TFBill *>(first.data())->closeWindow();
        // Closing deletes the window later, so the check waits for it.
        QTRY_VERIFY(first.isNull());
        QVERIFY(!FormExists(QStringLiteral("FConsume")));
        delete FindFormByName(QStringLiteral("Fearning"));

        // Inside the main window: a maximised child window, found again.
        QMdiArea area;
        area.resize(1000, 600);
        area.show();
        setMainMdiArea(&area);
        // Inside the area the bill is a maximised child window. Opening it again returns the same
        // child and adds no second one.
        TFBill *child = openBillWindow(BillKind::Expense);
        QCOMPARE(area.subWindowList().size(), 1);
        QCOMPARE(area.subWindowList().first()->widget(), child);
        QVERIFY(area.subWindowList().first()->isMaximized());
        QCOMPARE(openBillWindow(BillKind::Expense), child);
        QCOMPARE(area.subWindowList().size(), 1);
        QPointer<TFBill> guard(child);
        child->closeWindow();
        QTRY_VERIFY(guard.isNull());
        QVERIFY(area.subWindowList().isEmpty());
        setMainMdiArea(nullptr);
    }

    // Two persons and two accounts of one name: whichever entry is picked,
    // in the header's person box or in a row's pick list, its own id is
    // stored, never the first of that name.
    void sharedNamesStoreThePickedRecord_data()
    {
        // Six rows: each of the two persons in the header box and in the cell, and each of the two
        // accounts in the cell.
        QTest::addColumn<QString>("where");  // "header", or the grid field picked in
        QTest::addColumn<QString>("picked"); // the id of the entry chosen
        for (const char *id : {"HRH00000051", "HRH00000052"}) {
            QTest::addRow("person box %s", id) << "header" << QString::fromLatin1(id);
            QTest::addRow("person cell %s", id) << "Customer" << QString::fromLatin1(id);
        }
        for (const char *id : {"BAK00000051", "BAK00000052"})
            QTest::addRow("account cell %s", id) << "BankId" << QString::fromLatin1(id);
    }
    void sharedNamesStoreThePickedRecord()
    {
        QFETCH(QString, where);
        QFETCH(QString, picked);
        TestEnv env;
        Connection &c = env.conn();
        // Two persons named 张三 and two accounts named 共用卡, so only the id tells them apart.
        for (const char *id : {"HRH00000051", "HRH00000052"})
            c.exec(QStringLiteral("insert into UserDoc(userid,UserCode,UserName,Admin,query) values('%1','%1','张三',0,-1)")
                       .arg(QString::fromLatin1(id)));
        for (const char *id : {"BAK00000051", "BAK00000052"})
            c.exec(QStringLiteral("insert into BankType(BankId,BankName,ShortName,RMoney,Borrow,Loan,Owner,Iskzf,Beactive)"
                                  " values('%1','共用卡','共用卡',0,0,0,' ',-1,-1)").arg(QString::fromLatin1(id)));
        auto w = makeWindow(BillKind::Expense);
        Dialogs dialogs;
        Grid *g = w->grid();
        // The index of the picked id in the bill's list, or -1 when it is absent.
        auto entryOf = [&](const QVector<ListEntry> &list) {
            for (int i = 0; i < list.size(); ++i)
                if (list[i].id == picked)
                    return i;
            return -1;
        };
        const bool account = where == QLatin1String("BankId");
        const int entry = entryOf(account ? w->bill().accounts() : w->bill().persons());
        QVERIFY(entry >= 0);
        if (where == QLatin1String("header")) {
            // Chosen in the box's list, as a click in its drop-down does.
            QComboBox *box = w->personBox();
            // setCurrentIndex alone does not emit activated, so the signal is emitted as a click
            // in the list would.
            box->setCurrentIndex(entry);
            emit box->activated(entry);
            QCOMPARE(w->bill().headerPersonId(), picked);
        }
        enterRow(*w, dialogs, PickBy::Typing, QStringLiteral("加油"), QStringLiteral("300"), QStringLiteral("92号"));
        if (where != QLatin1String("header")) {
            // Chosen in the cell's drop-down list, then confirmed with Enter.
            g->setCurrentField(where);
            g->edit(g->currentIndex());
            auto *combo = qobject_cast<QComboBox *>(openEditor(g));
            QVERIFY(combo);
            combo->setCurrentIndex(entry);
            QTest::keyClick(combo, Qt::Key_Return);
            QCoreApplication::processEvents();
            // The editor closed, so the choice was committed.
            QVERIFY(!g->isEditingCell());
        }
        QCOMPARE(w->save(), Bill::SaveResult::Saved);
        const QString column = account ? QStringLiteral("BankId") : QStringLiteral("Customer");
        QCOMPARE(c.scalar(QStringLiteral("select %1 from consume_record where RecordId like 'XFH%'").arg(column)).toString(), picked);
        QCOMPARE(ledgerDifferences(c), QString());

        // The other entry of that name, chosen in a loaded row: the row's
        // own entry is what its editor opens on, and the change is stored.
        if (where == QLatin1String("header"))
            return;
        w->dayPicker()->setDate(kDay);
        QCOMPARE(w->modify(), Bill::LoadResult::Loaded);
        g->setCurrentField(where);
        g->edit(g->currentIndex());
        auto *combo = qobject_cast<QComboBox *>(openEditor(g));
        QVERIFY(combo);
        // The loaded row's editor opens on the stored entry's index.
        QCOMPARE(combo->currentIndex(), entry);
        // The other entry is the neighbour with the same text. If the picked entry is at 4 and 3
        // has the same name, it is 3; otherwise it is the next one.
        const int other = entry > 0 && combo->itemText(entry - 1) == combo->itemText(entry) ? entry - 1 : entry + 1;
        QCOMPARE(combo->itemText(other), combo->itemText(entry));
        combo->setCurrentIndex(other);
        QTest::keyClick(combo, Qt::Key_Return);
        QCoreApplication::processEvents();
        env.msgs().clear();
        QCOMPARE(w->save(), Bill::SaveResult::Saved);
        // The combo's index matches the bill's list, so the id comes from the same position.
        const QString otherId = account ? w->bill().accounts()[other].id : w->bill().persons()[other].id;
        QVERIFY(otherId != picked);
        QCOMPARE(c.scalar(QStringLiteral("select %1 from consume_record where RecordId like 'XFH%'").arg(column)).toString(), otherId);
        QCOMPARE(ledgerDifferences(c), QString());
    }

    void personBoxKeepsAKnownName()
    {
        TestEnv env;
        auto w = makeWindow(BillKind::Expense);
        QComboBox *box = w->personBox();
        box->setFocus();
        QVERIFY(box->hasFocus());
        // An unknown name pulls focus back to the box, possibly after a delay, hence the wait. A
        // known name lets the focus go to the grid.
        box->setEditText(QStringLiteral("没有此人"));
        w->grid()->setFocus();
        QTRY_VERIFY(box->hasFocus());
        box->setEditText(S(840));
        w->grid()->setFocus();
        QCoreApplication::processEvents();
        QVERIFY(w->grid()->hasFocus());
    }

    void picture()
    {
        TestEnv env;
        auto w = makeWindow(BillKind::Expense);
        Dialogs dialogs;
        enterRow(*w, dialogs, PickBy::Typing, QStringLiteral("加油"), QStringLiteral("300"), QStringLiteral("中石化 92号"),
                 QStringLiteral("12345"));
        w->newRow();
        enterRow(*w, dialogs, PickBy::Typing, QStringLiteral("停车费"), QStringLiteral("15.5"), QStringLiteral("商场地库"));
        w->newRow();
        enterRow(*w, dialogs, PickBy::Typing, QStringLiteral("洗车"), QStringLiteral("30"), QStringLiteral("精洗"),
                 QStringLiteral("12410"));
        w->grid()->setCurrentField(QStringLiteral("Rmoney"));
        // A screen of ordinary width shows every column of the expense bill.
        w->resize(1280, 560);
        QCoreApplication::processEvents();
        QVERIFY(!w->grid()->horizontalScrollBar()->isVisible());
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/billwindow_expense.png");
        QVERIFY(w->grab().save(path));
        for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
            w->resize(size);
            QCoreApplication::processEvents();
            QVERIFY(w->grab().save(QCoreApplication::applicationDirPath()
                                   + QStringLiteral("/billwindow_expense_%1.png").arg(size.width())));
        }
        auto income = makeWindow(BillKind::Income);
        QVERIFY(income->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/billwindow_income.png")));
    }
};

// QTEST_MAIN provides the QApplication that the widget tests need.
QTEST_MAIN(TstBillWindow)
#include "tst_billwindow.moc"
