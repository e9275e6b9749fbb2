// Small helpers shared by the category tree tests: writing a tree's stored
// rows from a compact list, and describing a tree's shape as text
// ("A(B,C),D") so that expected shapes read at a glance.
#pragma once

#include "typetree.h"
#include "db.h"

#include <QStringList>
#include <QTreeWidget>

namespace castrel::test {

// "code:caption" entries; ids are "TID" + the entry's caption when it looks
// like an id ("TIDxxxxxxxx"), otherwise the caption is used as the id too.
inline QVector<TtreeRec> recordsFrom(const QStringList &entries)
{
    QVector<TtreeRec> out;
    for (const QString &e : entries) {
        const int colon = int(e.indexOf(QLatin1Char(':')));
        TtreeRec r;
        r.bh = e.left(colon);
        r.mch = e.mid(colon + 1);
        r.id = r.mch;
        r.bhLen = int(r.bh.size());
        out.push_back(r);
    }
    return out;
}

// Replaces the stored rows of a tree: "code:caption" entries; the id of each
// row is its caption, HasChildren as given by the codes that follow.
inline void storeTree(Connection &conn, const QString &treeCode, const QStringList &entries,
                      const QString &stockFor = QString(), const QString &stockId = QString())
{
    Statement del = conn.prepare(QStringLiteral("delete from TreeStruMx where TreeCode=:t"));
    del.bind(QStringLiteral("t"), treeCode);
    del.exec();
    Statement ins = conn.prepare(QStringLiteral(
        "insert into TreeStruMx(TreeCode,TreeNodeID,TreeNodeCode,TreeNodeCaption,HasChildren,Stockid) "
        "values(:t,:id,:code,:cap,:kids,:stock)"));
    const QVector<TtreeRec> recs = recordsFrom(entries);
    for (const TtreeRec &r : recs) {
        bool kids = false;
        for (const TtreeRec &o : recs)
            kids = kids || (o.bh.size() > r.bh.size() && o.bh.startsWith(r.bh) && !r.bh.isEmpty());
        ins.reset();
        ins.bind(QStringLiteral("t"), treeCode)
            .bind(QStringLiteral("id"), r.id)
            .bind(QStringLiteral("code"), r.bh)
            .bind(QStringLiteral("cap"), r.mch)
            .bind(QStringLiteral("kids"), kids ? QStringLiteral("是") : QStringLiteral("否"))
            .bind(QStringLiteral("stock"), r.mch == stockFor ? stockId : QStringLiteral(" "));
        ins.exec();
    }
}

// The stored rows of a tree in code order, each "code:caption:HasChildren:Stockid".
inline QStringList storedRows(Connection &conn, const QString &treeCode)
{
    Statement q = conn.prepare(QStringLiteral(
        "select TreeNodeCode,TreeNodeCaption,HasChildren,Stockid from TreeStruMx where TreeCode=:t "
        "order by TreeNodeCode collate binary"));
    q.bind(QStringLiteral("t"), treeCode);
    QStringList out;
    while (q.next())
        out << q.text(0) + QLatin1Char(':') + q.text(1) + QLatin1Char(':') + q.text(2) + QLatin1Char(':') + q.text(3);
    return out;
}

inline QString describe(const TreeNode &node)
{
    QStringList parts;
    for (const auto &c : node.children) {
        QString s = c->rec.mch;
        if (!c->children.empty())
            s += QLatin1Char('(') + describe(*c) + QLatin1Char(')');
        parts << s;
    }
    return parts.join(QLatin1Char(','));
}

inline QString describeItem(QTreeWidgetItem *item)
{
    QString s = item->text(0);
    if (item->childCount() > 0) {
        QStringList parts;
        for (int i = 0; i < item->childCount(); ++i)
            parts << describeItem(item->child(i));
        s += QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return s;
}

inline QString describe(QTreeWidget *tree)
{
    QStringList parts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        parts << describeItem(tree->topLevelItem(i));
    return parts.join(QLatin1Char(','));
}

} // namespace castrel::test
