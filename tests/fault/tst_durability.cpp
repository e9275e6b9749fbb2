// A commit that was reported survives a power cut: with a rollback journal a
// transaction is final when its journal is deleted, and that deletion must
// reach the disk (the folder synced) before the commit returns. Watched
// through the engine's own file-system hooks: a pass-through layer over the
// default one that notes every deletion and whether it asked for the folder
// to be synced.
#include "db.h"
#include "schema.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace castrel;

namespace {

struct Deletion {
    QString path;
    bool folderSynced;
};
QVector<Deletion> g_deletions;
sqlite3_vfs *g_base = nullptr;

int noteDelete(sqlite3_vfs *, const char *path, int syncDir)
{
    g_deletions.push_back({QString::fromUtf8(path), syncDir != 0});
    return g_base->xDelete(g_base, path, syncDir);
}

// The journal deletions of the commits since the last call.
QVector<Deletion> journalDeletions()
{
    QVector<Deletion> out;
    for (const Deletion &d : g_deletions)
        if (d.path.endsWith(QLatin1String("-journal")))
            out << d;
    g_deletions.clear();
    return out;
}

} // namespace

class TstDurability : public QObject {
    Q_OBJECT
private slots:
    void commitSyncsTheJournalsDeletion()
    {
        g_base = sqlite3_vfs_find(nullptr);
        QVERIFY(g_base);
        static sqlite3_vfs watching = *g_base;  // the same file system, deletions noted
        watching.zName = "castrel-watching";
        watching.xDelete = &noteDelete;
        QCOMPARE(sqlite3_vfs_register(&watching, 1), SQLITE_OK);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tesmira.mdb"));
        createStandardDatabase(path, QStringLiteral("Tesmira"));
        Connection c;
        c.open(path);  // the program's connection, at the program's level
        g_deletions.clear();
        c.exec(QStringLiteral("update BankType set RMoney=RMoney+10000"));
        {
            Transaction tx(c);
            c.exec(QStringLiteral("update BankType set RMoney=RMoney-10000"));
            tx.commit();
        }
        QVector<Deletion> d = journalDeletions();
        QCOMPARE(d.size(), 2);
        for (const Deletion &one : d) {
            QCOMPARE(one.path, path + QStringLiteral("-journal"));
            QVERIFY(one.folderSynced);
        }
        // The level the program used before does not sync it: the watch
        // tells the two apart.
        c.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        c.exec(QStringLiteral("update BankType set RMoney=RMoney+10000"));
        d = journalDeletions();
        QCOMPARE(d.size(), 1);
        QVERIFY(!d[0].folderSynced);

        c.close();
        sqlite3_vfs_unregister(&watching);
    }
};

QTEST_GUILESS_MAIN(TstDurability)
#include "tst_durability.moc"
