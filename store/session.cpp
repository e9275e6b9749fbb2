#include "session.h"

#include "sysutil.h"

namespace castrel {

TuserLog CurrentUser;

QString currentUserPattern()
{
    return CurrentUser.Admin ? QStringLiteral("%") : CurrentUser.UserId;
}

LoginOutcome checkLogin(Connection &conn, const QString &userCode, const QString &password)
{
    LoginOutcome out;
    const QString code = userCode.trimmed();
    // The first row with the code decides (two persons may share a code).
    Statement q = conn.prepare(QStringLiteral(
        "select UserPassword,UserId,UserName,UserCode,Admin,sexid,query from UserDoc where UserCode=:code "));
    q.bind(QStringLiteral("code"), code);
    if (!q.next())
        return out;
    if (UnscramblePassword(q.text(QStringLiteral("UserPassword")).trimmed()) != password) {
        out.kind = LoginOutcome::WrongPassword;
        return out;
    }
    out.kind = LoginOutcome::LoggedIn;
    out.user.UserId = q.text(QStringLiteral("UserId"));
    out.user.UserCode = q.text(QStringLiteral("UserCode"));
    out.user.UserName = q.text(QStringLiteral("UserName"));
    out.user.sexid = q.text(QStringLiteral("sexid"));
    out.user.Admin = q.boolean(QStringLiteral("Admin"));
    out.user.query = q.boolean(QStringLiteral("query"));
    return out;
}

RecoveryData loadRecoveryData(Connection &conn)
{
    RecoveryData r;
    Statement q = conn.prepare(QStringLiteral(
        "select UserPassword,UserId,UserName,UserCode,pasask,pasans from UserDoc where UserId='HRH00000001' "));
    if (!q.next())
        return r;
    r.rowFound = true;
    const QString stored = q.text(QStringLiteral("UserPassword")).trimmed();
    if (!stored.isEmpty()) {
        r.hasPassword = true;
        r.userCode = q.text(QStringLiteral("UserCode"));
        r.password = UnscramblePassword(stored);
    }
    r.question = q.text(QStringLiteral("pasask")).trimmed();
    if (!r.question.isEmpty())
        r.answer = q.text(QStringLiteral("pasans")).trimmed();
    return r;
}

} // namespace castrel
