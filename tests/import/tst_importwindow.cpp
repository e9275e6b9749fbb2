// The import window on real widgets: statements added with their accounts,
// the preview grid with every row's kind, category, accounts and state, a
// row changed in the grid, the import after its question, the undo of the
// batch; pictures at the two screen sizes.
#include "fonts.h"
#include "grid.h"
#include "importsave.h"
#include "importwindow.h"
#include "qtmessages.h"
#include "session.h"
#include "statementsamples.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "testenv.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QtTest>

using namespace castrel;
using namespace castrel::test;

namespace {

void logInAdmin()
{
    CurrentUser = TuserLog();
    CurrentUser.UserId = QStringLiteral("HRH00000001");
    CurrentUser.UserName = QStringLiteral("管理员");
    CurrentUser.Admin = true;
}

QString shot(QWidget *w, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

void addAccount(Connection &c, const QString &id, const QString &name, const QString &bank)
{
    Statement s = c.prepare(QStringLiteral(
        "insert into BankType(BankId,BankName,ShortName,RMoney,Borrow,Loan,Owner,Iskzf,Beactive)"
        " values(:id,:b,:n,0,0,0,'',-1,-1)"));
    s.bind(QStringLiteral("id"), id).bind(QStringLiteral("n"), name).bind(QStringLiteral("b"), bank);
    s.exec();
}

QString write(const TestEnv &env, const QString &name, const QByteArray &bytes)
{
    QFile f(env.file(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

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
    void initTestCase() { installFontSubstitutions(); }

    void previewImportUndo()
    {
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
        QCOMPARE(env.msgs().lastText(), S(3803).arg(QStringLiteral("水果.csv")));
        QCOMPARE(w.buffer().rowCount(), 0);

        // WeChat: its balance is found by name; the bank file's account is chosen.
        QVERIFY(w.addFile(write(env, QStringLiteral("微信.csv"), withBom(wechatText()))));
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
        const int packet = rowOf(w, QStringLiteral("微信.csv"), 21);
        QCOMPARE(w.buffer().text(packet, QStringLiteral("State")), S(3868));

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
        QCOMPARE(w.buffer().currentRow(), packet);
        QCOMPARE(textOf(env.conn(), QStringLiteral("select count(*) from consume_record")), QStringLiteral("0"));

        // The user leaves the red packet out in the grid.
        w.buffer().setCurrentRow(packet);
        w.buffer().setValue(QStringLiteral("Kind"), S(3863));
        QVERIFY(w.buffer().post());
        QCOMPARE(w.buffer().text(packet, QStringLiteral("State")), S(3870));

        env.msgs().answer(MsgAnswer::Ok);
        QVERIFY(w.importRows());
        QCOMPARE(env.msgs().lastText(), S(3902).arg(1).arg(6).arg(8));
        QCOMPARE(w.buffer().text(fuel, QStringLiteral("State")), S(3866));
        QCOMPARE(textOf(env.conn(), QStringLiteral("select RMoney from BankType where BankId='BAK00000101'")),
                 QString::number(Money::fromUnits(-300 + 500 - 1000 - 88).raw()));

        // Undo through the window: the batch is chosen in its list.
        env.msgs().answer(MsgAnswer::Ok);
        const ExecHook previous = installExecHook([](QDialog *d) {
            return d->objectName() == QLatin1String("FImportBatches") ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        QVERIFY(w.undoImport());
        installExecHook(previous);
        QCOMPARE(textOf(env.conn(), QStringLiteral("select count(*) from consume_record")), QStringLiteral("0"));
        QCOMPARE(w.buffer().text(fuel, QStringLiteral("State")), S(3865));
    }

private:
    static QString textOf(Connection &c, const QString &sql)
    {
        Statement s = c.prepare(sql);
        return s.next() ? s.text(0) : QString();
    }
};

QTEST_MAIN(TstImportWindow)
#include "tst_importwindow.moc"
