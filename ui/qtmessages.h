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

// The widget message boxes are parented to (the main window once it exists).
void setMessageParent(QWidget *parent);

} // namespace castrel
