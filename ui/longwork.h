// Long work (a backup, a large export) run beside the window's thread, so
// that the windows keep painting while it runs.
//
// The work gets a thread of its own; meanwhile a progress box (a running bar,
// shown when the work outlasts a blink) keeps the user's input from the
// windows, and the calling thread goes on handling its events. The work's
// result (or the exception it threw) is handed back as if it had run in
// place. The work must use only what it owns: its own engine connections
// and files, never the shared connection, a widget or a record buffer a
// window may change meanwhile.
#pragma once

#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

namespace castrel {

// Runs work off the calling thread with a progress box saying `what`;
// returns when the work has ended.
void runBesideWindows(QWidget *parent, const QString &what, const std::function<void()> &work);

template <typename T> T runBesideWindows(QWidget *parent, const QString &what, const std::function<T()> &work)
{
    std::optional<T> result;
    runBesideWindows(parent, what, std::function<void()>([&] { result.emplace(work()); }));
    return std::move(*result);
}

} // namespace castrel
