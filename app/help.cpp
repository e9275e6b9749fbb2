/*
 * Finds the help folder, reads its HTML pages and shows them in one help window. readHelpPages
 * turns each page into a HelpPage with a title and the window names from its "windows" meta tag.
 * helpPageFor matches the active window's name against those names. THelpForm lists the titles on
 * the left and loads the chosen file into a text browser on the right; list selection, internal
 * links and showPage all lead to the same page change. showProgramHelp ties the steps together and
 * reuses an open "FHelp" window.
 */
#include "help.h"

#include "about.h"
#include "fonts.h"
#include "messages.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBrowser>

namespace castrel {

namespace {

bool holdsPages(const QString &folder)
{
    // An empty path is refused first, because QDir("") would list the current directory; otherwise
    // at least one *.html file is needed.
    return !folder.isEmpty() && !QDir(folder).entryList({QStringLiteral("*.html")}, QDir::Files).isEmpty();
}

QString metaContent(const QString &html, const QString &name)
{
    // The name is placed in the pattern as is. The tag must give name before content, both in
    // double quotes: <meta name="windows" content="FConsume,Fearning"> captures
    // "FConsume,Fearning". When nothing matches, an empty string is returned.
    const QRegularExpression re(QStringLiteral("<meta\\s+name=\"%1\"\\s+content=\"([^\"]*)\"").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(html).captured(1);
}

} // namespace

QString helpFolder()
{
    // The program folder from sysvalue is tried before the executable's folder; the first folder
    // that holds pages wins.
    QStringList candidates;
    if (Tsysvalue *s = sysPtr())
        candidates << QDir(s->programDir()).filePath(QStringLiteral("help"));
    candidates << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help"));
    for (const QString &c : candidates)
        if (holdsPages(c))
            return c;
    return {};
}

QVector<HelpPage> readHelpPages(const QString &folder)
{
    QVector<HelpPage> pages;
    if (folder.isEmpty())
        return pages;
    // Sorting by name fixes the order of the topic list.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    for (const QFileInfo &fi : files) {
        QFile f(fi.absoluteFilePath());
        // A file that cannot be opened is skipped and does not become a page.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString html = QString::fromUtf8(f.readAll());
        HelpPage p;
        p.file = fi.absoluteFilePath();
        // Non-greedy, so only the first title is taken; DotMatchesEverything lets a title span
        // several lines.
        static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        p.title = title.match(html).captured(1).trimmed();
        // Without a title the file name stands in: "fuel.log.html" becomes "fuel.log".
        if (p.title.isEmpty())
            p.title = fi.completeBaseName();
        // " FConsume , Fearning" gives FConsume and Fearning. A blank entry such as " " survives
        // the split but trims to "", which helpPageFor ignores.
        for (const QString &w : metaContent(html, QStringLiteral("windows")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            p.windows << w.trimmed();
        pages << p;
    }
    return pages;
}

int helpPageFor(const QVector<HelpPage> &pages, const QString &windowName)
{
    if (pages.isEmpty())
        return -1;
    // Starting at page 0 makes the first page the answer when no name matches.
    int best = 0;
    qsizetype bestLength = 0;
    for (int i = 0; i < pages.size(); ++i)
        for (const QString &w : pages[i].windows)
            if (!w.isEmpty() && w.size() > bestLength && windowName.startsWith(w, Qt::CaseInsensitive)) {
                best = i;
                bestLength = w.size();
            }
    return best;
}

// The page list is copied into pages_. WA_DeleteOnClose destroys the window on close, so
// showProgramHelp must look it up by name each time.
THelpForm::THelpForm(const QVector<HelpPage> &pages, QWidget *parent) : QWidget(parent, Qt::Window), pages_(pages)
{
    setObjectName(QStringLiteral("FHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    applyProgramFont(this);
    setWindowTitle(currentEdition().name + QStringLiteral(" - ") + S(1205));
    setWindowIcon(qApp->windowIcon());
    resize(820, 560);

    topics_ = new QListWidget(this);
    topics_->setObjectName(QStringLiteral("ListTopics"));
    for (const HelpPage &p : pages_)
        topics_->addItem(p.title);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("Browser"));
    // With link opening off, every click reaches anchorClicked. Relative and local links are
    // matched to a page by bare file name; a link that matches no page, or any other URL, goes to
    // messages().openExternal.
    browser_->setOpenLinks(false);
    QFont text = programFont(11);
    browser_->setFont(text);
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (url.isRelative() || url.isLocalFile()) {
            const QString name = QFileInfo(url.path()).fileName();
            for (int i = 0; i < pages_.size(); ++i)
                if (QFileInfo(pages_[i].file).fileName() == name) {
                    showPage(i);
                    return;
                }
        }
        messages().openExternal(url.toString());
    });
    connect(topics_, &QListWidget::currentRowChanged, this, &THelpForm::showPage);

    auto *split = new QSplitter(this);
    split->addWidget(topics_);
    split->addWidget(browser_);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 600});
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addWidget(split);
}

void THelpForm::showPage(int index)
{
    // Out-of-range indexes are ignored, including -1.
    if (index < 0 || index >= pages_.size())
        return;
    if (topics_->currentRow() != index)
        topics_->setCurrentRow(index);  // comes back here through the signal
    QFile f(pages_[index].file);
    // If the file cannot be opened, the browser keeps showing the previous page.
    if (f.open(QIODevice::ReadOnly))
        browser_->setHtml(QString::fromUtf8(f.readAll()));
}

// -1 when no topic is selected.
int THelpForm::currentPage() const { return topics_->currentRow(); }

QString activeWindowName()
{
    // A top-level window other than the main or help window names itself. Otherwise the MDI area's
    // active child is used, or its current child when none is active. "FMainForm" is the last
    // resort.
    if (QWidget *w = QApplication::activeWindow(); w && w->objectName() != QLatin1String("FMainForm")
                                                    && w->objectName() != QLatin1String("FHelp"))
        return w->objectName();
    if (QMdiArea *area = mainMdiArea())
        if (QMdiSubWindow *sub = area->activeSubWindow() ? area->activeSubWindow() : area->currentSubWindow())
            if (sub->widget())
                return sub->widget()->objectName();
    return QStringLiteral("FMainForm");
}

THelpForm *showProgramHelp(const QString &folder)
{
    const QVector<HelpPage> pages = readHelpPages(folder);
    // No pages at all: the home page opens and no window is returned.
    if (pages.isEmpty()) {
        messages().openExternal(makerHomePage());
        return nullptr;
    }
    const int page = helpPageFor(pages, activeWindowName());
    // An open help window is reused and keeps the page list it was built with.
    auto *help = qobject_cast<THelpForm *>(FindFormByName(QStringLiteral("FHelp")));
    if (!help)
        help = new THelpForm(pages, mainMdiArea() ? mainMdiArea()->window() : nullptr);
    // Raising and activating bring the existing window to the front as well as showing a new one.
    help->showPage(page);
    help->show();
    help->raise();
    help->activateWindow();
    return help;
}

} // namespace castrel
