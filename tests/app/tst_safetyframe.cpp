// The frame's side of data safety: the closing question and its backup,
// unsaved bills asked about first, the program's own help, the skins (with
// warnings red under each), and pictures of the safety windows under every
// skin.
#include "apphelpers.h"
#include "backup.h"
#include "backupdb.h"
#include "billwindow.h"
#include "cleardb.h"
#include "closing.h"
#include "fonts.h"
#include "help.h"
#include "login.h"
#include "mainform.h"
#include "personnel.h"
#include "registrations.h"
#include "skins.h"
#include "stringtable.h"
#include "testenv.h"
#include "windows.h"
#include "about.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

using namespace castrel;

namespace {

QStringList filesIn(const QString &folder)
{
    // Hidden files are included, so any file written into the folder is counted.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

QStringList shippedSkins()
{
    // These are the *.SKN files in the skin folder beside the executable, sorted by name.
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/skin")).entryList({QStringLiteral("*.SKN")}, QDir::Files, QDir::Name);
}

QString skinFile(const QString &name) { return QCoreApplication::applicationDirPath() + QStringLiteral("/skin/") + name; }

// Whether a widget, as painted, shows red text.
bool showsRed(QWidget *w)
{
    const QImage img = w->grab().toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    return false;
}

QWidget *openUnsavedBill()
{
    auto *bill = new QWidget;
    bill->setObjectName(QStringLiteral("FConsume"));
    bill->setWindowTitle(S(1015));
    bill->setProperty("unsavedWork", true);
    showChildWindow(bill);
    return bill;
}

} // namespace

class TstSafetyFrame : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Fonts and the window registry are set up once for the whole run.
        installFontSubstitutions();
        registerAllWindows();
    }
    void cleanup()
    {
        // After each test, the program-end state and the style sheet are reset, and leftover
        // top-level FHelp and "...DB" windows are deleted, so one test's skin or windows cannot
        // affect the next.
        resetProgramEnd();
        qApp->setStyleSheet(QString());
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("FHelp") || w->objectName().endsWith(QLatin1String("DB")))
                delete w;
    }

    void closingQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("backups");
        QTest::newRow("cancel keeps the program open") << int(MsgAnswer::Cancel) << false << 0;
        QTest::newRow("no closes without a backup") << int(MsgAnswer::No) << true << 0;
        QTest::newRow("yes backs up and closes") << int(MsgAnswer::Yes) << true << 1;
    }
    void closingQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(int, backups);
        test::TestEnv env;
        test::logInAdmin(env.conn());
        TFMainForm w;
        w.show();
        QPointer<QWidget> child = new QWidget;
        child->setObjectName(QStringLiteral("Fbalanced_0"));
        showChildWindow(child);
        // The queued answer is given to the next message the program shows.
        env.msgs().answer(MsgAnswer(answer));
        w.findMenuAction(S(69))->trigger();
        QCOMPARE(env.msgs().shown.size(), 1);
        const MessageRequest &q = env.msgs().shown.first();
        QCOMPARE(q.text, S(81));
        QCOMPARE(q.caption, S(82));
        QVERIFY(q.buttons == MsgButtons::YesNoCancel && q.defaultButton == MsgAnswer::No && q.icon == MsgIcon::Question);
        QCOMPARE(w.isVisible(), !closes);
        QVERIFY(child);  // the child windows stay until the program ends
        // Backups go to the BACK folder of the test environment; this counts the files written
        // there.
        const QString back = env.file(QStringLiteral("BACK"));
        QCOMPARE(filesIn(back).size(), backups);
        if (backups)
            QVERIFY(QFileInfo(joinPath(back, filesIn(back).first())).size() > 0);
    }

    // Yes, and the set backup folder cannot be written: the user is told
    // and chooses; 取消 keeps the program open without a backup, and the
    // next closing backs up beside the data without asking again.
    void closingWithAnUnwritableBackupFolder()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        resetBackupFolderReport();
        // The backup folder setting points beneath Tesmira.mdb, a folder that cannot be written.
        storeBackupFolderSetting(env.sys().config(), env.file(QStringLiteral("Tesmira.mdb/BACK")));
        TFMainForm w;
        w.show();
        // Two answers are queued: Yes to the closing question, then Cancel to the message about
        // the folder.
        env.msgs().answer(MsgAnswer::Yes);
        env.msgs().answer(MsgAnswer::Cancel);
        w.close();
        QVERIFY(w.isVisible());
        // Exactly two messages are shown, the closing question and the folder message, which is
        // matched by the first line of S(3401).
        QCOMPARE(env.msgs().texts().size(), 2);
        QVERIFY(env.msgs().lastText().startsWith(S(3401).section(QLatin1Char('\n'), 0, 0)));
        // Cancel leaves no backup beside the data as well.
        QVERIFY(!QFileInfo::exists(env.file(QStringLiteral("BACK"))));
        env.msgs().clear();
        // Only one answer is queued now. The closing question is the only message shown, and the
        // backup lands in BACK beside the data.
        env.msgs().answer(MsgAnswer::Yes);
        w.close();
        QVERIFY(!w.isVisible());
        QCOMPARE(env.msgs().texts(), QStringList{S(81)});
        QCOMPARE(filesIn(env.file(QStringLiteral("BACK"))).size(), 1);
        // The folder report is reset again so the "already told" state does not carry into later
        // tests.
        resetBackupFolderReport();
    }

    void closingAsksAboutUnsavedBills()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        TFMainForm w;
        w.show();
        QPointer<QWidget> bill = openUnsavedBill();
        // Answering No to the unsaved-bill question stops the closing before the closing question
        // is ever shown.
        env.msgs().answer(MsgAnswer::No);
        w.close();
        QVERIFY(w.isVisible());
        QCOMPARE(env.msgs().texts(), QStringList{S(1204).arg(S(1015))});
        // Yes to the bill question, then No to the closing question, closes the program without a
        // backup.
        env.msgs().answer(MsgAnswer::Yes);
        env.msgs().answer(MsgAnswer::No);
        w.close();
        QVERIFY(!w.isVisible());
        QCOMPARE(env.msgs().texts().last(), S(81));
    }

    // A real expense bill: rows typed or changed and not saved make the
    // closing ask first; an empty, saved or untouched loaded bill does not.
    void closingAsksAboutARealBill_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("asks");
        QTest::newRow("empty new bill") << "empty" << false;
        QTest::newRow("typed row") << "typed" << true;
        QTest::newRow("saved") << "saved" << false;
        QTest::newRow("loaded day") << "loaded" << false;
        QTest::newRow("loaded day with a changed amount") << "changed" << true;
        QTest::newRow("loaded day with a row deleted") << "deleted" << true;
    }
    void closingAsksAboutARealBill()
    {
        QFETCH(QString, state);
        QFETCH(bool, asks);
        test::TestEnv env;
        test::logInAdmin(env.conn());
        TFMainForm w;
        w.show();
        TFBill *bill = openBillWindow(BillKind::Expense);
        Bill &b = bill->bill();
        // The 加油 category id is read from the consume_type tree so that rows can be filled in as a
        // user would.
        Statement cat = env.conn().prepare(QStringLiteral(
            "select TreeNodeID from TreeStruMx where TreeCode='consume_type' and TreeNodeCaption='加油'"));
        QVERIFY(cat.next());
        if (state != QLatin1String("empty")) {
            QVERIFY(b.chooseCategory({cat.text(0), QStringLiteral("加油"), QString(), 0}));
            QVERIFY(b.typeAmount(QStringLiteral("300")));
        }
        // For the saved and loaded states, a second row of 200 is added and the day is saved.
        if (state != QLatin1String("empty") && state != QLatin1String("typed")) {
            QVERIFY(b.newRow());
            QVERIFY(b.chooseCategory({cat.text(0), QStringLiteral("加油"), QString(), 0}));
            QVERIFY(b.typeAmount(QStringLiteral("200")));
            QCOMPARE(bill->save(), DayBill::SaveResult::Saved);
        }
        if (state == QLatin1String("loaded") || state == QLatin1String("changed") || state == QLatin1String("deleted")) {
            // The saved day is loaded again; it only counts as changed if an amount is edited or a
            // row is deleted afterwards.
            QCOMPARE(bill->modify(), DayBill::LoadResult::Loaded);
            if (state == QLatin1String("changed"))
                QVERIFY(b.typeAmount(QStringLiteral("301")));
            if (state == QLatin1String("deleted")) {
                // Ok is queued for the confirmation that deleteRow asks.
                env.msgs().answer(MsgAnswer::Ok);
                QVERIFY(b.deleteRow());
            }
        }
        env.msgs().clear();
        // Either answer keeps the window open, so the one message shown tells which question came
        // first: the unsaved-bill question with S(307), or the closing question S(81).
        env.msgs().answer(asks ? MsgAnswer::No : MsgAnswer::Cancel);
        w.close();
        QVERIFY(w.isVisible());
        QCOMPARE(env.msgs().texts(), QStringList{asks ? S(1204).arg(S(307)) : S(81)});
        // The child windows are destroyed so the bill does not outlive this data row.
        destroyChildWindows();
    }

    // F1: the program's help at the topic of the window in use, once.
    void helpOpensAtTheWindowsTopic()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        TFMainForm w;
        w.show();
        auto *bill = new QWidget;
        bill->setObjectName(QStringLiteral("FConsume"));
        QMdiSubWindow *sub = showChildWindow(bill);
        // The active child window decides which help topic is selected.
        w.mdiArea()->setActiveSubWindow(sub);
        w.findMenuAction(S(1017))->trigger();
        auto *help = qobject_cast<THelpForm *>(FindFormByName(QStringLiteral("FHelp")));
        QVERIFY(help);
        QVERIFY(help->topics()->count() >= 6);
        QVERIFY(help->topics()->currentItem()->text().contains(QStringLiteral("记帐")));
        QVERIFY(help->browser()->toPlainText().contains(QStringLiteral("支出登记")));
        // The help is shown inside the program, not opened externally.
        QVERIFY(env.msgs().opened.isEmpty());
        // Asking for help a second time reuses the open FHelp window instead of making another.
        w.showHelp();
        int open = 0;
        for (QWidget *t : QApplication::topLevelWidgets())
            open += t->objectName() == QLatin1String("FHelp");
        QCOMPARE(open, 1);
        // Every window of ours finds its page; a link leads to another page.
        const QVector<HelpPage> pages = readHelpPages(helpFolder());
        // Each name must map to a page whose window list contains the name's first six characters,
        // ignoring case; for example "Fbalanced_1" needs "Fbalan".
        for (const char *name : {"FBackupDB", "FResumeDB", "FClearDB", "Fpersonnel", "Ftype_tree_2", "Fbalanced_1", "FMainForm"}) {
            const int p = helpPageFor(pages, QString::fromLatin1(name));
            QVERIFY2(p >= 0 && pages[p].windows.join(QLatin1Char(',')).contains(QString::fromLatin1(name).left(6), Qt::CaseInsensitive), name);
        }
        help->showPage(helpPageFor(pages, QStringLiteral("FClearDB")));
        QVERIFY(help->browser()->toPlainText().contains(QStringLiteral("数据恢复")));
        test::renderToPng(help, QStringLiteral("safety_help"));
        delete help;

        // No help pages: the maker's home page.
        QTemporaryDir empty;
        // A folder without help pages makes showProgramHelp return false and open makerHomePage()
        // instead.
        QVERIFY(!showProgramHelp(empty.path()));
        QCOMPARE(env.msgs().opened, QStringList{makerHomePage()});
    }

    // In this edition the menu gives 人员资料维护 the not-in-this-edition
    // message, while the function itself still opens the persons window.
    void personsWindowThroughTheRegistry()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        TFMainForm w;
        // The menu action leaves Fpersonnel unopened, while RunFunction with the same caption
        // opens it.
        w.findMenuAction(S(43))->trigger();
        QVERIFY(!FormExists(QStringLiteral("Fpersonnel")));
        QVERIFY(RunFunction(S(43), QString()));
        QVERIFY(FormExists(QStringLiteral("Fpersonnel")));
        destroyChildWindows();
    }

    void skinsAreListedAndMatchedWithoutCase()
    {
        QVERIFY(shippedSkins().size() >= 3);
        QVERIFY(shippedSkins().contains(QStringLiteral("Light.SKN")));
        test::TestEnv env;
        test::logInAdmin(env.conn());
        // The shipped skins are copied into the environment's skin folder, which the configured
        // path resolves against.
        QDir().mkpath(env.file(QStringLiteral("skin")));
        for (const QString &s : shippedSkins())
            QFile::copy(skinFile(s), env.file(QStringLiteral("skin/") + s));
        // The setting uses backslashes and a different case ("LIGHT.skn"), yet Light.SKN is
        // loaded.
        env.sys().config().writeString(QStringLiteral("Skin"), QStringLiteral("LoadFrom"), QStringLiteral(".\\skin\\LIGHT.skn"));
        TFMainForm w;
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("(Light)")));
        QStringList items;
        // Skin entries are the actions named "NewMenu_…"; the checked one is marked with "*".
        for (QAction *a : w.skinMenu()->actions())
            if (a->objectName().startsWith(QStringLiteral("NewMenu_")))
                items << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
        // Listed by their names, not their file names.
        QCOMPARE(items, (QStringList{QStringLiteral("湖蓝"), QStringLiteral("清新*"), QStringLiteral("银灰")}));
    }

    // The warning texts stay red, and every safety window is pictured, under
    // no skin and under each shipped one.
    void windowsUnderEachSkin()
    {
        test::TestEnv env;
        test::logInAdmin(env.conn());
        // The empty first entry stands for running with no skin at all.
        QStringList skins{QString()};
        skins += shippedSkins();
        for (const QString &skin : skins) {
            qApp->setStyleSheet(skin.isEmpty() ? QString() : readSkin(skinFile(skin)));
            const QString tag = skin.isEmpty() ? QStringLiteral("noskin") : QFileInfo(skin).baseName();

            TFClearDB clear;
            clear.show();
            QVERIFY2(showsRed(clear.memo()), qPrintable(tag));
            test::renderToPng(&clear, QStringLiteral("safety_clear_") + tag);
            TFUserLogIn login;
            login.prepare();
            login.show();
            QLabel *warning = login.findChild<QLabel *>(QStringLiteral("Label1"));
            QVERIFY(warning);
            // The login warning is checked only when it has text, since an empty label shows no
            // red.
            if (!warning->text().isEmpty())
                QVERIFY2(showsRed(warning), qPrintable(tag));

            TFBackupDB backup;
            backup.show();
            test::renderToPng(&backup, QStringLiteral("safety_backup_") + tag);
            TFResumeDB restore;
            // The restore window is pictured with this backup path in its file field.
            restore.fileField()->setText(env.file(QStringLiteral("BACK/Tesmira20240506070809.mdb")));
            restore.show();
            test::renderToPng(&restore, QStringLiteral("safety_restore_") + tag);

            TFzhycard card;
            PersonCard c;
            // The administrator's own person card fills the card window.
            loadPerson(env.conn(), administratorId(), c);
            card.setCard(c);
            card.show();
            test::renderToPng(&card, QStringLiteral("safety_card_") + tag);

            // The persons window is pictured at two frame widths.
            for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
                TFMainForm w;
                w.resize(size);
                w.show();
                // The test waits until the window is exposed so the picture holds the painted
                // frame.
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                TFpersonnel *persons = openPersonnelWindow();
                QVERIFY(persons);
                test::renderToPng(&w, QStringLiteral("safety_persons_%1_%2").arg(tag).arg(size.width()));
                // The child windows are closed before the next size or skin opens the persons
                // window again.
                destroyChildWindows();
            }
        }
    }
};

QTEST_MAIN(TstSafetyFrame)
#include "tst_safetyframe.moc"
