#include "querywidgets.h"

#include "grid.h"
#include "images.h"
#include "session.h"
#include "stringtable.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMdiSubWindow>
#include <QToolBar>

namespace castrel {

QLabel *addWindowHeading(QWidget *panel, QLayout *layout, const QString &caption)
{
    auto *heading = new QLabel(caption, panel);
    heading->setObjectName(QStringLiteral("LblHeading"));
    QFont big = heading->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    heading->setFont(big);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    return heading;
}

QToolBar *makeQueryToolbar(QWidget *owner, const QString &images, const QVector<ToolAction> &actions)
{
    auto *bar = new QToolBar(owner);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(24, 24));
    bar->setMovable(false);
    ImageList list;
    // A list that does not load has been reported by the loader; the
    // buttons then stay without images.
    const bool haveImages = LoadBitmapList(list, images, false);
    for (int i = 0; i < actions.size(); ++i) {
        const ToolAction &t = actions[i];
        if (i == actions.size() - 1)
            bar->addSeparator();
        const QString caption = S(t.caption);
        QAction *a = bar->addAction(caption);
        a->setObjectName(QString::fromLatin1(t.objectName));
        if (haveImages && t.image < list.size())
            a->setIcon(QIcon(list[t.image]));
        a->setShortcut(QKeySequence::mnemonic(caption));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setToolTip(QString(caption).remove(QLatin1Char('&')));
        QObject::connect(a, &QAction::triggered, owner, t.run);
    }
    owner->addActions(bar->actions());
    return bar;
}

void fillChooser(QComboBox *box, const QVector<Choice> &choices)
{
    const QSignalBlocker block(box);
    box->clear();
    for (const Choice &c : choices)
        box->addItem(c.name, c.id);
}

QString chosenId(const QComboBox *box)
{
    return box->currentIndex() < 0 ? allId() : box->currentData().toString();
}

void chooseId(QComboBox *box, const QString &id)
{
    const int i = box->findData(id);
    box->setCurrentIndex(i < 0 ? 0 : i);
}

QString initialPersonId(bool ownWhenNotAdmin)
{
    if (CurrentUser.Admin || !ownWhenNotAdmin || CurrentUser.UserId.isEmpty())
        return allId();
    return CurrentUser.UserId;
}

bool personChooserLocked()
{
    return !CurrentUser.Admin && !CurrentUser.query;
}

void closeQueryWindow(QWidget *w)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        sub->close();
    else
        w->window()->close();
}

void applyFooter(Grid *grid, const QVector<FooterItem> &footer)
{
    grid->clearFooter();
    for (const FooterItem &f : footer) {
        switch (f.kind) {
        case FooterItem::Text: grid->setFooterText(f.field, f.text); break;
        case FooterItem::Sum: grid->setFooterSum(f.field); break;
        case FooterItem::Count: grid->setFooterCount(f.field, f.text); break;
        }
    }
}

} // namespace castrel
