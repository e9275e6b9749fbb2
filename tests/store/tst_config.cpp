// Configuration file, system values, small services and the password cipher.
#include "ini.h"
#include "messages.h"
#include "schema.h"
#include "stringtable.h"
#include "sysutil.h"
#include "sysvalue.h"
#include "testenv.h"

#include <QTemporaryDir>
#include <QtTest>
#include <iconv.h>

using namespace castrel;

namespace {
QByteArray toGbk(const QString &s)
{
    // Converts the text to GB18030 with iconv, so the ini reader can be handed a file whose bytes
    // are not UTF-8. The output buffer is sized at twice the UTF-8 length plus 8 bytes.
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    QByteArray in = s.toUtf8(), out(in.size() * 2 + 8, '\0');
    char *ip = in.data(), *op = out.data();
    size_t il = size_t(in.size()), ol = size_t(out.size());
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // iconv advances op past the bytes it wrote, so op - out.data() is the converted length.
    // Truncating to it drops the unused zero padding.
    out.truncate(int(op - out.data()));
    return out;
}
// Writes the bytes exactly as given, with no text encoding in between, so each test decides the
// file's encoding itself.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class TstConfig : public QObject {
    Q_OBJECT
private slots:
    // Feeds the reader a GB18030 file. The keys of a section are expected in the order they were
    // written, values decode back to the same Chinese text, and key lookup in the reads below
    // ignores case.
    void iniKeepsFileOrderAndReadsGbk()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tesmira.ini"));
        const QString text = QStringLiteral("[日历显示]\n支出=1\n收入=0\n记事本=1\n[滚动栏目]\n问候语=你好\nSize=12\n");
        const QByteArray gbk = toGbk(text);
        // Guards that the conversion really changed the bytes. The checks below then prove the
        // reader decoded GB18030 and did not simply read the file as UTF-8.
        QVERIFY(gbk != text.toUtf8());
        writeFile(path, gbk);
        IniFile ini(path);
        QCOMPARE(ini.sectionKeys(QStringLiteral("日历显示")),
                 (QStringList{QStringLiteral("支出"), QStringLiteral("收入"), QStringLiteral("记事本")}));
        QCOMPARE(ini.readString(QStringLiteral("滚动栏目"), QStringLiteral("问候语")), QStringLiteral("你好"));
        // The lookup uses "size" against the file's "Size=12", so a match must ignore case. The
        // default 9 would show a failed lookup.
        QCOMPARE(ini.readInteger(QStringLiteral("滚动栏目"), QStringLiteral("size"), 9), 12);
        // Each default here is the opposite of the stored value ("0" with default true, "1" with
        // default false), so a parse that fell back to the default would fail the check.
        QVERIFY(!ini.readBool(QStringLiteral("日历显示"), QStringLiteral("收入"), true));
        QVERIFY(ini.readBool(QStringLiteral("日历显示"), QStringLiteral("记事本"), false));
    }

    void iniDefaultsAndWriteThrough()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub.ini"));
        IniFile ini(path);  // missing file: everything defaults
        QCOMPARE(ini.readString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(ini.readInteger(QStringLiteral("upgrade"), QStringLiteral("CheckN"), 0), 0);
        // Reading a missing file does not create it. Only the write below does.
        QVERIFY(!QFile::exists(path));
        // writeString goes to disk at once and creates the file. The raw bytes are then read back
        // as UTF-8, so a newly written file is UTF-8 even though GB18030 files can be read.
        QVERIFY(ini.writeString(QStringLiteral("数据库设置"), QStringLiteral("数据库路径"), QStringLiteral("/x/库.mdb")));
        QVERIFY(QFile::exists(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(f.readAll()).contains(QStringLiteral("数据库路径=/x/库.mdb")));
        // A fresh IniFile on the same path shows the value survived a reload from disk, not just
        // the first object's memory.
        IniFile again(path);
        QCOMPARE(again.readString(QStringLiteral("数据库设置"), QStringLiteral("数据库路径")), QStringLiteral("/x/库.mdb"));
    }

    // Walks locateDatabase through its order of choice. The standard file beside the program is
    // preferred first. Next comes an existing path configured under the S(151)/S(152) entry. A
    // configured path that is missing leads to a file dialog whose answer is written back. When
    // the dialog is cancelled, the configured value is kept. When none of these exists, the
    // standard path is returned with create set.
    void locationRule()
    {
        // ScriptedMessages records message boxes and file requests instead of showing them, and
        // answers file requests from what file() queued.
        ScriptedMessages msgs;
        QTemporaryDir prog, other;
        IniFile ini(prog.filePath(QStringLiteral("Tesmira.ini")));
        bool create = false;
        // Nothing anywhere: the standard database beside the program is made.
        QCOMPARE(Tsysvalue::locateDatabase(prog.path(), ini, QStringLiteral("Tesmira"), &create),
                 prog.filePath(QStringLiteral("Tesmira.mdb")));
        QVERIFY(create);
        QVERIFY(msgs.fileRequests.isEmpty());

        // A valid configured path is used without a dialog.
        const QString elsewhere = other.filePath(QStringLiteral("my.mdb"));
        // The configured file has to be a real database for locateDatabase to accept it without
        // asking.
        createStandardDatabase(elsewhere, QStringLiteral("Tesmira"));
        ini.writeString(S(151), S(152), elsewhere);
        QCOMPARE(Tsysvalue::locateDatabase(prog.path(), ini, QStringLiteral("Tesmira"), &create), elsewhere);
        QVERIFY(!create);
        QVERIFY(msgs.fileRequests.isEmpty());

        // A configured path that is gone asks; the choice is written back.
        ini.writeString(S(151), S(152), other.filePath(QStringLiteral("gone.mdb")));
        // Queues the answer to the next file dialog. The configured path now points at a file that
        // does not exist.
        msgs.file(elsewhere);
        QCOMPARE(Tsysvalue::locateDatabase(prog.path(), ini, QStringLiteral("Tesmira"), &create), elsewhere);
        QCOMPARE(msgs.fileRequests.size(), 1);
        QCOMPARE(msgs.fileRequests[0].title, QStringLiteral("请选择数据库文件"));
        QCOMPARE(msgs.fileRequests[0].filter, QStringLiteral("数据库文件(*.mdb)|*.MDB"));
        // The check reads through a new IniFile, which proves the chosen path was written to disk.
        QCOMPARE(IniFile(ini.path()).readString(S(151), S(152)), elsewhere);

        // Cancelled: the value read is kept.
        ini.writeString(S(151), S(152), other.filePath(QStringLiteral("gone.mdb")));
        // No file answer is queued this time, so the dialog counts as cancelled.
        QCOMPARE(Tsysvalue::locateDatabase(prog.path(), ini, QStringLiteral("Tesmira"), &create),
                 other.filePath(QStringLiteral("gone.mdb")));

        // The standard file beside the program wins over everything.
        createStandardDatabase(prog.filePath(QStringLiteral("Tesmira.mdb")), QStringLiteral("Tesmira"));
        // Remembers how many dialogs have been asked so far, so the check below proves no new one
        // appeared.
        const int asked = msgs.fileRequests.size();
        QCOMPARE(Tsysvalue::locateDatabase(prog.path(), ini, QStringLiteral("Tesmira"), &create),
                 prog.filePath(QStringLiteral("Tesmira.mdb")));
        QCOMPARE(msgs.fileRequests.size(), asked);
    }

    // Constructing Tsysvalue on an empty program folder creates the standard database, connects,
    // fills the greeting lines and shows no message.
    void firstStartCreatesDatabaseAndConnects()
    {
        ScriptedMessages msgs;
        QTemporaryDir prog;
        Tsysvalue sv(prog.path());
        QVERIFY(sv.isConnected());
        QVERIFY(QFile::exists(prog.filePath(QStringLiteral("Tesmira.mdb"))));
        QCOMPARE(sv.greetingLines, QStringList{QStringLiteral("欢迎使用<<Castrel>>")});
        QVERIFY(msgs.shown.isEmpty());
    }

    // A plain-text file sitting at the standard database path gives exactly one error box with the
    // program name as caption, and the file's bytes stay untouched.
    void notADatabaseIsReportedAndNeverWritten()
    {
        ScriptedMessages msgs;
        QTemporaryDir prog;
        const QString path = prog.filePath(QStringLiteral("Tesmira.mdb"));
        writeFile(path, "plain text pretending to be a database");
        Tsysvalue sv(prog.path());
        QVERIFY(!sv.isConnected());
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(msgs.shown[0].text.startsWith(QStringLiteral("无法创建ODBC数据源!")));
        QCOMPARE(msgs.shown[0].caption, QStringLiteral("Tesmira"));
        QCOMPARE(msgs.shown[0].icon, MsgIcon::Error);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("plain text pretending to be a database"));
    }

    // Rounding goes half away from zero on the decimal digits as written, for negative values too.
    // Values like 0.285 have no exact double form.
    void roundDecimals_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("expected");
        QTest::newRow("2.345") << 2.345 << 2 << 2.35;
        QTest::newRow("-2.345") << -2.345 << 2 << -2.35;
        QTest::newRow("0.285") << 0.285 << 2 << 0.29;
        QTest::newRow("-0.285") << -0.285 << 2 << -0.29;
        QTest::newRow("75") << 75.0 << 2 << 75.0;
        // With zero places, 2.5 goes to 3, away from zero, and not to the even neighbour 2.
        QTest::newRow("0 places") << 2.5 << 0 << 3.0;
    }
    void roundDecimals()
    {
        QFETCH(double, x);
        QFETCH(int, n);
        QFETCH(double, expected);
        QCOMPARE(RoundDecimals(x, n), expected);
    }

    void decipherText()
    {
        // Every plain text here, the empty one included, must survive encipher then decipher with
        // this six-character key.
        const QString key = stringTableKey();
        QCOMPARE(key.size(), 6);
        for (const QString &plain : {QStringLiteral("abc"), QStringLiteral("当前用户："), QString()})
            QCOMPARE(DecipherText(EncipherText(plain, key), key), plain);
        // Malformed cipher text yields an empty string rather than partial text or an exception.
        QCOMPARE(DecipherText(QStringLiteral("5AZZ"), key), QString());
        QCOMPARE(DecipherText(QStringLiteral("5A0"), key), QString());
        QVERIFY(!decipheredString(1007).isEmpty());
        QVERIFY(!decipheredString(1010).isEmpty());
        // The absence of a replacement character shows the stored entry deciphers to valid text.
        QVERIFY(!decipheredString(1007).contains(QChar::ReplacementCharacter));
    }

    void passwordCipher()
    {
        // The last password has 28 characters and is still accepted, while the 29-character one at
        // the end is refused with an empty result.
        for (const QString &p : {QStringLiteral("c"), QStringLiteral("abc123"), QStringLiteral("z9y8x7w6v5u4t3s2r1q0ponmlkji")}) {
            // Scrambling the same password twice: both results must read back, and the test does
            // not require them to be equal.
            const QString s1 = ScramblePassword(p), s2 = ScramblePassword(p);
            QCOMPARE(s1.size(), 30);
            QCOMPARE(UnscramblePassword(s1), p);
            QCOMPARE(UnscramblePassword(s2), p);
        }
        // Unscrambling gives lower case, and characters other than letters and digits are dropped
        // ("a-b c" reads back as "abc").
        QCOMPARE(UnscramblePassword(ScramblePassword(QStringLiteral("AbC"))), QStringLiteral("abc"));
        QCOMPARE(UnscramblePassword(ScramblePassword(QStringLiteral("a-b c"))), QStringLiteral("abc"));
        QCOMPARE(UnscramblePassword(ScramblePassword(QString())), QString());
        QCOMPARE(ScramblePassword(QString(29, QLatin1Char('a'))), QString());
    }

    void stringTable()
    {
        QCOMPARE(S(82), QStringLiteral("信息提示:"));
        QCOMPARE(S(130), QStringLiteral("您选择的功能系统中不存在或功能定义有误..."));
        QCOMPARE(S(381), QStringLiteral(" 转到 "));
        // Entry 612 ends with the initial admin password, so the table text is completed at run
        // time.
        QCOMPARE(S(612), QStringLiteral("初始登录口令：") + initialAdminPassword());
        QVERIFY(!hasString(999999));
    }

    void functionRegistry()
    {
        ScriptedMessages msgs;
        QStringList calls;
        RegisterFunction(QStringLiteral("测试功能"), [&](const QString &c, const QString &h) { calls << c + QLatin1Char('|') + h; });
        // A second registration under the same name does not replace the first: only the first
        // handler runs. That handler receives the name and the second argument joined as
        // "name|Consume".
        RegisterFunction(QStringLiteral("测试功能"), [&](const QString &, const QString &) { calls << QStringLiteral("second"); });
        QVERIFY(RunFunction(QStringLiteral("测试功能"), QStringLiteral("Consume")));
        QCOMPARE(calls, QStringList{QStringLiteral("测试功能|Consume")});
        QVERIFY(msgs.shown.isEmpty());
        // An unknown name returns false and shows S(130) with caption S(82) and an Ok button. No
        // handler is called, which the count check at the end confirms.
        QVERIFY(!RunFunction(QStringLiteral("没有的功能"), QString()));
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].text, S(130));
        QCOMPARE(msgs.shown[0].caption, S(82));
        QCOMPARE(msgs.shown[0].buttons, MsgButtons::Ok);
        QCOMPARE(calls.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstConfig)
#include "tst_config.moc"
