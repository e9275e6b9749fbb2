/*
 * Builds the program's main window. Child windows open in an MDI area that can draw a stretched
 * background picture, and a four-panel status bar sits below. The menu bar is rebuilt from a menu
 * tree for the current user and edition. Each node becomes a submenu, separator or action, wired
 * to a handler by kind and recorded in actions_. A window menu lists the open child windows each
 * time it opens, and a skin menu lists the .skn files and writes the choice to the configuration.
 * Closing goes through a replaceable close query held in one static slot shared by every instance.
 */
#include "mainform.h"

#include "about.h"
#include "fonts.h"
#include "help.h"
#include "images.h"
#include "login.h"
#include "menustyle.h"
#include "messages.h"
#include "session.h"
#include "closing.h"
#include "skins.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "windows.h"

#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>

namespace castrel {

namespace {
// A function-local static holds the installed close query. It stays empty until installCloseQuery
// runs, and closeEvent then closes without asking.
TFMainForm::CloseQuery &closeQuerySlot()
{
    static TFMainForm::CloseQuery q;
    return q;
}
// Widths of panels 0–3: user, current function, product, and the last panel (read-only notice).
constexpr int kPanelWidths[4] = {160, 130, 320, 50};
} // namespace

BackgroundArea::BackgroundArea(QWidget *parent) : QMdiArea(parent)
{
    setObjectName(QStringLiteral("MdiArea"));
}

void BackgroundArea::setPicture(const QPixmap &picture)
{
    picture_ = picture;
    // The viewport is repainted so the new picture shows at once.
    viewport()->update();
}

void BackgroundArea::paintEvent(QPaintEvent *event)
{
    // With no picture the MDI area paints itself; otherwise the picture is stretched over the
    // whole viewport without keeping its proportions.
    if (picture_.isNull()) {
        QMdiArea::paintEvent(event);
        return;
    }
    QPainter p(viewport());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(viewport()->rect(), picture_);
}

TFMainForm::CloseQuery TFMainForm::installCloseQuery(CloseQuery query)
{
    // The previous query is returned so a caller can put it back.
    CloseQuery prev = closeQuerySlot();
    closeQuerySlot() = std::move(query);
    return prev;
}

TFMainForm::TFMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FMainForm"));
    // Font. Dates are formatted "yyyy-MM-dd" and times "hh:mm:ss" by
    // every window explicitly; Qt keeps no process-wide short formats.
    applyProgramFont(this);
    // Caption: the product name.
    const Edition &ed = currentEdition();
    setWindowTitle(ed.name);

    area_ = new BackgroundArea(this);
    setCentralWidget(area_);
    // Published as the program's MDI area; the destructor withdraws it only if it is still this
    // one.
    setMainMdiArea(area_);

    // Status bar: user, current function, product, empty.
    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        auto *panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(kPanelWidths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setContentsMargins(3, 0, 3, 0);
        bar->addWidget(panel);
        panels_ << panel;
    }
    setStatusBar(bar);
    // Panel 0 names the user and panel 2 the product; panel 1 is filled by dispatch.
    setStatusPanelText(0, decipheredString(1007) + CurrentUser.UserName);
    setStatusPanelText(2, decipheredString(1010) + ed.name);
    // A ledger opened read-only says so where the user looks: the caption
    // and the status bar, for as long as the window is open.
    if (Tsysvalue *s = sysPtr(); s && s->isReadOnly()) {
        setWindowTitle(S(3217).arg(ed.name));
        setStatusPanelText(3, S(3218));
        // The read-only panel is widened to its text's width plus 16 pixels.
        panels_[3]->setFixedWidth(panels_[3]->fontMetrics().horizontalAdvance(S(3218)) + 16);
        panels_[3]->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    }

    // Earliest date of date-range queries.
    if (Tsysvalue *s = sysPtr(); s && s->QueryStartDate.isEmpty())
        s->QueryStartDate = QStringLiteral("2009-01-01 00:00:00");
    // Background.
    area_->setPicture(jpegResource(QStringLiteral("backgroud")));
    // pictureSource records what is drawn; buildMenu replaces it when the edition's photo loads.
    area_->pictureSource = QStringLiteral("backgroud");

    // The menu, its look and its side bar.
    menuStyle_ = new MenuLookStyle;
    // Parented to the window so it is deleted with it; setStyle does not take ownership.
    menuStyle_->setParent(this);
    auto *menus = new QMenuBar(this);
    menus->setObjectName(QStringLiteral("MainMenu1"));
    menus->setStyle(menuStyle_);
    setMenuBar(menus);
    // The active skin's item of the skin menu starts checked.
    if (Tsysvalue *s = sysPtr())
        skinPath_ = s->config().readString(QStringLiteral("Skin"), QStringLiteral("LoadFrom"));
    // skinPath_ must be read before this call, so that buildSkinMenu can check the active skin's
    // item.
    buildMenu();

    // The remembered skin.
    applyConfiguredSkin(nullptr);
    resize(1024, 720);
}

TFMainForm::~TFMainForm()
{
    // Child windows go first, then the published MDI area pointer is cleared if it still points
    // here.
    destroyChildWindows();
    if (mainMdiArea() == area_)
        setMainMdiArea(nullptr);
}

QString TFMainForm::sideBarText() const { return currentEdition().code + QStringLiteral(" Finance"); }

QString TFMainForm::statusPanelText(int panel) const
{
    // Panels outside 0–3 read as empty and are ignored when set.
    return panel >= 0 && panel < panels_.size() ? panels_[panel]->text() : QString();
}

void TFMainForm::setStatusPanelText(int panel, const QString &text)
{
    if (panel >= 0 && panel < panels_.size())
        panels_[panel]->setText(text);
}

QAction *TFMainForm::actionOf(const MenuNode *node) const { return actions_.value(node); }

QAction *TFMainForm::findMenuAction(const QString &caption) const
{
    // Actions under the menu bar are searched first, then every action under the window; the first
    // whose trimmed text equals the trimmed caption wins.
    for (QAction *a : menuBar()->findChildren<QAction *>())
        if (!a->isSeparator() && a->text().trimmed() == caption.trimmed())
            return a;
    for (QAction *a : findChildren<QAction *>())
        if (!a->isSeparator() && a->text().trimmed() == caption.trimmed())
            return a;
    return nullptr;
}

void TFMainForm::buildMenu()
{
    // Without a logged-in user or system values, the menu is left unchanged.
    if (CurrentUser.UserId.isEmpty() || !sysPtr())
        return;
    // Everything from an earlier build is dropped before the tree is rebuilt.
    menuBar()->clear();
    actions_.clear();
    windowMenu_ = nullptr;
    windowItems_.clear();
    tree_ = buildMenuTree(db(), CurrentUser.UserId, currentEdition());
    for (auto &top : tree_.bar)
        addNode(nullptr, top.get());
    // skinMenu_ is set by addNode when a node carries the skin flag.
    if (skinMenu_)
        buildSkinMenu();

    // In this edition the photo beside the program replaces the background
    // when it can be read; otherwise the drawn background stays.
    if (currentEdition().code == QLatin1String("Tesmira")) {
        const QString photo = QStringLiteral("photo.jpg");
        QImageReader reader(photo);
        // The file is read only if it exists. An unreadable image is null, so the drawn background
        // and its source stay.
        const QImage img = QFileInfo(photo).isFile() ? reader.read() : QImage();
        if (!img.isNull()) {
            area_->setPicture(QPixmap::fromImage(img));
            area_->pictureSource = QFileInfo(photo).absoluteFilePath();
        }
    }
}

void TFMainForm::addNode(QMenu *menu, MenuNode *node)
{
    QAction *action = nullptr;
    // Nodes with children, or the skin node, become menus filled by recursion; separators and leaf
    // actions follow below.
    if (node->hasChildren() || node->skinMenu) {
        auto *sub = new BarMenu(node->caption, sideBarText(), this);
        sub->setStyle(menuStyle_);
        sub->setObjectName(QStringLiteral("Menu_%1").arg(node->serial));
        // A menu bar item with an icon would show the icon instead of its
        // caption; only submenus inside drop-downs carry their image.
        if (menu && node->image >= 0)
            sub->setIcon(QIcon(menuImage(node->image)));
        for (auto &child : node->children)
            addNode(sub, child.get());
        if (node->skinMenu)
            skinMenu_ = sub;
        // Only the first node with code 63 becomes the window menu. Its list is rebuilt each time
        // it is about to show.
        if (node->code == 63 && !windowMenu_) {
            windowMenu_ = sub;
            connect(sub, &QMenu::aboutToShow, this, &TFMainForm::fillWindowList);
        }
        // A null parent menu means a top-level entry on the menu bar.
        action = menu ? menu->addMenu(sub) : menuBar()->addMenu(sub);
    } else if (node->isSeparator()) {
        // A separator keeps the trimmed hint as its text.
        action = new QAction(node->hint.trimmed(), menu ? static_cast<QObject *>(menu) : this);
        action->setSeparator(true);
        if (menu)
            menu->addAction(action);
        else
            menuBar()->addAction(action);
    } else {
        action = new QAction(node->caption, menu ? static_cast<QObject *>(menu) : this);
        // Leaf images must also be below kMenuImageCount; submenu images are only checked against
        // 0.
        if (node->image >= 0 && node->image < kMenuImageCount)
            action->setIcon(QIcon(menuImage(node->image)));
        if (node->shortcutF1) {
            action->setShortcut(QKeySequence(Qt::Key_F1));
            // With application-wide context, F1 fires from any window of the program, not just the
            // main one.
            action->setShortcutContext(Qt::ApplicationShortcut);
            addAction(action);  // F1 works while the menu is closed
        }
        if (menu)
            menu->addAction(action);
        else
            menuBar()->addAction(action);
    }
    action->setObjectName(QStringLiteral("MenuItem_%1").arg(node->serial));
    action->setStatusTip(QString());
    action->setToolTip(node->hint.trimmed());
    // The untrimmed hint travels in data; dispatch trims it before RunFunction.
    action->setData(node->hint);
    action->setVisible(node->visible);
    actions_.insert(node, action);
    wire(action, node);
}

void TFMainForm::wire(QAction *action, MenuNode *node)
{
    switch (node->handler) {
    case MenuHandler::None: break;
    case MenuHandler::Dispatch:
        // The action is captured so its caption and hint are read when it is triggered.
        connect(action, &QAction::triggered, this, [this, action] { dispatch(action); });
        break;
    case MenuHandler::NotInEdition: connect(action, &QAction::triggered, this, [] { showNotInEdition(); }); break;
    case MenuHandler::LogOff: connect(action, &QAction::triggered, this, &TFMainForm::logOff); break;
    case MenuHandler::Help: connect(action, &QAction::triggered, this, &TFMainForm::showHelp); break;
    case MenuHandler::Exit: connect(action, &QAction::triggered, this, &QWidget::close); break;
    case MenuHandler::NoSkin: connect(action, &QAction::triggered, this, &TFMainForm::noSkin); break;
    }
}

void TFMainForm::fillWindowList()
{
    if (!windowMenu_)
        return;
    // Items from the previous opening are removed and deleted, leaving only the tree's own
    // entries.
    for (QAction *a : std::as_const(windowItems_)) {
        windowMenu_->removeAction(a);
        delete a;
    }
    windowItems_.clear();
    const QList<QMdiSubWindow *> open = area_->subWindowList(QMdiArea::CreationOrder);
    if (open.isEmpty())
        return;
    windowItems_ << windowMenu_->addSeparator();
    int number = 0;
    for (QMdiSubWindow *sub : open) {
        ++number;
        const QString title = sub->windowTitle();
        // The first nine windows get accelerators, so the third window "Fuel" shows as "&3 Fuel";
        // from the tenth on only the title shows.
        QAction *item = windowMenu_->addAction(number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title) : title);
        item->setObjectName(QStringLiteral("WindowItem_%1").arg(number));
        item->setCheckable(true);
        item->setChecked(sub == area_->activeSubWindow());
        // QPointer turns a window closed after the list was built into a no-op.
        QPointer<QMdiSubWindow> target(sub);
        connect(item, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->showNormal();
            area_->setActiveSubWindow(target);
        });
        windowItems_ << item;
    }
}

void TFMainForm::dispatch(QAction *action)
{
    const QString caption = action->text().trimmed();
    // Panel 1 shows the chosen function; RunFunction receives the caption and the hint.
    setStatusPanelText(1, caption);
    RunFunction(caption, action->data().toString().trimmed());
}

void TFMainForm::logOff()
{
    // Logging in again closes every window: unsaved rows are asked about first.
    if (!confirmLosingUnsavedWork())
        return;
    // After a successful login the child windows close and panel 0 shows the user; the menu is not
    // rebuilt here.
    if (RunLogin()) {
        destroyChildWindows();
        setStatusPanelText(0, S(78) + CurrentUser.UserName);
        return;
    }
    // No one logged in again: the program ends without the close question.
    endingWithoutQuery_ = true;
    close();
    QCoreApplication::exit(0);
}

void TFMainForm::showHelp()
{
    // The program's own help pages, at the topic of the window in use.
    showProgramHelp();
}

void TFMainForm::buildSkinMenu()
{
    if (!sysPtr())
        return;
    const QDir programDir(sys().programDir());
    const QString folder = programDir.filePath(QStringLiteral("skin"));
    // A missing skin folder is created. If that fails, an error shows and the skin menu stays
    // without items.
    if (!QFileInfo(folder).isDir() && !programDir.mkpath(QStringLiteral("skin"))) {
        // The remaining items keep their handlers; only the skin items are missing.
        showMessage(S(66), S(82), MsgIcon::Error);
        return;
    }
    // Hidden and system files are listed too, ordered by name without regard to case; the loop
    // keeps only names ending in .SKN in any case.
    QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    skinGroup_ = new QActionGroup(this);
    skinGroup_->setExclusive(true);
    // A path with backslashes, as selectSkin stores it, is turned to slashes so fileName works:
    // ".\skin\blue.skn" becomes "blue.skn", and the matching item starts checked.
    const QString active = QFileInfo(QString(skinPath_).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    for (const QFileInfo &fi : files) {
        if (!fi.fileName().toUpper().endsWith(QLatin1String(".SKN")))
            continue;
        // Listed by the skin's name; the file name goes with the item.
        auto *item = new QAction(skinDisplayName(fi.absoluteFilePath()), skinMenu_);
        item->setData(fi.fileName());
        // The number is the skin menu's action count before this item is added.
        item->setObjectName(QStringLiteral("NewMenu_%1").arg(skinMenu_->actions().size()));
        item->setIcon(QIcon(menuImage(23)));
        item->setCheckable(true);
        item->setChecked(!active.isEmpty() && fi.fileName().compare(active, Qt::CaseInsensitive) == 0);
        skinGroup_->addAction(item);
        skinMenu_->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { selectSkin(item); });
    }
}

void TFMainForm::selectSkin(QAction *item)
{
    item->setChecked(true);
    // The configuration keeps the relative backslash form; the file is read from the program
    // folder.
    skinPath_ = QStringLiteral(".\\skin\\") + item->data().toString();
    if (sysPtr()) {
        const QString file = QDir(sys().programDir()).filePath(QStringLiteral("skin/") + item->data().toString());
        // The skin file's text becomes the application style sheet, and the choice is written to
        // the configuration.
        qApp->setStyleSheet(readSkin(file));
        sys().config().writeString(QStringLiteral("Skin"), QStringLiteral("LoadFrom"), skinPath_);
    }
}

void TFMainForm::noSkin()
{
    skinPath_.clear();
    // Exclusivity is lifted around each uncheck, leaving no skin item checked.
    if (skinGroup_)
        for (QAction *a : skinGroup_->actions()) {
            skinGroup_->setExclusive(false);
            a->setChecked(false);
            skinGroup_->setExclusive(true);
        }
    qApp->setStyleSheet(QString());
    if (Tsysvalue *s = sysPtr())
        s->config().writeString(QStringLiteral("Skin"), QStringLiteral("LoadFrom"), QString());
}

void TFMainForm::closeEvent(QCloseEvent *event)
{
    // The close is refused only when a query is installed and returns false; logOff's flag skips
    // the query altogether.
    if (!endingWithoutQuery_ && closeQuerySlot() && !closeQuerySlot()(this)) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace castrel
