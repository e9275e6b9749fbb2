// The record picker, the bill picker and the print prompt, driven through
// the real dialogs offscreen by the exec hook.
#include "grid.h"
#include "pickers.h"
#include "qtmessages.h"
#include "recordpicker.h"
#include "session.h"
#include "stringtable.h"
#include "testenv.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace castrel;

namespace {

// What the registry was asked to open.
QStringList g_opened;

// Drives the next modal dialog with a function; records that it ran.
struct Driver {
    // Installs a hook that replaces the modal run of the next dialogs, and keeps the hook it
    // displaced. The lambda captures this, so a Driver must outlive every dialog run while it is
    // installed.
    explicit Driver(std::function<void(QDialog *)> drive)
    {
        previous_ = installExecHook([this, drive](QDialog *d) {
            ++runs;
            d->show();
            drive(d);
            // A dialog that the drive function leaves open is rejected here, so the result is
            // never read from a still-open dialog. recordPickerKeys relies on this to get a
            // refusal without pressing anything.
            return d->isVisible() ? (d->reject(), d->result()) : d->result();
        });
    }
    // Putting the displaced hook back makes Drivers nest and keeps one test's driving from
    // reaching the dialogs of the next.
    ~Driver() { installExecHook(previous_); }
    // Counts the dialogs actually run through the hook. A count of 0 proves that the code under
    // test gave up before showing anything.
    int runs = 0;

private:
    ExecHook previous_;
};

// Saves a picture of the widget into a shots folder beside the test binary's folder, creating that
// folder first if it is absent.
void shoot(QWidget *w, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots");
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Returns the centre of the row's cell in the first column that is not hidden, because a hidden
// column has no area to click. Returns a null point when every column is hidden.
QPoint rowCentre(Grid *g, int row)
{
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (!g->isColumnHidden(c))
            return g->visualRect(g->model()->index(row, c)).center();
    return {};
}

// Gives the header captions of the shown columns only, in model order, so hidden key fields such
// as Linkid drop out of the comparison.
QStringList visibleCaptions(Grid *g)
{
    QStringList out;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (!g->isColumnHidden(c))
            out << g->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Loads the active contacts whose code or name contains the typed text. Wrapping it in % makes
// LIKE match a substring, so empty text matches every active row. Linkid is then hidden and handed
// back through updateField so the buffer applies the change.
void loadContacts(Connection &conn, RecordBuffer &data, const QString &typed)
{
    Statement q = conn.prepare(QStringLiteral(
        "select Linkid,LinkCode,Linkman,Linkadd,Linkphone,Email,QQMSN from AddressList  where beactive<>0 and "
        "(LinkCode like :LinkCode or Linkman like :Linkman) order by LinkCode"));
    q.bind(QStringLiteral(":LinkCode"), QLatin1Char('%') + typed + QLatin1Char('%'));
    q.bind(QStringLiteral(":Linkman"), QLatin1Char('%') + typed + QLatin1Char('%'));
    data.defineFields(q);
    data.load(q);
    data.field(QStringLiteral("Linkid")).visible = false;
    data.updateField(data.field(QStringLiteral("Linkid")));
}

// Inserts three active contacts and one with beactive 0, which loadContacts leaves out. Their
// codes 001 to 003 sort in the same order as their ids TXH00000001 to TXH00000003.
void addContacts(Connection &conn)
{
    conn.exec(QStringLiteral(
        "insert into AddressList(Linkid,LinkCode,Linkman,Linkadd,Linkphone,Email,QQMSN,beactive) values "
        "('TXH00000001','001','城南加油站','南环路8号','0571-8888','a@b.cn','10001',-1),"
        "('TXH00000002','002','顺风汽修','北街3号','139','','',-1),"
        "('TXH00000003','003','停车场','东门','','','',-1),"
        "('TXH00000004','004','已停用','','','','',0)"));
}

// Loans: three open JRH of the administrator, one of user 2, one repaid.
void addLoans(Connection &conn)
{
    // A second, non-administrator user who owns JRH00000004.
    conn.exec(QStringLiteral("insert into UserDoc(userid,UserCode,UserName,Admin) values('HRH00000002','li','李四',0)"));
    // Amounts are in ten-thousandths, as receivableColumns shows 880000 as 88.00. The loan with
    // Rye 0 is the repaid one, and 车贷 carries a trailing blank.
    conn.exec(QStringLiteral(
        "insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,TreeNodeID,Remark,Rye) values "
        "('JRH00000001','借入',10000000,'BAK00000001','2024-01-05','HRH00000001','HRH00000001',' ','车贷 ',10000000),"
        "('JRH00000002','借入',5000000,'BAK00000001','2024-02-05','HRH00000001','HRH00000001',' ',' ',2500000),"
        "('JRH00000003','借入',300000,'BAK00000001','2024-03-05','HRH00000001','HRH00000001',' ',' ',300000),"
        "('JRH00000004','借入',200000,'BAK00000001','2024-03-06','HRH00000002','HRH00000002',' ',' ',200000),"
        "('JRH00000005','借入',100000,'BAK00000001','2024-03-07','HRH00000001','HRH00000001',' ',' ',0)"));
}

} // namespace

class TstPickers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Both maintenance openers only record "name|hint" in g_opened, so a test can see which
        // list the empty picker asked to maintain. They are registered once for the whole test
        // case.
        RegisterFunction(S(45), [](const QString &c, const QString &h) { g_opened << c + QLatin1Char('|') + h; });
        RegisterFunction(S(48), [](const QString &c, const QString &h) { g_opened << c + QLatin1Char('|') + h; });
    }

    // ---- record picker

    void emptyKnownListsLeadToTheirMaintenance_data()
    {
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("opened");
        // Title and message are string-table numbers. The contacts row expects the opener to be
        // given the hint AddessList, and the stock row expects no hint.
        QTest::newRow("contacts") << 327 << 971 << S(45) + QStringLiteral("|AddessList");
        QTest::newRow("stock") << 662 << 973 << S(48) + QStringLiteral("|");
    }
    void emptyKnownListsLeadToTheirMaintenance()
    {
        QFETCH(int, title);
        QFETCH(int, message);
        QFETCH(QString, opened);
        test::TestEnv env;
        g_opened.clear();
        RecordBuffer data;
        // A name that matches nobody leaves the buffer empty. The stock row uses this same
        // contacts buffer, so the message and the opener chosen depend on the title alone.
        loadContacts(env.conn(), data, QStringLiteral("无此人"));
        // The empty drive function means any dialog shown would be counted and rejected. The runs
        // check then fails instead of the test hanging.
        Driver driver([](QDialog *) {});
        QVERIFY(!SelectFromList(S(title), data));
        QCOMPARE(driver.runs, 0);
        QCOMPARE(env.msgs().texts(), QStringList{S(message)});
        QCOMPARE(env.msgs().shown.first().caption, S(82));
        QCOMPARE(g_opened, QStringList{opened});
    }

    void recordPickerResults_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("row");
        // Actions are comma-separated steps run in order. row is the expected current row when
        // accepted and is unused when refused.
        QTest::newRow("Enter on the third row") << "down,down,enter" << true << 2;
        QTest::newRow("OK button") << "down,ok" << true << 1;
        QTest::newRow("double-click") << "dclick1" << true << 1;
        QTest::newRow("Cancel button") << "down,cancel" << false << -1;
        QTest::newRow("close box") << "close" << false << -1;
        QTest::newRow("Escape") << "escape" << false << -1;
        QTest::newRow("Enter on the Cancel button") << "down,enter:BtnCancel" << false << -1;
        QTest::newRow("Enter on the OK button") << "down,enter:BtnOk" << true << 1;
    }
    void recordPickerResults()
    {
        QFETCH(QString, action);
        QFETCH(bool, result);
        QFETCH(int, row);
        test::TestEnv env;
        addContacts(env.conn());
        RecordBuffer data;
        loadContacts(env.conn(), data, QString());
        // Three of the four contacts are active, so three rows load.
        QCOMPARE(data.rowCount(), 3);
        QString title;
        QStringList captions;
        Driver driver([&](QDialog *d) {
            title = d->windowTitle();
            QCOMPARE(d->objectName(), QStringLiteral("Fzlselect"));
            auto *grid = d->findChild<Grid *>(QStringLiteral("DBGridEh1"));
            QVERIFY(grid);
            captions = visibleCaptions(grid);
            // Equal minimum and maximum sizes are how a fixed-size dialog shows itself.
            QCOMPARE(d->minimumSize(), d->maximumSize());  // cannot be resized
            QCOMPARE(grid->font().pointSize(), 10);
            if (action == QLatin1String("down,down,enter"))
                shoot(d, QStringLiteral("record_picker"));
            for (const QString &step : action.split(u',')) {
                if (step == QLatin1String("down"))
                    QTest::keyClick(grid, Qt::Key_Down);
                else if (step == QLatin1String("enter"))
                    QTest::keyClick(grid, Qt::Key_Return);
                else if (step == QLatin1String("escape"))
                    QTest::keyClick(d, Qt::Key_Escape);
                else if (step == QLatin1String("ok"))
                    d->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
                else if (step == QLatin1String("cancel"))
                    d->findChild<QPushButton *>(QStringLiteral("BtnCancel"))->click();
                else if (step == QLatin1String("close"))
                    d->close();
                else if (step == QLatin1String("dclick1"))
                    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(grid, 1));
                else if (step.startsWith(QLatin1String("enter:"))) {
                    // "enter:" is six characters, so mid(6) is the button's object name. Giving it
                    // focus first shows that Enter acts on the focused button, so Enter on Cancel
                    // refuses instead of accepting the current row.
                    auto *button = d->findChild<QPushButton *>(step.mid(6));
                    button->setFocus();
                    QTest::keyClick(button, Qt::Key_Return);
                }
            }
        });
        QCOMPARE(SelectFromList(S(327), data), result);
        QCOMPARE(driver.runs, 1);
        QCOMPARE(title, S(327));
        // Six captions for the seven selected fields, because Linkid is hidden by loadContacts.
        QCOMPARE(captions, (QStringList{S(282), S(283), S(284), S(285), S(287), S(288)}));
        if (result) {
            QCOMPARE(data.currentRow(), row);
            // Row r holds TXH0000000(r+1). For example, Enter on the third row leaves current row
            // 2 with TXH00000003.
            QCOMPARE(data.text(row, QStringLiteral("Linkid")), QStringLiteral("TXH0000000%1").arg(row + 1));
        }
        QVERIFY(env.msgs().shown.isEmpty());
    }

    void recordPickerKeys()
    {
        test::TestEnv env;
        addContacts(env.conn());
        RecordBuffer data;
        loadContacts(env.conn(), data, QString());
        Driver driver([&](QDialog *d) {
            auto *grid = d->findChild<Grid *>(QStringLiteral("DBGridEh1"));
            const QModelIndex before = grid->currentIndex();
            const int scroll = grid->horizontalScrollBar()->value();
            // Right and Left then compare both the current index and the scroll position, so a
            // move of the cell and a scroll are told apart.
            QTest::keyClick(grid, Qt::Key_Right);
            QCOMPARE(grid->currentIndex(), before);  // Right scrolls, it does not move the cell
            QVERIFY(grid->horizontalScrollBar()->value() > scroll);
            QTest::keyClick(grid, Qt::Key_Left);
            QCOMPARE(grid->currentIndex(), before);
            QCOMPARE(grid->horizontalScrollBar()->value(), scroll);
            QTest::keyClick(grid, Qt::Key_A);  // typing edits nothing
            QVERIFY(!grid->isEditingCell());
        });
        // The drive function never closes the dialog, so the hook rejects it and the picker
        // returns false.
        QVERIFY(!SelectFromList(S(327), data));
        QCOMPARE(driver.runs, 1);
    }

    void stockListColumns()
    {
        test::TestEnv env;
        // One stock row, whose amounts 1250000 and 2500000 should show as 125.00 and 250.00.
        env.conn().exec(QStringLiteral("insert into Stockpile values('KC001','机油',20,1250000,2500000)"));
        Statement q = env.conn().prepare(QStringLiteral("select Stockid,StockName,mlv,cbje,kcje from Stockpile   order by Stockid"));
        // Overrides passed to defineFields give cbje and kcje the Money type and mlv the Integer
        // type, which sets how their cells are formatted.
        FieldDef cbje, kcje, mlv;
        cbje.name = QStringLiteral("cbje");
        cbje.type = FieldType::Money;
        // Copying cbje carries its Money type over; only the name is changed after.
        kcje = cbje;
        kcje.name = QStringLiteral("kcje");
        mlv.name = QStringLiteral("mlv");
        mlv.type = FieldType::Integer;
        RecordBuffer data;
        data.defineFields(q, {cbje, kcje, mlv});
        data.load(q);
        data.field(QStringLiteral("Stockid")).visible = false;
        QStringList captions, cells;
        Driver driver([&](QDialog *d) {
            auto *grid = d->findChild<Grid *>(QStringLiteral("DBGridEh1"));
            captions = visibleCaptions(grid);
            // Starts at column 1 because column 0 is the hidden Stockid.
            for (int c = 1; c < 5; ++c)
                cells << grid->model()->index(0, c).data().toString();
            QTest::keyClick(grid, Qt::Key_Return);
        });
        QVERIFY(SelectFromList(S(662), data));
        QCOMPARE(captions, (QStringList{S(248), S(249), S(250), S(251)}));
        QCOMPARE(cells, (QStringList{QStringLiteral("机油"), QStringLiteral("20"), QStringLiteral("125.00"),
                                     QStringLiteral("250.00")}));
        // The hidden Stockid is still readable from the buffer for the row accepted by Enter.
        QCOMPARE(data.text(data.currentRow(), QStringLiteral("Stockid")), QStringLiteral("KC001"));
    }

    void otherTitlesKeepTheCallersColumns()
    {
        test::TestEnv env;
        // "where 1=2" defines the fields but yields no rows.
        Statement q = env.conn().prepare(QStringLiteral("select userid,UserName from UserDoc where 1=2"));
        RecordBuffer data;
        data.defineFields(q);
        data.field(QStringLiteral("UserName")).caption = QStringLiteral("姓名");
        data.load(q);
        QStringList captions;
        int rows = -1;
        Driver driver([&](QDialog *d) {
            auto *grid = d->findChild<Grid *>(QStringLiteral("DBGridEh1"));
            captions = visibleCaptions(grid);
            rows = grid->model()->rowCount();
            d->findChild<QPushButton *>(QStringLiteral("BtnCancel"))->click();
        });
        // A title other than the known lists gets no message and no maintenance opener; the empty
        // grid is shown instead.
        QVERIFY(!SelectFromList(QStringLiteral("人员选择"), data));
        QCOMPARE(driver.runs, 1);  // an empty list of another kind is shown
        QCOMPARE(rows, 0);
        // userid has no caption of its own and shows its field name, while the caption the caller
        // set on UserName is kept.
        QCOMPARE(captions, (QStringList{QStringLiteral("userid"), QStringLiteral("姓名")}));
        QVERIFY(env.msgs().shown.isEmpty());
    }

    // ---- bill picker

    void billPickerResults_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("ids");
        // ids is the quoted, comma-separated list written to the out parameter. With no Ctrl
        // selection it is the current row alone.
        QTest::newRow("current row alone") << "down,ok" << true << "'JRH00000002'";
        QTest::newRow("first row by Enter") << "enter" << true << "'JRH00000001'";
        // Ctrl-clicking rows 2, 0 and 1 gives JRH00000003, 1 and 2 in that order, so the list
        // follows the click order rather than the row order.
        QTest::newRow("three Ctrl-selected rows") << "ctrl2,ctrl0,ctrl1,ok" << true
                                                  << "'JRH00000003','JRH00000001','JRH00000002'";
        // The second Ctrl-click on row 0 deselects it. Row 0 stays current but is not returned,
        // leaving only JRH00000003.
        QTest::newRow("Ctrl-selected, current row not among them") << "ctrl2,ctrl0,ctrl0,ok" << true
                                                                   << "'JRH00000003'";
        QTest::newRow("double-click") << "dclick2" << true << "'JRH00000003'";
        QTest::newRow("cancel") << "ctrl1,cancel" << false << "";
        QTest::newRow("Enter on the Cancel button") << "ctrl1,enter:BtnCancel" << false << "";
        QTest::newRow("close box") << "close" << false << "";
    }
    void billPickerResults()
    {
        QFETCH(QString, action);
        QFETCH(bool, result);
        QFETCH(QString, ids);
        test::TestEnv env;
        addLoans(env.conn());
        QStringList captions;
        int rows = -1;
        Driver driver([&](QDialog *d) {
            QCOMPARE(d->objectName(), QStringLiteral("Fsel_dj"));
            QCOMPARE(d->windowTitle(), S(338));
            auto *grid = d->findChild<Grid *>(QStringLiteral("DBGridEh1"));
            captions = visibleCaptions(grid);
            rows = grid->model()->rowCount();
            for (const QString &step : action.split(u',')) {
                if (step == QLatin1String("down"))
                    QTest::keyClick(grid, Qt::Key_Down);
                else if (step == QLatin1String("enter"))
                    QTest::keyClick(grid, Qt::Key_Return);
                else if (step.startsWith(QLatin1String("ctrl")))
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                      rowCentre(grid, step.mid(4).toInt()));
                else if (step.startsWith(QLatin1String("dclick")))
                    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(grid, step.mid(6).toInt()));
                else if (step == QLatin1String("ok"))
                    d->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
                else if (step == QLatin1String("cancel"))
                    d->findChild<QPushButton *>(QStringLiteral("BtnCancel"))->click();
                else if (step == QLatin1String("close"))
                    d->close();
                else if (step.startsWith(QLatin1String("enter:"))) {
                    auto *button = d->findChild<QPushButton *>(step.mid(6));
                    button->setFocus();
                    QTest::keyClick(button, Qt::Key_Return);
                }
                // Taken while the dialog is still up, after one row has been Ctrl-selected.
                if (step == QLatin1String("ctrl1") && d->isVisible())
                    shoot(d, QStringLiteral("bill_picker"));
            }
        });
        // Preset so that a refusal can be seen to leave the out parameter untouched.
        QString chosen = QStringLiteral("unchanged");
        // JRH loans for HRH00000001 with the administrator flag set.
        QCOMPARE(PickBills(QStringLiteral("JRH"), QStringLiteral("HRH00000001"), true, chosen), result);
        QCOMPARE(driver.runs, 1);
        QCOMPARE(rows, 4);  // the repaid loan is not offered; an administrator sees all users' loans
        // S(109) also ends the receivable captions in receivableColumns.
        QCOMPARE(captions, (QStringList{S(340), S(343), S(341), S(342), S(344), S(109)}));
        QCOMPARE(chosen, result ? ids : QStringLiteral("unchanged"));
    }

    void billPickerOffersOwnItemsToOtherUsers()
    {
        test::TestEnv env;
        addLoans(env.conn());
        QStringList offered;
        Driver driver([&](QDialog *d) {
            auto *grid = d->findChild<Grid *>(QStringLiteral("DBGridEh1"));
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                offered << grid->buffer()->text(r, QStringLiteral("recordid"));
            QTest::keyClick(grid, Qt::Key_Return);
        });
        QString ids;
        // A non-administrator sees only their own open loan.
        QVERIFY(PickBills(QStringLiteral("JRH"), QStringLiteral("HRH00000002"), false, ids));
        QCOMPARE(offered, QStringList{QStringLiteral("JRH00000004")});
        QCOMPARE(ids, QStringLiteral("'JRH00000004'"));
        // The same for the logged-in person.
        const TuserLog saved = CurrentUser;
        CurrentUser.UserId = QStringLiteral("HRH00000002");
        CurrentUser.Admin = false;
        offered.clear();
        ids.clear();
        QVERIFY(PickBills(QStringLiteral("JRH"), ids));
        // Restored before the checks, because a failing QCOMPARE returns at once and would
        // otherwise leave the global changed for later tests.
        CurrentUser = saved;
        QCOMPARE(offered, QStringList{QStringLiteral("JRH00000004")});
        QCOMPARE(ids, QStringLiteral("'JRH00000004'"));
    }

    void billPickerWithNothingOpenShowsNothing()
    {
        test::TestEnv env;
        addLoans(env.conn());
        Driver driver([](QDialog *) {});
        QString ids = QStringLiteral("unchanged");
        // JCH has no rows at all, and HRH00000009 owns no loans. Neither case shows a dialog or a
        // message, and ids keeps its preset value.
        QVERIFY(!PickBills(QStringLiteral("JCH"), QStringLiteral("HRH00000001"), true, ids));
        QVERIFY(!PickBills(QStringLiteral("JRH"), QStringLiteral("HRH00000009"), false, ids));
        QCOMPARE(driver.runs, 0);
        QCOMPARE(ids, QStringLiteral("unchanged"));
        QVERIFY(env.msgs().shown.isEmpty());
    }

    void receivableColumns()
    {
        test::TestEnv env;
        addContacts(env.conn());
        // Two receivables for contact TXH00000002, the first with a remark padded by a blank. Its
        // Rye of 880000 is expected to show as 88.00.
        env.conn().exec(QStringLiteral(
            "insert into fixedsz(fixedid,fixedtype,lastdate,Customer,userid,TreeNodeID,Remark,Rye,Linkid) values "
            "('YSH00000001','维修垫付','2024-04-01','HRH00000001','HRH00000001',' ','垫付 ',880000,'TXH00000002'),"
            "('YSH00000002','维修垫付','2024-04-02','HRH00000001','HRH00000001',' ',' ',0,'TXH00000002')"));
        QStringList captions, cells;
        Driver driver([&](QDialog *d) {
            auto *grid = d->findChild<Grid *>(QStringLiteral("DBGridEh1"));
            captions = visibleCaptions(grid);
            // Collects the shown cells of the first row in column order, matching the captions
            // gathered above.
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (!grid->isColumnHidden(c))
                    cells << grid->model()->index(0, c).data().toString();
            QTest::keyClick(grid, Qt::Key_Return);
        });
        QString ids;
        QVERIFY(PickBills(QStringLiteral("YSH"), QStringLiteral("HRH00000001"), true, ids));
        QCOMPARE(ids, QStringLiteral("'YSH00000001'"));
        // S(283) is also the second caption of the record picker, above the contact's name; here
        // it heads 顺风汽修, the name looked up from Linkid.
        QCOMPARE(captions, (QStringList{S(346), S(348), S(345), S(347), S(349), S(283), S(109)}));
        QCOMPARE(cells, (QStringList{QStringLiteral("YSH00000001"), QStringLiteral("2024-04-01"),
                                     QStringLiteral("维修垫付"), QStringLiteral("88.00"), QStringLiteral("管理员"),
                                     QStringLiteral("顺风汽修"), QStringLiteral("垫付")}));  // shown without its padding blank
    }

    // ---- print prompt

    void printPromptAnswers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        // Each row names the button to click or the key to use, with the number AskPrint must
        // return.
        QTest::newRow("打印") << "BtnPrint" << 6;
        QTest::newRow("设计打印") << "BtnDesign" << 1;
        QTest::newRow("取消") << "BtnCancel" << 7;
        // Enter with nothing chosen acts on the focused button, which is Cancel, so it returns the
        // same answer as Cancel.
        QTest::newRow("Enter at once") << "enter" << 7;
        // The close box returns a different answer from the Cancel button.
        QTest::newRow("close box") << "close" << 2;
        QTest::newRow("Enter on 打印") << "enter:BtnPrint" << 6;
        QTest::newRow("Enter on 设计打印") << "enter:BtnDesign" << 1;
    }
    void printPromptAnswers()
    {
        QFETCH(QString, action);
        QFETCH(int, answer);
        QString title, text, focused, name;
        Driver driver([&](QDialog *d) {
            title = d->windowTitle();
            text = d->findChild<QLabel *>(QStringLiteral("Label1"))->text();
            // focusWidget may be null, so an empty name is recorded instead of dereferencing it.
            focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            name = d->objectName();
            if (action == QLatin1String("enter"))
                QTest::keyClick(d->focusWidget(), Qt::Key_Return);
            else if (action.startsWith(QLatin1String("enter:"))) {
                auto *button = d->findChild<QPushButton *>(action.mid(6));
                button->setFocus();
                QTest::keyClick(button, Qt::Key_Return);
            }
            else if (action == QLatin1String("close"))
                d->close();
            else
                d->findChild<QPushButton *>(action)->click();
            if (action == QLatin1String("BtnCancel"))
                shoot(d, QStringLiteral("print_prompt"));
        });
        // The message text comes first and the caption second; the checks below confirm where each
        // one lands.
        QCOMPARE(AskPrint(S(903), S(82)), answer);
        QCOMPARE(title, S(82));
        QCOMPARE(text, S(903));
        QCOMPARE(focused, QStringLiteral("BtnCancel"));
        QCOMPARE(name, QStringLiteral("FPrintMegBox"));
    }
};

QTEST_MAIN(TstPickers)
#include "tst_pickers.moc"
