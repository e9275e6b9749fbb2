// The budget window on real widgets: reached from the menu's caption, a
// budget set through the card for one month and for every month of a year,
// faults shown on the card, changing and deleting, the list's used and left
// amounts; pictures at the two screen sizes.
#include "bill.h"
#include "budgetwindow.h"
#include "fonts.h"
#include "grid.h"
#include "qtmessages.h"
#include "session.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "testenv.h"
#include "windows.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QtTest>

using namespace castrel;

namespace {
// One user id for the logged-in session, the saved bills and the budgets, so every record these
// tests create belongs to the same user.
const QString kAdmin = QStringLiteral("HRH00000001");

// Resets CurrentUser to a fresh TuserLog before setting the id, the name and the admin flag, so no
// field from an earlier test carries over. The name set here is the one the expected rows show in
// the ManName column.
void logInAdmin()
{
    CurrentUser = TuserLog();
    CurrentUser.UserId = kAdmin;
    CurrentUser.UserName = QStringLiteral("管理员");
    CurrentUser.Admin = true;
}

// Saves a PNG of the widget into a screens folder one level above the application's folder and
// returns its path. mkpath creates the folder when it is missing. The save result is ignored, so a
// failed write does not fail the test.
QString shot(QWidget *w, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

// Turns each buffer row into one space-joined line of seven displayed fields in a fixed order, so
// a test can compare whole rows as text. The text is the displayed form, with two decimals for
// amounts and a year and month caption. An empty buffer gives an empty list.
QStringList listed(TFBudget &w)
{
    QStringList out;
    RecordBuffer &b = w.buffer();
    for (int row = 0; row < b.rowCount(); ++row) {
        QStringList cells;
        for (const char *f : {"BdgMonth", "TypeName", "ManName", "BdgJe", "UseJe", "Rest", "Action"})
            cells << b.displayText(row, b.fieldIndex(QString::fromLatin1(f)));
        out << cells.join(QLatin1Char(' '));
    }
    return out;
}

// Fills the card and presses 确定; returns the dialog's result.
struct Card {
    int year = 2024;
    int month = 3;           // 0: every month
    QString category = QStringLiteral("加油");
    // The amount is typed as text, so zero or malformed amounts can be tried. An empty action
    // leaves the card's action box as it is.
    QString amount;
    QString action;
};
// Returns a hook that fills the card and clicks BtnOk instead of running the dialog, then hands
// back the dialog's result. Any other dialog is rejected. Year, month and category are set only
// while the year box is enabled; the modify step in setChangeDelete passes zeros and an empty
// category and expects only the amount and the action to change.
ExecHook fillCard(const Card &c, QStringList *problems = nullptr)
{
    return [c, problems](QDialog *d) {
        auto *card = qobject_cast<TFBudgetCard *>(d);
        if (!card)
            return int(QDialog::Rejected);
        if (card->yearBox()->isEnabled()) {
            card->yearBox()->setValue(c.year);
            card->monthBox()->setCurrentIndex(card->monthBox()->findData(c.month));
            // MatchEndsWith also matches an item whose text ends with the caption. When nothing
            // matches, index -1 clears the selection and, if a list was given, the miss is
            // recorded.
            const int i = card->categoryBox()->findText(c.category, Qt::MatchEndsWith);
            if (i < 0 && problems)
                *problems << QStringLiteral("no category ") + c.category;
            card->categoryBox()->setCurrentIndex(i);
        }
        card->amountEdit()->setText(c.amount);
        if (!c.action.isEmpty())
            card->actionBox()->setCurrentText(c.action);
        card->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
        // Read after the click: when the card refuses the input and stays open, the result is
        // still Rejected.
        return card->result();
    };
}

// Stores one expense bill of the given amount under the 加油 category on the given day, so the
// budget list has a used amount to show. The category id is looked up by caption in the consume
// tree.
void saveFuel(Connection &c, const QDate &day, const QString &amount)
{
    Bill b(BillKind::Expense, c, kAdmin, true);
    QVERIFY(b.setUp());
    b.setDay(day);
    Statement s = c.prepare(QStringLiteral(
        "select TreeNodeID from TreeStruMx where TreeCode='consume_type' and TreeNodeCaption='加油'"));
    QVERIFY(s.next());
    QVERIFY(b.chooseCategory({s.text(0), QStringLiteral("加油"), QString(), 0}));
    QVERIFY(b.typeAmount(amount));
    QCOMPARE(b.save(), Bill::SaveResult::Saved);
}
} // namespace

class TstBudgetWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void setChangeDelete()
    {
        test::TestEnv env;
        logInAdmin();
        // A 260 fuel bill in March becomes the used amount of the March fuel budget below.
        saveFuel(env.conn(), QDate(2024, 3, 5), QStringLiteral("260"));
        // Clears the messages from saving the bill, so the later checks see only what the budget
        // window says.
        env.msgs().clear();
        registerBudgetWindow();
        // Opened by its caption, the same way the menu opens it; the window title is expected to
        // be that caption.
        QVERIFY(RunFunction(S(3410), QString()));
        auto *w = qobject_cast<TFBudget *>(FindFormByName(QStringLiteral("FBudget")));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), S(3410));
        w->yearFilter()->setValue(2024);
        QVERIFY(listed(*w).isEmpty());

        // A fault on the card: said, the card stays open, nothing stored.
        QStringList problems;
        // A zero amount must bring exactly one message, S(2301), and store nothing. prev keeps the
        // hook that was installed before, so it can be put back for the delete question.
        ExecHook prev = installExecHook(fillCard({2024, 3, QStringLiteral("加油"), QStringLiteral("0"), S(247)}, &problems));
        w->findChild<QAction *>(QStringLiteral("ActAdd"))->trigger();
        QCOMPARE(env.msgs().texts(), QStringList{S(2301)});
        QVERIFY(listed(*w).isEmpty());

        // March, then every month of the year for another category.
        installExecHook(fillCard({2024, 3, QStringLiteral("加油"), QStringLiteral("300"), S(247)}, &problems));
        w->findChild<QAction *>(QStringLiteral("ActAdd"))->trigger();
        // Month 0 adds a parking budget for all twelve months. With the single March fuel budget
        // that makes 13 rows.
        installExecHook(fillCard({2024, 0, QStringLiteral("停车费"), QStringLiteral("50"), S(314)}, &problems));
        w->findChild<QAction *>(QStringLiteral("ActAdd"))->trigger();
        QCOMPARE(problems, QStringList());
        QCOMPARE(listed(*w).size(), 13);
        // With the March filter two rows remain. Fuel: 300 budget, 260 used, 40 left. Parking: 50
        // budget, nothing used, 50 left.
        w->monthFilter()->setCurrentIndex(w->monthFilter()->findData(3));
        QCOMPARE(listed(*w), (QStringList{QStringLiteral("2024年3月 加油 管理员 300.00 260.00 40.00 拦截"),
                                          QStringLiteral("2024年3月 停车费 管理员 50.00 0.00 50.00 提示")}));
        // The footer sums the Rest column: 40 + 50 = 90.00.
        QCOMPARE(w->grid()->footerText(QStringLiteral("Rest")), QStringLiteral("90.00"));

        // Changed: the amount and the action, the used amount stays.
        w->buffer().setCurrentRow(0);
        // Year, month and category are ignored here because the card keeps them fixed while
        // changing; only the amount and the action are typed.
        installExecHook(fillCard({0, 0, QString(), QStringLiteral("250"), S(3416)}));
        w->findChild<QAction *>(QStringLiteral("ActModify"))->trigger();
        // 250 less 260 used gives -10.00. A negative remainder is shown as it is.
        QCOMPARE(listed(*w).first(), QStringLiteral("2024年3月 加油 管理员 250.00 260.00 -10.00 放过"));

        // Deleted after the question.
        installExecHook(prev);
        env.msgs().answer(MsgAnswer::Ok);
        w->buffer().setCurrentRow(1);
        w->findChild<QAction *>(QStringLiteral("ActDelete"))->trigger();
        // Row 1 is the March parking row. Only it is deleted, so the March view keeps just the
        // fuel row.
        QCOMPARE(listed(*w).size(), 1);
        // The window was created by RunFunction, not by this test, so it is deleted here.
        delete w;
    }

    void picture()
    {
        test::TestEnv env;
        logInAdmin();
        // Today's date is used so the bill and the budgets fall in the period the window shows;
        // the test sets the month filter but relies on the window's own year.
        saveFuel(env.conn(), QDate::currentDate(), QStringLiteral("320"));
        BudgetBook book(env.conn(), kAdmin);
        const int year = QDate::currentDate().year();
        // The first four categories get 300 for every month of the year, so the current month's
        // view must list exactly four rows.
        for (const BudgetCategory &c : book.categories().mid(0, 4))
            QVERIFY(book.set(year, 0, c.id, kAdmin, QStringLiteral("300"), S(247)).ok());
        TFBudget w;
        w.show();
        w.monthFilter()->setCurrentIndex(w.monthFilter()->findData(QDate::currentDate().month()));
        QCOMPARE(w.buffer().rowCount(), 4);
        for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
            w.resize(size);
            // Lets the new size take effect before the scroll bar is checked.
            QCoreApplication::processEvents();
            // Every column in view on the smaller screen too.
            QVERIFY(!w.grid()->horizontalScrollBar()->isVisible());
            shot(&w, QStringLiteral("budget_%1").arg(size.width()));
        }
        // A card built directly for its picture: the current year, every month, no category, owned
        // by kAdmin.
        TFBudgetCard card(book, {year, 0, QString(), kAdmin}, false, QString(), S(314));
        card.show();
        shot(&card, QStringLiteral("budget_card"));
    }
};

QTEST_MAIN(TstBudgetWindow)
#include "tst_budgetwindow.moc"
