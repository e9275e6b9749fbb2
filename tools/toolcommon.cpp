#include "toolcommand.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstdio>

namespace castrel::tool {

namespace {
QVector<ToolCommand> &table()
{
    static QVector<ToolCommand> commands;
    return commands;
}
} // namespace

ToolCommandRegistration::ToolCommandRegistration(ToolCommand command)
{
    QVector<ToolCommand> &t = table();
    t.append(std::move(command));
    std::stable_sort(t.begin(), t.end(), [](const ToolCommand &a, const ToolCommand &b) { return a.order < b.order; });
}

const QVector<ToolCommand> &toolCommands() { return table(); }

void out(const QString &s) { std::fprintf(stdout, "%s\n", s.toUtf8().constData()); }
void err(const QString &s) { std::fprintf(stderr, "castrel-tool: %s\n", s.toUtf8().constData()); }

bool openExisting(Connection &conn, const QString &path, bool writable)
{
    QFileInfo fi(path);
    if (!fi.exists()) {
        err(QStringLiteral("%1: no such file").arg(path));
        return false;
    }
    if (!fi.isFile()) {
        err(QStringLiteral("%1: not a file").arg(path));
        return false;
    }
    if (!fi.isReadable()) {
        err(QStringLiteral("%1: not readable").arg(path));
        return false;
    }
    if (writable && !fi.isWritable()) {
        err(QStringLiteral("%1: read-only file").arg(path));
        return false;
    }
    try {
        conn.open(path, writable ? Connection::Mode::ReadWrite : Connection::Mode::ReadOnly);
        conn.scalar(QStringLiteral("select count(*) from sqlite_master"));
    } catch (const DbError &e) {
        err(QStringLiteral("%1: not a database (%2)").arg(path, e.message()));
        return false;
    }
    return true;
}

ToolOptions::ToolOptions(const QStringList &args, const QStringList &valued, const QStringList &flags)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (flags.contains(a)) {
            values_.insert(a, QString());
        } else if (valued.contains(a) && i + 1 < args.size()) {
            values_.insert(a, args[++i]);
        } else {
            err(valued.contains(a) ? QStringLiteral("%1: missing value (see --help)").arg(a)
                                   : QStringLiteral("unknown option %1 (see --help)").arg(a));
            ok_ = false;
            return;
        }
    }
}

} // namespace castrel::tool
