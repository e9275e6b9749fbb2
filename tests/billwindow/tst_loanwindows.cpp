// The transfer, loan and repayment bill windows on the real widgets,
// offscreen: their names, titles and columns, a row check's message and
// focus, the loan picker filling repayment rows, the menu captions and the
// entry openers; and pictures of each window with rows.
#include "loanwindows.h"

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
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>
#include <memory>

using namespace castrel;
using castrel::test::TestEnv;

namespace {

// The same user id is passed as the owner to the LoanBill and TransferBill objects built directly
// below, so the bills they write belong to the user the windows run as.
const QString kAdmin = QStringLiteral("HRH00000001");
// show() sets every window's picker to this day, and the date-cell check compares the opened
// calendar with it. That check can only tell the bill's day from today while this date is not the
// day the test runs.
const QDate kDay(2024, 3, 15);

// Resets CurrentUser to a default TuserLog before filling it, so no field set by an earlier test
// survives. init() calls it before every test slot.
void logInAdmin()
{
    CurrentUser = TuserLog{};
    CurrentUser.UserId = kAdmin;
    CurrentUser.UserCode = QStringLiteral("admin");
    CurrentUser.UserName = S(840);
    CurrentUser.Admin = true;
    CurrentUser.query = true;
}

// Inserts three BankType rows with fixed ids, writing each name into both BankName and ShortName
// through the shared %2. These rows must exist before any typeAccount call uses the names.
void addAccounts(Connection &c)
{
    // Ids are plain ASCII and go through QLatin1String; the names are Chinese text and must be
    // read as UTF-8.
    for (const auto &[id, name] : {std::pair{"BAK00000091", "工商银行卡"}, std::pair{"BAK00000092", "加油卡"},
                                   std::pair{"BAK00000093", "信用卡"}})
        c.exec(QStringLiteral("insert into BankType(BankId,BankName,ShortName,RMoney,Borrow,Loan,Owner,Iskzf,Beactive)"
                              " values('%1','%2','%2',0,0,0,'',-1,-1)").arg(QLatin1String(id), QString::fromUtf8(name)));
}

// Works for any window type that has dayPicker() and focusGrid(). A window that never becomes
// active only logs a warning, and the date and focus steps still run.
template <class W> void show(W *w)
{
    w->resize(1100, 520);
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        qWarning("window not active");
    w->dayPicker()->setDate(kDay);
    w->focusGrid();
}

// Walks the header's visual positions and maps each to its logical column, so the list comes out
// in on-screen order even when columns were moved. Hidden columns are skipped, which lets expected
// lists be compared in order.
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

// Pictures at the two screen sizes the users have, under /tmp.
void picture(QWidget *w, const QString &name)
{
    // For the name "transfer" at the first size, the path is /tmp/castrel-transfer-1366.png.
    // processEvents lets the resize be laid out before the grab. A failed QVERIFY here returns
    // from this helper only, and the calling slot goes on.
    for (const QSize &size : {QSize(1366, 768), QSize(1024, 768)}) {
        w->resize(size);
        QCoreApplication::processEvents();
        const QString path = QStringLiteral("/tmp/castrel-%1-%2.png").arg(name).arg(size.width());
        QVERIFY(w->grab().save(path));
    }
}

} // namespace

class TstLoanWindows : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before each test slot, so every slot starts as the admin user.
    void init() { logInAdmin(); }

    void transferWindow()
    {
        TestEnv env;
        Connection &c = env.conn();
        addAccounts(c);
        // Declared after env, so the window is destroyed before the environment it was made in.
        auto w = std::make_unique<TFBankCount>();
        show(w.get());
        QCOMPARE(w->objectName(), QStringLiteral("FBankCount"));
        QCOMPARE(w->windowTitle(), S(379));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("LblTitle"))->text(), S(377));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("LblPerson"))->text(), S(378));
        QCOMPARE(visibleHeaders(w->grid()), (QStringList{S(382), S(383), S(384), S(386), S(385), S(109)}));

        // Rows through the bill, as the cell editors hand them over.
        TransferBill &b = w->bill();
        // Adds a row only when the buffer is non-empty and its current row is not blank. The first
        // call therefore fills the empty row the grid offers, and the second and third calls
        // append rows. The remark goes in by setValue, since no typing helper exists for it.
        auto row = [&](const QString &from, const QString &to, const QString &amount, const QString &remark) {
            // The grid offers an empty row to type into; further rows follow it.
            if (!b.buffer().isEmpty() && !b.writer().isBlankRow(b.buffer(), b.buffer().currentRow()))
                QVERIFY(b.newRow());
            QVERIFY(b.typeAccount(from, QStringLiteral("frombank")));
            QVERIFY(b.typeAccount(to, QStringLiteral("tobank")));
            QVERIFY(b.typeAmount(amount));
            b.buffer().setValue(QStringLiteral("remark"), remark);
        };
        row(QStringLiteral("工商银行卡"), QStringLiteral("加油卡"), QStringLiteral("800"), QStringLiteral("加油卡充值"));
        row(QStringLiteral("工商银行卡"), QStringLiteral("信用卡"), QStringLiteral("2356.4"), QStringLiteral("信用卡还款"));
        row(QStringLiteral("工商银行卡"), S(212), QStringLiteral("500"), QStringLiteral("取现"));
        // Posts the third row into the buffer before the picture is taken.
        QVERIFY(b.buffer().post());
        picture(w.get(), QStringLiteral("transfer"));

        // A row without a target: told once, the focus on the target column.
        QVERIFY(b.newRow());
        QVERIFY(b.typeAccount(S(212), QStringLiteral("frombank")));
        // Both the target name and its id are emptied, so neither can satisfy the row check.
        b.buffer().setValue(QStringLiteral("tobank"), QString());
        b.buffer().setValue(QStringLiteral("tobankid"), QString());
        QVERIFY(b.typeAmount(QStringLiteral("5")));
        // Clears earlier messages so that exactly one message, S(388), must come from this save.
        env.msgs().clear();
        QCOMPARE(w->save(), DayBill::SaveResult::Refused);
        QCOMPARE(env.msgs().texts(), QStringList{S(388)});
        QCOMPARE(w->grid()->currentField(), QStringLiteral("tobank"));
        // Dropping the unfinished fourth row is what lets the next save go through.
        b.buffer().cancel();
        QCOMPARE(w->save(), DayBill::SaveResult::Saved);
        // Three transfers give six BCK records, two for each transfer. This is why
        // openingOneTransfer can reach a single transfer through either of two ids.
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from consume_record where RecordId like 'BCK%'")).toInt(), 6);
        QVERIFY(checkLedger(c).isEmpty());
        // Modify loads the day: one row per transfer.
        w->dayPicker()->setDate(kDay);
        // Loading the day gives three grid rows, so each transfer's two records come back as one
        // row.
        QCOMPARE(w->modify(), DayBill::LoadResult::Loaded);
        QCOMPARE(w->grid()->model()->rowCount(), 3);
    }

    void loanWindowColumns_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("headers");
        // Number 1 and 2 pick the two window kinds. At level 2 the lending window gains the S(430)
        // column before S(109).
        QTest::newRow("borrowing") << 1 << 0 << QStringList{S(400), S(401), S(402), S(408), S(403), S(109)};
        QTest::newRow("lending") << 2 << 0 << QStringList{S(404), S(405), S(406), S(408), S(407), S(109)};
        QTest::newRow("lending, level 2") << 2 << 2
                                          << QStringList{S(404), S(405), S(406), S(408), S(407), S(430), S(109)};
    }
    void loanWindowColumns()
    {
        QFETCH(int, number);
        QFETCH(int, level);
        QFETCH(QStringList, headers);
        // Keeps the current edition's code and name and changes only its level. It is made before
        // the window, so the window is built at that level.
        EditionScope edition({currentEdition().code, currentEdition().name, level});
        TestEnv env;
        auto w = std::make_unique<TFborrowloan>(number);
        show(w.get());
        // The number is part of the object name, which the menu test uses to find each kind of
        // form separately.
        QCOMPARE(w->objectName(), QStringLiteral("Fborrowloan_%1").arg(number));
        QCOMPARE(w->windowTitle(), S(number == 1 ? 393 : 395));
        QCOMPARE(visibleHeaders(w->grid()), headers);
        // An empty date cell's calendar opens on the bill's day, not today.
        Grid *g = w->grid();
        int dates = 0;
        // Fields that are missing or hidden in this variant are skipped. The dates > 0 check below
        // stops the loop from passing without testing anything.
        for (const char *f : {"Rdate", "Paydate"}) {
            const QString field = QString::fromLatin1(f);
            if (g->columnOf(field) < 0 || g->isColumnHidden(g->columnOf(field)))
                continue;
            g->setCurrentField(field);
            g->edit(g->currentIndex());
            // The cast gives null when the opened editor is not a QDateEdit; QVERIFY2 then reports
            // the field's name.
            auto *date = qobject_cast<QDateEdit *>(qobject_cast<GridDelegate *>(g->itemDelegate())->openEditor());
            QVERIFY2(date, f);
            QCOMPARE(date->date(), kDay);
            QTest::keyClick(date, Qt::Key_Escape);
            ++dates;
        }
        QVERIFY(dates > 0);
        // A row without its planned repayment date: told, the focus there.
        LoanBill &b = w->bill();
        // Fills the amount, account, Rdate and person but leaves Paydate empty, so the save must
        // be refused with S(411) and the focus moved to Paydate.
        QVERIFY(b.typeAmount(QStringLiteral("1000")));
        QVERIFY(b.typeAccount(S(212)));
        b.buffer().setValue(QStringLiteral("Rdate"), kDay);
        QVERIFY(b.typePerson(S(840)));
        env.msgs().clear();
        QCOMPARE(w->save(), DayBill::SaveResult::Refused);
        QCOMPARE(env.msgs().texts(), QStringList{S(411)});
        QCOMPARE(w->grid()->currentField(), QStringLiteral("Paydate"));
    }

    // The loan picker fills one repayment row per chosen loan; the rows
    // save, and the picture shows them.
    void repaymentWindowFromTheLoanPicker()
    {
        TestEnv env;
        Connection &c = env.conn();
        addAccounts(c);
        {
            // The bill is built directly on the test's connection, with kind 2 like the windows
            // that follow. The inner scope destroys it before those windows open.
            LoanBill lend(2, c, kAdmin, true);
            QVERIFY(lend.setUp());
            lend.setDay(kDay.addMonths(-2));
            // Two loans dated two months before kDay, due on kDay. The "现金" entry is typed as
            // S(212), which the repayment row later shows as its BankId. The test then expects
            // these loans under the ids JCH00000001 and JCH00000002.
            for (const auto &[amount, account] : {std::pair{"3000", "工商银行卡"}, std::pair{"450.5", "现金"}}) {
                if (!lend.buffer().isEmpty())
                    lend.newRow();
                lend.typeAmount(QString::fromLatin1(amount));
                lend.typeAccount(QString::fromUtf8(account) == QLatin1String("现金") ? S(212) : QString::fromUtf8(account));
                lend.buffer().setValue(QStringLiteral("Rdate"), kDay.addMonths(-2));
                lend.buffer().setValue(QStringLiteral("Paydate"), kDay);
                lend.typePerson(S(840));
                lend.buffer().setValue(QStringLiteral("remark"), QStringLiteral("借给同事"));
            }
            QCOMPARE(lend.save(), DayBill::SaveResult::Saved);
        }
        auto w = std::make_unique<TFpayoff>(2);
        show(w.get());
        QCOMPARE(w->objectName(), QStringLiteral("Fpayoff_2"));
        QCOMPARE(w->windowTitle(), S(416));
        QCOMPARE(visibleHeaders(w->grid()), (QStringList{S(421), S(426), S(427), S(428), S(429), S(109)}));

        QStringList seen;
        // Every dialog exec goes through this hook: it records the dialog's class and accepts only
        // TFsel_dj, with its last row chosen (the second loan). The hook it replaces is kept and
        // put back afterwards.
        ExecHook previous = installExecHook([&](QDialog *d) {
            seen << QString::fromLatin1(d->metaObject()->className());
            auto *p = qobject_cast<TFsel_dj *>(d);
            if (!p)
                return int(QDialog::Rejected);
            p->items().setCurrentRow(p->items().rowCount() - 1);
            return int(QDialog::Accepted);
        });
        // The ellipsis button of the loan column opens the picker.
        Grid *g = w->grid();
        g->setCurrentField(QStringLiteral("recordtype"));
        auto *d = qobject_cast<GridDelegate *>(g->itemDelegate());
        const QModelIndex idx = g->model()->index(0, g->columnOf(QStringLiteral("recordtype")));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, d->buttonRect(g->visualRect(idx), idx).center());
        QCOMPARE(seen, QStringList{QStringLiteral("castrel::TFsel_dj")});
        // A double-click on the loan cell opens the picker once; so does
        // text typed into it, at once, keys or an input method's text alike.
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, g->visualRect(idx).center() - QPoint(20, 0));
        QCOMPARE(seen.size(), 2);
        // Set again so that the J key is typed into the loan column.
        g->setCurrentField(QStringLiteral("recordtype"));
        QTest::keyClick(g, Qt::Key_J);
        QCOMPARE(seen.size(), 3);
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("借"));
        QCoreApplication::sendEvent(g, &typed);
        QCOMPARE(seen.size(), 4);
        // No cell editor stays open, because the typed text went to the picker and not into the
        // cell.
        QVERIFY(!g->isEditingCell());
        installExecHook(previous);
        RepaymentBill &b = w->bill();
        // Four acceptances of the same last loan still leave a single row.
        QCOMPARE(b.buffer().rowCount(), 1);
        QCOMPARE(b.buffer().text(0, QStringLiteral("recordtype")), QStringLiteral("JCH00000002"));
        // The repayment amount is filled with the whole 450.5 of the chosen loan, and BankId is
        // taken from that loan's account.
        QCOMPARE(b.buffer().money(0, QStringLiteral("Rmoney")), *Money::parse(QStringLiteral("450.5")));
        QCOMPARE(b.buffer().text(0, QStringLiteral("BankId")), S(212));
        // Both loans, as the picker returns several.
        b.chooseLoans({QStringLiteral("'JCH00000001'"), QStringLiteral("'JCH00000002'")});
        QCOMPARE(b.buffer().rowCount(), 2);
        b.buffer().setCurrentRow(0);
        // Repays 1000 of the first loan's 3000.
        QVERIFY(b.typeAmount(QStringLiteral("1000")));
        QVERIFY(b.buffer().post());
        picture(w.get(), QStringLiteral("repayment"));
        QCOMPARE(w->save(), DayBill::SaveResult::Saved);
        // 3000 − 1000 leaves 2000 open, stored as the negated raw value of 2000 units.
        QCOMPARE(c.scalar(QStringLiteral("select Rye from consume_record where RecordId='JCH00000001'")).toLongLong(),
                 -Money::fromUnits(2000).raw());
        QVERIFY(checkLedger(c).isEmpty());

        // The loan window shows what is still open, with what was repaid.
        auto loans = std::make_unique<TFborrowloan>(2);
        show(loans.get());
        loans->dayPicker()->setDate(kDay.addMonths(-2));
        QCOMPARE(loans->modify(), DayBill::LoadResult::Loaded);
        // Only one loan row is left on the loans' day: the first loan, still 2000 open. The second
        // was repaid in full.
        QCOMPARE(loans->grid()->model()->rowCount(), 1);
        picture(loans.get(), QStringLiteral("loans"));
    }

    void menuCaptionsAndEntryOpeners()
    {
        TestEnv env;
        registerLoanWindows();
        // Each entry gives the caption's string number, the hint and the form name expected to
        // open.
        const struct { int caption; const char *hint; const char *window; } menu[] = {
            {16, "", "FBankCount"},  {17, "loan", "Fborrowloan_2"}, {19, "borrow", "Fborrowloan_1"},
            {18, "loan", "Fpayoff_2"}, {20, "borrow", "Fpayoff_1"}};
        for (const auto &m : menu) {
            QVERIFY(RunFunction(S(m.caption), QString::fromLatin1(m.hint)));
            // A QPointer becomes null if the form is deleted, so QVERIFY2 catches a form that
            // vanished.
            QPointer<QWidget> w = FindFormByName(QString::fromLatin1(m.window));
            QVERIFY2(w, m.window);
            // Running the same caption a second time must return the existing form, not make a new
            // one. Deleting it afterwards lets the next entry start without it.
            QVERIFY(RunFunction(S(m.caption), QString::fromLatin1(m.hint)));
            QCOMPARE(FindFormByName(QString::fromLatin1(m.window)), w.data());
            delete w.data();
        }
        for (const char *prefix : {"BCK", "JRH", "JCH", "HJR", "HJC", "BTZ"})
            QVERIFY2(hasEntryOpener(QString::fromLatin1(prefix)), prefix);
    }

    // A transfer opened from a flow row by either leg's id.
    void openingOneTransfer()
    {
        TestEnv env;
        Connection &c = env.conn();
        addAccounts(c);
        {
            // One transfer of 300 on kDay, which gives the records BCK00000001 and BCK00000002.
            TransferBill t(c, kAdmin, true);
            QVERIFY(t.setUp());
            t.setDay(kDay);
            t.typeAccount(QStringLiteral("工商银行卡"), QStringLiteral("frombank"));
            t.typeAccount(QStringLiteral("加油卡"), QStringLiteral("tobank"));
            t.typeAmount(QStringLiteral("300"));
            QCOMPARE(t.save(), DayBill::SaveResult::Saved);
        }
        registerLoanWindows();
        int rows = -1;
        QString title;
        bool modifyEnabled = true;
        // Reads the row count, title and Modify state from the TFBankCount inside the dialog, then
        // closes it through ActClose and returns the dialog's own result.
        ExecHook previous = installExecHook([&](QDialog *d) {
            auto *w = d->findChild<TFBankCount *>();
            if (!w)
                return int(QDialog::Rejected);
            rows = w->dayBill().buffer().rowCount();
            title = w->windowTitle();
            modifyEnabled = w->action(QStringLiteral("ActModify"))->isEnabled();
            w->action(QStringLiteral("ActClose"))->trigger();
            return d->result();
        });
        for (const char *id : {"BCK00000001", "BCK00000002"}) {
            // Reset before each id, so a run in which the hook never found the window fails the
            // row comparison.
            rows = -1;
            QVERIFY(openEntry(nullptr, {QString::fromLatin1(id), QString(), QStringLiteral("2024-03-15"), S(840), QString()}));
            QCOMPARE(rows, 1);
            // The expected title is S(377), the transferWindow's LblTitle text, not its window
            // title S(379). Modify stays disabled in this view.
            QCOMPARE(title, S(377));
            QVERIFY(!modifyEnabled);
        }
        installExecHook(previous);
    }
};

// QTEST_MAIN makes a full application, which the widget tests need.
QTEST_MAIN(TstLoanWindows)
#include "tst_loanwindows.moc"
