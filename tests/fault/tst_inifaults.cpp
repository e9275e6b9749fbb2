// Configuration files as users and accidents leave them: kept line for line
// when the program writes a value, and set aside (never written over, never
// deleted) when they cannot be a configuration file at all.
#include "faultsupport.h"
#include "ini.h"
#include "messages.h"
#include "schema.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <iconv.h>
#include <sys/stat.h>

using namespace castrel;
using namespace castrel::test;

namespace {

QByteArray toGbk(const QString &s)
{
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    QByteArray in = s.toUtf8(), out(in.size() * 2 + 8, '\0');
    char *ip = in.data(), *op = out.data();
    size_t il = size_t(in.size()), ol = size_t(out.size());
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    out.truncate(int(op - out.data()));
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file as a user keeps it: comments, blank lines, a key the program does
// not know, a repeated key, Windows line ends.
const char *kKept =
    "; 我的设置\r\n"
    "[数据库设置]\r\n"
    "数据库路径=D:\\账本\\Tesmira.mdb\r\n"
    "\r\n"
    "[upgrade]\r\n"
    "# 每日检查\r\n"
    "update = 2020-01-01\r\n"
    "CheckN=2\r\n"
    "CheckN=7\r\n"
    "自定义=保留\r\n"
    "[系统设置]\r\n"
    "备份路径=E:\\备份\\\r\n";

} // namespace

class TstIniFaults : public QObject {
    Q_OBJECT
private slots:
    void writeChangesOnlyItsValue_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("UTF-8") << "utf8";
        QTest::newRow("UTF-8 with BOM") << "bom";
        QTest::newRow("GBK") << "gbk";
    }
    void writeChangesOnlyItsValue()
    {
        QFETCH(QString, encoding);
        auto enc = [&](const QString &text) {
            if (encoding == QLatin1String("gbk"))
                return toGbk(text);
            return (encoding == QLatin1String("bom") ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
        };
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tesmira.ini"));
        const QString original = QString::fromUtf8(kKept);
        writeFile(path, enc(original));
        IniFile ini(path);
        QCOMPARE(ini.state(), IniFile::State::Read);
        QCOMPARE(ini.readString(S(151), S(152)), QStringLiteral("D:\\账本\\Tesmira.mdb"));
        // Of a repeated key the first counts.
        QCOMPARE(ini.readInteger(QStringLiteral("upgrade"), QStringLiteral("CheckN"), -1), 2);

        QVERIFY(ini.writeString(QStringLiteral("upgrade"), QStringLiteral("update"), QStringLiteral("2026-05-01")));
        QVERIFY(ini.writeInteger(QStringLiteral("upgrade"), QStringLiteral("CheckN"), 0));
        QVERIFY(ini.writeString(S(151), S(152), QStringLiteral("/home/李/账本.mdb")));
        QVERIFY(ini.writeString(QStringLiteral("Skin"), QStringLiteral("LoadFrom"), QStringLiteral("skin/蓝色.SKN")));
        QString expected = original;
        expected.replace(QStringLiteral("update = 2020-01-01"), QStringLiteral("update = 2026-05-01"))
            .replace(QStringLiteral("CheckN=2"), QStringLiteral("CheckN=0"))
            .replace(QStringLiteral("D:\\账本\\Tesmira.mdb"), QStringLiteral("/home/李/账本.mdb"))
            .append(QStringLiteral("\r\n[Skin]\r\nLoadFrom=skin/蓝色.SKN\r\n"));
        QCOMPARE(readFile(path), enc(expected));
        // Writing a value it already has leaves the file alone (a write
        // would replace it by a new file).
        auto inode = [&] {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : -1;
        };
        const qint64 before = inode();
        QVERIFY(ini.writeInteger(QStringLiteral("upgrade"), QStringLiteral("CheckN"), 0));
        QCOMPARE(inode(), before);
        IniFile again(path);
        QCOMPARE(again.readString(QStringLiteral("Skin"), QStringLiteral("LoadFrom")), QStringLiteral("skin/蓝色.SKN"));
        QCOMPARE(again.sectionKeys(QStringLiteral("upgrade")),
                 (QStringList{QStringLiteral("update"), QStringLiteral("CheckN"), QStringLiteral("自定义")}));
    }

    void unreadableFilesAreSetAsideNeverWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("binary") << "binary";
        QTest::newRow("10 MB") << "huge";
        QTest::newRow("folder") << "folder";
    }
    void unreadableFilesAreSetAsideNeverWritten()
    {
        QFETCH(QString, kind);
        std::mt19937 dice(faultSeed("unreadable ini"));
        QTemporaryDir prog;
        const QString path = prog.filePath(QStringLiteral("Tesmira.ini"));
        QByteArray bytes;
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(prog.path()).mkdir(QStringLiteral("Tesmira.ini")));
            writeFile(path + QStringLiteral("/inside.txt"), "mine");
        } else {
            const int size = kind == QLatin1String("huge") ? 10 * 1024 * 1024 : 4096;
            bytes.resize(size);
            for (char &c : bytes) {
                c = char(dice() % 256);
                if (kind != QLatin1String("binary") && (c == '\0' || c == '['))
                    c = 'x';
            }
            if (kind == QLatin1String("huge"))  // an ini at heart, grown far past any configuration
                bytes.replace(0, 14, "[upgrade]\nx=1\n");
            writeFile(path, bytes);
        }
        // Another copy of the database lives elsewhere, named by the lost
        // file: no new empty ledger may be made in its place.
        ScriptedMessages msgs;
        {
            Tsysvalue sv(prog.path());
            QVERIFY(!sv.isConnected());
            QVERIFY(!QFileInfo::exists(prog.filePath(QStringLiteral("Tesmira.mdb"))));
        }
        QCOMPARE(msgs.shown.size(), 3);  // set aside; choose the database; none chosen
        QVERIFY2(msgs.shown[0].text.contains(QDir::toNativeSeparators(path)), qPrintable(msgs.shown[0].text));
        QCOMPARE(msgs.shown[1].text, S(1367));
        QCOMPARE(msgs.fileRequests.size(), 1);
        const QStringList aside = QDir(prog.path()).entryList({QStringLiteral("Tesmira.ini.unreadable-*")}, QDir::AllEntries);
        QCOMPARE(aside.size(), 1);
        QVERIFY(msgs.shown[0].text.contains(aside[0]));
        if (kind == QLatin1String("folder"))
            QCOMPARE(readFile(prog.filePath(aside[0] + QStringLiteral("/inside.txt"))), QByteArray("mine"));
        else
            QCOMPARE(readFile(prog.filePath(aside[0])), bytes);

        // The next start is a first start.
        msgs.clear();
        Tsysvalue sv(prog.path());
        QVERIFY(sv.isConnected());
        QVERIFY(msgs.shown.isEmpty());
    }

    void unreadableFileBesideTheDatabaseStillStarts()
    {
        QTemporaryDir prog;
        createStandardDatabase(prog.filePath(QStringLiteral("Tesmira.mdb")), QStringLiteral("Tesmira"));
        QVERIFY(QDir(prog.path()).mkdir(QStringLiteral("Tesmira.ini")));
        ScriptedMessages msgs;
        Tsysvalue sv(prog.path());
        QVERIFY(sv.isConnected());
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].icon, MsgIcon::Warning);
        QVERIFY(msgs.fileRequests.isEmpty());
        // Settings are written to a new file.
        QVERIFY(sv.config().writeString(QStringLiteral("upgrade"), QStringLiteral("CheckN"), QStringLiteral("1")));
        QVERIFY(QFileInfo(prog.filePath(QStringLiteral("Tesmira.ini"))).isFile());
    }
};

QTEST_GUILESS_MAIN(TstIniFaults)
#include "tst_inifaults.moc"
