// Long work beside the windows: its result or its failure comes back as if
// it had run in place, the calling thread goes on handling its events (a
// window's timer fires, a paint happens) meanwhile, and a piece of work that
// outlasts a blink shows the progress box, which is gone afterwards.
#include "longwork.h"

#include <QPixmap>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

using namespace castrel;

class TstLongWork : public QObject {
    Q_OBJECT
private slots:
    void resultAndEventsMeanwhile()
    {
        QWidget window;
        window.show();
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        bool boxSeen = false;
        QTimer look;
        connect(&look, &QTimer::timeout, [&] {
            auto *box = window.findChild<QProgressDialog *>(QStringLiteral("LongWorkProgress"));
            if (!box || boxSeen || !box->isVisible() || box->labelText() != QStringLiteral("正在做"))
                return;
            boxSeen = true;
            // With CASTREL_SHOT_DIR set, the box is drawn into that folder.
            if (const QString dir = qEnvironmentVariable("CASTREL_SHOT_DIR"); !dir.isEmpty())
                box->grab().save(dir + QStringLiteral("/longwork.png"));
        });
        look.start(20);
        const Qt::HANDLE caller = QThread::currentThreadId();
        Qt::HANDLE worker = nullptr;
        const int result = runBesideWindows<int>(&window, QStringLiteral("正在做"), [&] {
            worker = QThread::currentThreadId();
            QThread::msleep(600);
            return 42;
        });
        QCOMPARE(result, 42);
        QVERIFY(worker != caller);
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));  // the window's timer kept firing
        QVERIFY(boxSeen);
        QVERIFY(!window.findChild<QProgressDialog *>(QStringLiteral("LongWorkProgress")) ||
                !window.findChild<QProgressDialog *>(QStringLiteral("LongWorkProgress"))->isVisible());
    }

    void failureComesBack()
    {
        QWidget window;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runBesideWindows(&window, QStringLiteral("x"), [] {
            throw std::runtime_error("disk full");
        }));
    }
};

QTEST_MAIN(TstLongWork)
#include "tst_longwork.moc"
