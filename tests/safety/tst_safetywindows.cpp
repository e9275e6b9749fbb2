// The backup, restore and clearing dialogs and the persons window, driven
// through their real widgets offscreen with scripted messages.
#include "backup.h"
#include "ini.h"
#include "schema.h"
#include "backupdb.h"
#include "cleardb.h"
#include "closing.h"
#include "demo.h"
#include "personnel.h"
#include "qtmessages.h"
#include "recordbuffer.h"
#include "safetyfixture.h"
#include "session.h"
#include "stringtable.h"
#include "testenv.h"
#include "windows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

using namespace castrel;
using namespace castrel::test;

namespace {

void click(QWidget *window, const char *button)
{
    auto *b = window->findChild<QPushButton *>(QString::fromLatin1(button));
    QVERIFY2(b, button);
    b->click();
}

// The main window's MDI area for the child windows of a test.
struct Frame {
    QMainWindow window;
    QMdiArea *area = new QMdiArea;
    Frame()
    {
        window.setCentralWidget(area);
        setMainMdiArea(area);
        window.show();
    }
    ~Frame()
    {
        destroyChildWindows();
        setMainMdiArea(nullptr);
    }
};

// A child window holding unsaved rows, as a bill window says so.
QWidget *openUnsavedBill()
{
    auto *bill = new QWidget;
    bill->setObjectName(QStringLiteral("FConsume"));
    bill->setWindowTitle(QStringLiteral("支出登记"));
    bill->setProperty("unsavedWork", true);
    showChildWindow(bill);
    return bill;
}

void fill(Connection &c)
{
    DemoOptions o;
    o.years = 1;
    o.persons = 2;
    o.start = QDate(2023, 1, 1);
    fillDemoLedger(c, o);
}

} // namespace

class TstSafetyWindows : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName().startsWith(QLatin1String("F")))
                delete w;
        resetProgramEnd();
    }

    // Every box the restore and clearing dialogs raise, questions and
    // results alike, belongs to the dialog in front and is kept above it:
    // shown through the real message service. (It runs before any restore
    // has asked the application to end: no dialog runs after that.)
    void messagesBelongToTheDialogInFront()
    {
        TestEnv env;
        Frame frame;
        QtMessageService real;
        MessageService *scripted = installMessageService(&real);
        setMessageParent(&frame.window);
        struct Seen {
            QString text;
            QWidget *owner;
            bool onTop;
        };
        QVector<Seen> seen;
        QTimer answering;
        answering.setInterval(10);
        QObject::connect(&answering, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen.push_back({box->text(), box->parentWidget() ? box->parentWidget()->window() : nullptr,
                            box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)});
            for (QAbstractButton *b : box->buttons())  // 确定 / 是
                if (box->buttonRole(b) == QMessageBox::AcceptRole || box->buttonRole(b) == QMessageBox::YesRole) {
                    b->click();
                    break;
                }
        });
        answering.start();

        TFClearDB *clear = openClearDialog();
        QVERIFY(QTest::qWaitForWindowActive(clear));
        QVERIFY(clear->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(clear->clear());
        TFResumeDB *restore = openRestoreDialog();
        QVERIFY(QTest::qWaitForWindowActive(restore));
        restore->fileField()->setText(env.file(QStringLiteral("Tesmira.ini")));  // not a database
        QVERIFY(!restore->restore());
        answering.stop();
        installMessageService(scripted);
        setMessageParent(nullptr);

        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen[0].text, S(211));
        QCOMPARE(seen[1].text, S(213));
        QCOMPARE(seen[2].text, S(227));
        QVERIFY(seen[3].text.startsWith(S(229)));
        for (int i = 0; i < seen.size(); ++i) {
            QCOMPARE(seen[i].owner, i < 2 ? static_cast<QWidget *>(clear) : restore);
            QVERIFY2(seen[i].onTop, qPrintable(seen[i].text));
        }
        delete clear;
        delete restore;
    }

    void backupDialog()
    {
        TestEnv env;
        TFBackupDB *d = openBackupDialog();
        const QString back = env.file(QStringLiteral("BACK"));
        QCOMPARE(d->folderField()->text(), back + QLatin1Char('/'));
        QVERIFY(QFileInfo(back).isDir());
        QVERIFY(QRegularExpression(QStringLiteral("^Tesmira\\d{14}\\.mdb$")).match(d->fileNameField()->text()).hasMatch());
        QVERIFY(d->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!d->isModal());

        // A folder typed without a trailing separator still gets the file inside it.
        d->folderField()->setText(env.file(QStringLiteral("copies")));
        d->fileNameField()->setText(QStringLiteral("mine.mdb"));
        click(d, "BtnBackup");
        QVERIFY(env.msgs().lastText().startsWith(S(221)));
        QVERIFY(QFileInfo(env.file(QStringLiteral("copies/mine.mdb"))).isFile());
        QCOMPARE(backupFolderSetting(env.sys().config()), env.file(QStringLiteral("copies")));
        QCOMPARE(dumpFile(env.file(QStringLiteral("copies/mine.mdb"))), dump(env.conn()));

        // Shown again: the same dialog, the stored folder.
        click(d, "BtnCancel");
        QVERIFY(!d->isVisible());
        QCOMPARE(openBackupDialog(), d);
        QCOMPARE(d->folderField()->text(), env.file(QStringLiteral("copies")));

        // A folder that cannot be made is reported, no file is written, and
        // the folder does not become the setting.
        d->folderField()->setText(env.file(QStringLiteral("Tesmira.mdb/sub")));
        click(d, "BtnBackup");
        QVERIFY(env.msgs().lastText().startsWith(S(222) + QLatin1Char('\n') + S(656)));
        QCOMPARE(backupFolderSetting(env.sys().config()), env.file(QStringLiteral("copies")));

        // A name that leaves the folder is refused; nothing beside it changes.
        d->folderField()->setText(env.file(QStringLiteral("copies")));
        const QStringList around = QDir(env.dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        d->fileNameField()->setText(QStringLiteral("../Tesmira.ini"));
        click(d, "BtnBackup");
        QVERIFY(env.msgs().lastText().startsWith(S(222) + QLatin1Char('\n')));
        QCOMPARE(QDir(env.dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), around);

        // The name of an older backup: asked first; "No" keeps it, "Yes"
        // replaces it. A file that is no backup is never replaced.
        const QString mine = env.file(QStringLiteral("copies/mine.mdb"));
        env.conn().exec(QStringLiteral("update UserDoc set UserName='新' where userid='HRH00000001'"));
        const QString older = dumpFile(mine);
        d->fileNameField()->setText(QStringLiteral("mine.mdb"));
        env.msgs().answer(MsgAnswer::No);
        click(d, "BtnBackup");
        QCOMPARE(env.msgs().lastText(), S(3143).arg(mine));
        QCOMPARE(dumpFile(mine), older);
        env.msgs().answer(MsgAnswer::Yes);
        click(d, "BtnBackup");
        QVERIFY(env.msgs().lastText().startsWith(S(221)));
        QCOMPARE(dumpFile(mine), dump(env.conn()));
        QFile notes(env.file(QStringLiteral("copies/notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("mine");
        notes.close();
        d->fileNameField()->setText(QStringLiteral("notes.txt"));
        click(d, "BtnBackup");
        QVERIFY(env.msgs().lastText().startsWith(S(222) + QLatin1Char('\n')));
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("mine"));
        delete d;
    }

    void restoreDialog()
    {
        TestEnv env;
        fill(env.conn());
        Frame frame;
        QTemporaryDir elsewhere;
        const QString backup = backupToFolder(env.file(QStringLiteral("Tesmira.mdb")), elsewhere.path(),
                                              QDateTime::currentDateTime()).path;
        const QString backupDump = dumpFile(backup);
        env.conn().exec(QStringLiteral("delete from consume_record"));
        env.msgs().clear();  // what the demo's bills said
        TFResumeDB *d = openRestoreDialog();

        // Cancel at the question: nothing happens.
        d->fileField()->setText(backup);
        env.msgs().answer(MsgAnswer::Cancel);
        QVERIFY(!d->restore());
        QCOMPARE(env.msgs().shown.size(), 1);
        QCOMPARE(env.msgs().shown.first().text, S(227));

        // An empty file field: refused.
        d->fileField()->clear();
        env.msgs().answer(MsgAnswer::Ok);
        QVERIFY(!d->restore());
        QVERIFY(env.msgs().lastText().startsWith(S(229) + QLatin1Char('\n')));

        // A bill with unsaved rows is asked about first; No keeps everything.
        QPointer<QWidget> bill = openUnsavedBill();
        d->fileField()->setText(backup);
        env.msgs().answer(MsgAnswer::Ok);
        env.msgs().answer(MsgAnswer::No);
        QVERIFY(!d->restore());
        QVERIFY(env.msgs().lastText().startsWith(S(1204).arg(QStringLiteral("支出登记"))));
        QVERIFY(bill);

        // Restored: the data are the backup's, the windows close, the
        // program ends without the closing question.
        env.msgs().answer(MsgAnswer::Ok);
        env.msgs().answer(MsgAnswer::Yes);
        QVERIFY(d->restore());
        QVERIFY(env.msgs().lastText().startsWith(S(228)));
        QCOMPARE(dump(env.conn()), backupDump);
        QVERIFY(!bill);
        QVERIFY(!frame.window.isVisible());
        QVERIFY(programEndsWithoutQuestion());
        QVERIFY(closeTimeBackup(&frame.window));
        delete d;
    }

    // The default backup folder follows the database; a set folder that
    // cannot be written is reported once, with the choice of another.
    void backupFolderFollowsTheData()
    {
        // The database elsewhere than the program, as an installed program
        // keeps it in the user's data folder.
        QTemporaryDir program, data;
        const QString dbPath = data.filePath(QStringLiteral("Tesmira.mdb"));
        createStandardDatabase(dbPath, currentEdition().code);
        IniFile(program.filePath(QStringLiteral("Tesmira.ini"))).writeString(S(151), S(152), dbPath);
        ScriptedMessages msgs;
        Tsysvalue sysvalue(program.path());
        QCOMPARE(sysvalue.databasePath(), dbPath);
        QCOMPARE(backupBaseFolder(), data.path());
        QCOMPARE(currentBackupFolder(), data.filePath(QStringLiteral("BACK/")));
        auto file = [&data](const char *name) { return data.filePath(QString::fromUtf8(name)); };

        // Closing with Yes: the backup lands beside the database, the folder made on first use.
        resetBackupFolderReport();
        QVERIFY(!QFileInfo::exists(file("BACK")));
        msgs.answer(MsgAnswer::Yes);
        QVERIFY(closeTimeBackup(nullptr));
        QCOMPARE(QDir(file("BACK")).entryList(QDir::Files).size(), 1);

        // A set folder that cannot be made: asked once; 否 backs up beside
        // the data, and the rest of the run does so without asking again.
        const QString bad = file("Tesmira.mdb/BACK");
        storeBackupFolderSetting(sysvalue.config(), bad);
        msgs.clear();
        msgs.answer(MsgAnswer::Yes);  // back up before closing
        msgs.answer(MsgAnswer::No);   // not another folder
        QVERIFY(closeTimeBackup(nullptr));
        QCOMPARE(msgs.texts().size(), 2);
        QVERIFY(msgs.texts().at(1).startsWith(S(3401).section(QLatin1Char('\n'), 0, 0)));
        QVERIFY(msgs.texts().at(1).contains(QDir::toNativeSeparators(bad)));
        msgs.clear();
        TFBackupDB *d = openBackupDialog();
        QVERIFY(msgs.texts().isEmpty());
        QCOMPARE(d->folderField()->text(), QDir::toNativeSeparators(file("BACK/")));
        QVERIFY(d->backUp());
        // Every backup is kept: two made within one second get two names.
        QCOMPARE(QDir(file("BACK")).entryList(QDir::Files).size(), 3);
        click(d, "BtnCancel");

        // Another run: asked again; 是 and a chosen folder, which is stored.
        resetBackupFolderReport();
        storeBackupFolderSetting(sysvalue.config(), bad);
        msgs.clear();
        msgs.answer(MsgAnswer::Yes);
        msgs.file(file("chosen"));
        QCOMPARE(openBackupDialog(), d);
        QCOMPARE(msgs.texts().size(), 1);
        QCOMPARE(msgs.fileRequests.size(), 1);
        QCOMPARE(msgs.fileRequests.first().kind, FileRequest::Folder);
        QCOMPARE(QDir::cleanPath(d->folderField()->text()), QDir::cleanPath(file("chosen")));
        QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(backupFolderSetting(sysvalue.config()))),
                 QDir::cleanPath(file("chosen")));
        QVERIFY(QFileInfo(file("chosen")).isDir());
        click(d, "BtnCancel");

        // 取消 at the question: no backup, the program stays open.
        resetBackupFolderReport();
        storeBackupFolderSetting(sysvalue.config(), bad);
        msgs.clear();
        msgs.answer(MsgAnswer::Yes);
        msgs.answer(MsgAnswer::Cancel);
        QVERIFY(!closeTimeBackup(nullptr));
        delete d;
    }

    void clearDialogThisEdition()
    {
        TestEnv env;
        fill(env.conn());
        Frame frame;
        TFClearDB *d = openClearDialog();
        QStringList visible;
        for (QCheckBox *b : d->findChildren<QCheckBox *>())
            if (b->isVisibleTo(d))
                visible << b->objectName();
        visible.sort();
        QCOMPARE(visible, (QStringList{QStringLiteral("CheckBox1"), QStringLiteral("CheckBox5")}));
        QVERIFY(d->box(QStringLiteral("CheckBox1"))->isChecked());
        QVERIFY(!d->box(QStringLiteral("CheckBox5"))->isChecked());
        QCOMPARE(d->memo()->palette().color(QPalette::Text), QColor(255, 0, 0));
        QCOMPARE(d->memo()->toPlainText().split(QLatin1Char('\n')), (QStringList{S(190), S(191), S(192)}));

        // Cancel at the question: nothing changes.
        const qint64 entries = env.conn().scalar(QStringLiteral("select count(*) from consume_record")).toLongLong();
        env.msgs().answer(MsgAnswer::Cancel);
        QVERIFY(!d->clear());
        QCOMPARE(env.conn().scalar(QStringLiteral("select count(*) from consume_record")).toLongLong(), entries);

        // The open windows close first.
        QPointer<QWidget> bill = openUnsavedBill();
        env.msgs().answer(MsgAnswer::Ok);
        env.msgs().answer(MsgAnswer::Yes);
        QVERIFY(d->clear());
        QCOMPARE(env.msgs().lastText(), S(213));
        QVERIFY(!bill);
        QCOMPARE(env.conn().scalar(QStringLiteral("select count(*) from consume_record")).toLongLong(), 0);
        QVERIFY(env.conn().scalar(QStringLiteral("select count(*) from UserDoc")).toLongLong() > 1);

        // A failing statement: reported with the engine's text, nothing cleared.
        const QString before = dump(env.conn());
        d->box(QStringLiteral("CheckBox5"))->setChecked(true);
        env.conn().failStatementAfter(3);
        env.msgs().answer(MsgAnswer::Ok);
        QVERIFY(!d->clear());
        env.conn().failStatementAfter(0);
        QVERIFY(env.msgs().lastText().startsWith(S(214) + QLatin1Char('\n')));
        QCOMPARE(dump(env.conn()), before);

        // Hidden and shown again: the boxes keep their states.
        click(d, "BtnCancel");
        QCOMPARE(openClearDialog(), d);
        QVERIFY(d->box(QStringLiteral("CheckBox5"))->isChecked());
        delete d;
    }

    void clearDialogOtherEdition()
    {
        EditionScope scope({QStringLiteral("Brevant"), QStringLiteral("商贸通"), 3});
        TestEnv env;
        TFClearDB d;
        d.show();
        QVERIFY(!d.box(QStringLiteral("CheckBox11"))->isVisible());
        QVERIFY(d.box(QStringLiteral("CheckBox20"))->isVisible());
        QVERIFY(!d.box(QStringLiteral("CheckBox14"))->isEnabled());
        // The group boxes set their members to their own state.
        d.box(QStringLiteral("CheckBox9"))->setChecked(false);
        for (const char *m : {"CheckBox3", "CheckBox12", "CheckBox11", "CheckBox6", "CheckBox4", "CheckBox5", "CheckBox20"})
            QVERIFY2(!d.box(QString::fromLatin1(m))->isChecked(), m);
        d.box(QStringLiteral("CheckBox9"))->setChecked(true);
        QVERIFY(d.box(QStringLiteral("CheckBox4"))->isChecked() && d.box(QStringLiteral("CheckBox5"))->isChecked());
        d.box(QStringLiteral("CheckBox10"))->setChecked(false);
        QVERIFY(!d.box(QStringLiteral("CheckBox1"))->isChecked() && !d.box(QStringLiteral("CheckBox18"))->isChecked());
        QVERIFY(d.box(QStringLiteral("CheckBox3"))->isChecked());
    }

    void personnelWindow()
    {
        TestEnv env;
        CurrentUser = TuserLog();
        CurrentUser.UserId = QStringLiteral("HRH00000001");
        CurrentUser.Admin = true;
        TFpersonnel *w = openPersonnelWindow();
        QCOMPARE(w->buffer()->rowCount(), 1);
        QVERIFY(!w->findChild<QAction *>(QStringLiteral("ActAdd"))->isEnabled());
        QVERIFY(!w->findChild<QAction *>(QStringLiteral("ActDelete"))->isEnabled());
        QCOMPARE(openPersonnelWindow(), w);

        // The card for the administrator: question and answer, no rights.
        QString shownCode;
        bool rightsShown = true, questionShown = false;
        ExecHook prev = installExecHook([&](QDialog *d) {
            auto *card = static_cast<TFzhycard *>(d);
            shownCode = card->findChild<QLineEdit *>(QStringLiteral("EUserCode"))->text();
            rightsShown = !card->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->isHidden();
            questionShown = !card->findChild<QLineEdit *>(QStringLiteral("EPasask"))->isHidden();
            card->findChild<QLineEdit *>(QStringLiteral("EUserName"))->setText(QStringLiteral("王师傅"));
            auto *pw = card->findChild<QLineEdit *>(QStringLiteral("EPassword"));
            pw->clear();
            pw->setFocus();
            QTest::keyClicks(pw, QStringLiteral("car"));
            QTest::keyClicks(pw, QStringLiteral("A"));  // upper case is refused with a message
            QTest::keyClicks(pw, QStringLiteral("2024"));
            card->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
            return card->result();
        });
        QVERIFY(w->modify());
        installExecHook(prev);
        QCOMPARE(shownCode, QStringLiteral("admin"));
        QVERIFY(!rightsShown);
        QVERIFY(questionShown);
        QVERIFY(env.msgs().texts().contains(S(1202)));
        QCOMPARE(w->buffer()->currentText(QStringLiteral("UserName")), QStringLiteral("王师傅"));
        QCOMPARE(checkLogin(env.conn(), QStringLiteral("admin"), QStringLiteral("car2024")).kind, LoginOutcome::LoggedIn);

        // Export: the list as a workbook under the chosen name.
        env.msgs().file(env.file(QStringLiteral("persons.xlsx")));
        QVERIFY(w->exportGrid());
        QVERIFY(QFileInfo(env.file(QStringLiteral("persons.xlsx"))).size() > 0);
        delete w;
    }

    // A pasted password the cipher cannot hold is refused whole.
    void pastedPasswordIsRefused()
    {
        TestEnv env;
        TFzhycard card;
        PersonCard c;
        c.userid = QStringLiteral("HRH00000001");
        c.userCode = QStringLiteral("admin");
        c.password = QStringLiteral("c");
        card.setCard(c);
        card.show();
        auto *pw = card.findChild<QLineEdit *>(QStringLiteral("EPassword"));
        pw->selectAll();
        for (const QString &pasted : {QStringLiteral("Secret99"), QString(29, QLatin1Char('a'))}) {
            QApplication::clipboard()->setText(pasted);
            pw->setFocus();
            pw->selectAll();
            pw->paste();
            QCOMPARE(pw->text(), QStringLiteral("c"));
        }
        QApplication::clipboard()->setText(QStringLiteral("abc123"));
        pw->selectAll();
        pw->paste();
        QCOMPARE(pw->text(), QStringLiteral("abc123"));
        // Confirming with a blank name is refused and keeps the card open.
        card.findChild<QLineEdit *>(QStringLiteral("EUserName"))->clear();
        card.confirm();
        QCOMPARE(env.msgs().lastText(), S(187));
        QCOMPARE(card.result(), int(QDialog::Rejected));
    }

    // A new person's code that another person has is refused on leaving it.
    void newPersonDuplicateCode()
    {
        TestEnv env;
        TFzhycard card;
        PersonCard c;
        c.userid = QStringLiteral("HRH00000002");
        card.setCard(c);
        card.show();
        QVERIFY(card.isNewPerson());
        card.findChild<QLineEdit *>(QStringLiteral("EUserCode"))->setText(QStringLiteral("Admin"));
        QVERIFY(!card.checkCodeNotTaken());
        QCOMPARE(env.msgs().lastText(), S(189));
        card.findChild<QLineEdit *>(QStringLiteral("EUserCode"))->setText(QStringLiteral("xiaoli"));
        QVERIFY(card.checkCodeNotTaken());
    }
};

QTEST_MAIN(TstSafetyWindows)
#include "tst_safetywindows.moc"
