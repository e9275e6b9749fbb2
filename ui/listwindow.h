// The frame every list window of the master data shares: a toolbar of
// 新增 / 修改 / 删除 / 导出 / 打印 then 关闭, and the heading above the list.
#pragma once

#include <QList>
#include <QString>
#include <functional>

class QLabel;
class QToolBar;
class QWidget;

namespace castrel {

struct ListToolAction {
    const char *name;  // the action's objectName ("ActAdd")
    QString caption;
    std::function<void()> run;
};

// A toolbar in window: text under 20-pixel icons, the list window's images
// in the order the actions come, a separator and 关闭, which closes the
// window (or the frame it lives in). Each action's mnemonic works as a
// shortcut anywhere in the window.
QToolBar *makeListToolbar(QWidget *window, const QList<ListToolAction> &actions);

// The window's heading: its caption, large, bold and centred.
QLabel *makeWindowHeading(QWidget *window, const QString &text, int bottomMargin);

} // namespace castrel
