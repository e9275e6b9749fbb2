#include "qtmessages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace castrel {

namespace {
QPointer<QWidget> g_parent;
// The window of ours that was activated last. Right after a message box
// closes no window is active until the window manager hands the activation
// back; a second box (the result after a question) then still belongs to
// the window that asked.
QPointer<QWidget> g_lastActive;

ExecHook &hookSlot()
{
    static ExecHook h;
    return h;
}

bool isOwnWindow(const QWidget *w)
{
    return w && w->isWindow() && !qobject_cast<const QMessageBox *>(w) && !qobject_cast<const QFileDialog *>(w)
        && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip;
}

class ActivationWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (isOwnWindow(w))
                g_lastActive = w;
        }
        return false;
    }
};

void watchActivation()
{
    static QPointer<ActivationWatch> watch;
    if (!watch && qApp) {
        watch = new ActivationWatch(qApp);
        qApp->installEventFilter(watch);
    }
}

bool staysOnTop(const QWidget *w) { return w && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

// A visible window of ours that stays above all others (the backup, restore
// and clearing dialogs), the one activated last first.
QWidget *visibleStayOnTopWindow()
{
    if (g_lastActive && g_lastActive->isVisible() && staysOnTop(g_lastActive))
        return g_lastActive;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && staysOnTop(w) && isOwnWindow(w))
            return w;
    return nullptr;
}

// A box or file dialog must never open behind a window that stays on top:
// it is kept above too whenever such a window is on the screen.
void keepAboveStayOnTopWindows(QWidget *box)
{
    if (visibleStayOnTopWindow())
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}
} // namespace

void setMessageParent(QWidget *parent)
{
    watchActivation();
    g_parent = parent;
}

QWidget *messageParent()
{
    watchActivation();
    // A modal dialog that is open (a picker, a card) raised the message: the
    // box must stay above it, or the dialog drops behind the main window
    // while the user reads.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow(); isOwnWindow(active))
        return active;
    if (g_lastActive && g_lastActive->isVisible())
        return g_lastActive;
    if (QWidget *onTop = visibleStayOnTopWindow())
        return onTop;
    return g_parent.data();
}

MsgAnswer QtMessageService::show(const MessageRequest &r)
{
    QMessageBox box(messageParent());
    keepAboveStayOnTopWindows(&box);
    box.setWindowTitle(r.caption);
    box.setText(r.text);
    switch (r.icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    QPushButton *ok = nullptr, *cancel = nullptr, *yes = nullptr, *no = nullptr;
    switch (r.buttons) {
    case MsgButtons::Ok: ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole); break;
    case MsgButtons::OkCancel:
        ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        break;
    case MsgButtons::YesNo:
        yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        break;
    case MsgButtons::YesNoCancel:
        yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        break;
    }
    QPushButton *def = r.defaultButton == MsgAnswer::Cancel ? cancel
                     : r.defaultButton == MsgAnswer::Yes    ? yes
                     : r.defaultButton == MsgAnswer::No     ? no
                                                            : ok;
    if (def)
        box.setDefaultButton(def);
    if (cancel)
        box.setEscapeButton(cancel);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (clicked == ok) return MsgAnswer::Ok;
    if (clicked == yes) return MsgAnswer::Yes;
    if (clicked == no) return MsgAnswer::No;
    if (r.buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    return MsgAnswer::Cancel;
}

QString toQtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // A description that already ends with its patterns in brackets
        // ("Excel 工作表(*.xlsx)") is shown as it is, not with them twice.
        const QString named = QLatin1Char('(') + patterns + QLatin1Char(')');
        if (parts[i].trimmed().endsWith(named))
            out << parts[i].trimmed();
        else
            out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return out.isEmpty() ? filter : out.join(QStringLiteral(";;"));
}

QString QtMessageService::chooseFile(const FileRequest &r)
{
    QFileDialog dlg(messageParent(), r.title, r.directory);
    keepAboveStayOnTopWindows(&dlg);
    switch (r.kind) {
    case FileRequest::Open:
        dlg.setFileMode(QFileDialog::ExistingFile);
        if (!r.filter.isEmpty())
            dlg.setNameFilter(toQtFilter(r.filter));
        break;
    case FileRequest::Folder:
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
        break;
    case FileRequest::Save:
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        if (!r.filter.isEmpty())
            dlg.setNameFilter(toQtFilter(r.filter));
        dlg.setDefaultSuffix(r.defaultSuffix);
        if (!r.fileName.isEmpty())
            dlg.selectFile(r.fileName);
        break;
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().first();
}

bool QtMessageService::openExternal(const QString &urlOrPath)
{
    const QUrl url = urlOrPath.contains(QLatin1String("://")) ? QUrl(urlOrPath) : QUrl::fromLocalFile(urlOrPath);
    return QDesktopServices::openUrl(url);
}

int execModal(QDialog *dialog)
{
    if (hookSlot())
        return hookSlot()(dialog);
    return dialog->exec();
}

ExecHook installExecHook(ExecHook hook)
{
    ExecHook prev = hookSlot();
    hookSlot() = std::move(hook);
    return prev;
}

} // namespace castrel
