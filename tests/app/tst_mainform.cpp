// The main window: menu placement from Menus rows, the edition adjustments,
// dispatch, the fixed handlers, the status bar and the look.
#include "about.h"
#include "apphelpers.h"
#include "fonts.h"
#include "help.h"
#include "mainform.h"
#include "menustyle.h"
#include "menutree.h"
#include "qtmessages.h"
#include "registrations.h"
#include "schema.h"
#include "stringtable.h"
#include "testenv.h"
#include "windows.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QtTest>

using namespace castrel;

namespace {

// "caption(children...)" of a tree, captions trimmed; hidden items marked "~".
QString shape(const std::vector<std::unique_ptr<MenuNode>> &nodes)
{
    QStringList parts;
    for (const auto &n : nodes) {
        // Each item prints as its serial, not its caption, with "~" in front when hidden: a
        // visible 01 holding 0101 and 0102 prints "01(0101 0102)".
        QString s = (n->visible ? QString() : QStringLiteral("~")) + n->serial;
        if (n->hasChildren())
            s += QLatin1Char('(') + shape(n->children) + QLatin1Char(')');
        parts << s;
    }
    return parts.join(QLatin1Char(' '));
}

// Every row gets the same code, image 0 and a one-blank hint, so placement depends on the serials
// alone.
QVector<MenuItemRow> rows(const QStringList &serials, int code = 1014)
{
    QVector<MenuItemRow> out;
    for (const QString &s : serials)
        out.push_back({s, code, 0, QStringLiteral(" ")});
    return out;
}

void insertMenus(Connection &c, const QString &user, const QVector<MenuItemRow> &items)
{
    // One statement serves every row; reset before each row clears the previous run so new values
    // can be bound and run.
    Statement s = c.prepare(QStringLiteral(
        "insert into Menus(MUser,MSerial,MCode,MImage,MHint) values(:u,:s,:c,:i,:h)"));
    for (const MenuItemRow &r : items) {
        s.reset();
        s.bind(QStringLiteral("u"), user).bind(QStringLiteral("s"), r.serial).bind(QStringLiteral("c"), r.code)
            .bind(QStringLiteral("i"), r.image).bind(QStringLiteral("h"), r.hint);
        s.exec();
    }
}

// Depth-first with parents before children, so the first node with the code in that order is
// returned; null when no node has it.
const MenuNode *findNode(const std::vector<std::unique_ptr<MenuNode>> &nodes, int code)
{
    for (const auto &n : nodes) {
        if (n->code == code)
            return n.get();
        if (const MenuNode *c = findNode(n->children, code))
            return c;
    }
    return nullptr;
}

} // namespace

class TstMainForm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Font substitutions and window registrations are set once for the whole run; dispatch and
        // registrations rely on the registered windows.
        installFontSubstitutions();
        registerAllWindows();
    }
    void init() { CurrentUser = TuserLog(); }

    // The rows expect: the first row goes on the bar whatever its length; a serial longer than the
    // row before goes under it; one as long as the row before or an open ancestor goes beside it;
    // a two-character serial goes on the bar; any other shorter one, as 0107 after 010305 or 01010
    // after 0101010, still goes under the row before.
    void placement_data()
    {
        QTest::addColumn<QStringList>("serials");
        QTest::addColumn<QString>("expected");
        QTest::newRow("example") << QStringList{"01", "0101", "010601", "010602", "0102"}
                                 << "01(0101(010601 010602) 0102)";
        QTest::newRow("back two levels") << QStringList{"01", "0101", "010101", "01010101", "0102", "02"}
                                         << "01(0101(010101(01010101)) 0102) 02";
        QTest::newRow("back to a middle level") << QStringList{"01", "0101", "010101", "01010101", "010102"}
                                                << "01(0101(010101(01010101) 010102))";
        QTest::newRow("first row deep") << QStringList{"0101", "0102", "02"} << "0101 0102 02";
        QTest::newRow("gaps in serials") << QStringList{"01", "010305", "0107", "03"} << "01(010305(0107)) 03";
        QTest::newRow("odd lengths") << QStringList{"1", "012", "0123", "01"} << "1(012(0123)) 01";
        QTest::newRow("shorter without match") << QStringList{"01", "0101010", "01010"} << "01(0101010(01010))";
        QTest::newRow("empty serial") << QStringList{"01", "", "02"} << "01() 02";
    }
    void placement()
    {
        QFETCH(QStringList, serials);
        QFETCH(QString, expected);
        MenuTree tree = placeMenuRows(rows(serials));
        QCOMPARE(shape(tree.bar), expected);
        // Notes are expected for exactly the five irregular tags and for none of the three regular
        // ones.
        QCOMPARE(tree.notes.isEmpty(), QTest::currentDataTag() != QLatin1String("first row deep")
                                           && QTest::currentDataTag() != QLatin1String("odd lengths")
                                           && QTest::currentDataTag() != QLatin1String("shorter without match")
                                           && QTest::currentDataTag() != QLatin1String("empty serial")
                                           && QTest::currentDataTag() != QLatin1String("gaps in serials"));
        // Every bar caption carries six trailing blanks.
        for (const auto &top : tree.bar)
            QVERIFY(top->caption.endsWith(QStringLiteral("      ")));
    }

    void standardSetForUserWithoutRows()
    {
        test::TestEnv env;
        const QString id = test::addPerson(env.conn(), QStringLiteral("li"), QStringLiteral("1"), false);
        // A person with no Menus rows gets the standard set for the current edition.
        const MenuTree tree = buildMenuTree(env.conn(), id, currentEdition());
        QCOMPARE(tree.bar.size(), size_t(7));
        QStringList bar;
        for (const auto &t : tree.bar)
            bar << t->caption.trimmed();
        QCOMPARE(bar, (QStringList{S(1013), S(24), S(32), S(41), S(51), S(63), S(65)}));
        // 0106 "借出登记" holds 010601 and 010602; 0107 holds its two.
        const MenuNode *lend = tree.bar[0]->children[5].get();
        QCOMPARE(lend->serial, QStringLiteral("0106"));
        QCOMPARE(lend->children.size(), size_t(2));
        // A parent item has no handler of its own; its children dispatch and carry "loan" as their
        // hint.
        QCOMPARE(lend->handler, MenuHandler::None);
        QCOMPARE(lend->children[0]->handler, MenuHandler::Dispatch);
        QCOMPARE(lend->children[0]->hint, QStringLiteral("loan"));
        // Items are found by code: 61 holds the skin menu; 62, 64, 1017 and 69 get fixed handlers,
        // 1017 also F1; 68 dispatches, and 43 is marked not in the edition with hint "DownClick".
        QVERIFY(findNode(tree.bar, 61)->skinMenu);
        QCOMPARE(findNode(tree.bar, 62)->handler, MenuHandler::NoSkin);
        QCOMPARE(findNode(tree.bar, 64)->handler, MenuHandler::LogOff);
        QCOMPARE(findNode(tree.bar, 1017)->handler, MenuHandler::Help);
        QVERIFY(findNode(tree.bar, 1017)->shortcutF1);
        QCOMPARE(findNode(tree.bar, 69)->handler, MenuHandler::Exit);
        QCOMPARE(findNode(tree.bar, 68)->handler, MenuHandler::Dispatch);
        QCOMPARE(findNode(tree.bar, 43)->handler, MenuHandler::NotInEdition);
        QCOMPARE(findNode(tree.bar, 43)->hint, QStringLiteral("DownClick"));
        QVERIFY(tree.notes.isEmpty());

        // A user's own rows replace the standard set.
        insertMenus(env.conn(), id, {{"01", 65, 19, " "}, {"0101", 68, 21, " "}});
        const MenuTree own = buildMenuTree(env.conn(), id, currentEdition());
        QCOMPARE(shape(own.bar), QStringLiteral("01(0101)"));
        // An empty user id gives an empty bar, not the standard set.
        QVERIFY(buildMenuTree(env.conn(), QString(), currentEdition()).bar.empty());
    }

    void oddMenusTableStillBuilds()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        // Rows with odd serials, an unknown code, negative images and an empty serial. The
        // expected shape is the rows taken in serial order, "", 0101, 0101010, 012, 02, 0201, 1:
        // the empty serial heads the bar, and 012 and 1, shorter with no match, go under the row
        // before.
        insertMenus(env.conn(), CurrentUser.UserId,
                    {{"0101", 1014, 0, " "}, {"1", 65, 99, " "}, {"012", 999999, -5, " "}, {"", 68, 21, " "},
                     {"0101010", 1016, -1, "提示"}, {"02", 1016, -1, " "}, {"0201", 69, 22, " "}});
        TFMainForm w;
        QCOMPARE(shape(w.menuTree().bar), QStringLiteral("(0101(0101010(012))) 02(0201(1))"));
        int actions = 0;
        // A std::function so the lambda can call itself for each level.
        std::function<void(const std::vector<std::unique_ptr<MenuNode>> &)> walk = [&](const auto &nodes) {
            for (const auto &n : nodes) {
                QVERIFY(w.actionOf(n.get()));
                ++actions;
                walk(n->children);
            }
        };
        walk(w.menuTree().bar);
        // Each of the seven rows, odd ones included, must get an action.
        QCOMPARE(actions, 7);
        // Showing the window must work with this tree too.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }

    void topLevelItemsClickableOnlyHere()
    {
        // 01 has no children; 02 has one.
        const QVector<MenuItemRow> r = {{"01", 68, 21, " "}, {"02", 65, 19, " "}, {"0201", 68, 21, " "}};
        MenuTree here = placeMenuRows(r);
        // Under the built edition a childless bar item dispatches and a bar item with children
        // does not.
        attachDispatchHandlers(here, builtEdition());
        QCOMPARE(here.bar[0]->handler, MenuHandler::Dispatch);
        QCOMPARE(here.bar[1]->handler, MenuHandler::None);
        MenuTree other = placeMenuRows(r);
        // Under an edition made from another code no bar item dispatches, only the child.
        attachDispatchHandlers(other, Edition{QStringLiteral("Orvanel"), QStringLiteral("Orvanel"), 2});
        QCOMPARE(other.bar[0]->handler, MenuHandler::None);
        QCOMPARE(other.bar[1]->children[0]->handler, MenuHandler::Dispatch);
    }

    // Each expected entry reads code:visible:handler:caption string for the five children in
    // order, where the caption string is which of 43, 21, 31, 16 and 829 the caption equals, 0 for
    // none; "31:1:Dispatch:829" means item 31 stays shown, dispatches and is captioned with string
    // 829 instead of its own.
    void editionAdjustments_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");  // per child: code, visible, handler, caption string
        QTest::newRow("Tesmira") << "Tesmira" << "Castrel"
                                 << "43:1:NotInEdition:43 21:1:Dispatch:21 31:1:Dispatch:31 16:1:Dispatch:16";
        QTest::newRow("Orvanel") << "Orvanel" << "Orvanel"
                                 << "43:1:Dispatch:43 21:0:Dispatch:21 31:1:Dispatch:829 16:1:Dispatch:16";
        // Same code as the row above but named by string 70: 43 and 16 are then marked not in the
        // edition.
        QTest::newRow("Orvanel personal") << "Orvanel" << S(70)
                                          << "43:1:NotInEdition:43 21:0:Dispatch:21 31:1:Dispatch:829 16:1:NotInEdition:16";
        QTest::newRow("Quillon") << "Quillon" << "Quillon" << "43:1:Dispatch:43 21:1:Dispatch:21 31:1:Dispatch:31 16:1:Dispatch:16";
    }
    void editionAdjustments()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // currentEdition() below is read while the scope object lives, so both calls see this
        // row's edition.
        EditionScope scope(Edition{code, name, 0});
        MenuTree tree = placeMenuRows({{"01", 41, 3, " "}, {"0101", 43, 5, " "}, {"0102", 21, 0, " "},
                                       {"0103", 31, 0, " "}, {"0104", 16, 0, " "}});
        applyEditionAdjustments(tree, currentEdition());
        attachDispatchHandlers(tree, currentEdition());
        // Indexed by int(handler), so the order must follow the MenuHandler enumerators.
        const char *names[] = {"None", "Dispatch", "NotInEdition", "LogOff", "Help", "Exit", "NoSkin"};
        QStringList got;
        for (const auto &c : tree.bar[0]->children) {
            int captionNo = 0;
            // If a caption equals more than one of these strings, the last one listed wins.
            for (int n : {43, 21, 31, 16, 829})
                if (c->caption == S(n))
                    captionNo = n;
            got << QStringLiteral("%1:%2:%3:%4").arg(c->code).arg(int(c->visible)).arg(QLatin1String(names[int(c->handler)])).arg(captionNo);
        }
        QCOMPARE(got.join(QLatin1Char(' ')), expected);
    }

    void windowAndStatusBar()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        // Cleared so the check below sees it filled in when the main form is built.
        env.sys().QueryStartDate.clear();
        TFMainForm w;
        QCOMPARE(w.windowTitle(), currentEdition().name);
        // Panels 0 and 2 are built from decipheredString, not from S.
        QCOMPARE(w.statusPanelText(0), decipheredString(1007) + CurrentUser.UserName);
        QCOMPARE(w.statusPanelText(2), decipheredString(1010) + currentEdition().name);
        QVERIFY(!decipheredString(1007).isEmpty());
        // An empty start date is filled with a fixed one.
        QCOMPARE(env.sys().QueryStartDate, QStringLiteral("2009-01-01 00:00:00"));
        // Expected widths of the four status panels, in pixels.
        const int widths[] = {160, 130, 320, 50};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(w.findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(i))->width(), widths[i]);
        QCOMPARE(w.sideBarText(), QStringLiteral("Tesmira Finance"));
        QCOMPARE(w.font().family(), S(774));
        QCOMPARE(mainMdiArea(), static_cast<QMdiArea *>(w.mdiArea()));
        QCOMPARE(w.mdiArea()->pictureSource, QStringLiteral("backgroud"));
        QVERIFY(!w.mdiArea()->picture().isNull());
        // The bar items carry six trailing spaces; "帮助F1" has F1.
        QCOMPARE(w.menuBar()->actions().first()->text(), S(1013) + QStringLiteral("      "));
        // The F1 shortcut is found through the help item's caption.
        QCOMPARE(w.findMenuAction(S(1017))->shortcut(), QKeySequence(Qt::Key_F1));
    }

    // Every caption a help page names (in 【】 or in quotes) is one the
    // program shows: a text of the string table, a menu item, or a
    // category or account a new ledger holds. Accelerators ("(&S)"),
    // spaces and a closing colon do not count.
    void helpNamesOnlyCaptionsThatExist()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        // Reduces a caption to its words: drops accelerators such as "(&S)" or a lone "&", all
        // blanks including the ideographic space, and closing colons of either width, so "保存(&S)："
        // becomes "保存".
        auto plain = [](QString t) {
            static const QRegularExpression accel(QStringLiteral("\\(&.\\)|&"));
            static const QRegularExpression blank(QStringLiteral("[\\s\\x{3000}]+"));
            t.remove(accel).remove(blank);
            while (t.endsWith(u'：') || t.endsWith(u':'))
                t.chop(1);
            return t;
        };
        QSet<QString> known;
        static const QRegularExpression placeholder(QStringLiteral("%\\d"));
        // Scans every string number below 10000; 1007 and 1010 are read through decipheredString
        // as the status bar does, and each line of a text counts as a caption of its own.
        for (int n = 1; n < 10000; ++n)
            if (hasString(n))
                for (const QString &line : (n == 1007 || n == 1010 ? decipheredString(n) : S(n)).split(QLatin1Char('\n'))) {
                    known.insert(plain(line));
                    known.insert(plain(QString(line).remove(placeholder)));  // "%1（只读）" reads "（只读）"
                }
        TFMainForm w;
        // Menu items and every other action of the main form.
        for (QAction *a : w.findChildren<QAction *>())
            known.insert(plain(a->text()));
        // Category captions and account short names of the fresh ledger.
        for (const char *sql : {"select TreeNodeCaption from TreeStruMx", "select ShortName from BankType"}) {
            Statement s = env.conn().prepare(QString::fromLatin1(sql));
            while (s.next())
                known.insert(plain(s.text(0)));
        }
        const QVector<HelpPage> pages = readHelpPages(helpFolder());
        QVERIFY(pages.size() >= 8);
        // Group 1 holds a name in 【】, group 2 one in “”; the HTML is turned into plain text first
        // so tags cannot split a match.
        static const QRegularExpression named(QStringLiteral("【([^】]+)】|“([^”]+)”"));
        QStringList unknown;
        int names = 0;
        for (const HelpPage &page : pages) {
            QFile f(page.file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QTextDocumentFragment::fromHtml(QString::fromUtf8(f.readAll())).toPlainText();
            for (auto it = named.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                const QString caption = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
                ++names;
                if (!known.contains(plain(caption)))
                    unknown << QFileInfo(page.file).fileName() + QStringLiteral(": ") + caption;
            }
        }
        // More than 50 names must be found, so a pattern that matches nothing cannot pass.
        QVERIFY(names > 50);
        // Lists every unknown name as "file: caption".
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QLatin1Char('\n'))));
    }

    // A ledger opened read-only: the caption and the status bar say so.
    void readOnlyLedgerIsSignalled()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        // The ledger is reopened read-only before the main form is built, which reads that state.
        QVERIFY(env.sys().reopenReadOnly());
        TFMainForm w;
        QCOMPARE(w.windowTitle(), currentEdition().name + QStringLiteral("（只读）"));
        QCOMPARE(w.statusPanelText(3), S(3218));
        auto *panel = w.findChild<QLabel *>(QStringLiteral("StatusPanel3"));
        // The panel must be wider than its text in its own font, so the notice is not cut.
        QVERIFY(panel->width() > panel->fontMetrics().horizontalAdvance(S(3218)));
        w.resize(1024, 720);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        test::renderToPng(&w, QStringLiteral("mainform_readonly"));
    }

    void dispatch_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("registered");
        // A caption no window of the program registers, so the test's own
        // procedure is the one found.
        QTest::newRow("registered") << 55 << true;
        // No window registers 52, and the test registers nothing for this row.
        QTest::newRow("not registered") << 52 << false;
    }
    void dispatch()
    {
        QFETCH(int, code);
        QFETCH(bool, registered);
        test::TestEnv env;
        test::logInAdmin(env.conn());
        QStringList calls;
        // The test's procedure records each call as "caption|hint".
        if (registered)
            RegisterFunction(S(code), [&](const QString &caption, const QString &hint) { calls << caption + QLatin1Char('|') + hint; });
        // The same code sits on a child with hint " Earning " and on a childless bar item with a
        // single blank; the hints are expected trimmed, to "Earning" and to empty.
        insertMenus(env.conn(), CurrentUser.UserId,
                    {{"01", 1013, 0, " "}, {"0101", code, 0, " Earning "}, {"02", code, 0, " "}});
        TFMainForm w;
        QAction *child = w.actionOf(w.menuTree().bar[0]->children[0].get());
        QAction *top = w.actionOf(w.menuTree().bar[1].get());
        for (QAction *a : {child, top}) {
            calls.clear();
            env.msgs().clear();
            a->trigger();
            // Status panel 1 shows the caption whether or not anything handles it.
            QCOMPARE(w.statusPanelText(1), S(code));
            if (registered) {
                QCOMPARE(calls.size(), 1);
                QCOMPARE(calls[0], S(code) + (a == child ? QStringLiteral("|Earning") : QStringLiteral("|")));
                QVERIFY(env.msgs().shown.isEmpty());
            } else {
                QVERIFY(calls.isEmpty());
                // An unregistered caption raises string 130 and nothing else.
                QCOMPARE(env.msgs().texts(), QStringList{S(130)});
            }
        }
    }

    // Each caption of the registrations opens its window under its component
    // name, once; a caption that no window of this build registers yet gets
    // the registry's message, and one that no window ever serves always does.
    void registrations_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("name");  // "" = never registered
        QTest::addColumn<int>("title");     // string of the window caption; 0 = not checked
        // Each caption is paired with its menu hint and the object name its window takes; hint
        // "loan" on 17 gives Fborrowloan_2, "borrow" on 19 gives Fborrowloan_1, and the last two
        // rows have no window.
        QTest::newRow("收入登记") << 1014 << "" << "Fearning" << 0;
        QTest::newRow("支出登记") << 1015 << "" << "FConsume" << 0;
        QTest::newRow("收入类型维护") << 46 << "Earning" << "Ftype_tree_1" << 46;
        QTest::newRow("支出类型维护") << 47 << "Consume" << "Ftype_tree_2" << 47;
        QTest::newRow("关于") << 68 << "" << "Fabout" << 0;
        QTest::newRow("银行转帐") << 16 << "" << "FBankCount" << 379;
        QTest::newRow("借出登记") << 17 << "loan" << "Fborrowloan_2" << 0;
        QTest::newRow("借入登记") << 19 << "borrow" << "Fborrowloan_1" << 0;
        QTest::newRow("借出还款") << 18 << "loan" << "Fpayoff_2" << 0;
        QTest::newRow("借入还款") << 20 << "borrow" << "Fpayoff_1" << 0;
        QTest::newRow("人员流水查询") << 25 << "user" << "Fbalanced_1" << 0;
        QTest::newRow("帐户流水查询") << 26 << "bank" << "Fbalanced_0" << 0;
        QTest::newRow("收入分析") << 33 << "Earning" << "FQuery_1" << 0;
        QTest::newRow("支出分析") << 34 << "Consume" << "FQuery_2" << 0;
        QTest::newRow("每月结余表") << 37 << "" << "Fbalance" << 0;
        QTest::newRow("每月费用") << 833 << "" << "Fbalance" << 0;
        QTest::newRow("数据初始化") << 42 << "" << "FClearDB" << 0;
        QTest::newRow("数据备份") << 58 << "" << "FBackupDB" << 0;
        QTest::newRow("数据恢复") << 59 << "" << "FResumeDB" << 0;
        QTest::newRow("输入法设置") << 786 << "" << "" << 0;
        QTest::newRow("启动桌面") << 52 << "" << "" << 0;
    }
    void registrations()
    {
        QFETCH(int, code);
        QFETCH(QString, hint);
        QFETCH(QString, name);
        QFETCH(int, title);
        test::TestEnv env;
        test::logInAdmin(env.conn());
        insertMenus(env.conn(), CurrentUser.UserId, {{"01", 1013, 0, " "}, {"0101", code, 0, hint}});
        TFMainForm w;
        w.show();
        QStringList modal;
        // Modal dialogs are refused at once and only their object names kept, so they still count
        // as opened windows.
        ExecHook prev = installExecHook([&](QDialog *d) {
            modal << d->objectName();
            return int(QDialog::Rejected);
        });
        // Open windows of that name: MDI children and top-level windows.
        auto count = [&] {
            // Refused modal dialogs count by recorded name; MDI children and visible top-level
            // widgets count by object name in any case.
            int n = modal.count(name);
            for (QMdiSubWindow *sub : w.mdiArea()->subWindowList())
                n += sub->widget() && sub->widget()->objectName().compare(name, Qt::CaseInsensitive) == 0;
            for (QWidget *top : QApplication::topLevelWidgets())
                n += top->isVisible() && top->objectName().compare(name, Qt::CaseInsensitive) == 0;
            return n;
        };
        QAction *item = w.actionOf(w.menuTree().bar[0]->children[0].get());
        // The child must be a dispatching item for the trigger to reach the registry.
        QCOMPARE(w.menuTree().bar[0]->children[0]->handler, MenuHandler::Dispatch);
        item->trigger();
        QCOMPARE(w.statusPanelText(1), S(code));
        // A name with no registration in this build is treated like a caption no window serves:
        // string 130 under caption string 82, and no window.
        if (name.isEmpty() || !isFunctionRegistered(S(code))) {
            QCOMPARE(env.msgs().texts(), QStringList{S(130)});
            QCOMPARE(env.msgs().shown[0].caption, S(82));
            QCOMPARE(count(), 0);
        } else {
            QVERIFY(!env.msgs().texts().contains(S(130)));
            QCOMPARE(count(), 1);
            // Only some rows check the window's caption against a string.
            if (title)
                QCOMPARE(FindFormByName(name)->windowTitle(), S(title));
            // Modal windows are refused and already gone, so only a non-modal one is triggered
            // again.
            if (modal.isEmpty()) {
                item->trigger();  // the open window comes forward; no second one
                QCOMPARE(count(), 1);
            }
        }
        installExecHook(prev);
        destroyChildWindows();
    }

    void notInThisEdition()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        TFMainForm w;
        // Item 43, which the current edition marks as not in it.
        w.findMenuAction(S(43))->trigger();
        QCOMPARE(env.msgs().texts(), QStringList{S(85)});
        QCOMPARE(env.msgs().shown[0].caption, S(82));
        // Such an item shows string 85 under caption 82, opens the maker's home page and leaves
        // panel 1 empty, unlike a dispatched item.
        QCOMPARE(env.msgs().opened, QStringList{makerHomePage()});
        QVERIFY(w.statusPanelText(1).isEmpty());
    }

    void helpAndAbout()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        TFMainForm w;
        w.findMenuAction(S(1017))->trigger();  // the program's own help pages
        // Nothing is opened outside the program.
        QVERIFY(env.msgs().opened.isEmpty());
        QVERIFY(FormExists(QStringLiteral("FHelp")));
        // The help window is deleted so it does not stay open into the rest of the test.
        delete FindFormByName(QStringLiteral("FHelp"));
        QString aboutName;
        // The about box is modal: the hook records its name, saves a picture of it and accepts.
        ExecHook prev = installExecHook([&](QDialog *d) {
            aboutName = d->objectName();
            test::renderToPng(d, QStringLiteral("about"));
            return int(QDialog::Accepted);
        });
        w.findMenuAction(S(68))->trigger();
        installExecHook(prev);
        QCOMPARE(aboutName, QStringLiteral("Fabout"));
        QCOMPARE(w.statusPanelText(1), S(68));
    }

    // Logging off with unsaved rows in a window asks first; 否 keeps
    // everything and no login is shown.
    void logOffAsksAboutUnsavedRows()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        TFMainForm w;
        w.show();
        auto *child = new QWidget;
        child->setObjectName(QStringLiteral("FConsume"));
        child->setWindowTitle(S(307));
        // The unsavedWork property marks the child as holding unsaved rows.
        child->setProperty("unsavedWork", true);
        showChildWindow(child);
        int logins = 0;
        // Counts login dialogs; none may appear once the answer is No.
        ExecHook prev = installExecHook([&](QDialog *) {
            ++logins;
            return int(QDialog::Rejected);
        });
        env.msgs().answer(MsgAnswer::No);
        w.findMenuAction(S(64))->trigger();
        installExecHook(prev);
        // The question names the window by its title through string 1204.
        QCOMPARE(env.msgs().texts(), QStringList{S(1204).arg(S(307))});
        QCOMPARE(logins, 0);
        QVERIFY(FormExists(QStringLiteral("FConsume")));
        QVERIFY(w.isVisible());
        destroyChildWindows();
    }

    void logOff_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("another user logs in") << true;
        QTest::newRow("nobody logs in") << false;
    }
    void logOff()
    {
        QFETCH(bool, succeeds);
        test::TestEnv env;
        test::logInAdmin(env.conn());
        // A second person for the switch; the bar shape from before the switch must be the one
        // after it.
        test::addPerson(env.conn(), QStringLiteral("wang"), QStringLiteral("w1"), false, QStringLiteral("王五"));
        auto *w = new TFMainForm;
        w->show();
        const QString menuBefore = shape(w->menuTree().bar);
        auto *child = new QWidget;
        child->setObjectName(QStringLiteral("FConsume"));
        showChildWindow(child);
        QVERIFY(FormExists(QStringLiteral("fconsume")));
        bool queried = false;
        // The close query only records that it was asked; installCloseQuery returns the previous
        // query, which is put back afterwards.
        auto prevQuery = TFMainForm::installCloseQuery([&](TFMainForm *) { queried = true; return true; });
        ExecHook prev = installExecHook([&](QDialog *d) {
            if (!succeeds)
                return int(QDialog::Rejected);
            // The hook logs in as the second person through the dialog's own widgets.
            d->findChild<QLineEdit *>(QStringLiteral("EUserCode"))->setText(QStringLiteral("wang"));
            d->findChild<QLineEdit *>(QStringLiteral("EUserPass"))->setText(QStringLiteral("w1"));
            d->findChild<QPushButton *>(QStringLiteral("SBtnLogIn"))->click();
            return d->result();
        });
        w->findMenuAction(S(64))->trigger();
        installExecHook(prev);
        TFMainForm::installCloseQuery(prevQuery);
        if (succeeds) {
            QVERIFY(!FormExists(QStringLiteral("FConsume")));
            // Panel 0 then shows string 78 with the new person's name.
            QCOMPARE(w->statusPanelText(0), S(78) + QStringLiteral("王五"));
            QCOMPARE(shape(w->menuTree().bar), menuBefore);
            QVERIFY(w->isVisible());
        } else {
            // When nobody logs in, the main window is hidden without the close question and the
            // earlier user is kept.
            QVERIFY(!w->isVisible());
            QVERIFY(!queried);  // ends without the close question
            QCOMPARE(CurrentUser.UserCode, QStringLiteral("admin"));
        }
        delete w;
    }

    void exitAsksCloseQuery()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        TFMainForm w;
        w.show();
        int asked = 0;
        bool allow = false;
        // Each exit asks the query once; false keeps the window shown, true lets it close.
        auto prevQuery = TFMainForm::installCloseQuery([&](TFMainForm *) { ++asked; return allow; });
        w.findMenuAction(S(69))->trigger();
        QCOMPARE(asked, 1);
        QVERIFY(w.isVisible());
        allow = true;
        w.findMenuAction(S(69))->trigger();
        QVERIFY(!w.isVisible());
        TFMainForm::installCloseQuery(prevQuery);
    }

    void skinMenu()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        {
            TFMainForm w;  // makes the missing skin folder; no skin items
            QVERIFY(QFileInfo(env.file(QStringLiteral("skin"))).isDir());
            QVERIFY(w.skinMenu());
            QStringList texts;
            for (QAction *a : w.skinMenu()->actions())
                if (!a->isSeparator())
                    texts << a->text();
            // Apart from separators, only string 62 is listed.
            QCOMPARE(texts, QStringList{S(62)});
        }
        // Two skin files, one with an upper-case extension, and a text file that must not be
        // listed; each QFile closes at the end of its loop pass, before the main window reads the
        // folder.
        for (const char *name : {"Blue.SKN", "green.skn", "readme.txt"}) {
            QFile f(env.file(QStringLiteral("skin/") + QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // "blue" for the name starting with B, "green" for the others.
            f.write(QByteArray("QMainWindow { background: ") + (name[0] == 'B' ? "blue" : "green") + "; }");
        }
        // With this setting the main window applies Blue.SKN as the application's style sheet when
        // it is built.
        env.sys().config().writeString(QStringLiteral("Skin"), QStringLiteral("LoadFrom"), QStringLiteral(".\\skin\\Blue.SKN"));
        TFMainForm w;
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("blue")));
        QStringList items;
        // Skin items are the actions named "NewMenu_…"; the checked one is marked with "*".
        for (QAction *a : w.skinMenu()->actions())
            if (a->objectName().startsWith(QStringLiteral("NewMenu_")))
                items << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
        // Listed by base name, for an extension in either case, with readme.txt left out.
        QCOMPARE(items, (QStringList{QStringLiteral("Blue*"), QStringLiteral("green")}));
        QAction *green = w.findMenuAction(QStringLiteral("green"));
        QVERIFY(green);
        // Choosing a skin writes its relative path to the setting and applies its sheet.
        green->trigger();
        QVERIFY(green->isChecked());
        QCOMPARE(env.sys().config().readString(QStringLiteral("Skin"), QStringLiteral("LoadFrom")), QStringLiteral(".\\skin\\green.skn"));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("green")));
        // The no-skin item clears the style sheet and the setting and unchecks the skin.
        w.findMenuAction(S(62))->trigger();
        QVERIFY(qApp->styleSheet().isEmpty());
        QVERIFY(env.sys().config().readString(QStringLiteral("Skin"), QStringLiteral("LoadFrom")).isEmpty());
        QVERIFY(!green->isChecked());
    }

    void photoReplacesBackground()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        const QString saved = QDir::currentPath();
        // photo.jpg is looked up in the current folder, so the environment's folder is made
        // current and restored at the end.
        QDir::setCurrent(env.dir());
        // An empty file cannot be read as a picture, so the background resource stays.
        QFile(QStringLiteral("photo.jpg")).open(QIODevice::WriteOnly);  // empty: unreadable
        {
            TFMainForm w;
            QCOMPARE(w.mdiArea()->pictureSource, QStringLiteral("backgroud"));
        }
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(QColor(10, 200, 30));
        // A readable 40x30 picture replaces the background at its own size.
        QVERIFY(img.save(QStringLiteral("photo.jpg"), "JPG"));
        {
            TFMainForm w;
            QVERIFY(w.mdiArea()->pictureSource.endsWith(QStringLiteral("photo.jpg")));
            QCOMPARE(w.mdiArea()->picture().size(), QSize(40, 30));
        }
        QDir::setCurrent(saved);
    }

    void windowMenuListsOpenWindows()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        TFMainForm w;
        w.show();
        QMenu *menu = w.windowMenu();
        QVERIFY(menu);
        // Fixed items are counted before any window opens; the list of open windows follows them
        // after a separator.
        const int fixedItems = menu->actions().size();
        // aboutToShow is emitted directly; the menu rebuilds its list of windows then.
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().size(), fixedItems);  // nothing open, nothing listed
        QVERIFY(RunFunction(S(47), QStringLiteral("Consume")));
        QVERIFY(RunFunction(S(46), QStringLiteral("Earning")));
        emit menu->aboutToShow();
        QList<QAction *> items = menu->actions().mid(fixedItems + 1);  // after the separator
        QCOMPARE(items.size(), 2);
        // Numbered "&1 ", "&2 " in opening order.
        QCOMPARE(items[0]->text(), QStringLiteral("&1 ") + S(47));
        QCOMPARE(items[1]->text(), QStringLiteral("&2 ") + S(46));
        QVERIFY(items[1]->isChecked() && !items[0]->isChecked());  // the last opened is active
        // Choosing the first item activates the window it names.
        items[0]->trigger();
        QCOMPARE(w.mdiArea()->activeSubWindow()->widget()->objectName(), QStringLiteral("Ftype_tree_2"));
        emit menu->aboutToShow();  // rebuilt, not appended
        items = menu->actions().mid(fixedItems + 1);
        QCOMPARE(items.size(), 2);
        QVERIFY(items[0]->isChecked() && !items[1]->isChecked());
        destroyChildWindows();
    }

    void renderWithMenu()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        TFMainForm w;
        w.resize(1000, 640);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        test::renderToPng(&w, QStringLiteral("mainform"));
        // Every bar item shows its whole caption.
        QMenuBar *bar = w.menuBar();
        // Each bar item is wider than its caption without the trailing blanks.
        for (QAction *a : bar->actions())
            QVERIFY(bar->actionGeometry(a).width() > bar->fontMetrics().horizontalAdvance(a->text().trimmed()));
        // The first, fourth and seventh bar menus are dropped down in turn.
        for (int i : {0, 3, 6}) {
            QAction *item = bar->actions()[i];
            QMenu *menu = item->menu();
            QVERIFY(menu);
            QVERIFY(qobject_cast<BarMenu *>(menu));
            const QPoint at = bar->mapTo(&w, bar->actionGeometry(item).bottomLeft());
            menu->popup(w.mapToGlobal(at));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            // The second action is highlighted so the picture shows a selected item.
            menu->setActiveAction(menu->actions()[1]);
            QTest::qWait(20);
            // The frame with its menu dropped down, as one picture.
            QImage shot = w.grab().toImage();
            QPainter p(&shot);
            // The popup is a window of its own and is absent from the main window's grab, so it is
            // painted in at its place.
            p.drawPixmap(w.mapFromGlobal(menu->pos()), menu->grab());
            p.end();
            QLabel view;
            view.setPixmap(QPixmap::fromImage(shot));
            view.resize(shot.size());
            test::renderToPng(&view, QStringLiteral("mainform_menu_%1").arg(i));
            menu->hide();
        }
    }
};

QTEST_MAIN(TstMainForm)
#include "tst_mainform.moc"
