// castrel-tool: the command-line companion for a Castrel database. The
// commands live in cmd_*.cpp files (toolcommand.h); this file only finds the
// one asked for.
#include "toolcommand.h"

#include <QCoreApplication>

using namespace castrel::tool;

namespace {

int usage(int code)
{
    QString text = QStringLiteral("usage: castrel-tool COMMAND PATH [OPTIONS]\ncommands:\n");
    for (const ToolCommand &c : toolCommands())
        text += c.usage + QLatin1Char('\n');
    text += QStringLiteral("  --help         this text");
    out(text);
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage(2);
    if (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") || args[0] == QLatin1String("help"))
        return usage(0);
    const QString cmd = args[0];
    for (const ToolCommand &c : toolCommands()) {
        if (c.name != cmd)
            continue;
        if (args.size() < 2) {
            err(QStringLiteral("%1: missing PATH").arg(cmd));
            return 2;
        }
        return c.run(args[1], args.mid(2));
    }
    err(QStringLiteral("unknown command %1 (see --help)").arg(cmd));
    return 2;
}
