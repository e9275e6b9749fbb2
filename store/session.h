// The session of the person who logged in, and the rules of the login check.
//
// CurrentUser is the one session record of the run: empty until a login
// succeeds, overwritten by every later successful login (also after "注销"),
// left untouched by a failed or abandoned one. Every layer reads it to know
// who works and with which rights.
#pragma once

#include "db.h"
#include "sysutil.h"

#include <QString>

namespace castrel {

struct TuserLog {
    QString UserName;
    QString UserCode;
    QString UserId;      // "HRH" + 8 digits; empty before the first login
    QString sexid;       // "男" / "女"
    bool Admin = false;  // sees and enters data for every person
    bool query = false;  // the query right
};

extern TuserLog CurrentUser;

// The user pattern the bill windows put into "like" conditions: "%" for an
// administrator, the own user id otherwise.
QString currentUserPattern();

// The login check against UserDoc, without widgets. The user code is trimmed
// and bound as a parameter, so any text (quotes, blanks, very long) is just a
// code that finds no user; the password is compared exactly (stored passwords
// are lower case, so "ABC" never matches a password stored from "abc").
struct LoginOutcome {
    enum Kind { UnknownUser, WrongPassword, LoggedIn } kind = UnknownUser;
    TuserLog user;  // filled when LoggedIn
};
LoginOutcome checkLogin(Connection &conn, const QString &userCode, const QString &password);

// The administrator's recovery data (row HRH00000001).
struct RecoveryData {
    bool rowFound = false;
    QString userCode;     // remembered only when a password is stored
    QString password;     // unscrambled
    bool hasPassword = false;
    QString question;     // trimmed pasask; empty when none is stored
    QString answer;       // trimmed pasans
};
RecoveryData loadRecoveryData(Connection &conn);

// Passwords as the person card takes them: 1 to kMaxPasswordLength
// characters, each a digit or a lower-case letter a-z (what the scrambled
// form can hold).
bool isPasswordCharacter(QChar c);

// A person changes their own password: the old one must be theirs, the new
// one typed twice alike and within the rules. On success the scrambled form
// is stored by one statement. Engine errors throw DbError (nothing written).
struct PasswordChange {
    enum Field { None, Old, New, Repeat } field = None;  // where the fault is
    QString message;                                      // "" = changed
    bool ok() const { return field == None; }
};
PasswordChange changeOwnPassword(Connection &conn, const QString &userId, const QString &oldPassword,
                                 const QString &newPassword, const QString &repeated);

// The administrator still has the code and password a new database ships
// with (the login then shows them as its hint).
bool initialCredentialsInUse(Connection &conn);

} // namespace castrel
