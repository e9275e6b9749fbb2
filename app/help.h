// The program's own help: short HTML pages in the "help" folder beside the
// program, one per group of windows, shown in one help window with a list of
// topics. Each page names the windows it covers in
// <meta name="windows" content="FConsume,Fearning,...">
// (component names, or their beginnings, compared without regard to case).
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QListWidget;
class QTextBrowser;

namespace castrel {

struct HelpPage {
    QString file;           // absolute path
    QString title;
    QStringList windows;    // component names (or their beginnings) it covers
};

// The help folder: "help" in the program's folder, else beside the
// executable. "" when neither holds a page.
QString helpFolder();
// The pages of a folder in file-name order.
QVector<HelpPage> readHelpPages(const QString &folder);
// The page covering a window (the longest matching name wins); the first
// page when none does; -1 when there are no pages.
int helpPageFor(const QVector<HelpPage> &pages, const QString &windowName);

class THelpForm : public QWidget {
    Q_OBJECT
public:
    explicit THelpForm(const QVector<HelpPage> &pages, QWidget *parent = nullptr);
    void showPage(int index);
    int currentPage() const;
    QTextBrowser *browser() const { return browser_; }
    QListWidget *topics() const { return topics_; }

private:
    QVector<HelpPage> pages_;
    QListWidget *topics_;
    QTextBrowser *browser_;
};

// F1 and "帮助F1": the help window with the topic of the window the user is
// in (the active child window, else the active window), opened once and
// brought forward when open. Without help pages the maker's home page opens
// instead. Returns the help window, or null.
THelpForm *showProgramHelp(const QString &folder = helpFolder());
// The component name of the window the user is in.
QString activeWindowName();

} // namespace castrel
