// The rules of the person card: what a person's values are, which of them
// may be stored, and the storing of a person.
//
// A person's login password holds digits and lower-case letters only, 1 to
// 28 of them: the stored cipher keeps nothing else, so any other character
// would be dropped silently and the person could not log in with what they
// typed. The login code is unique among persons and stored without
// surrounding blanks (the login compares the trimmed code). Storing a person
// removes its row and inserts it again in one transaction, so a failure
// leaves the old row.
#pragma once

#include "db.h"
#include "session.h"
#include "sysutil.h"

#include <QString>

namespace castrel {

// The card's values. Texts as the user typed them; the password in plain form.
struct PersonCard {
    QString userid;
    QString userCode;
    QString userName;
    QString password;
    QString relation;
    QString birthday;
    QString sexid;      // "男", "女" or ""
    bool admin = false;
    bool query = false;
    QString pasask;
    QString pasans;
};

// The administrator's id: the one person every usable database holds.
QString administratorId();

// Reads a person by id; false when there is none. Texts come back trimmed of
// the stored blanks, the password unscrambled. Throws DbError.
bool loadPerson(Connection &conn, const QString &userid, PersonCard &card);

// Why a password cannot be stored ("" when it can): a character outside the
// set above (the card's message), or more than kMaxPasswordLength characters.
QString passwordProblem(const QString &password);

// The rights the edition and the person allow: editions up to level 1 give
// everyone full rights and no "may see others" mark; the administrator always
// has full rights.
void applyRights(PersonCard &card, const Edition &edition);

// A check of the card before it closes with OK.
struct CardRefusal {
    QString message;   // "" when the card may be confirmed
    QString field;     // component name of the field to focus: EUserCode, EUserName, EPassword
};
// Blank code, name or password (in that order), then the password's
// characters. Does not look at the database.
CardRefusal checkCard(const PersonCard &card);

// True when another person (any userid but exceptUserId) has the trimmed code.
bool isCodeTaken(Connection &conn, const QString &code, const QString &exceptUserId);

struct PersonSave {
    bool ok = false;
    bool duplicate = false;  // another person has the code: nothing was written
    QString error;           // the engine's text of a failure
};
// Stores the card (rights applied for the current edition first): the
// duplicate-code check, then the delete and the insert in one transaction.
PersonSave savePerson(Connection &conn, const PersonCard &card);

} // namespace castrel
