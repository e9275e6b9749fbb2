// The grid widget on the real view, offscreen: footer, appending with Down,
// refusals, typed-text checks, Ctrl selection, picker keys, cell buttons and
// the drop-down calculator. Renders a bill-like grid to PNG for looking at.
#include "grid.h"
#include "griddelegates.h"
#include "messages.h"
#include "qtmessages.h"
#include "stringtable.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHelpEvent>
#include <QToolTip>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using namespace castrel;

namespace {

// Builds a FieldDef; Money fields display as 0.00 and Date fields as yyyy-mm-dd, so an amount
// typed as 88.8 shows as 88.80.
FieldDef fd(const QString &name, FieldType type, const QString &caption, int width,
            CellButton button = CellButton::None)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.caption = caption;
    f.widthChars = width;
    f.button = button;
    if (type == FieldType::Money)
        f.displayFormat = QStringLiteral("0.00");
    if (type == FieldType::Date)
        f.displayFormat = QStringLiteral("yyyy-mm-dd");
    return f;
}

// A bill-like buffer: category (ellipsis), amount (calculator), account
// (pick list), date (calendar), remark, hidden id.
void fillBill(RecordBuffer &buf, int rows)
{
    FieldDef bank = fd(QStringLiteral("BankId"), FieldType::Text, QStringLiteral("支出帐户"), 14, CellButton::PickList);
    bank.pickList = {QStringLiteral("现金"), QStringLiteral("工商银行")};
    // The id field is hidden and is column 0, so the first visible column is recordtype.
    FieldDef id = fd(QStringLiteral("recordid"), FieldType::Text, QString(), 12);
    id.visible = false;
    buf.setFields({id, fd(QStringLiteral("recordtype"), FieldType::Text, QStringLiteral("支出类型"), 20, CellButton::Ellipsis),
                   fd(QStringLiteral("Rmoney"), FieldType::Money, QStringLiteral("支出金额"), 12, CellButton::Calculator),
                   bank, fd(QStringLiteral("Rdate"), FieldType::Date, QStringLiteral("支出日期"), 12, CellButton::Calendar),
                   fd(QStringLiteral("remark"), FieldType::Text, QStringLiteral("备  注"), 22)});
    const QStringList kinds = {QStringLiteral("加油"), QStringLiteral("停车费"), QStringLiteral("保养"),
                               QStringLiteral("过路费"), QStringLiteral("洗车")};
    // Row i gets kind i mod 5, amount 1000 × (i + 1) + 55 cents, account 现金 and date 2024-05-(1 +
    // i); only row 0 has a remark, so three rows hold 10.55, 20.55 and 30.55.
    for (int i = 0; i < rows; ++i) {
        buf.append();
        buf.setValue(QStringLiteral("recordtype"), kinds[i % kinds.size()]);
        buf.setMoney(QStringLiteral("Rmoney"), Money::fromCents(1000 * (i + 1) + 55));
        buf.setValue(QStringLiteral("BankId"), QStringLiteral("现金"));
        buf.setValue(QStringLiteral("Rdate"), QDate(2024, 5, 1 + i));
        buf.setValue(QStringLiteral("remark"), i == 0 ? QStringLiteral("中石化 92号") : QString());
        // post ends each appended row before the next append.
        buf.post();
    }
    // Each test starts with the first row current.
    buf.setCurrentRow(0);
}

QPoint cellCentre(Grid &g, int row, int col)
{
    // Gives viewport coordinates, which the mouse clicks on the viewport need.
    return g.visualRect(g.model()->index(row, col)).center();
}

} // namespace

class TstGrid : public QObject {
    Q_OBJECT
private slots:
    void footerFollowsTheBuffer()
    {
        RecordBuffer buf;
        fillBill(buf, 3);
        Grid grid;
        grid.setBuffer(&buf);
        grid.setFooterText(QStringLiteral("recordtype"), S(102));
        // The sum footer adds Rmoney over the visible rows: 10.55 + 20.55 + 30.55 = 61.65.
        grid.setFooterSum(QStringLiteral("Rmoney"));
        // The 0 in the pattern is replaced by the number of visible rows.
        grid.setFooterCount(QStringLiteral("remark"), QStringLiteral("共0条记录"));
        QCOMPARE(grid.footerText(QStringLiteral("recordtype")), QStringLiteral("合计:"));
        QCOMPARE(grid.footerText(QStringLiteral("Rmoney")), QStringLiteral("61.65"));
        QCOMPARE(grid.footerText(QStringLiteral("remark")), QStringLiteral("共3条记录"));

        buf.setCurrentRow(1);
        // An edit not yet posted counts at once: 10.55 − 20 + 30.55 = 21.10.
        buf.setMoney(QStringLiteral("Rmoney"), Money::fromUnits(-20));
        QCOMPARE(grid.footerText(QStringLiteral("Rmoney")), QStringLiteral("21.10"));
        // cancel restores 20.55 before the filter is set.
        buf.cancel();
        // The filter rejects row 0, leaving 20.55 + 30.55 = 51.10 over two rows.
        buf.setFilter([](const RecordBuffer &b, int s) { return s != 0; });
        QCOMPARE(grid.footerText(QStringLiteral("Rmoney")), QStringLiteral("51.10"));
        QCOMPARE(grid.footerText(QStringLiteral("remark")), QStringLiteral("共2条记录"));
        // store writes cells directly; the test then emits valuesChanged itself so the footer
        // recomputes, and the two visible rows at 1 each give 2.00.
        for (int r = 0; r < buf.rowCount(); ++r)
            buf.store(r, buf.fieldIndex(QStringLiteral("Rmoney")), QVariant::fromValue(Money::fromUnits(1)));
        emit buf.valuesChanged();
        QCOMPARE(grid.footerText(QStringLiteral("Rmoney")), QStringLiteral("2.00"));
        // With no rows the sum still uses its format, 0.00, and the count shows 0.
        buf.clear();
        QCOMPARE(grid.footerText(QStringLiteral("Rmoney")), QStringLiteral("0.00"));
        QCOMPARE(grid.footerText(QStringLiteral("remark")), QStringLiteral("共0条记录"));
    }

    void columnSetUpFromTheFields()
    {
        RecordBuffer buf;
        fillBill(buf, 2);
        Grid grid;
        grid.useBillFonts();
        grid.setBuffer(&buf);
        QCOMPARE(grid.font().pointSize(), S(777).toInt());
        // Column 0 is the hidden id.
        QVERIFY(grid.isColumnHidden(0));
        QVERIFY(!grid.isColumnHidden(1));
        // Widths follow widthChars times the width of '0': recordtype asks for 20, Rmoney for 12,
        // so Rmoney is narrower.
        const int zero = QFontMetrics(grid.font()).horizontalAdvance(QLatin1Char('0'));
        QVERIFY(grid.columnWidth(1) >= 20 * zero);
        QVERIFY(grid.columnWidth(2) < grid.columnWidth(1));
        QCOMPARE(grid.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("支出金额"));
        FieldDef remark = buf.field(QStringLiteral("remark"));
        remark.visible = false;
        // updateField passes the changed visibility on to the grid, which hides column 5.
        buf.updateField(remark);
        QVERIFY(grid.isColumnHidden(5));
    }

    void downOnTheLastRowAppends()
    {
        ScriptedMessages msgs;
        RecordBuffer buf;
        fillBill(buf, 2);
        Grid grid;
        grid.setBuffer(&buf);
        grid.resize(700, 300);
        grid.show();
        grid.setFocus();
        grid.setCurrentField(QStringLiteral("remark"));
        // The hidden id column is skipped when Enter wraps.
        QTest::keyClick(&grid, Qt::Key_Return);  // Enter moves on, from the last column to the first
        QCOMPARE(grid.currentField(), QStringLiteral("recordtype"));
        QTest::keyClick(&grid, Qt::Key_Enter);
        QCOMPARE(grid.currentField(), QStringLiteral("Rmoney"));
        // Down keeps the column and moves the buffer's current row with the view.
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(buf.currentRow(), 1);
        QCOMPARE(buf.rowCount(), 2);
        QTest::keyClick(&grid, Qt::Key_Down);  // last row: a new row
        QCOMPARE(buf.rowCount(), 3);
        QCOMPARE(buf.currentRow(), 2);
        QCOMPARE(grid.currentIndex().row(), 2);
        QCOMPARE(grid.currentField(), QStringLiteral("Rmoney"));
        QTest::keyClick(&grid, Qt::Key_Down);  // an untouched new row is not followed by another
        QCOMPARE(buf.rowCount(), 3);
        QTest::keyClick(&grid, Qt::Key_Up);  // and leaving it drops it
        QCOMPARE(buf.rowCount(), 2);
        QCOMPARE(grid.currentIndex().row(), 1);

        // The buffer may refuse: no new rows at all (modify mode) ...
        buf.canInsert = [](RecordBuffer &) { return false; };
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(buf.rowCount(), 2);
        QVERIFY(msgs.shown.isEmpty());
        // canInsert is cleared so the next case reaches beforePost instead of being refused here.
        buf.canInsert = {};

        // ... or the pending row: its message is shown, the cursor goes to
        // the field the check named and no row is added.
        buf.beforePost = [](RecordBuffer &b, PostRefusal &why) {
            if (b.money(b.currentRow(), QStringLiteral("Rmoney")).isZero()) {
                why.message = QStringLiteral("请填写支出金额！");
                why.focusField = QStringLiteral("Rmoney");
                return false;
            }
            return true;
        };
        grid.setCurrentField(QStringLiteral("remark"));
        // Money() is zero, so the check fails.
        buf.setMoney(QStringLiteral("Rmoney"), Money());
        // Down on row 1, the last row, first posts it; the refusal stops both the post and the new
        // row.
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(buf.rowCount(), 2);
        QCOMPARE(msgs.texts(), QStringList{QStringLiteral("请填写支出金额！")});
        QCOMPARE(grid.currentField(), QStringLiteral("Rmoney"));
        QCOMPARE(grid.currentIndex().row(), 1);

        // Moving to another row with the mouse is refused the same way.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 0, 3));
        QCOMPARE(buf.currentRow(), 1);
        QCOMPARE(grid.currentIndex().row(), 1);
        QCOMPARE(msgs.shown.size(), 2);
    }

    // Each case gives the field, the text typed into its editor, the display text after Return,
    // and the last message, empty when none is shown.
    void typedTextChecks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        QTest::newRow("amount") << "Rmoney" << "88.8" << "88.80" << "";
        // Row 0's amount 10.55 stays when the typed text is refused.
        QTest::newRow("amount not a number") << "Rmoney" << "12元" << "10.55" << "\"12元\"不是合法的数值！";
        // Text the buffer cannot hold as an amount is refused, not stored as empty.
        QTest::newRow("amount with five decimals") << "Rmoney" << "12.34567" << "10.55" << "\"12.34567\"不是合法的数值！";
        QTest::newRow("amount with an exponent") << "Rmoney" << "1e3" << "10.55" << "\"1e3\"不是合法的数值！";
        QTest::newRow("account in the list") << "BankId" << "工商银行" << "工商银行" << "";
        // The check fails without filling in why, so nothing is shown and 现金 stays.
        QTest::newRow("account not in the list, silent") << "BankId" << "花呗" << "现金" << "";
        QTest::newRow("remark refused with a message") << "remark" << "x'; drop" << "中石化 92号" << "备注不可含引号";
    }
    void typedTextChecks()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        ScriptedMessages msgs;
        RecordBuffer buf;
        fillBill(buf, 1);
        Grid grid;
        grid.setBuffer(&buf);
        // A typed account passes only if it is one of the pick list's entries.
        grid.setTextCheck(QStringLiteral("BankId"), [&](int, const QString &t, QString &) {
            return buf.field(QStringLiteral("BankId")).pickList.contains(t);
        });
        grid.setTextCheck(QStringLiteral("remark"), [](int, const QString &t, QString &why) {
            if (t.contains(u'\'')) {
                why = QStringLiteral("备注不可含引号");
                return false;
            }
            return true;
        });
        grid.resize(800, 200);
        grid.show();
        grid.setFocus();
        grid.setCurrentField(field);
        grid.edit(grid.currentIndex());
        QVERIFY(grid.isEditingCell());
        QWidget *editor = nullptr;
        // The combo is looked for first, as an editable combo carries a line edit of its own that
        // the second search would find.
        if (auto *combo = grid.viewport()->findChild<QComboBox *>()) {
            combo->setEditText(typed);
            editor = combo;
        } else if (auto *line = grid.viewport()->findChild<QLineEdit *>()) {
            line->setText(typed);
            editor = line;
        }
        QVERIFY(editor);
        // Return in the editor commits the text through the checks.
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor can close after the key event returns, so the test waits for it.
        QTRY_VERIFY(!grid.isEditingCell());
        QCOMPARE(buf.displayText(0, buf.fieldIndex(field)), shown);
        QCOMPARE(msgs.lastText(), message);
    }

    void ctrlSelectionKeepsClickOrder()
    {
        RecordBuffer buf;
        fillBill(buf, 5);
        Grid grid;
        grid.setReadOnly(true);
        grid.setRowSelect(true);
        grid.setMultiSelect(true);
        grid.setBuffer(&buf);
        grid.resize(700, 300);
        grid.show();
        // A plain click moves the current row without adding to selectedRows.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 1, 1));
        QCOMPARE(buf.currentRow(), 1);
        QVERIFY(grid.selectedRows().isEmpty());
        // Ctrl+clicks are kept in click order, not row order, and the current row follows the last
        // one.
        for (int row : {3, 0, 4})
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(grid, row, 1));
        QCOMPARE(grid.selectedRows(), (QList<int>{3, 0, 4}));
        QCOMPARE(buf.currentRow(), 4);
        // Row 0 again, in another column, counts as the same row and is taken out.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(grid, 0, 2));
        QCOMPARE(grid.selectedRows(), (QList<int>{3, 4}));  // a second Ctrl+click takes a row out
        QVERIFY(grid.selectionModel()->isRowSelected(3, QModelIndex()));
        QVERIFY(!grid.selectionModel()->isRowSelected(1, QModelIndex()));
        // A plain click empties the list, though the clicked row is still selected in the
        // selection model.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 2, 1));
        QVERIFY(grid.selectedRows().isEmpty());
        QVERIFY(grid.selectionModel()->isRowSelected(2, QModelIndex()));
    }

    void pickerKeys()
    {
        RecordBuffer buf;
        fillBill(buf, 4);
        Grid grid;
        grid.setReadOnly(true);
        grid.setEnterConfirms(true);
        // With horizontal keys scrolling, Left and Right move the view one column at a time
        // instead of the current cell.
        grid.setHorizontalKeysScroll(true);
        grid.setBuffer(&buf);
        grid.resize(220, 200);  // narrower than the columns
        grid.show();
        grid.setFocus();
        QSignalSpy confirmed(&grid, &Grid::confirmed);
        const QModelIndex before = grid.currentIndex();
        QCOMPARE(grid.horizontalScrollBar()->value(), 0);
        QTest::keyClick(&grid, Qt::Key_Right);
        QCOMPARE(grid.currentIndex(), before);  // the cell does not move
        const int once = grid.horizontalScrollBar()->value();
        QVERIFY(once > 0);
        // Column 0 is hidden and column 1 starts at 0, so one step right puts column 2 at the left
        // edge.
        QCOMPARE(once, grid.horizontalHeader()->sectionPosition(2));
        QTest::keyClick(&grid, Qt::Key_Left);
        QCOMPARE(grid.horizontalScrollBar()->value(), 0);
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(buf.currentRow(), 1);
        QTest::keyClick(&grid, Qt::Key_Down);
        QTest::keyClick(&grid, Qt::Key_Down);
        // On the last row of a read-only grid, Down stays there and appends nothing.
        QTest::keyClick(&grid, Qt::Key_Down);  // read-only: never appends
        QCOMPARE(buf.rowCount(), 4);
        QCOMPARE(buf.currentRow(), 3);
        // With setEnterConfirms, Return emits confirmed instead of moving on.
        QTest::keyClick(&grid, Qt::Key_Return);
        QCOMPARE(confirmed.count(), 1);
    }

    void ellipsisCells()
    {
        RecordBuffer buf;
        fillBill(buf, 2);
        Grid grid;
        grid.setBuffer(&buf);
        // A typed key in recordtype emits ellipsisClicked instead of opening an editor.
        grid.setTypingOpensEllipsis(QStringLiteral("recordtype"));
        grid.resize(800, 200);
        grid.show();
        grid.setFocus();
        QSignalSpy clicked(&grid, &Grid::ellipsisClicked);
        // The painted button, a double-click and typing all ask the window.
        const QRect cell = grid.visualRect(grid.model()->index(1, 1));
        // 5 pixels in from the cell's right edge lands on the painted button.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 5, cell.center().y()));
        QCOMPARE(clicked.count(), 1);
        // The signal carries the row and the field name.
        QCOMPARE(clicked.last(), (QVariantList{1, QStringLiteral("recordtype")}));
        QCOMPARE(buf.currentRow(), 1);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 0, 1));
        QCOMPARE(clicked.count(), 2);
        QVERIFY(!grid.isEditingCell());
        QTest::keyClick(&grid, Qt::Key_A);
        QCOMPARE(clicked.count(), 3);
        QVERIFY(!grid.isEditingCell());
        // None of the three ways changed the stored value.
        QCOMPARE(buf.text(0, QStringLiteral("recordtype")), QStringLiteral("加油"));
    }

    void pickListAndCalendarButtonsDropDown()
    {
        RecordBuffer buf;
        fillBill(buf, 1);
        Grid grid;
        grid.setBuffer(&buf);
        grid.resize(800, 200);
        grid.show();
        const QRect bank = grid.visualRect(grid.model()->index(0, 3));
        // The pick-list button opens the combo editor with its list already dropped down.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(bank.right() - 5, bank.center().y()));
        QVERIFY(grid.isEditingCell());
        auto *combo = grid.viewport()->findChild<QComboBox *>();
        QVERIFY(combo);
        QTRY_VERIFY(combo->view()->isVisible());
        // With the popup hidden, Escape reaches the editor and cancels the edit, leaving 现金.
        combo->hidePopup();
        grid.setFocus();
        QTest::keyClick(combo, Qt::Key_Escape);
        QTRY_VERIFY(!grid.isEditingCell());
        QCOMPARE(buf.text(0, QStringLiteral("BankId")), QStringLiteral("现金"));

        // The date cell's button opens its calendar; a day chosen there is
        // written as a date.
        const QRect date = grid.visualRect(grid.model()->index(0, 4));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(date.right() - 5, date.center().y()));
        QVERIFY(grid.isEditingCell());
        auto *edit = grid.viewport()->findChild<QDateEdit *>();
        QVERIFY(edit);
        QTRY_VERIFY(edit->calendarWidget() && edit->calendarWidget()->isVisible());
        edit->calendarWidget()->setSelectedDate(QDate(2024, 6, 18));
        // setSelectedDate does not emit clicked, so the signal is emitted by hand as a mouse
        // choice would emit it.
        emit edit->calendarWidget()->clicked(QDate(2024, 6, 18));
        QCOMPARE(edit->date(), QDate(2024, 6, 18));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(!grid.isEditingCell());
        // The cell now holds a QDate, not text.
        QCOMPARE(buf.date(0, QStringLiteral("Rdate")), QDate(2024, 6, 18));
    }

    void calculatorWorksLeftToRight_data()
    {
        // Keys are pressed one character at a time: '<' is back-space, 'C' clears, and operators
        // apply left to right without precedence.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain") << "12.5" << "12.5";
        // (12 + 3) × 2 = 30; with precedence it would be 18.
        QTest::newRow("left to right") << "12+3*2=" << "30";
        QTest::newRow("division") << "10/4=" << "2.5";
        // 123 with two back-spaces leaves 1, then 4 gives 14.
        QTest::newRow("back-space") << "123<<4=" << "14";
        // C drops 99, then 7 − 10 = −3.
        QTest::newRow("clear") << "99C7-10=" << "-3";
        // Division by zero gives an empty result, and the edit keeps its 1.00.
        QTest::newRow("divide by zero") << "5/0=" << "";
    }
    void calculatorWorksLeftToRight()
    {
        QFETCH(QString, keys);
        QFETCH(QString, result);
        CalculatorEdit edit;
        edit.setText(QStringLiteral("1.00"));
        edit.show();
        edit.showCalculator();
        QSignalSpy accepted(edit.calculator(), &CalculatorPopup::accepted);
        for (QChar k : keys)
            edit.calculator()->press(k);
        // accept emits accepted once with the result text and hides the calculator.
        edit.calculator()->accept();
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(accepted.first().first().toString(), result);
        QCOMPARE(edit.text(), result.isEmpty() ? QStringLiteral("1.00") : result);
        QVERIFY(!edit.calculator()->isVisible());
        // Only one case saves a picture, to shots beside the test binary's folder.
        if (keys == QLatin1String("12+3*2=")) {
            edit.showCalculator();
            const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots");
            QDir().mkpath(dir);
            edit.calculator()->grab().save(dir + QStringLiteral("/grid_calculator.png"));
        }
    }

    void cutOffCellShowsItsTextAsToolTip()
    {
        RecordBuffer buf;
        fillBill(buf, 3);
        Grid grid;
        grid.setBuffer(&buf);
        grid.resize(900, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const int remark = grid.columnOf(QStringLiteral("remark"));
        const QModelIndex cell = grid.model()->index(0, remark);
        // The remark fits its column, so there is no text to show.
        QCOMPARE(grid.cutOffText(cell), QString());  // it fits
        // Narrowed to the width of two characters, the remark is cut off and cutOffText returns it
        // whole.
        grid.setColumnWidth(remark, grid.fontMetrics().horizontalAdvance(QStringLiteral("中石")));
        QCOMPARE(grid.cutOffText(cell), QStringLiteral("中石化 92号"));
        // Row 1's remark is empty, so there is nothing to show even in the narrow column.
        QCOMPARE(grid.cutOffText(grid.model()->index(1, remark)), QString());  // nothing to show
        const QPoint at = grid.visualRect(cell).center();
        // A tool-tip event at the cell's centre, like the one a hover produces.
        QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid.viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("中石化 92号"));
        QToolTip::hideText();
    }

    // A message raised while a modal dialog (a picker) is open belongs to
    // that dialog, so the dialog is not pushed behind the main window.
    void messagesBelongToTheOpenDialog()
    {
        QWidget main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // With no modal dialog open, messages go to the parent set here.
        setMessageParent(&main);
        QCOMPARE(messageParent(), &main);
        QDialog picker(&main);
        picker.setWindowModality(Qt::ApplicationModal);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        // While the application-modal picker is visible, it is the parent.
        QCOMPARE(messageParent(), &picker);
        picker.hide();
        QCOMPARE(messageParent(), &main);
        // Cleared so no later code keeps a pointer to main once it is destroyed at the end of this
        // function.
        setMessageParent(nullptr);
    }

    void renderBillGrid()
    {
        RecordBuffer buf;
        fillBill(buf, 14);
        Grid grid;
        grid.useBillFonts();
        grid.setBuffer(&buf);
        grid.setFooterText(QStringLiteral("recordtype"), S(102));
        grid.setFooterSum(QStringLiteral("Rmoney"));
        grid.setFooterCount(QStringLiteral("remark"), QStringLiteral("共0条记录"));
        // Rows with row % 5 == 2, that is 2, 7 and 12 of the 14, get the first colour; elsewhere
        // both are invalid QColors.
        grid.setRowColours([](int row) {
            return RowColours{row % 5 == 2 ? QColor(255, 220, 220) : QColor(), QColor()};
        });
        grid.resize(760, 300);
        grid.show();
        grid.setFocus();
        grid.setCurrentField(QStringLiteral("Rmoney"));
        grid.horizontalScrollBar()->setValue(0);
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // The pictures are for looking at; only that they were saved is checked.
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots");
        QDir().mkpath(dir);
        QVERIFY(grid.grab().save(dir + QStringLiteral("/grid_bill.png")));
        // Scrolled right, the footer stays under its columns.
        grid.resize(420, 300);
        grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
        QVERIFY(grid.grab().save(dir + QStringLiteral("/grid_bill_scrolled.png")));
    }
};

QTEST_MAIN(TstGrid)
#include "tst_grid.moc"
