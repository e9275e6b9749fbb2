// Castrel's entry: system values, the database, then the windows.
#include "qtmessages.h"
#include "schema.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QApplication>
#include <QMessageBox>

using namespace castrel;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QtMessageService qtMessages;
    installMessageService(&qtMessages);
    try {
        Tsysvalue sysvalue(QCoreApplication::applicationDirPath());
        if (!sysvalue.isConnected())
            return 1;
        UpgradeResult r = runStartupUpgrade(sysvalue.connection());
        showMessage(QStringLiteral("数据库已就绪：%1\n（主窗口尚未完成）").arg(sysvalue.databasePath()), S(82),
                    r.ok ? MsgIcon::Information : MsgIcon::Error);
        return r.ok ? 0 : 1;
    } catch (const DbError &e) {
        showMessage(e.message(), S(82), MsgIcon::Error);
        return 1;
    }
}
