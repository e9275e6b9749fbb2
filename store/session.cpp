/*
 * Handles login against UserDoc, gathers password-recovery data, and lets a person change their
 * own password and recovery question. Every function prepares a statement on the given Connection,
 * binds named parameters and reads columns by name or index. Stored passwords go through
 * ScramblePassword and UnscramblePassword, so comparisons are made on plain text. The change
 * functions stop at the first rule that fails, record the field and message in PasswordChange, and
 * write to UserDoc only when every rule passes.
 */
#include "session.h"

#include "schema.h"
#include "stringtable.h"
#include "sysutil.h"

#include <algorithm>

namespace castrel {

// The logged-in person, held as global state and read by currentUserPattern.
TuserLog CurrentUser;

QString currentUserPattern()
{
    // Used as a LIKE pattern, "%" matches every user id for an administrator; anyone else matches
    // only their own id.
    return CurrentUser.Admin ? QStringLiteral("%") : CurrentUser.UserId;
}

LoginOutcome checkLogin(Connection &conn, const QString &userCode, const QString &password)
{
    // When no row has the code, out keeps its default kind, so an unknown code never reports
    // WrongPassword.
    LoginOutcome out;
    const QString code = userCode.trimmed();
    // The first row with the code decides (two persons may share a code).
    Statement q = conn.prepare(QStringLiteral(
        "select UserPassword,UserId,UserName,UserCode,Admin,sexid,query from UserDoc where UserCode=:code "));
    q.bind(QStringLiteral("code"), code);
    if (!q.next())
        return out;
    // The stored value is trimmed before unscrambling because stored texts may carry a trailing
    // space. The typed password is compared exactly as given.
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

RecoveryData loadRecoveryData(Connection &conn, const QString &typedUserCode)
{
    RecoveryData r;
    // The typed person's own question first (the first row of the code, as
    // the login takes it); without one, the administrator's.
    Statement typed = conn.prepare(QStringLiteral(
        "select UserPassword,UserId,UserName,UserCode,pasask,pasans from UserDoc where UserCode=:code "));
    typed.bind(QStringLiteral("code"), typedUserCode.trimmed());
    // A code whose row has a blank question still falls back to the administrator's row.
    const bool own = !typedUserCode.trimmed().isEmpty() && typed.next()
                     && !typed.text(QStringLiteral("pasask")).trimmed().isEmpty();
    Statement admin = conn.prepare(QStringLiteral(
        "select UserPassword,UserId,UserName,UserCode,pasask,pasans from UserDoc where UserId='HRH00000001' "));
    // When own is true, the admin statement is never stepped. When neither row serves, r returns
    // with rowFound false.
    if (!own && !admin.next())
        return r;
    Statement &q = own ? typed : admin;
    r.rowFound = true;
    const QString stored = q.text(QStringLiteral("UserPassword")).trimmed();
    // A blank stored password leaves hasPassword false and userCode and password empty.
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
    // Only ASCII digits and lower-case letters pass, so "Ab1" is rejected for its capital A.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

namespace {
// The new password's rules; r keeps None when it passes.
void checkNewPassword(const QString &newPassword, const QString &repeated, PasswordChange &r)
{
    // Checks run in this order and the first failure wins: empty, too long, bad character, then
    // mismatch.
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
}

bool oldPasswordMatches(Connection &conn, const QString &userId, const QString &oldPassword)
{
    Statement q = conn.prepare(QStringLiteral("select UserPassword from UserDoc where userid=:userid"));
    q.bind(QStringLiteral("userid"), userId);
    // A missing row yields false, so an unknown userId is reported as a wrong old password.
    return q.next() && UnscramblePassword(q.text(0).trimmed()) == oldPassword;
}
} // namespace

PasswordChange changeOwnLogin(Connection &conn, const QString &userId, const OwnLoginChange &change)
{
    PasswordChange r;
    if (!oldPasswordMatches(conn, userId, change.oldPassword)) {
        r.field = PasswordChange::Old;
        r.message = S(1405);
        return r;
    }
    // Leaving both new fields empty keeps the password. Filling only one of them reaches
    // checkNewPassword, which fails on the empty new password or on the mismatch.
    const bool keepPassword = change.newPassword.isEmpty() && change.repeated.isEmpty();
    if (!keepPassword)
        checkNewPassword(change.newPassword, change.repeated, r);
    if (!r.ok())
        return r;
    const QString question = change.question.trimmed(), answer = change.answer.trimmed();
    if (question.size() > kMaxQuestionLength || answer.size() > kMaxQuestionLength) {
        // When both are too long, Question is the field reported.
        r.field = question.size() > kMaxQuestionLength ? PasswordChange::Question : PasswordChange::Answer;
        r.message = S(3404).arg(kMaxQuestionLength);
    } else if (!question.isEmpty() && answer.isEmpty()) {
        r.field = PasswordChange::Answer;
        r.message = S(3403);
    } else if (question.isEmpty() && !answer.isEmpty()) {
        r.field = PasswordChange::Question;
        r.message = S(3402);
    }
    if (!r.ok())
        return r;
    Statement upd = conn.prepare(QStringLiteral(
        "update UserDoc set UserPassword=coalesce(:pw,UserPassword),pasask=:ask,pasans=:ans where userid=:userid"));
    // A null pw makes coalesce keep the stored password. The question and answer get a trailing
    // space, and readers trim it, so a blank pair is stored as " ".
    upd.bind(QStringLiteral("pw"), keepPassword ? QVariant() : QVariant(ScramblePassword(change.newPassword)))
        .bind(QStringLiteral("ask"), question + QLatin1Char(' '))
        .bind(QStringLiteral("ans"), answer + QLatin1Char(' '))
        .bind(QStringLiteral("userid"), userId);
    upd.exec();
    return r;
}

QPair<QString, QString> passwordQuestion(Connection &conn, const QString &userId)
{
    Statement q = conn.prepare(QStringLiteral("select pasask,pasans from UserDoc where userid=:userid"));
    q.bind(QStringLiteral("userid"), userId);
    if (!q.next())
        return {};
    // With no row, the pair holds two empty strings.
    return {q.text(0).trimmed(), q.text(1).trimmed()};
}

PasswordChange changeOwnPassword(Connection &conn, const QString &userId, const QString &oldPassword,
                                 const QString &newPassword, const QString &repeated)
{
    PasswordChange r;
    if (!oldPasswordMatches(conn, userId, oldPassword)) {
        r.field = PasswordChange::Old;
        r.message = S(1405);
        return r;
    }
    // Unlike changeOwnLogin, an empty new password here always fails.
    checkNewPassword(newPassword, repeated, r);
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
    // True only while the administrator row still has the code "admin" and the initial password.
    return q.next() && q.text(0).trimmed() == QLatin1String("admin")
           && UnscramblePassword(q.text(1).trimmed()) == initialAdminPassword();
}

} // namespace castrel
