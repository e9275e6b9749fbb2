// The bill windows with rows, maximised in the main window on the screens
// the users have (1366x768 and 1024x768): every column in view, none cut
// to less than its caption; pictures of each under /tmp.
#include "apphelpers.h"
#include "billwindow.h"
#include "grid.h"
#include "loanwindows.h"
#include "mainform.h"
#include "registrations.h"
#include "stringtable.h"
#include "testenv.h"
#include "windows.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

using namespace castrel;

namespace {

// The day each window's date picker is set to; the repayment case also saves its loan two months
// before this day, due on it.
const QDate kDay(2024, 3, 15);

// A step of filling a window that must work; the test then fails.
#define NEED(x) \
    do { \
        if (!(x)) { \
            qWarning("failed: %s", #x); \
            return nullptr; \
        } \
    } while (0)

// Adds three accounts with zero amounts; each insert numbers its id from the rows already in
// BankType, so with five rows the select gives 'BAK' plus the last eight characters of
// '0000000'||6, that is 'BAK00000006', and the next insert then sees six rows.
void addAccounts(Connection &c)
{
    for (const char *name : {"工商银行卡", "加油卡", "信用卡"})
        c.exec(QStringLiteral("insert into BankType(BankId,BankName,ShortName,RMoney,Borrow,Loan,Owner,Iskzf,Beactive)"
                              " select 'BAK'||substr('0000000'||(count(*)+1),-8),'%1','%1',0,0,0,'',-1,-1 from BankType")
                   .arg(QString::fromUtf8(name)));
}

// Finds a category by its exact caption; with no matching row the id is an empty string while the
// caption is still carried.
CategoryChoice categoryNamed(Connection &c, const QString &caption)
{
    Statement s = c.prepare(QStringLiteral("select TreeNodeID from TreeStruMx where TreeNodeCaption=:c"));
    s.bind(QStringLiteral("c"), caption);
    return {s.next() ? s.text(0) : QString(), caption, QString(), 0};
}

// Types each row as a user would, category then amount then account, and writes remark and number
// straight into the buffer; it stops with false at the first step that fails, otherwise the
// buffer's post decides the result.
bool fillIncomeOrExpense(Bill &b, Connection &c, const QVector<QStringList> &rows)
{
    for (const QStringList &r : rows) {
        // The grid offers an empty row to type into; further rows follow it.
        if (!b.buffer().isEmpty() && !b.writer().isBlankRow(b.buffer(), b.buffer().currentRow()) && !b.newRow())
            return false;
        if (!b.chooseCategory(categoryNamed(c, r[0])) || !b.typeAmount(r[1]) || !b.typeAccount(r[2]))
            return false;
        b.buffer().setValue(QStringLiteral("remark"), r[3]);
        // value(4) yields an empty string for a four-entry row instead of indexing past its end.
        b.buffer().setValue(QStringLiteral("piaohao"), r.value(4));
    }
    return b.buffer().post();
}

// Fills the window of a kind with a few rows as a user would have them.
BillWindow *openWithRows(const QString &kind, Connection &c)
{
    // Any kind not matched by the four names below falls through to the repayment case at the end.
    if (kind == QLatin1String("expense")) {
        TFBill *w = openBillWindow(BillKind::Expense);
        w->dayPicker()->setDate(kDay);
        // A failed step makes NEED return nullptr from openWithRows, so the test's QVERIFY(w)
        // fails after the step has been printed.
        NEED(fillIncomeOrExpense(w->bill(), c,
                            {{"加油", "300", "加油卡", "中石化 92号 40.5升 会员日九五折", "12345"},
                             {"停车费", "15.5", S(212), "万达广场地下停车场", ""},
                             {"常规保养", "680", "信用卡", "4S店 机油机滤 空调滤芯", "12410"}}));
        return w;
    }
    if (kind == QLatin1String("income")) {
        TFBill *w = openBillWindow(BillKind::Income);
        w->dayPicker()->setDate(kDay);
        NEED(fillIncomeOrExpense(w->bill(), c,
                            {{"油费报销", "480", "工商银行卡", "公司报销上月油费四成", "BX-2024-0315"},
                             {"出售旧件", "120", S(212), "旧轮胎两条", ""}}));
        return w;
    }
    if (kind == QLatin1String("transfer")) {
        TFBankCount *w = openTransferWindow();
        w->dayPicker()->setDate(kDay);
        TransferBill &b = w->bill();
        // Each tuple is from account, to account, amount and remark, written into the frombank and
        // tobank columns of one grid row.
        for (const auto &[from, to, amount, remark] :
             {std::tuple{"工商银行卡", "加油卡", "800", "加油卡充值"},
              std::tuple{"工商银行卡", "信用卡", "2356.4", "信用卡还款 三月账单"}}) {
            // As in fillIncomeOrExpense, a new row is started only when the current one has
            // content, so the first transfer goes into the grid's offered empty row.
            if (!b.buffer().isEmpty() && !b.writer().isBlankRow(b.buffer(), b.buffer().currentRow()))
                NEED(b.newRow());
            NEED(b.typeAccount(QString::fromUtf8(from), QStringLiteral("frombank")));
            NEED(b.typeAccount(QString::fromUtf8(to), QStringLiteral("tobank")));
            NEED(b.typeAmount(QString::fromUtf8(amount)));
            b.buffer().setValue(QStringLiteral("remark"), QString::fromUtf8(remark));
        }
        return w;
    }
    if (kind == QLatin1String("loan")) {
        TFborrowloan *w = openLoanWindow(2);
        w->dayPicker()->setDate(kDay);
        LoanBill &b = w->bill();
        NEED(b.typeAmount(QStringLiteral("3000")));
        NEED(b.typeAccount(QStringLiteral("工商银行卡")));
        b.buffer().setValue(QStringLiteral("Rdate"), kDay);
        b.buffer().setValue(QStringLiteral("Paydate"), kDay.addMonths(3));
        NEED(b.typePerson(S(840)));
        b.buffer().setValue(QStringLiteral("remark"), QStringLiteral("借给同事买车 三个月后还"));
        return w;
    }
    {
        // The repayment window needs a loan to repay, so one is saved first through a LoanBill
        // with no window; the block ends it before the window opens, and only setUp and save are
        // checked.
        LoanBill lend(2, c, CurrentUser.UserId, true);
        NEED(lend.setUp());
        lend.setDay(kDay.addMonths(-2));
        lend.typeAmount(QStringLiteral("3000"));
        lend.typeAccount(QStringLiteral("工商银行卡"));
        lend.buffer().setValue(QStringLiteral("Rdate"), kDay.addMonths(-2));
        lend.buffer().setValue(QStringLiteral("Paydate"), kDay);
        lend.typePerson(S(840));
        NEED(lend.save() == DayBill::SaveResult::Saved);
    }
    TFpayoff *w = openRepaymentWindow(2);
    w->dayPicker()->setDate(kDay);
    // The loan id is passed with its SQL quotes.
    w->bill().chooseLoans({QStringLiteral("'JCH00000001'")});
    NEED(w->bill().typeAmount(QStringLiteral("1000")));
    w->bill().buffer().setValue(QStringLiteral("remark"), QStringLiteral("第一次还款"));
    return w;
}

} // namespace

class TstBillScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerAllWindows(); }

    // Ten rows: each of five kinds at each of two widths, tagged like "expense 1366".
    void everyColumnInView_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("width");
        for (const char *kind : {"expense", "income", "transfer", "loan", "repayment"})
            for (const int width : {1366, 1024})
                QTest::addRow("%s %d", kind, width) << QString::fromLatin1(kind) << width;
    }
    void everyColumnInView()
    {
        QFETCH(QString, kind);
        QFETCH(int, width);
        // A fresh environment per row, with the administrator logged in and the three accounts
        // added, keeps the bills of one row out of the next.
        test::TestEnv env;
        test::logInAdmin(env.conn());
        addAccounts(env.conn());
        TFMainForm main;
        main.resize(width, 768);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        BillWindow *w = openWithRows(kind, env.conn());
        QVERIFY(w);
        // Runs pending layout and paint events so the picture and the measures see the filled
        // window.
        QCoreApplication::processEvents();
        const QString picture = QStringLiteral("/tmp/castrel-bills-%1-%2.png").arg(kind).arg(width);
        // The picture is saved before any check, so a failing row still leaves it, and its path is
        // the message when a scroll bar shows.
        QVERIFY(main.grab().save(picture));

        Grid *g = w->grid();
        QHeaderView *h = g->horizontalHeader();
        const int room = g->viewport()->width();
        QVERIFY2(!g->horizontalScrollBar()->isVisible(), qPrintable(picture));
        for (int c = 0; c < h->count(); ++c) {
            if (g->isColumnHidden(c))
                continue;
            const QString caption = g->model()->headerData(c, Qt::Horizontal).toString();
            // A column's right edge is its viewport position plus its width: one starting at 900
            // and 130 wide ends at 1030 and fails in any viewport narrower than that.
            QVERIFY2(g->columnViewportPosition(c) + g->columnWidth(c) <= room, qPrintable(caption));
            // Strictly wider than the caption in the header's font, so a column exactly as wide as
            // its caption also fails.
            QVERIFY2(g->columnWidth(c) > h->fontMetrics().horizontalAdvance(caption), qPrintable(caption));
        }
        // The bill window is closed before the next row builds its own main window.
        destroyChildWindows();
    }
};

QTEST_MAIN(TstBillScreens)
#include "tst_billscreens.moc"
