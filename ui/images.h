// The program's own images: toolbar images ("BMP_" names), the menu images
// (indexes 0-24 that Menus.MImage refers to) and the two pictures, "WAITFOR"
// (splash) and "backgroud" (main window background).
//
// All of them are drawn by this unit at first use; nothing is read from disk.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVector>

class QLabel;

namespace castrel {

// An image list: images in the order they were added.
using ImageList = QVector<QPixmap>;

// The bitmap resource of that name (upper case, e.g. "BMP_SAVE"); a null
// image when there is none.
QPixmap bitmapResource(const QString &name);
QStringList bitmapResourceNames();

// Fills the list from comma-separated bitmap resource names (compared in
// upper case; blanks around names ignored), clearing it first unless append
// is set. Each image's top-left pixel colour becomes transparent. Empty names:
// nothing happens, false. A name without a resource: "装入图片资源失败！" with
// the name, false, and the list keeps what was added before it.
bool LoadBitmapList(ImageList &list, const QString &names, bool append);
// The same list as icons for buttons and actions.
QIcon toolbarIcon(const QString &name);

// Menu image by Menus.MImage index; a null pixmap outside 0-24.
QPixmap menuImage(int index);
constexpr int kMenuImageCount = 25;

// The picture resource of that name ("WAITFOR", "backgroud"); null when none.
QPixmap jpegResource(const QString &name);
// Loads the picture into the label (scaled to fill it); false, and the label
// unchanged, when there is no such resource.
bool LoadJpegResource(QLabel *control, const QString &name);

} // namespace castrel
