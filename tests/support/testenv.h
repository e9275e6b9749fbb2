// What every test starts from: a temporary program folder holding a fresh
// standard database made by the same code that makes a new database, the
// system values opened on it, and a scripted message service.
#pragma once

#include "messages.h"
#include "sysvalue.h"

#include <QTemporaryDir>
#include <memory>

namespace castrel::test {

class TestEnv {
public:
    // Creates <tmp>/Tesmira.mdb (unless withDatabase is false) and opens the
    // system values on the folder.
    explicit TestEnv(bool withDatabase = true);
    ~TestEnv();

    QString dir() const { return tmp_.path(); }
    QString file(const QString &name) const { return tmp_.filePath(name); }
    Connection &conn() { return sys_->connection(); }
    Tsysvalue &sys() { return *sys_; }
    ScriptedMessages &msgs() { return msgs_; }

private:
    QTemporaryDir tmp_;
    ScriptedMessages msgs_;
    std::unique_ptr<Tsysvalue> sys_;
};

// The engine's plan for a statement (EXPLAIN QUERY PLAN), one step a line;
// parameters stay unbound.
QString queryPlan(Connection &conn, const QString &sql);

} // namespace castrel::test
