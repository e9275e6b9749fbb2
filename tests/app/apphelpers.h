// Helpers shared by the frame's widget tests.
#pragma once

#include "db.h"
#include "session.h"

#include <QString>

class QWidget;

namespace castrel::test {

// Logs the standard administrator in (CurrentUser) without the dialog.
void logInAdmin(Connection &conn);
// Adds a person with a code and a password (scrambled as the persons window
// stores it); returns the new user id.
QString addPerson(Connection &conn, const QString &code, const QString &password, bool admin,
                  const QString &name = QStringLiteral("测试人"));
// Renders a widget (and its children) to PNG under the build folder's
// "screens" folder; returns the file path.
QString renderToPng(QWidget *widget, const QString &name);

} // namespace castrel::test
