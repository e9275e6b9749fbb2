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
ExecHook &hookSlot()
{
    static ExecHook h;
    return h;
}
} // namespace

void setMessageParent(QWidget *parent) { g_parent = parent; }

QWidget *messageParent()
{
    // A modal dialog that is open (a picker, a card) raised the message: the
    // box must stay above it, or the dialog drops behind the main window
    // while the user reads.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return g_parent.data();
}

MsgAnswer QtMessageService::show(const MessageRequest &r)
{
    QMessageBox box(messageParent());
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
    QWidget *parent = messageParent();
    switch (r.kind) {
    case FileRequest::Open:
        return QFileDialog::getOpenFileName(parent, r.title, r.directory, toQtFilter(r.filter));
    case FileRequest::Folder:
        return QFileDialog::getExistingDirectory(parent, r.title, r.directory);
    case FileRequest::Save: {
        QFileDialog dlg(parent, r.title, r.directory, toQtFilter(r.filter));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(r.defaultSuffix);
        if (!r.fileName.isEmpty())
            dlg.selectFile(r.fileName);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return {};
        return dlg.selectedFiles().first();
    }
    }
    return {};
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
