// The one message and dialog service.
//
// Every message box, question and file dialog of the program goes through the
// installed MessageService. The window layer installs one that shows Qt
// dialogs; tests install ScriptedMessages, which records each request and
// answers from a queue. Nothing else shows a message box.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>

namespace castrel {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::Information;
    MsgButtons buttons = MsgButtons::Ok;
    MsgAnswer defaultButton = MsgAnswer::Ok;
};

struct FileRequest {
    enum Kind { Open, Save, Folder } kind = Open;
    QString title;
    QString filter;         // "描述|*.ext" pairs as the program writes them
    QString directory;
    QString defaultSuffix;  // for Save
    QString fileName;       // suggested name for Save
};

class MessageService {
public:
    virtual ~MessageService() = default;
    virtual MsgAnswer show(const MessageRequest &request) = 0;
    // Returns the chosen path, or "" when cancelled.
    virtual QString chooseFile(const FileRequest &request) = 0;
    // Opens a file or web address with its default program; false when none.
    virtual bool openExternal(const QString &urlOrPath) = 0;
};

// The installed service (never null: a silent one answering Ok/"" until the
// window layer or a test installs another).
MessageService &messages();
// Installs a service (not owned) and returns the previous one.
MessageService *installMessageService(MessageService *service);

// Shortcuts with the program's usual captions and icons.
// An information box with caption "信息提示:".
void showInfo(const QString &text);
// A box with the given caption and icon and an OK button.
void showMessage(const QString &text, const QString &caption, MsgIcon icon);
// A question with OK and Cancel, caption "信息提示:"; true when OK.
bool askOkCancel(const QString &text, MsgAnswer defaultButton = MsgAnswer::Ok);
MsgAnswer ask(const QString &text, MsgButtons buttons, MsgIcon icon = MsgIcon::Question,
              MsgAnswer defaultButton = MsgAnswer::Ok, const QString &caption = QString());

// For tests: records every request and answers from queues. An unscripted
// question is answered with its default button, an unscripted file dialog
// with "" (cancel).
class ScriptedMessages : public MessageService {
public:
    ScriptedMessages() { previous_ = installMessageService(this); }
    ~ScriptedMessages() override { installMessageService(previous_); }

    MsgAnswer show(const MessageRequest &request) override;
    QString chooseFile(const FileRequest &request) override;
    bool openExternal(const QString &urlOrPath) override;

    void answer(MsgAnswer a) { answers.push_back(a); }
    void file(const QString &path) { files.push_back(path); }

    QVector<MessageRequest> shown;
    QVector<FileRequest> fileRequests;
    QStringList opened;
    std::deque<MsgAnswer> answers;
    std::deque<QString> files;
    bool externalResult = true;

    QStringList texts() const;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.back().text; }
    void clear() { shown.clear(); fileRequests.clear(); opened.clear(); }

private:
    MessageService *previous_ = nullptr;
};

} // namespace castrel
