// The main window TFMainForm: a maximised MDI frame whose menu is read from
// the Menus rows of the logged-in user (or the "standard" rows), a status bar
// with the user, the current function and the product, and the background
// picture.
#pragma once

#include "menutree.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QPixmap>
#include <functional>

class QActionGroup;
class QLabel;
class QMenu;

namespace castrel {

class MenuLookStyle;

// The MDI area with the stretched background picture (Image2).
class BackgroundArea : public QMdiArea {
    Q_OBJECT
public:
    explicit BackgroundArea(QWidget *parent = nullptr);
    void setPicture(const QPixmap &picture);
    const QPixmap &picture() const { return picture_; }
    QString pictureSource;  // "backgroud" or the photo file's path

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap picture_;
};

class TFMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TFMainForm(QWidget *parent = nullptr);
    ~TFMainForm() override;

    BackgroundArea *mdiArea() const { return area_; }
    QString statusPanelText(int panel) const;
    void setStatusPanelText(int panel, const QString &text);
    const MenuTree &menuTree() const { return tree_; }
    // The action built for a node (null for a hidden one).
    QAction *actionOf(const MenuNode *node) const;
    // The first action whose trimmed caption is text (searching the whole menu).
    QAction *findMenuAction(const QString &caption) const;
    QMenu *skinMenu() const { return skinMenu_; }
    QString sideBarText() const;

    // The question asked before the window closes (the close-time backup
    // offer installs itself here); true lets it close. None = close at once.
    using CloseQuery = std::function<bool(TFMainForm *)>;
    static CloseQuery installCloseQuery(CloseQuery query);

    // Menu handlers.
    void dispatch(QAction *action);
    void logOff();
    void showHelp();
    void noSkin();
    // A skin file item of "更换皮肤": applies the file and remembers it.
    void selectSkin(QAction *item);
    // The menu "窗口" (menu code 63; null when the menu has none) and the
    // items it lists the open child windows with, rebuilt each time it opens:
    // the active one checked, a click brings that window to the front.
    QMenu *windowMenu() const { return windowMenu_; }
    void fillWindowList();
    // The path of the active skin as the configuration keeps it.
    const QString &skinPath() const { return skinPath_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();
    void addNode(QMenu *menu, MenuNode *node);
    void wire(QAction *action, MenuNode *node);
    void buildSkinMenu();

    BackgroundArea *area_;
    QVector<QLabel *> panels_;
    MenuTree tree_;
    QHash<const MenuNode *, QAction *> actions_;
    QMenu *skinMenu_ = nullptr;
    QMenu *windowMenu_ = nullptr;
    QList<QAction *> windowItems_;
    MenuLookStyle *menuStyle_;
    QActionGroup *skinGroup_ = nullptr;
    QString skinPath_;
    bool endingWithoutQuery_ = false;
};

} // namespace castrel
