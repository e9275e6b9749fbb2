// What the three safety dialogs share: each exists once, is non-modal,
// stays on top of the main window with a fixed border, and hides when closed
// (keeping its state for the next showing).
#pragma once

#include "windows.h"

#include <QDialog>
#include <QMdiArea>

namespace castrel {

// Name, font, caption and window flags of a safety dialog.
void setUpSafetyDialog(QDialog *dialog, const QString &name, const QString &caption);

// The open (possibly hidden) dialog of that name shown again, or a new one.
template <class T>
T *showSafetyDialog(const QString &name)
{
    T *dialog = qobject_cast<T *>(FindFormByName(name));
    if (!dialog)
        dialog = new T(mainMdiArea() ? mainMdiArea()->window() : nullptr);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

} // namespace castrel
