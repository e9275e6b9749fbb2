// Window lookup and the place where child windows live.
//
// Every window sets its objectName to its component name ("FConsume",
// "Fbalanced_1"); show procedures find an open window by that name and bring
// it to the front instead of opening a second one. Child windows live in the
// main window's MDI area once it exists; before that (and in tests of one
// window alone) they are plain top-level windows.
#pragma once

#include <QList>
#include <QString>
#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace castrel {

// The main window registers its MDI area here (null to unregister).
void setMainMdiArea(QMdiArea *area);
QMdiArea *mainMdiArea();

// The open window with that component name, compared without regard to case:
// first the MDI children in their order, then every top-level window.
// Null when none.
QWidget *FindFormByName(const QString &name);
bool FormExists(const QString &name);

// Brings the named window to the front (restoring it when minimised); false
// when no such window is open.
bool activateForm(const QString &name);

// Shows a new window of ours: as an MDI child of the main window when it
// exists (the child is deleted when its subwindow closes if the widget has
// Qt::WA_DeleteOnClose), otherwise as a top-level window. Returns the
// subwindow, or null when shown top-level.
QMdiSubWindow *showChildWindow(QWidget *window);

// Starts the desktop's calculator in its own window (the toolbars'
// "计算器(&Q)"); when none is installed the user is told so. False when
// nothing was started.
bool startSystemCalculator();

// The show procedure of a window that exists once: brings the open window of
// that name to the front, or makes one with `make` (deleted when closed) and
// shows it as a child window, maximised when asked. Returns the window.
enum class WindowShow { AsMade, Maximized };
QWidget *openSingleWindow(const QString &name, const std::function<QWidget *()> &make,
                          WindowShow show = WindowShow::AsMade);

// Closes and deletes every MDI child at once, without asking them.
void destroyChildWindows();

// A window holding work the user has not saved yet (a bill with typed rows)
// says so, so that closing the program, a restore or a clearing asks before
// that work is lost: by implementing UnsavedWork, or, for a window that
// cannot, by keeping the dynamic property "unsavedWork" set to true while
// such work exists.
class UnsavedWork {
public:
    virtual ~UnsavedWork() = default;
    virtual bool hasUnsavedWork() const = 0;
};
bool hasUnsavedWork(const QWidget *window);
// The MDI children (in creation order) and then the other visible top-level
// windows that hold unsaved work.
QList<QWidget *> windowsWithUnsavedWork();

} // namespace castrel
