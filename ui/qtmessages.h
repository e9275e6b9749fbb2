// The message service that shows real Qt dialogs, and the one hook through
// which the program's own modal dialogs run (tests script both).
#pragma once

#include "messages.h"

#include <functional>

class QDialog;
class QWidget;

namespace castrel {

class QtMessageService : public MessageService {
public:
    MsgAnswer show(const MessageRequest &request) override;
    QString chooseFile(const FileRequest &request) override;
    bool openExternal(const QString &urlOrPath) override;
};

// Turns "描述|*.ext|描述2|*.x" (the program's filter form) into Qt's
// "描述 (*.ext);;描述2 (*.x)".
QString toQtFilter(const QString &filter);

// Runs a modal dialog of ours and returns its result. Tests install a hook
// that drives the dialog (or answers for it) instead of blocking.
using ExecHook = std::function<int(QDialog *)>;
int execModal(QDialog *dialog);
ExecHook installExecHook(ExecHook hook);  // returns the previous hook (empty = real exec)

// The main window, once it exists: message boxes belong to it when no other
// window of the program is active.
void setMessageParent(QWidget *parent);
// The window a message box or file dialog belongs to now: the open modal
// dialog, else the active window, else the main window.
QWidget *messageParent();

} // namespace castrel
