// 用车提醒: the list soonest first with its colours, a reminder added through
// the card and marked done, what the login says, the same from
// castrel-tool reminders; pictures at both screen sizes.
#include "fonts.h"
#include "grid.h"
#include "qtmessages.h"
#include "reminderwindow.h"
#include "session.h"
#include "stringtable.h"
#include "testenv.h"
#include "windows.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

using namespace castrel;

namespace {
// Same as in the budget window test: a PNG in the screens folder, with the save result ignored.
QString shot(QWidget *w, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

void enter(Connection &c, const char *date, const char *caption, const char *reading)
{
    // The static counter numbers record ids across all calls in the process: XFH00000001,
    // XFH00000002 and so on, zero-padded to eight digits.
    static int n = 0;
    // The category id comes from a select on the consume tree by caption. An unknown caption
    // selects no row, exec returns 0 and the QCOMPARE fails. The reading goes into piaohao, and
    // the amount, account, user and vehicle are the same for every record.
    Statement s = c.prepare(QStringLiteral(
        "insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,TreeNodeID,piaohao,VehicleId)"
        " select :id,:cap,1000000,'BAK00000001',:d,'HRH00000001','HRH00000001',TreeNodeID,:r,'CAR00000001'"
        " from TreeStruMx where TreeCode='consume_type' and TreeNodeCaption=:cap"));
    s.bind(QStringLiteral("id"), QStringLiteral("XFH%1").arg(++n, 8, 10, QLatin1Char('0')))
        .bind(QStringLiteral("cap"), QString::fromUtf8(caption))
        .bind(QStringLiteral("d"), QString::fromLatin1(date))
        .bind(QStringLiteral("r"), QString::fromLatin1(reading));
    QCOMPARE(s.exec(), 1);
}

// Four fields per row joined by spaces. An empty date and an empty distance leave the two trailing
// spaces seen in "不详 年检  ".
QStringList listed(TFReminders &w)
{
    QStringList out;
    RecordBuffer &b = w.buffer();
    for (int row = 0; row < b.rowCount(); ++row)
        out << QStringList{b.text(row, QStringLiteral("State")), b.text(row, QStringLiteral("Subject")),
                           b.text(row, QStringLiteral("NextDate")), b.text(row, QStringLiteral("KmToGo"))}
                   .join(QLatin1Char(' '));
    return out;
}
} // namespace

class TstReminderWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void listCardDoneLoginAndTool()
    {
        test::TestEnv env;
        Connection &c = env.conn();
        CurrentUser = TuserLog();
        CurrentUser.UserId = QStringLiteral("HRH00000001");
        CurrentUser.Admin = true;
        // The service done at 10,000 km; 56.79 km a day since: past 15,000
        // by 10 April.
        enter(c, "2024-01-10", "常规保养", "10000");
        enter(c, "2024-03-01", "加油", "14000");
        enter(c, "2024-03-31", "加油", "14600");
        const QDate today(2024, 4, 10);

        TFReminders w;
        // A fixed today makes the dates and the distance estimate repeatable.
        w.setToday(today);
        w.resize(1326, 560);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The service is listed as expired although its date is still ahead, because the distance
        // is past: 14,600 plus ten days at 56.79 km is about 15,168, which is 168 over and shows
        // as -168. The other two rows have no date or distance.
        QCOMPARE(listed(w), (QStringList{QStringLiteral("已过期 常规保养 2024-07-10 -168"),
                                         QStringLiteral("不详 年检  "), QStringLiteral("不详 交强险  ")}));
        QCOMPARE(w.grid()->model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 220, 220));

        // Added through the card: tyres every 40,000 km, last at 2,000.
        ScriptedMessages &msgs = env.msgs();
        // The card is filled by code. Months are cleared, so only the distance interval counts.
        // The picture is taken before confirm closes the card.
        const ExecHook previous = installExecHook([](QDialog *d) {
            auto *card = qobject_cast<TFReminderCard *>(d);
            if (!card)
                return int(QDialog::Rejected);
            card->subjectEdit()->setText(QStringLiteral("换轮胎"));
            card->monthsEdit()->clear();
            card->kmEdit()->setText(QStringLiteral("40000"));
            card->findChild<QLineEdit *>(QStringLiteral("ELastKm"))->setText(QStringLiteral("2000"));
            card->show();
            shot(card, QStringLiteral("reminder_card"));
            card->confirm();
            return card->result();
        });
        w.addReminder();
        // The earlier hook is put back right away, so later dialogs are not filled by this one.
        installExecHook(previous);
        // 42,000 less the 15,168 estimated today.
        QVERIFY2(listed(w).contains(QStringLiteral("未到期 换轮胎  26832")), qPrintable(listed(w).join('\n')));
        // The added reminder becomes the current row.
        QCOMPARE(w.buffer().currentText(QStringLiteral("Subject")), QStringLiteral("换轮胎"));
        QVERIFY(msgs.texts().isEmpty());

        for (const QSize &size : {QSize(1366, 768), QSize(1024, 768)}) {
            // The window is 40 px narrower and 200 px lower than each screen size. qWait gives the
            // layout time before the picture.
            w.resize(size.width() - 40, size.height() - 200);
            QTest::qWait(20);
            shot(&w, QStringLiteral("reminders_%1").arg(size.width()));
        }

        // The login says what is due, and castrel-tool the same.
        const QString login = dueRemindersText(c, today);
        // The S(3730) heading, then one line per due reminder. Only the expired service is listed;
        // the undated rows and the new tyre reminder are not.
        QCOMPARE(login, S(3730) + QStringLiteral("\n已过期  我的车 常规保养：2024-07-10到期，超出168公里"));
        QProcess tool;
        // castrel-tool runs as a separate process on the same database file with the same today.
        // Its line holds the same text, with a tab after the state.
        tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/castrel-tool"),
                   {QStringLiteral("reminders"), env.file(QStringLiteral("Tesmira.mdb")), QStringLiteral("--today"),
                    QStringLiteral("2024-04-10")});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()).trimmed(),
                 QStringLiteral("已过期\t我的车 常规保养：2024-07-10到期，超出168公里"));

        // Marked done today: no longer due.
        w.buffer().setCurrentRow(0);
        w.markDone();
        QVERIFY(!listed(w).contains(QStringLiteral("已过期 常规保养 2024-07-10 -168")));
        // After markDone today, nothing is due, so the login text is empty.
        QVERIFY(dueRemindersText(c, today).isEmpty());
    }

    void openedFromTheMenu()
    {
        test::TestEnv env;
        registerReminderWindows();
        // Registering makes the function with caption S(3700) available, which the menu calls by
        // that caption.
        QVERIFY(isFunctionRegistered(S(3700)));
    }
};

QTEST_MAIN(TstReminderWindow)
#include "tst_reminderwindow.moc"
