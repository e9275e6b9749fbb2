#include "session.h"

#include "schema.h"
#include "stringtable.h"
#include "sysutil.h"

#include <algorithm>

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

bool isPasswordCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

PasswordChange changeOwnPassword(Connection &conn, const QString &userId, const QString &oldPassword,
                                 const QString &newPassword, const QString &repeated)
{
    PasswordChange r;
    bool oldMatches = false;
    {
        Statement q = conn.prepare(QStringLiteral("select UserPassword from UserDoc where userid=:userid"));
        q.bind(QStringLiteral("userid"), userId);
        oldMatches = q.next() && UnscramblePassword(q.text(0).trimmed()) == oldPassword;
    }
    if (!oldMatches) {
        r.field = PasswordChange::Old;
        r.message = S(1405);
        return r;
    }
    if (newPassword.isEmpty()) {
        r.field = PasswordChange::New;
        r.message = S(188);
    } else if (newPassword.size() > kMaxPasswordLength) {
        r.field = PasswordChange::New;
        r.message = S(1407);
    } else if (!std::all_of(newPassword.begin(), newPassword.end(), isPasswordCharacter)) {
        r.field = PasswordChange::New;
        r.message = S(1409);
    } else if (repeated != newPassword) {
        r.field = PasswordChange::Repeat;
        r.message = S(1406);
    }
    if (!r.ok())
        return r;
    Statement upd = conn.prepare(QStringLiteral("update UserDoc set UserPassword=:pw where userid=:userid"));
    upd.bind(QStringLiteral("pw"), ScramblePassword(newPassword)).bind(QStringLiteral("userid"), userId);
    upd.exec();
    return r;
}

bool initialCredentialsInUse(Connection &conn)
{
    Statement q = conn.prepare(QStringLiteral("select UserCode,UserPassword from UserDoc where userid='HRH00000001'"));
    return q.next() && q.text(0).trimmed() == QLatin1String("admin")
           && UnscramblePassword(q.text(1).trimmed()) == initialAdminPassword();
}

} // namespace castrel
