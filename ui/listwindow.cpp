/*
 * Builds two pieces a list window shares: a toolbar whose caller-given actions take images in
 * order from a fixed list of six names, followed by a close action, all with mnemonic shortcuts,
 * and a centred bold heading label.
 */
#include "listwindow.h"

#include "fonts.h"
#include "images.h"
#include "stringtable.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QToolBar>
#include <QWidget>

namespace castrel {

QToolBar *makeListToolbar(QWidget *window, const QList<ListToolAction> &actions)
{
    auto *toolbar = new QToolBar(window);
    toolbar->setObjectName(QStringLiteral("ToolBar1"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(20, 20));
    ImageList images;
    // Images go to actions by position: with five actions the close action gets the sixth image,
    // BMP_EXIT; positions past the loaded images get an empty icon.
    LoadBitmapList(images, QStringLiteral("BMP_NEW,BMP_MODIF,BMP_DEL,BMP_EXCEL,BMP_PRINT,BMP_EXIT"), false);
    int image = 0;
    auto iconAt = [&](int i) { return i < images.size() ? QIcon(images[i]) : QIcon(); };
    for (const ListToolAction &b : actions) {
        QAction *a = toolbar->addAction(iconAt(image++), b.caption);
        a->setObjectName(QString::fromLatin1(b.name));
        QObject::connect(a, &QAction::triggered, window, b.run);
    }
    toolbar->addSeparator();
    QAction *close = toolbar->addAction(iconAt(image), S(95));
    close->setObjectName(QStringLiteral("ActClose"));
    QObject::connect(close, &QAction::triggered, window, [window] {
        // Inside an MDI area the window's parent is its sub-window, so closing that removes the
        // frame as well.
        if (QWidget *sub = window->parentWidget(); sub && sub->inherits("QMdiSubWindow"))
            sub->close();
        else
            window->close();
    });
    // Shortcuts come from the "&" letter in each caption and fire only while focus is inside a
    // widget holding the action; adding the actions to the window makes them work there, not only
    // on the toolbar.
    for (QAction *a : toolbar->actions()) {
        a->setShortcut(QKeySequence::mnemonic(a->text()));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    window->addActions(toolbar->actions());
    return toolbar;
}

QLabel *makeWindowHeading(QWidget *window, const QString &text, int bottomMargin)
{
    auto *title = new QLabel(text, window);
    title->setObjectName(QStringLiteral("LbTitle"));
    QFont big = programFont(18);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(0, 8, 0, bottomMargin);
    return title;
}

} // namespace castrel
