// The query windows on real widgets, offscreen: each opens from its menu
// caption under its component name, a filter change asks again while the
// kind toggles and a node click do not, the balance question corrects the
// stored balance, export writes the visible columns, the print preview
// carries the filter line. With CASTREL_SHOT_DIR set, each window (charts
// included) is drawn at 1366x768 and 1024x768 into that folder.
#include "../output/outputfixture.h"
#include "analysiswindow.h"
#include "demo.h"
#include "detaildialog.h"
#include "flowwindow.h"
#include "grid.h"
#include "ledgernotice.h"
#include "monthlywindow.h"
#include "qtmessages.h"
#include "queryfixture.h"
#include "querywidgets.h"
#include "session.h"
#include "sysvalue.h"
#include "testenv.h"
#include "typetree.h"
#include "windows.h"

#include <QApplication>
#include <QChartView>
#include <QValueAxis>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>

using namespace castrel;
using namespace castrel::test;

namespace castrel { void registerQueryWindows(); }

namespace {
void logInAsAdmin()
{
    CurrentUser = TuserLog{};
    CurrentUser.UserId = QStringLiteral("HRH00000001");
    CurrentUser.UserName = S(840);
    CurrentUser.Admin = true;
    CurrentUser.query = true;
}

template <typename W> W *opened(const QString &name)
{
    return qobject_cast<W *>(FindFormByName(name));
}

// The text of the first page the print preview would print.
QString previewText(const std::function<void()> &print, const QString &dir)
{
    QString text;
    const ExecHook previous = installExecHook([&](QDialog *d) {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(d);
        if (!preview)
            return 0;
        QPrinter *p = preview->printer();
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(dir + QStringLiteral("/preview.pdf"));
        emit preview->paintRequested(p);
        text = pdfText(dir + QStringLiteral("/preview.pdf"));
        return 0;
    });
    print();
    installExecHook(previous);
    return text;
}

QStringList headerRow(const QString &xlsx)
{
    const auto cells = readSheet(xlsx);
    QStringList out;
    for (char c = 'A'; cells.contains(QString(QChar(c)) + QLatin1Char('1')); ++c)
        out << cells.value(QString(QChar(c)) + QLatin1Char('1')).value;
    return out;
}

void shoot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("CASTREL_SHOT_DIR");
    if (dir.isEmpty())
        return;
    for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        w->setWindowState(Qt::WindowNoState);
        w->show();
        w->resize(size);
        QTest::qWait(200);  // the charts lay themselves out on later events
        w->grab().save(QStringLiteral("%1/%2-%3.png").arg(dir, name).arg(size.width()));
    }
}
} // namespace

class TstQueryWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
private slots:
    void initTestCase()
    {
        useProgramFonts();
        env = std::make_unique<TestEnv>();
        if (!qEnvironmentVariableIsEmpty("CASTREL_SHOT_DIR")) {
            DemoOptions o;
            o.years = 2;
            o.start = QDate(QDate::currentDate().year() - 1, 1, 1);
            fillDemoLedger(env->conn(), o);
        } else {
            buildLedger(env->conn());
        }
        env->sys().QueryStartDate = QStringLiteral("2023-01-01 00:00:00");
        logInAsAdmin();
        registerQueryWindows();
    }
    void cleanup()
    {
        destroyChildWindows();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!w->parentWidget())
                w->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void eachOpensFromItsMenuCaption_data()
    {
        QTest::addColumn<int>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("name");
        QTest::newRow("人员流水查询") << 25 << "user" << "Fbalanced_1";
        QTest::newRow("帐户流水查询") << 26 << "bank" << "Fbalanced_0";
        QTest::newRow("收入分析") << 33 << "Earning" << "FQuery_1";
        QTest::newRow("支出分析") << 34 << "Consume" << "FQuery_2";
        QTest::newRow("每月费用") << 833 << " " << "Fbalance";
        QTest::newRow("每月结余表") << 37 << " " << "Fbalance";
    }
    void eachOpensFromItsMenuCaption()
    {
        QFETCH(int, caption);
        QFETCH(QString, hint);
        QFETCH(QString, name);
        QVERIFY(RunFunction(S(caption), hint));
        QWidget *w = FindFormByName(name);
        QVERIFY(w);
        QVERIFY(RunFunction(S(caption), hint));  // the open one comes forward
        QCOMPARE(FindFormByName(name), w);
    }

    void flowWindow()
    {
        if (!qEnvironmentVariableIsEmpty("CASTREL_SHOT_DIR"))
            QSKIP("fixture ledger only");
        ScriptedMessages msgs;
        QTemporaryDir dir;
        // The cash account's stored balance is off by a ten-thousandth.
        env->conn().exec(QStringLiteral("update BankType set RMoney=RMoney+1 where BankId='BAK00000001'"));
        auto *w = openFlowWindow(QStringLiteral("bank"));
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("PnlBank"))->isVisibleTo(w));
        QVERIFY(!w->findChild<QWidget *>(QStringLiteral("PnlPerson"))->isVisibleTo(w));
        const int all = w->data().rowCount();
        QVERIFY(all > 10);
        QVERIFY(msgs.shown.isEmpty());  // "所有": no check
        msgs.answer(MsgAnswer::Ok);
        auto *bank = w->findChild<QComboBox *>(QStringLiteral("CmbBank"));
        chooseId(bank, kCash);
        // The question follows the first screen: it sums the whole account.
        QTRY_COMPARE(msgs.shown.size(), 1);
        QVERIFY(msgs.lastText().contains(QStringLiteral("流水金额为 -343.0956    结存金额为 -343.0955")));
        Statement s = env->conn().prepare(QStringLiteral("select RMoney from BankType where BankId='BAK00000001'"));
        QVERIFY(s.next());
        QCOMPARE(s.money(0).toPlain(), QStringLiteral("-343.0956"));
        const int cash = w->data().rowCount();
        QVERIFY(cash < all);

        // Toggles and the find box: no statement, the balance follows.
        const qint64 statements = env->conn().statementCount();
        w->findChild<QToolButton *>(QStringLiteral("SpeedButton2"))->setChecked(true);  // 支出
        QVERIFY(w->data().rowCount() < cash);
        auto *find = w->findChild<QLineEdit *>(QStringLiteral("EdtFind"));
        find->setText(QStringLiteral("李娜"));
        QTRY_VERIFY(w->data().rowCount() == 3);  // after the pause in typing
        QCOMPARE(env->conn().statementCount(), statements);
        QCOMPARE(w->data().money(2, QStringLiteral("jcje")).toString(), QStringLiteral("-119.75"));  // 80.25 - 300 + 100
        find->clear();
        w->findChild<QToolButton *>(QStringLiteral("SpeedButton2"))->setChecked(false);
        QTRY_COMPARE(w->data().rowCount(), cash);

        // Export: the visible columns with their captions.
        msgs.file(dir.filePath(QStringLiteral("flow.xlsx")));
        w->exportData();
        QCOMPARE(headerRow(dir.filePath(QStringLiteral("flow.xlsx"))),
                 (QStringList{S(507), S(508), S(510), S(509), S(511), S(512), S(513), S(109), S(514), S(834)}));
        // The print preview carries the filter line.
        const QString page = previewText([w] { w->printData(); }, dir.path());
        QVERIFY2(printed(page, QStringLiteral("帐户：现金")), qPrintable(page.left(300)));

        // Person mode: a separate window; the radio buttons re-run.
        auto *p = openFlowWindow(QStringLiteral("user"));
        QVERIFY(p != w);
        chooseId(p->findChild<QComboBox *>(QStringLiteral("CmbPerson")), kLi);
        const int owned = p->data().rowCount();
        p->findChild<QRadioButton *>(QStringLiteral("RbCustomer"))->setChecked(true);
        QVERIFY(p->data().rowCount() != owned);
        QCOMPARE(p->printFilterLine(), S(468) + QStringLiteral("李娜"));
    }

    void monthlyWindow()
    {
        ScriptedMessages msgs;
        QTemporaryDir dir;
        QVERIFY(RunFunction(S(833), QString()));
        auto *w = opened<TFbalance>(QStringLiteral("Fbalance"));
        auto *year = w->findChild<QSpinBox *>(QStringLiteral("EdtYear"));
        if (qEnvironmentVariableIsEmpty("CASTREL_SHOT_DIR")) {
            year->setValue(2024);
            QCOMPARE(monthlyRows(w->data()).size(), 4);
            year->setValue(2023);
            QCOMPARE(w->data().rowCount(), 2);
            msgs.file(dir.filePath(QStringLiteral("m.xlsx")));
            w->exportData();
            QCOMPARE(headerRow(dir.filePath(QStringLiteral("m.xlsx"))), (QStringList{S(709), S(536)}));
            QVERIFY(printed(previewText([w] { w->printData(); }, dir.path()), QStringLiteral("人员：所有")));
            // Details of an expense cell: the month's expenses, modally.
            year->setValue(2024);
            w->data().setCurrentRow(0);
            w->grid()->setCurrentField(QStringLiteral("zhichu"));
            int detailRows = -1;
            const ExecHook previous = installExecHook([&](QDialog *d) {
                if (auto *f = d->findChild<TFbalanced *>())
                    detailRows = f->data().rowCount();
                return 0;
            });
            w->showDetails();
            installExecHook(previous);
            QCOMPARE(detailRows, 3);  // January's three expenses of known persons
        } else {
            year->setValue(QDate::currentDate().year() - 1);
            w->grid()->setCurrentField(QStringLiteral("zhichu"));
        }
        shoot(w, QStringLiteral("monthly"));
    }

    // The year box takes whole years only and the table always matches it;
    // the charts' marks carry the amounts' two decimals and an empty year's
    // axis reads distinct round ticks; a current year without entries opens
    // on the newest year that has some.
    void monthlyYearBoxAndCharts()
    {
        if (!qEnvironmentVariableIsEmpty("CASTREL_SHOT_DIR"))
            QSKIP("fixture ledger only");
        QVERIFY(RunFunction(S(833), QString()));
        auto *w = opened<TFbalance>(QStringLiteral("Fbalance"));
        auto *year = w->findChild<QSpinBox *>(QStringLiteral("EdtYear"));
        QCOMPARE(year->value(), 2024);  // the fixture's newest entries
        QCOMPARE(w->data().text(0, QStringLiteral("yue1")), QStringLiteral("2024年01月"));

        // Typing a year over the old one: no months while it is half typed.
        year->selectAll();
        QTest::keyClicks(year, QStringLiteral("20"));
        QCOMPARE(year->cleanText(), QStringLiteral("20"));
        QCOMPARE(w->data().rowCount(), 0);
        QTest::keyClicks(year, QStringLiteral("23"));
        QCOMPARE(w->data().rowCount(), 2);
        QVERIFY(w->data().text(0, QStringLiteral("yue1")).startsWith(QStringLiteral("2023")));

        // Every mark is the grid's amount with its two decimals.
        year->setValue(2024);
        const QStringList bars = w->barMarks();
        QCOMPARE(bars.size(), 2 * w->data().rowCount());
        for (int r = 0; r < w->data().rowCount(); ++r) {
            QCOMPARE(bars[2 * r], w->data().money(r, QStringLiteral("shouru")).toString());
            QCOMPARE(bars[2 * r + 1], w->data().money(r, QStringLiteral("zhichu")).toString());
            QCOMPARE(w->lineMarks()[r], w->data().money(r, QStringLiteral("jieyu")).toString());
        }
        QVERIFY2(bars.contains(QStringLiteral("62.85")), qPrintable(bars.join(QLatin1Char(' '))));  // 50.5 + 12.3456

        // An empty year: round, distinct ticks on both value axes.
        year->setValue(1999);
        QCOMPARE(w->data().rowCount(), 0);
        for (const char *name : {"ChartBar", "ChartLine"}) {
            auto *view = w->findChild<QChartView *>(QString::fromLatin1(name));
            const auto axes = view->chart()->axes(Qt::Vertical);
            QCOMPARE(axes.size(), 1);
            auto *axis = qobject_cast<QValueAxis *>(axes.first());
            QVERIFY(axis);
            QCOMPARE(axis->min(), 0.0);
            QVERIFY(axis->max() >= 1);
            const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
            QVERIFY2(step >= 1 && step == std::round(step), qPrintable(QString::number(step)));
        }
    }

    // An open query window follows a save made elsewhere, keeping its
    // current row.
    void queryWindowsFollowASaveMadeElsewhere()
    {
        if (!qEnvironmentVariableIsEmpty("CASTREL_SHOT_DIR"))
            QSKIP("fixture ledger only");
        auto *flow = openFlowWindow(QStringLiteral("bank"));
        QVERIFY(RunFunction(S(833), QString()));
        auto *monthly = opened<TFbalance>(QStringLiteral("Fbalance"));
        const int rows = flow->data().rowCount();
        flow->data().setCurrentRow(3);
        const QString current = flow->data().currentText(QStringLiteral("RecordId"));
        auto juneExpense = [monthly] {
            for (int r = 0; r < monthly->data().rowCount(); ++r)
                if (monthly->data().text(r, QStringLiteral("yue1")) == QStringLiteral("2024年06月"))
                    return monthly->data().money(r, QStringLiteral("zhichu"));
            return Money();
        };
        const Money june = juneExpense();
        Connection &c = env->conn();
        c.exec(QStringLiteral("insert into consume_record(RecordId,RecordType,TypeId,RMoney,BankId,Rdate,Rtime,userid,Customer,"
                              "TreeNodeID,Remark,Linkid,piaohao) values('XFH00009999','洗车',' ',250000,'BAK00000001',"
                              "'2024-06-20','09:00:00','HRH00000001','HRH00000001',' ',' ',' ',' ')"));
        c.exec(QStringLiteral("update BankType set RMoney=RMoney-250000 where BankId='BAK00000001'"));
        auto putBack = qScopeGuard([&c] {
            c.exec(QStringLiteral("delete from consume_record where RecordId='XFH00009999'"));
            c.exec(QStringLiteral("update BankType set RMoney=RMoney+250000 where BankId='BAK00000001'"));
        });
        LedgerNotice::entriesChanged();
        QTRY_COMPARE(flow->data().rowCount(), rows + 1);
        QCOMPARE(flow->data().currentText(QStringLiteral("RecordId")), current);
        QTRY_COMPARE(juneExpense(), june + Money::fromUnits(25));
    }

    void analysisWindow()
    {
        ScriptedMessages msgs;
        QTemporaryDir dir;
        QVERIFY(RunFunction(S(34), QStringLiteral("Consume")));
        auto *w = opened<TFQuery>(QStringLiteral("FQuery_2"));
        QTreeWidget *tree = w->tree();
        QVERIFY(tree->currentItem());
        // The whole tree under one node, chosen first and open.
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
        QCOMPARE(tree->topLevelItem(0)->text(0), S(3302));
        QVERIFY(tree->topLevelItem(0)->isExpanded());
        if (qEnvironmentVariableIsEmpty("CASTREL_SHOT_DIR")) {
            // The first view: the split among the top-level categories, with
            // the total over all of them.
            QCOMPARE(w->data().text(0, QStringLiteral("TreeNodeCode")), QStringLiteral("00"));
            QCOMPARE(w->data().text(1, QStringLiteral("TreeNodeCode")), QStringLiteral("01"));
            QCOMPARE(w->grid()->footerText(QStringLiteral("Rmoney")), QStringLiteral("230.85"));
            QCOMPARE(w->grid()->footerText(QStringLiteral("moneyPercent")), QStringLiteral("100.00"));
            const qint64 statements = env->conn().statementCount();
            tree->setCurrentItem(tree->topLevelItem(0)->child(1));
            w->findChild<QCheckBox *>(QStringLiteral("ChkCross"))->setChecked(true);
            QCOMPARE(env->conn().statementCount(), statements);  // no statement for either
            QCOMPARE(w->data().text(0, QStringLiteral("recordtype")), QStringLiteral("常规保养"));
            w->findChild<QCheckBox *>(QStringLiteral("ChkCross"))->setChecked(false);
            // A filter change asks again: the card only.
            chooseId(w->findChild<QComboBox *>(QStringLiteral("CmbBank")), kCard);
            QVERIFY(env->conn().statementCount() > statements);
            QCOMPARE(w->data().rowCount(), 1);
            msgs.file(dir.filePath(QStringLiteral("a.xlsx")));
            w->exportData();
            QCOMPARE(headerRow(dir.filePath(QStringLiteral("a.xlsx"))), (QStringList{S(461), S(462), S(465)}));
            const QString page = previewText([w] { w->printData(); }, dir.path());
            QVERIFY2(printed(page, QStringLiteral("开始日期：2023-01-01")), qPrintable(page.left(300)));
        }
        shoot(w, QStringLiteral("analysis"));
    }

    void analysisDrillsDown()
    {
        if (!qEnvironmentVariableIsEmpty("CASTREL_SHOT_DIR"))
            QSKIP("fixture ledger only");
        auto *w = openAnalysisWindow(QStringLiteral("Consume"));
        QTreeWidget *tree = w->tree();
        QTreeWidgetItem *all = tree->topLevelItem(0);
        tree->setCurrentItem(all->child(1));  // 保养维修: its one child with entries
        QCOMPARE(w->data().rowCount(), 1);
        // A row opens exactly the entries behind its amount.
        tree->setCurrentItem(all->child(0));
        int detail = -1;
        QString title;
        Money sum;
        const ExecHook previous = installExecHook([&](QDialog *d) {
            if (auto *mx = qobject_cast<TFDataQueryMx *>(d)) {
                detail = mx->data().rowCount();
                title = mx->titleText();
                sum = mx->data().sum(QStringLiteral("Rmoney"));
            }
            return 0;
        });
        w->data().setCurrentRow(0);  // 加油
        w->openCurrentRow();
        QCOMPARE(detail, 2);  // the deleted person's entry too
        QCOMPARE(sum, w->data().money(0, QStringLiteral("Rmoney")));
        // In the whole tree's view 燃油能源's row is the category with those
        // below it, and its detail says so.
        tree->setCurrentItem(all);
        w->data().setCurrentRow(0);
        w->openCurrentRow();
        installExecHook(previous);
        QCOMPARE(sum, w->data().money(0, QStringLiteral("Rmoney")));
        QVERIFY2(title.startsWith(S(696) + QStringLiteral("燃油能源") + S(3303)), qPrintable(title));
    }

    // After a category is moved into one without entries of its own (moved
    // and saved as the tree editor does), that category's row sums the moved
    // one's entries, and opening the row lists them; the tree shows them
    // under the new parent.
    void analysisOpensACategoryWithoutEntriesOfItsOwn()
    {
        if (!qEnvironmentVariableIsEmpty("CASTREL_SHOT_DIR"))
            QSKIP("fixture ledger only");
        Connection &c = env->conn();
        // Saving rewrites the tree's codes: the fixture's tree is put back after.
        c.exec(QStringLiteral("create temp table kept_tree as select * from TreeStruMx"));
        auto putBack = qScopeGuard([&c] {
            c.exec(QStringLiteral("delete from TreeStruMx"));
            c.exec(QStringLiteral("insert into TreeStruMx select * from kept_tree"));
            c.exec(QStringLiteral("drop table kept_tree"));
        });
        Statement read = c.prepare(QStringLiteral("select TreeNodeId as Id,TreeNodeCode as bh,TreeNodeCaption as Mch,Stockid as xgbh,"
                                                  "HasChildren as qx from TreeStruMx where TreeCode='consume_type' order by TreeNodeCode"));
        TypeTree plain = TypeTree::fromRecords(readTreeRecords(read));
        QVERIFY(moveNodeUnder(plain, plain.findByCode(QStringLiteral("0002")), plain.findByCode(QStringLiteral("0101"))));  // 车用尿素 into 维修
        saveTypeTree(c, QStringLiteral("consume_type"), plain);

        auto *w = openAnalysisWindow(QStringLiteral("Consume"));
        QTreeWidget *tree = w->tree();
        tree->setCurrentItem(tree->topLevelItem(0)->child(1));  // 保养维修
        QCOMPARE(w->data().rowCount(), 2);
        QCOMPARE(w->data().text(1, QStringLiteral("recordtype")), QStringLiteral("维修"));
        QCOMPARE(w->data().money(1, QStringLiteral("Rmoney")), *Money::parse(QStringLiteral("12.3456")));
        QStringList listed;
        const ExecHook previous = installExecHook([&](QDialog *d) {
            if (auto *mx = qobject_cast<TFDataQueryMx *>(d))
                for (int r = 0; r < mx->data().rowCount(); ++r)
                    listed << mx->data().text(r, QStringLiteral("recordtype"));
            return 0;
        });
        w->data().setCurrentRow(1);
        w->openCurrentRow();
        installExecHook(previous);
        QCOMPARE(listed, QStringList{QStringLiteral("车用尿素")});
        tree->setCurrentItem(tree->findItems(QStringLiteral("维修"), Qt::MatchExactly | Qt::MatchRecursive).value(0));
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("维修"));
        QCOMPARE(w->data().rowCount(), 1);
        QCOMPARE(w->data().text(0, QStringLiteral("recordtype")), QStringLiteral("车用尿素"));
        QCOMPARE(w->data().money(0, QStringLiteral("Rmoney")), *Money::parse(QStringLiteral("12.3456")));
    }

    void flowShots()
    {
        if (qEnvironmentVariableIsEmpty("CASTREL_SHOT_DIR"))
            QSKIP("pictures only");
        auto *w = openFlowWindow(QStringLiteral("bank"));
        shoot(w, QStringLiteral("flow"));
        auto *p = openFlowWindow(QStringLiteral("user"));
        shoot(p, QStringLiteral("flow-person"));
        TFDataQueryMx mx;
        Statement n = env->conn().prepare(QStringLiteral("select TreeNodeID,TreeNodeCaption from TreeStruMx where TreeNodeCode='0000' and TreeCode='consume_type'"));
        QVERIFY(n.next());
        QVERIFY(mx.load(AnalysisKind::Expense, DetailScope{n.text(1), {n.text(0)}, false}, AnalysisFilter{QDate(2000, 1, 1), QDate(2100, 1, 1)}));
        mx.show();
        QCoreApplication::processEvents();
        mx.grab().save(qEnvironmentVariable("CASTREL_SHOT_DIR") + QStringLiteral("/detail.png"));
    }
};

QTEST_MAIN(TstQueryWindows)
#include "tst_querywindows.moc"
