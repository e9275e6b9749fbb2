// The look of the main menu: every item drawn by the program (gradients, blue
// text on the selected item, a frame around checked items, text at 38 px and
// image at 11 px from the item's left edge, separators that carry their hint
// at the right, 22 px high items) and drop-down menus with a side bar that
// reads the edition code and " Finance".
#pragma once

#include <QMenu>
#include <QProxyStyle>

namespace castrel {

class MenuLookStyle : public QProxyStyle {
    Q_OBJECT
public:
    MenuLookStyle();
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};

// A drop-down menu with the side bar at its left edge.
class BarMenu : public QMenu {
    Q_OBJECT
public:
    explicit BarMenu(const QString &title, const QString &sideBarText, QWidget *parent = nullptr);
    static constexpr int kSideBarWidth = 22;
    const QString &sideBarText() const { return sideBar_; }
    // Tall enough for the whole side bar text, however few the items.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The largest bold face of 9 down to 7 points whose text fits length.
    QFont sideBarFont(int length) const;
    QString sideBar_;
};

} // namespace castrel
