// What the fault tests share: a printed seed (set CASTREL_FAULT_SEED to
// repeat a run), the programs beside the test, and the soundness verdict on a
// database file after a crash.
#pragma once

#include "db.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <random>

namespace castrel::test {

// The seed of this run: CASTREL_FAULT_SEED when set, else a fresh one;
// printed either way so that a failure can be repeated.
inline quint32 faultSeed(const char *what)
{
    bool ok = false;
    quint32 seed = qEnvironmentVariable("CASTREL_FAULT_SEED").toUInt(&ok);
    if (!ok)
        seed = std::random_device{}();
    std::printf("%s: seed %u (repeat with CASTREL_FAULT_SEED=%u)\n", what, seed, seed);
    std::fflush(stdout);
    return seed;
}

inline QString programBeside(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

inline QByteArray fileChecksum(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("(unreadable)");
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

} // namespace castrel::test
