/*
 * Keeps one process-wide pointer to the active message service, starting at a silent one, and
 * routes the shortcut helpers through it with the usual caption. ScriptedMessages records requests
 * and pops queued answers.
 */
#include "messages.h"

#include "stringtable.h"

namespace castrel {

namespace {

class SilentMessages : public MessageService {
public:
    MsgAnswer show(const MessageRequest &r) override { return r.defaultButton; }
    QString chooseFile(const FileRequest &) override { return {}; }
    bool openExternal(const QString &) override { return false; }
};

// A function-local static, so it exists before any caller uses it; it is returned by reference so
// install can reassign it.
MessageService *&slot()
{
    static SilentMessages silent;
    static MessageService *current = &silent;
    return current;
}

} // namespace

MessageService &messages() { return *slot(); }

MessageService *installMessageService(MessageService *service)
{
    MessageService *prev = slot();
    // A null service is ignored, so messages() never dereferences null; the previous service is
    // still returned.
    if (service)
        slot() = service;
    return prev;
}

void showInfo(const QString &text)
{
    messages().show({text, S(82), MsgIcon::Information, MsgButtons::Ok, MsgAnswer::Ok});
}

void showMessage(const QString &text, const QString &caption, MsgIcon icon)
{
    messages().show({text, caption, icon, MsgButtons::Ok, MsgAnswer::Ok});
}

bool askOkCancel(const QString &text, MsgAnswer defaultButton)
{
    return messages().show({text, S(82), MsgIcon::Question, MsgButtons::OkCancel, defaultButton}) == MsgAnswer::Ok;
}

MsgAnswer ask(const QString &text, MsgButtons buttons, MsgIcon icon, MsgAnswer defaultButton, const QString &caption)
{
    return messages().show({text, caption.isEmpty() ? S(82) : caption, icon, buttons, defaultButton});
}

MsgAnswer ScriptedMessages::show(const MessageRequest &request)
{
    shown.push_back(request);
    // A box with only an OK button takes no queued answer, so the queue lines up with real
    // questions only.
    if (request.buttons == MsgButtons::Ok)
        return MsgAnswer::Ok;
    if (answers.empty())
        return request.defaultButton;
    MsgAnswer a = answers.front();
    answers.pop_front();
    return a;
}

QString ScriptedMessages::chooseFile(const FileRequest &request)
{
    fileRequests.push_back(request);
    if (files.empty())
        return {};
    QString f = files.front();
    files.pop_front();
    return f;
}

bool ScriptedMessages::openExternal(const QString &urlOrPath)
{
    opened << urlOrPath;
    return externalResult;
}

QStringList ScriptedMessages::texts() const
{
    QStringList out;
    for (const auto &r : shown)
        out << r.text;
    return out;
}

} // namespace castrel
