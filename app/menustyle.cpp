/*
 * Draws the program's own menu look over the Fusion style. MenuLookStyle takes over the painting
 * and sizing of menu and menu-bar items, and BarMenu adds a gradient strip with rotated text along
 * a popup's left edge. drawControl and sizeFromContents both split an item's text at its tab into
 * caption and shortcut, so an item's width is computed from the same layout it is painted with.
 * BarMenu reserves room for the strip with its left contents margin, paints the ordinary menu
 * first, and then paints the strip over that margin.
 */
#include "menustyle.h"

#include "fonts.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace castrel {

namespace {

const QColor kGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);
const QColor kBlue(0, 0, 255);

// Style 0: top to bottom; 1: left to right; 2: top-left to bottom-right.
void fillGradient(QPainter *p, const QRect &r, const QColor &from, const QColor &to, int style)
{
    QLinearGradient g;
    switch (style) {
    case 1: g = QLinearGradient(r.topLeft(), r.topRight()); break;
    case 2: g = QLinearGradient(r.topLeft(), r.bottomRight()); break;
    default: g = QLinearGradient(r.topLeft(), r.bottomLeft()); break;
    }
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p->fillRect(r, g);
}

constexpr int kTextLeft = 38;
constexpr int kImageLeft = 11;
constexpr int kItemHeight = 22;

} // namespace

// The proxy sits on a Fusion base style, so every element not handled below is drawn by Fusion.
MenuLookStyle::MenuLookStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int MenuLookStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    // Menus get one-pixel margins and a one-pixel panel frame; every other metric comes from the
    // base style.
    if (metric == PM_MenuHMargin || metric == PM_MenuVMargin)
        return 1;
    if (metric == PM_MenuPanelWidth)
        return 1;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void MenuLookStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *p,
                                const QWidget *widget) const
{
    const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    // Only menu and menu-bar items that carry a menu item option are painted here; anything else
    // goes to the base style.
    if (!mi || (element != CE_MenuItem && element != CE_MenuBarItem)) {
        QProxyStyle::drawControl(element, option, p, widget);
        return;
    }
    const QColor face = option->palette.color(QPalette::Button);
    const QColor greyText = option->palette.color(QPalette::Disabled, QPalette::WindowText);
    QRect r = option->rect;
    p->save();
    p->setFont(widget ? widget->font() : mi->font);

    // A separator is a vertical gradient. A non-empty text on it is a hint, drawn in disabled grey
    // at the right, and the rule stops 20 px plus the hint's width from the right so the two never
    // overlap. Example: with a 40 px hint on an item spanning x 0..199, the hint starts at x 144
    // and the line ends at x 139.
    if (element == CE_MenuItem && mi->menuItemType == QStyleOptionMenuItem::Separator) {
        fillGradient(p, r, face, kWhite, 0);
        const QString hint = mi->text.trimmed();
        const int hintWidth = hint.isEmpty() ? 0 : p->fontMetrics().horizontalAdvance(hint);
        if (!hint.isEmpty()) {
            p->setPen(greyText);
            p->drawText(QRect(r.right() - 15 - hintWidth, r.top(), hintWidth + 15, r.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, hint);
        }
        p->setPen(kGrey);
        const int y = r.center().y();
        p->drawLine(r.left() + 2, y, r.right() - 20 - hintWidth, y);
        p->restore();
        return;
    }

    const bool barItem = element == CE_MenuBarItem;
    // Selection counts only on enabled items, so a hovered disabled item keeps the plain
    // background and grey text.
    const bool selected = (option->state & State_Selected) && (option->state & State_Enabled);
    if (selected) {
        p->setPen(face);
        p->drawRect(r.adjusted(0, 0, -1, -1));
        // A selected item gets a face-coloured outline and a diagonal grey-to-white fill inset by
        // 2 px; otherwise bar items fade left to right and menu items fade top to bottom.
        fillGradient(p, r.adjusted(2, 2, -2, -2), kGrey, kWhite, 2);
    } else {
        fillGradient(p, r, face, kWhite, barItem ? 1 : 0);
    }
    if (mi->checked) {
        p->setPen(Qt::black);
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.adjusted(2, 2, -3, -3));
    }
    const bool enabled = option->state & State_Enabled;
    const QColor textColor = !enabled ? greyText : selected ? kBlue : QColor(Qt::black);
    p->setPen(textColor);

    if (barItem) {
        // Items of the menu bar keep their default size; the caption is
        // centred in it.
        p->drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, mi->text.trimmed());
        p->restore();
        return;
    }

    // The item text holds the shortcut after a tab. The caption is drawn at kTextLeft and the
    // shortcut is right-aligned in the same rectangle, which stops 20 px short of the right edge
    // to leave room for the submenu arrow.
    QString text = mi->text;
    QString shortcut;
    const int tab = int(text.indexOf(QLatin1Char('\t')));
    if (tab >= 0) {
        shortcut = text.mid(tab + 1);
        text = text.left(tab);
    }
    const QRect textRect(r.left() + kTextLeft, r.top(), r.width() - kTextLeft - 20, r.height());
    p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text);
    if (!shortcut.isEmpty())
        p->drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, shortcut);
    if (enabled && !mi->icon.isNull()) {
        const QPixmap pm = mi->icon.pixmap(16, 16);
        p->drawPixmap(r.left() + kImageLeft, r.top() + (r.height() - 16) / 2, pm);
    }
    // The submenu arrow is a filled right-pointing triangle in the text colour, with its tip 7 px
    // from the right edge.
    if (mi->menuItemType == QStyleOptionMenuItem::SubMenu) {
        const int cx = r.right() - 9, cy = r.center().y();
        QPolygon tri;
        tri << QPoint(cx - 2, cy - 4) << QPoint(cx + 2, cy) << QPoint(cx - 2, cy + 4);
        p->setBrush(textColor);
        p->setPen(Qt::NoPen);
        p->setRenderHint(QPainter::Antialiasing);
        p->drawPolygon(tri);
    }
    p->restore();
}

QSize MenuLookStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                      const QWidget *widget) const
{
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type != CT_MenuItem)
        return s;
    const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    // Separators keep the base size; one that carries a hint is at least one font line plus 2 px
    // tall.
    if (!mi || mi->menuItemType == QStyleOptionMenuItem::Separator) {
        if (mi && !mi->text.trimmed().isEmpty())
            s.setHeight(qMax(s.height(), QFontMetrics(mi->font).height() + 2));
        return s;
    }
    // The default width, 32 px wider, but never narrower than the text at
    // 38 px with its shortcut and the submenu arrow.
    const QFontMetrics fm(mi->font);
    QString text = mi->text;
    QString shortcut;
    const int tab = int(text.indexOf(QLatin1Char('\t')));
    if (tab >= 0) {
        shortcut = text.mid(tab + 1);
        text = text.left(tab);
    }
    // Example: a 60 px caption with a 30 px shortcut needs 38 + 60 + 24 + 24 + 30 = 176 px. That
    // width is used whenever the base width plus 32 is smaller.
    int need = kTextLeft + fm.horizontalAdvance(text) + 24;
    if (!shortcut.isEmpty())
        need += 24 + fm.horizontalAdvance(shortcut);
    s.setWidth(qMax(s.width() + 32, need));
    s.setHeight(kItemHeight);
    return s;
}

BarMenu::BarMenu(const QString &title, const QString &sideBarText, QWidget *parent)
    : QMenu(title, parent), sideBar_(sideBarText)
{
    // This margin pushes the items to the right of the strip that paintEvent draws.
    setContentsMargins(kSideBarWidth, 0, 0, 0);
    // Popups are windows of their own and do not inherit the frame's font.
    setFont(programFont());
}

QFont BarMenu::sideBarFont(int length) const
{
    QFont f = font();
    f.setBold(true);
    // The loop tries 9, 8 and 7 points and stops at the first size whose text plus 12 px fits. If
    // none fits, the loop ends with 7 points set, so a length of 0 always gives 7 points.
    for (int size = 9; size >= 7; --size) {
        f.setPointSize(size);
        if (QFontMetrics(f).horizontalAdvance(sideBar_) + 12 <= length)
            break;
    }
    return f;
}

QSize BarMenu::sizeHint() const
{
    QSize s = QMenu::sizeHint();
    // Passing 0 measures the text at 7 points, so the popup is at least as tall as the text at its
    // smallest size. paintEvent then picks a larger size when the real height allows it.
    const int textLength = QFontMetrics(sideBarFont(0)).horizontalAdvance(sideBar_) + 12;
    return {s.width(), qMax(s.height(), textLength)};
}

void BarMenu::paintEvent(QPaintEvent *event)
{
    QMenu::paintEvent(event);
    QPainter p(this);
    const QRect bar(0, 0, kSideBarWidth, height());
    QLinearGradient g(bar.topLeft(), bar.bottomLeft());
    g.setColorAt(0, QColor(60, 110, 190));
    g.setColorAt(1, QColor(10, 40, 110));
    p.fillRect(bar, g);
    p.setPen(Qt::white);
    p.setFont(sideBarFont(height()));
    // Moving the origin to the bottom-left and rotating by -90 degrees makes the text run bottom
    // to top. In the rotated frame, the rectangle's width is the menu's height and its height is
    // the strip's width.
    p.translate(0, height());
    p.rotate(-90);
    p.drawText(QRect(6, 0, height() - 8, kSideBarWidth), Qt::AlignLeft | Qt::AlignVCenter, sideBar_);
}

} // namespace castrel
