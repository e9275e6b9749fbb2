/*
 * Keeps a guarded pointer to the registered MDI area and decides, for every window operation,
 * between MDI children and plain top-level windows. Lookup by object name feeds activation and the
 * open-once show procedure; showing a new window sizes its subwindow to the size the window asked
 * for. Unsaved-work queries combine an interface check with a dynamic property. When no area is
 * registered, or it has been destroyed, every function falls back to top-level windows.
 */
#include "windows.h"

#include "messages.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

namespace castrel {

namespace {
// A QPointer turns null by itself when the area is destroyed, so the checks of g_area below also
// cover a deleted main window.
QPointer<QMdiArea> g_area;

bool sameName(const QWidget *w, const QString &name)
{
    // An empty object name never matches, so unnamed windows are never found.
    return w && !w->objectName().isEmpty() && w->objectName().compare(name, Qt::CaseInsensitive) == 0;
}
} // namespace

void setMainMdiArea(QMdiArea *area) { g_area = area; }
QMdiArea *mainMdiArea() { return g_area; }

QWidget *FindFormByName(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    if (g_area) {
        for (QMdiSubWindow *sub : g_area->subWindowList(QMdiArea::CreationOrder)) {
            // Both the content widget and its subwindow frame are compared, the content first, so
            // either naming works.
            if (sameName(sub->widget(), name))
                return sub->widget();
            if (sameName(sub, name))
                return sub;
        }
    }
    for (QWidget *w : QApplication::topLevelWidgets())
        if (sameName(w, name))
            return w;
    return nullptr;
}

bool FormExists(const QString &name) { return FindFormByName(name) != nullptr; }

bool activateForm(const QString &name)
{
    QWidget *w = FindFormByName(name);
    if (!w)
        return false;
    QMdiSubWindow *sub = nullptr;
    // Walks up from the widget because the found widget may be the content of a subwindow rather
    // than the subwindow itself.
    for (QWidget *p = w; p && !sub; p = p->parentWidget())
        sub = qobject_cast<QMdiSubWindow *>(p);
    QWidget *frame = sub ? static_cast<QWidget *>(sub) : w->window();
    if (frame->isMinimized())
        frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
    frame->show();
    if (sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    frame->raise();
    frame->activateWindow();
    return true;
}

QMdiSubWindow *showChildWindow(QWidget *window)
{
    if (!g_area) {
        window->show();
        window->raise();
        window->activateWindow();
        return nullptr;
    }
    // The size the window asked for, which the child frame would otherwise
    // shrink to the smallest its layout allows.
    const QSize asked = window->testAttribute(Qt::WA_Resized) ? window->size() : QSize();
    QMdiSubWindow *sub = g_area->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(window->windowIcon());
    window->show();
    sub->show();
    if (asked.isValid() && !sub->isMaximized()) {
        // The difference between the subwindow and its content is the frame's decoration; for
        // example, asked 800x600 with a 10x30 frame gives 810x630, which a 700x500 viewport caps
        // to 700x500, and the minimum size hint raises it again if needed.
        const QSize frame = sub->size() - window->size();
        sub->resize((asked + frame).boundedTo(g_area->viewport()->size()).expandedTo(sub->minimumSizeHint()));
    }
    g_area->setActiveSubWindow(sub);
    return sub;
}

QWidget *openSingleWindow(const QString &name, const std::function<QWidget *()> &make, WindowShow show)
{
    if (QWidget *open = FindFormByName(name)) {
        activateForm(name);
        return open;
    }
    QWidget *window = make();
    // Only needed for top-level windows: in the MDI case the subwindow deletes on close, taking
    // its content widget with it as a child.
    if (!g_area)
        window->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = showChildWindow(window);
    if (show == WindowShow::Maximized) {
        if (sub)
            sub->showMaximized();
        else
            window->showMaximized();
    }
    return window;
}

void destroyChildWindows()
{
    if (!g_area)
        return;
    for (QMdiSubWindow *sub : g_area->subWindowList()) {
        // Subwindows are removed and deleted directly, so no close events are sent and no window
        // can ask or refuse.
        g_area->removeSubWindow(sub);
        delete sub;
    }
}

bool startSystemCalculator()
{
    static const char *const candidates[] = {"gnome-calculator", "kcalc", "mate-calc", "galculator",
                                             "qalculate-gtk", "qalculate-qt", "xcalc", "calc.exe"};
    for (const char *c : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(c));
        // A candidate that is found but fails to start does not end the search; the next one is
        // tried.
        if (!path.isEmpty() && QProcess::startDetached(path, {}))
            return true;
    }
    showInfo(QStringLiteral("没有找到计算器程序，请先安装一个计算器（例如 gnome-calculator）。"));
    return false;
}

bool hasUnsavedWork(const QWidget *window)
{
    if (!window)
        return false;
    // The interface, when implemented, decides even if the property is also set.
    if (const auto *w = dynamic_cast<const UnsavedWork *>(window))
        return w->hasUnsavedWork();
    return window->property("unsavedWork").toBool();
}

QList<QWidget *> windowsWithUnsavedWork()
{
    QList<QWidget *> out;
    if (g_area)
        for (QMdiSubWindow *sub : g_area->subWindowList(QMdiArea::CreationOrder))
            if (hasUnsavedWork(sub->widget()))
                out << sub->widget();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !out.contains(w) && hasUnsavedWork(w))
            out << w;
    return out;
}

} // namespace castrel
