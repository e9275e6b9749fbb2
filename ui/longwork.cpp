/*
 * Runs work on a thread of its own while the caller waits in a local event loop that keeps
 * painting but drops user input. An application-modal busy box appears only once the work has
 * lasted 250 ms. An exception thrown by the work is caught on the worker thread and rethrown here
 * after the thread has been joined.
 */
#include "longwork.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <memory>

namespace castrel {

void runBesideWindows(QWidget *parent, const QString &what, const std::function<void()> &work)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QProgressDialog box(what, QString(), 0, 0, parent);
    box.setObjectName(QStringLiteral("LongWorkProgress"));
    box.setWindowTitle(QApplication::applicationName());
    box.setWindowModality(Qt::ApplicationModal);
    box.setMinimumDuration(0);
    box.setAutoClose(false);
    box.setAutoReset(false);
    box.hide();
    // A quick piece of work never flashes a box.
    QTimer show;
    show.setSingleShot(true);
    QObject::connect(&show, &QTimer::timeout, &box, [&box] { box.show(); });
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    show.start(250);
    if (!thread->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Joining before failure is read makes the worker's write to it complete, and lets the thread
    // object be destroyed only after the thread has ended.
    thread->wait();
    show.stop();
    box.hide();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace castrel
