/*
 * Helpers for widget tests: they log the administrator in, insert users straight into UserDoc and
 * save widget images.
 */
#include "apphelpers.h"

#include "sysutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace castrel::test {

void logInAdmin(Connection &conn)
{
    // CurrentUser is set to whatever user the outcome carries.
    const LoginOutcome o = checkLogin(conn, QStringLiteral("admin"), QStringLiteral("c"));
    CurrentUser = o.user;
}

QString addPerson(Connection &conn, const QString &code, const QString &password, bool admin, const QString &name)
{
    // The counter lasts the whole test run, so the first id is "HRH00000101" and later calls never
    // repeat one.
    static int n = 100;
    const QString id = QStringLiteral("HRH%1").arg(++n, 8, 10, QLatin1Char('0'));
    Statement s = conn.prepare(QStringLiteral(
        "insert into UserDoc(userid,UserCode,UserName,UserPassword,sexid,Admin,query,pasask,pasans) "
        "values(:id,:code,:name,:pw,'男',:admin,0,' ',' ')"));
    s.bind(QStringLiteral("id"), id).bind(QStringLiteral("code"), code).bind(QStringLiteral("name"), name)
        .bind(QStringLiteral("pw"), ScramblePassword(password)).bind(QStringLiteral("admin"), admin);
    s.exec();
    return id;
}

QString renderToPng(QWidget *widget, const QString &name)
{
    // The folder sits beside the executable's folder and is made when missing.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
    QDir().mkpath(dir);
    const QString path = QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    return path;
}

} // namespace castrel::test
