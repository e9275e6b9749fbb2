/*
 * Loads a UserDoc row into a PersonCard, checks a card's values and stores it. savePerson works on
 * a copy: it applies the edition's rights, runs checkCard, and then, inside one transaction,
 * checks the code against other persons, deletes the person's row and inserts it again. A DbError
 * ends the save with the engine's text before commit. Free texts get one trailing blank when
 * stored and are trimmed again on load.
 */
#include "person.h"

#include "stringtable.h"

namespace castrel {

namespace {
// Stored form of the free texts: one blank appended, so that no empty text
// reaches the database.
QString stored(const QString &text) { return text + QLatin1Char(' '); }
} // namespace

QString administratorId() { return QStringLiteral("HRH00000001"); }

bool loadPerson(Connection &conn, const QString &userid, PersonCard &card)
{
    Statement q = conn.prepare(QStringLiteral(
        "select userid,UserCode,UserName,UserPassword,Relation,Birthday,Sexid,admin,pasask,pasans,query "
        "from UserDoc where userid=:userid"));
    q.bind(QStringLiteral("userid"), userid);
    if (!q.next())
        return false;
    card.userid = q.text(QStringLiteral("userid"));
    card.userCode = q.text(QStringLiteral("UserCode"));
    card.userName = q.text(QStringLiteral("UserName"));
    card.password = UnscramblePassword(q.text(QStringLiteral("UserPassword")).trimmed());
    // Trimming removes the blank that stored() appends when saving.
    card.relation = q.text(QStringLiteral("Relation")).trimmed();
    card.birthday = q.text(QStringLiteral("Birthday")).trimmed();
    card.sexid = q.text(QStringLiteral("Sexid")).trimmed();
    card.admin = q.boolean(QStringLiteral("admin"));
    card.query = q.boolean(QStringLiteral("query"));
    card.pasask = q.text(QStringLiteral("pasask")).trimmed();
    card.pasans = q.text(QStringLiteral("pasans")).trimmed();
    return true;
}

QString passwordProblem(const QString &password)
{
    // Characters are tested before length. So a 40-character password with one upper-case letter
    // reports message 1202, not the length message.
    for (QChar c : password)
        if (!isPasswordCharacter(c))
            return S(1202);
    if (password.size() > kMaxPasswordLength)
        return S(1203).arg(kMaxPasswordLength);
    return {};
}

void applyRights(PersonCard &card, const Edition &edition)
{
    // Editions of level 0 or 1, and the administrator in any edition, give admin on with query
    // off. In higher editions an admin loses only the query mark, and non-admins keep both flags
    // as given.
    if (edition.level <= 1 || card.userid == administratorId()) {
        card.admin = true;
        card.query = false;
    } else if (card.admin) {
        card.query = false;
    }
}

CardRefusal checkCard(const PersonCard &card)
{
    // The order of the tests decides the focused field. A card with a blank code and a blank
    // password reports EUserCode.
    if (card.userCode.trimmed().isEmpty())
        return {S(186), QStringLiteral("EUserCode")};
    if (card.userName.trimmed().isEmpty())
        return {S(187), QStringLiteral("EUserName")};
    if (card.password.trimmed().isEmpty())
        return {S(188), QStringLiteral("EPassword")};
    const QString problem = passwordProblem(card.password);
    if (!problem.isEmpty())
        return {problem, QStringLiteral("EPassword")};
    return {};
}

bool isCodeTaken(Connection &conn, const QString &code, const QString &exceptUserId)
{
    // Leaving out exceptUserId lets a person keep their own code when saved again. If no row comes
    // back, the code counts as not taken.
    Statement q = conn.prepare(QStringLiteral(
        "select count(UserCode) as ct from UserDoc where UserCode=:UserCode and userid<>:userid "));
    q.bind(QStringLiteral("UserCode"), code.trimmed()).bind(QStringLiteral("userid"), exceptUserId);
    return q.next() && q.integer(0) > 0;
}

PersonSave savePerson(Connection &conn, const PersonCard &input)
{
    PersonSave r;
    PersonCard card = input;
    applyRights(card, currentEdition());
    // checkCard reads only the card, so the second call gives the same message as the first.
    if (!checkCard(card).message.isEmpty()) {
        r.error = checkCard(card).message;
        return r;
    }
    try {
        Transaction tx(conn);
        if (isCodeTaken(conn, card.userCode, card.userid)) {
            // Returning here leaves the transaction uncommitted, and r.duplicate tells the caller
            // why.
            r.duplicate = true;
            r.error = S(189);
            return r;
        }
        // Deleting and then inserting replaces the row whole. A new person has no row to delete,
        // so the same path inserts it.
        Statement del = conn.prepare(QStringLiteral(" delete from UserDoc where userid=:userid "));
        del.bind(QStringLiteral("userid"), card.userid);
        del.exec();
        Statement ins = conn.prepare(QStringLiteral(
            "insert into UserDoc(userid,UserCode,UserName,UserPassword,Relation,Birthday,admin,sexid,pasask,pasans,query) "
            "values(:userid,:UserCode,:UserName,:UserPassword,:Relation,:Birthday,:admin,:sexid,:pasask,:pasans,:query)"));
        // Only the code is trimmed for the login compare. The name is stored as typed, and pasask
        // and pasans are trimmed before the blank is appended.
        ins.bind(QStringLiteral("userid"), card.userid)
            .bind(QStringLiteral("UserCode"), card.userCode.trimmed())
            .bind(QStringLiteral("UserName"), card.userName)
            .bind(QStringLiteral("UserPassword"), ScramblePassword(card.password))
            .bind(QStringLiteral("Relation"), stored(card.relation))
            .bind(QStringLiteral("Birthday"), stored(card.birthday))
            .bind(QStringLiteral("admin"), card.admin)
            .bind(QStringLiteral("sexid"), stored(card.sexid))
            .bind(QStringLiteral("pasask"), stored(card.pasask.trimmed()))
            .bind(QStringLiteral("pasans"), stored(card.pasans.trimmed()))
            .bind(QStringLiteral("query"), card.query);
        ins.exec();
        tx.commit();
    } catch (const DbError &e) {
        r.error = e.message();
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace castrel
