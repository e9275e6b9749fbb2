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

// The recovery data of the person whose code was typed at the login when
// that person has a password question, else the administrator's (row
// HRH00000001): the question leads back to the login of the one who set it.
struct RecoveryData {
    bool rowFound = false;
    QString userCode;     // remembered only when a password is stored
    QString password;     // unscrambled
    bool hasPassword = false;
    QString question;     // trimmed pasask; empty when none is stored
    QString answer;       // trimmed pasans
};
RecoveryData loadRecoveryData(Connection &conn, const QString &typedUserCode = QString());

// Passwords as the person card takes them: 1 to kMaxPasswordLength
// characters, each a digit or a lower-case letter a-z (what the scrambled
// form can hold).
bool isPasswordCharacter(QChar c);

// A person changes their own password: the old one must be theirs, the new
// one typed twice alike and within the rules. On success the scrambled form
// is stored by one statement. Engine errors throw DbError (nothing written).
struct PasswordChange {
    enum Field { None, Old, New, Repeat, Question, Answer } field = None;  // where the fault is
    QString message;                                      // "" = changed
    bool ok() const { return field == None; }
};
PasswordChange changeOwnPassword(Connection &conn, const QString &userId, const QString &oldPassword,
                                 const QString &newPassword, const QString &repeated);

// "修改口令" as a whole: under the old password, a new password (both new
// fields empty keep the old one) and the password question with its answer
// (both or neither, each up to kMaxQuestionLength characters; blanks around
// them are dropped, and they are stored with one space appended like every
// free text of the persons table). One statement writes all of it.
constexpr int kMaxQuestionLength = 50;
struct OwnLoginChange {
    QString oldPassword;
    QString newPassword, repeated;
    QString question, answer;
};
PasswordChange changeOwnLogin(Connection &conn, const QString &userId, const OwnLoginChange &change);
// The person's stored question and answer, trimmed ("" when none).
QPair<QString, QString> passwordQuestion(Connection &conn, const QString &userId);

// The administrator still has the code and password a new database ships
// with (the login then shows them as its hint).
bool initialCredentialsInUse(Connection &conn);

} // namespace castrel
