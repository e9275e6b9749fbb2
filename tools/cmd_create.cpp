/*
 * Makes a new standard database: a blank PATH, a folder or any existing file is refused before
 * createStandardDatabase is called with the current edition's code, and a DbError from the
 * creation is printed with the path.
 */
#include "toolcommand.h"

#include "schema.h"
#include "sysutil.h"

#include <QFileInfo>

using namespace castrel;
using namespace castrel::tool;

namespace {

int cmdCreate(const QString &path)
{
    if (path.trimmed().isEmpty()) {
        err(QStringLiteral("create: PATH is empty; name the database file to make"));
        return 2;
    }
    // A blank path or a folder is a usage error (exit 2), while an existing file is a refusal with
    // exit status 1.
    if (QFileInfo(path).isDir()) {
        err(QStringLiteral("%1: is a folder; name the database file to make").arg(path));
        return 2;
    }
    if (QFileInfo::exists(path)) {
        err(QStringLiteral("%1: file exists; not overwritten").arg(path));
        return 1;
    }
    try {
        createStandardDatabase(path, currentEdition().code);
    } catch (const DbError &e) {
        err(QStringLiteral("%1: %2").arg(path, e.message()));
        return 1;
    }
    out(QStringLiteral("created %1").arg(path));
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("create"),
    QStringLiteral("  create PATH    make a new standard database at PATH (refuses an existing file)"),
    10,
    [](const QString &path, const QStringList &options) { if (!options.isEmpty()) { err(QStringLiteral("create: unexpected %1").arg(options.first())); return 2; } return cmdCreate(path); },
});

} // namespace
