// The import window on real widgets: statements added with their accounts,
// the preview grid with every row's kind, category, accounts and state, a
// row changed in the grid, the import after its question, the undo of the
// batch; pictures at the two screen sizes.
#include "fonts.h"
#include "grid.h"
#include "importsave.h"
#include "importruleswindow.h"
#include "importwindow.h"
#include "qtmessages.h"
#include "session.h"
#include "statementsamples.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "testenv.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QLabel>
#include <QtTest>

using namespace castrel;
using namespace castrel::test;

namespace {

// Resets the global CurrentUser and makes the admin its user. rulesListed shows the admin as 管理员
// through this.
void logInAdmin()
{
    CurrentUser = TuserLog();
    CurrentUser.UserId = QStringLiteral("HRH00000001");
    CurrentUser.UserName = QStringLiteral("管理员");
    CurrentUser.Admin = true;
}

// Grabs the widget and writes a PNG into ../screens beside the test binary, creating the folder
// first; returns the path it wrote to.
QString shot(QWidget *w, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

// A local account insert that sets BankName and ShortName together, with zero balances.
void addAccount(Connection &c, const QString &id, const QString &name, const QString &bank)
{
    Statement s = c.prepare(QStringLiteral(
        "insert into BankType(BankId,BankName,ShortName,RMoney,Borrow,Loan,Owner,Iskzf,Beactive)"
        " values(:id,:b,:n,0,0,0,'',-1,-1)"));
    s.bind(QStringLiteral("id"), id).bind(QStringLiteral("n"), name).bind(QStringLiteral("b"), bank);
    s.exec();
}

// Writes the bytes to a file in the test environment and returns its full path, which addFile
// takes.
QString write(const TestEnv &env, const QString &name, const QByteArray &bytes)
{
    QFile f(env.file(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

// Finds the grid row for a source file name and line; returns -1 when none matches.
int rowOf(TFImportBill &w, const QString &file, int line)
{
    for (int r = 0; r < w.buffer().rowCount(); ++r)
        if (w.buffer().text(r, QStringLiteral("FileName")) == file && w.buffer().integer(r, QStringLiteral("Line")) == line)
            return r;
    return -1;
}

} // namespace

class TstImportWindow : public QObject {
    Q_OBJECT
private slots:
    // Installs the font substitutions once before any test takes a picture.
    void initTestCase() { installFontSubstitutions(); }

    void previewImportUndo()
    {
        // Only three accounts exist here; Alipay is not one of them.
        TestEnv env;
        logInAdmin();
        addAccount(env.conn(), QStringLiteral("BAK00000101"), QStringLiteral("招行卡"), QStringLiteral("招商银行1234"));
        addAccount(env.conn(), QStringLiteral("BAK00000102"), QStringLiteral("微信零钱"), QStringLiteral("微信零钱"));
        addAccount(env.conn(), QStringLiteral("BAK00000105"), QStringLiteral("加油卡"), QStringLiteral("加油卡"));
        TFImportBill w;
        QCOMPARE(w.objectName(), QStringLiteral("FImportBill"));
        QCOMPARE(w.windowTitle(), S(3800));

        // A file that is no statement is refused with its reason; nothing is added.
        QVERIFY(!w.addFile(write(env, QStringLiteral("水果.csv"), QByteArrayLiteral("a,b\n1,2\n"))));
        // The refusal names the file through S(3803), and the grid stays empty.
        QCOMPARE(env.msgs().lastText(), S(3803).arg(QStringLiteral("水果.csv")));
        QCOMPARE(w.buffer().rowCount(), 0);

        // WeChat: its balance is found by name; the bank file's account is chosen.
        QVERIFY(w.addFile(write(env, QStringLiteral("微信.csv"), withBom(wechatText()))));
        // The account is chosen in the box before the bank file is added, so the bank file is
        // attached to BAK00000101.
        w.accountBox()->setCurrentIndex(w.accountBox()->findData(QStringLiteral("BAK00000101")));
        QVERIFY(w.addFile(write(env, QStringLiteral("招行.csv"), gbk(bankText()))));
        QCOMPARE(w.buffer().rowCount(), 12);
        QVERIFY(w.filesLabel()->text().contains(QStringLiteral("微信零钱")));
        const int fuel = rowOf(w, QStringLiteral("微信.csv"), 16);
        QCOMPARE(w.buffer().text(fuel, QStringLiteral("Kind")), S(3860));
        QCOMPARE(w.buffer().text(fuel, QStringLiteral("Category")), QStringLiteral("加油"));
        QCOMPARE(w.buffer().text(fuel, QStringLiteral("Account")), QStringLiteral("招行卡"));
        QCOMPARE(w.buffer().text(fuel, QStringLiteral("State")), S(3865));
        QCOMPARE(w.buffer().text(rowOf(w, QStringLiteral("招行.csv"), 4), QStringLiteral("State")), S(3867));
        QVERIFY(w.property("unsavedWork").toBool());
        const int packet = rowOf(w, QStringLiteral("微信.csv"), 21);
        QCOMPARE(w.buffer().text(packet, QStringLiteral("State")), S(3868));

        // The same window is pictured at 1366 and at 1024 pixels wide.
        w.resize(1366, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!shot(&w, QStringLiteral("import-1366")).isEmpty());
        w.resize(1024, 768);
        QCoreApplication::processEvents();
        QVERIFY(!shot(&w, QStringLiteral("import-1024")).isEmpty());

        // Refused while a row lacks its category; the cursor goes there.
        env.msgs().clear();
        QVERIFY(!w.importRows());
        QCOMPARE(env.msgs().lastText(), S(3900));
        // After the refusal the grid cursor sits on the red packet row, the row that blocks the
        // import.
        QCOMPARE(w.buffer().currentRow(), packet);
        QCOMPARE(textOf(env.conn(), QStringLiteral("select count(*) from consume_record")), QStringLiteral("0"));

        // The user leaves the red packet out in the grid.
        w.buffer().setCurrentRow(packet);
        // S(3863) is the skip kind text (rulesListed maps it to BookAs::Skip); post() applies it
        // and the row's state changes.
        w.buffer().setValue(QStringLiteral("Kind"), S(3863));
        QVERIFY(w.buffer().post());
        QCOMPARE(w.buffer().text(packet, QStringLiteral("State")), S(3870));

        // Queues Ok as the answer to the question asked before the import.
        env.msgs().answer(MsgAnswer::Ok);
        QVERIFY(w.importRows());
        QCOMPARE(env.msgs().lastText(), S(3902).arg(1).arg(6).arg(8));
        QCOMPARE(w.buffer().text(fuel, QStringLiteral("State")), S(3866));
        // After a successful import the window no longer reports unsaved work.
        QVERIFY(!w.property("unsavedWork").toBool());
        QCOMPARE(textOf(env.conn(), QStringLiteral("select RMoney from BankType where BankId='BAK00000101'")),
                 QString::number(Money::fromUnits(-300 + 500 - 1000 - 88).raw()));

        // Undo through the window: the batch is chosen in its list.
        env.msgs().answer(MsgAnswer::Ok);
        // Accepts only the batch list dialog and rejects any other; the previous hook is restored
        // right after.
        const ExecHook previous = installExecHook([](QDialog *d) {
            return d->objectName() == QLatin1String("FImportBatches") ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        QVERIFY(w.undoImport());
        installExecHook(previous);
        QCOMPARE(textOf(env.conn(), QStringLiteral("select count(*) from consume_record")), QStringLiteral("0"));
        // After the undo the fuel row shows the state it had before the import.
        QCOMPARE(w.buffer().text(fuel, QStringLiteral("State")), S(3865));
    }

    void userLayoutMappedOnce()
    {
        TestEnv env;
        logInAdmin();
        TFImportBill w;
        const QString path = write(env, QStringLiteral("我的流水.csv"),
                                   QStringLiteral("我的流水\n编号,日子,给谁,花了,进账\nA1,2024/5/7,城市停车,12,\nA2,2024/5/8,公司,,300\n").toUtf8());
        // Hands the path to the test's message stub before defineProfile runs.
        env.msgs().file(path);
        // Fills in the layout dialog: a name, then five keys mapped to the file's columns. It then
        // clicks Ok and returns the dialog's result.
        const ExecHook previous = installExecHook([](QDialog *d) {
            if (d->objectName() != QLatin1String("FImportProfile"))
                return int(QDialog::Rejected);
            d->findChild<QLineEdit *>(QStringLiteral("EProfileName"))->setText(QStringLiteral("我的记账本"));
            for (const auto &[key, column] : {std::pair{"date", "日子"}, std::pair{"out", "花了"}, std::pair{"in", "进账"},
                                              std::pair{"counterparty", "给谁"}, std::pair{"reference", "编号"}})
                d->findChild<QComboBox *>(QStringLiteral("CB_") + QLatin1String(key))->setCurrentText(QString::fromUtf8(column));
            d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            return d->result();
        });
        QVERIFY(w.defineProfile());
        installExecHook(previous);
        // The file's two data rows, A1 and A2, are read with the new layout.
        QCOMPARE(w.buffer().rowCount(), 2);
        QCOMPARE(w.buffer().text(0, QStringLiteral("Category")), QStringLiteral("停车费"));
        QCOMPARE(w.profileBox()->currentData().toString(), QStringLiteral("我的记账本"));
        // Kept: the next file of that layout is read without asking.
        const QVector<StatementProfile> p = candidateProfiles(env.conn());
        // Five candidate layouts: the user's own is at index 3 and the bank layout is last.
        QCOMPARE(p.size(), 5);
        QCOMPARE(p[3].id, QStringLiteral("我的记账本"));
        QCOMPARE(p.back().id, QStringLiteral("bank"));
    }

    void rulesListed()
    {
        TestEnv env;
        logInAdmin();
        ImportRuleBook book(env.conn());
        // One learned rule exists before the window opens; the window lists it as learned and
        // names the admin.
        book.learn(QStringLiteral("城市停车"), BookAs::Expense, QString(), QStringLiteral("HRH00000001"));
        TFImportRules w;
        QCOMPARE(w.buffer().rowCount(), 1);
        QVERIFY(w.buffer().boolean(0, QStringLiteral("Learned")));
        QCOMPARE(w.buffer().text(0, QStringLiteral("Person")), QStringLiteral("管理员"));
        // A keyword is required.
        w.addRule();
        // A new row without a keyword cannot be posted; the message is S(3939).
        QVERIFY(!w.buffer().post());
        QCOMPARE(env.msgs().lastText(), S(3939));
        w.buffer().setValue(QStringLiteral("Keyword"), QStringLiteral("红包"));
        w.buffer().setValue(QStringLiteral("KindName"), S(3863));
        // The account text S(212) is stored as BAK00000001.
        w.buffer().setValue(QStringLiteral("Account"), S(212));
        QVERIFY(w.saveRules());
        book.load();
        QCOMPARE(book.rules().size(), 2);
        // After the reload the learned rule stays first and the typed one is second.
        const ImportRule &typed = book.rules()[1];
        QCOMPARE(typed.keyword, QStringLiteral("红包"));
        QCOMPARE(typed.kind, BookAs::Skip);
        QCOMPARE(typed.accountId, QStringLiteral("BAK00000001"));
        QVERIFY(!typed.learned);
        w.resize(1024, 480);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!shot(&w, QStringLiteral("import-rules")).isEmpty());
        // Deleting the learned one.
        w.buffer().setCurrentRow(0);
        env.msgs().answer(MsgAnswer::Ok);
        // Row 0 is the learned rule; with Ok queued, deleting it and saving leaves only the typed
        // rule.
        w.deleteRule();
        QVERIFY(w.saveRules());
        book.load();
        QCOMPARE(book.rules().size(), 1);
    }

private:
    // Returns the first column of the first row, or an empty string when the query yields no row.
    static QString textOf(Connection &c, const QString &sql)
    {
        Statement s = c.prepare(sql);
        return s.next() ? s.text(0) : QString();
    }
};

// A full application, since the window is shown and grabbed.
QTEST_MAIN(TstImportWindow)
#include "tst_importwindow.moc"
