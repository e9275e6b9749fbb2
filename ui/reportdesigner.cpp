/*
 * A modal editor for a report's template: the template text is edited on the left, under a list of
 * the bound data set's fields, while a print preview of the draft report on the right follows the
 * edits. Each text change restarts a 400 ms single-shot timer, and its timeout parses the text
 * into draft_. Only a valid parse refreshes the preview, so the preview keeps the last valid
 * template. The live report_ changes only when save writes the file and reloads it, or when
 * restoreDefault reloads the shipped file. savedText_ holds the text last saved or loaded, and it
 * drives isModified and the question asked on closing.
 */
#include "reportdesigner.h"

#include "messages.h"
#include "recordbuffer.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QFile>
#include <QDir>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace castrel {

ReportDesigner::ReportDesigner(Report &report, QWidget *parent)
    : QDialog(parent), report_(report), draft_(report), savedText_(report.templateText())
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(QStringLiteral("设计打印 - %1").arg(QFileInfo(report.fileName()).fileName()));
    QFont font(S(774));
    // The size is kept at 6 points or more, so a missing or non-numeric value (toInt gives 0)
    // still yields a readable font.
    font.setPointSize(qMax(S(775).toInt(), 6));
    setFont(font);
    // Within the screen's free area (a 1024-wide screen shows every button).
    QSize size(1100, 720);
    // Taking 24×48 off the available area leaves room for the frame; an available 1024×768 gives a
    // 1000×720 dialog.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(24, 48));
    resize(size);

    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("EditTemplate"));
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setPlainText(report.templateText());

    fields_ = new QListWidget(this);
    fields_->setObjectName(QStringLiteral("ListFields"));
    fields_->setToolTip(QStringLiteral("双击字段，在模板中加入一列"));
    // Fields are listed only when the template's data set is registered; otherwise the list stays
    // empty. The item text may carry the caption, so UserRole keeps the bare name for insertField.
    if (const RecordBuffer *data = report.dataSet(report.reportTemplate().dataSet)) {
        for (int i = 0; i < data->fieldCount(); ++i) {
            const FieldDef &f = data->field(i);
            auto *item = new QListWidgetItem(f.caption.isEmpty() || f.caption == f.name
                                                 ? f.name
                                                 : QStringLiteral("%1  %2").arg(f.name, f.caption),
                                             fields_);
            item->setData(Qt::UserRole, f.name);
        }
    }
    connect(fields_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { insertField(item->data(Qt::UserRole).toString()); });

    // A screen-resolution printer makes preview pages match the screen; its layout is set again on
    // every refresh.
    printer_ = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    printer_->setPageLayout(draft_.pageLayout());
    preview_ = new QPrintPreviewWidget(printer_.get(), this);
    preview_->setObjectName(QStringLiteral("PreviewReport"));
    // Each updatePreview repaints by printing draft_, never the live report.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *p) { draft_.print(*p); });

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("LabelStatus"));

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(QStringLiteral("字段（双击加入一列）："), left));
    leftLayout->addWidget(fields_, 1);
    leftLayout->addWidget(new QLabel(QStringLiteral("模板："), left));
    leftLayout->addWidget(edit_, 4);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(preview_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    auto *buttons = new QDialogButtonBox(this);
    auto *saveButton = buttons->addButton(S(231), QDialogButtonBox::ActionRole);
    saveButton->setObjectName(QStringLiteral("BtnSave"));
    auto *defaultButton = buttons->addButton(S(3430), QDialogButtonBox::ResetRole);
    defaultButton->setObjectName(QStringLiteral("BtnDefault"));
    connect(defaultButton, &QPushButton::clicked, this, [this] { restoreDefault(); });
    auto *closeButton = buttons->addButton(S(95), QDialogButtonBox::RejectRole);
    closeButton->setObjectName(QStringLiteral("BtnClose"));
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(closeButton, &QPushButton::clicked, this, &ReportDesigner::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    // The preview follows the text after a short pause in typing.
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(400);
    connect(timer_, &QTimer::timeout, this, &ReportDesigner::textEdited);
    // Every keystroke restarts the timer, so parsing waits until 400 ms after the last one;
    // qOverload<> selects the argument-less start().
    connect(edit_, &QPlainTextEdit::textChanged, timer_, qOverload<>(&QTimer::start));
    // Validates the initial text at once, filling the status line and the preview.
    textEdited();
}

ReportDesigner::~ReportDesigner() = default;

bool ReportDesigner::isModified() const { return edit_->toPlainText() != savedText_; }

void ReportDesigner::textEdited()
{
    // Stopping the timer means a direct call leaves no pending timeout to parse the same text
    // again.
    timer_->stop();
    // loadFromText leaves draft_ unchanged on invalid text, so the preview still shows the last
    // valid template while the status turns red with the error.
    if (draft_.loadFromText(edit_->toPlainText())) {
        status_->setStyleSheet(QString());
        status_->setText(QStringLiteral("模板正确，共 %1 列").arg(draft_.reportTemplate().columns.size()));
        refreshPreview();
    } else {
        status_->setStyleSheet(QStringLiteral("color: #C00000;"));
        status_->setText(draft_.lastError());
    }
}

void ReportDesigner::refreshPreview()
{
    // The template may change the paper or orientation, so the printer layout is reset before
    // repainting.
    printer_->setPageLayout(draft_.pageLayout());
    preview_->updatePreview();
}

void ReportDesigner::insertField(const QString &field)
{
    // The field is looked up in report_'s data set under the draft's data set name; an unknown
    // field or an unregistered set inserts nothing.
    const RecordBuffer *data = report_.dataSet(draft_.reportTemplate().dataSet);
    const int fi = data ? data->fieldIndex(field) : -1;
    if (fi < 0)
        return;
    const FieldDef &f = data->field(fi);
    // For example, field Amount with no caption, widthChars 12 and display format "0.00" gives
    // Column=[frxDBDataset1."Amount"] | Amount | 12 | 0.00; the alignment is omitted, so the
    // default by type applies.
    QString line = QStringLiteral("Column=[%1.\"%2\"] | %3 | %4")
                       .arg(draft_.reportTemplate().dataSet, f.name, f.caption.isEmpty() ? f.name : f.caption)
                       .arg(f.widthChars);
    if (!f.displayFormat.isEmpty())
        line += QStringLiteral(" | ") + f.displayFormat;
    // The line goes after the last column of the detail section (after the
    // section's heading when it has no column yet; a new section at the end
    // when there is none), whatever line the cursor is on.
    QTextDocument *doc = edit_->document();
    QTextBlock after;
    bool inDetail = false;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text().trimmed();
        // A heading is a bracketed line without '='. Any later heading ends the detail section,
        // and a second [Detail] restarts it, so the last Column of the last Detail section wins.
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')) && !t.contains(QLatin1Char('='))) {
            inDetail = t.compare(QLatin1String("[Detail]"), Qt::CaseInsensitive) == 0;
            if (inDetail)
                after = b;
        } else if (inDetail && t.startsWith(QLatin1String("Column="), Qt::CaseInsensitive)) {
            after = b;
        }
    }
    QTextCursor cursor(doc);
    if (after.isValid()) {
        // position + length - 1 is the end of the block's text before its separator, so the
        // leading "\n" puts the new line directly below it. The insertion fires textChanged, so
        // the preview follows.
        cursor.setPosition(after.position() + after.length() - 1);
        cursor.insertText(QStringLiteral("\n") + line);
    } else {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("\n[Detail]\n") + line);
    }
    edit_->setTextCursor(cursor);
}

bool ReportDesigner::save()
{
    const QString text = edit_->toPlainText();
    QString error;
    // The text is validated without touching report_; on error nothing is written.
    if (!ReportTemplate::parse(text, &error)) {
        showInfo(S(98) + QStringLiteral("\n") + error);
        return false;
    }
    // The user's copy is preferred. The report's own file is used when system values do not exist
    // yet, and the user is asked for a path when the report has no file either.
    QString path = userTemplatePath(report_.fileName());
    if (path.isEmpty())
        path = report_.fileName();
    if (path.isEmpty()) {
        FileRequest req;
        req.kind = FileRequest::Save;
        req.filter = QStringLiteral("报表模板(*.fr3)|*.fr3");
        req.defaultSuffix = QStringLiteral("fr3");
        path = messages().chooseFile(req);
        if (path.isEmpty())
            return false;
    }
    // mkpath creates the templates folder on first save. QSaveFile writes to a temporary file and
    // commit replaces the target, so a failed write leaves the old file intact.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        showInfo(S(98) + QStringLiteral("\n") + file.errorString());
        return false;
    }
    // report_ now reads the saved file, and savedText_ makes isModified false.
    report_.loadFromFile(path);
    savedText_ = text;
    status_->setText(QStringLiteral("已保存到 %1").arg(QFileInfo(path).fileName()));
    return true;
}

bool ReportDesigner::restoreDefault(const QString &shippedFolder)
{
    const QString name = QFileInfo(report_.fileName()).fileName();
    if (name.isEmpty())
        return false;
    // Only the file name is reused; the shipped copy is sought in shippedFolder, the program
    // folder, or the application folder when no system values exist.
    const QString folder = !shippedFolder.isEmpty() ? shippedFolder
                         : sysPtr()                 ? sys().programDir()
                                                    : QCoreApplication::applicationDirPath();
    const QString shipped = QDir(folder).filePath(name);
    if (!QFileInfo(shipped).isFile() || !askOkCancel(S(3431)))
        return false;
    const QString own = userTemplatePath(name);
    // Refusing when both paths are the same file means the shipped template is never deleted.
    if (own.isEmpty() || QFileInfo(own).absoluteFilePath() == QFileInfo(shipped).absoluteFilePath())
        return false;  // no copy of the user's apart from the shipped file
    // With the user's copy gone, later loads fall back to the shipped file.
    if (QFileInfo(own).exists() && !QFile::remove(own)) {
        showInfo(S(98) + QStringLiteral("\n") + own);
        return false;
    }
    if (!report_.loadFromFile(shipped))
        return false;
    savedText_ = report_.templateText();
    // setPlainText fires textChanged, so the draft and preview are rebuilt from the shipped text.
    edit_->setPlainText(savedText_);
    status_->setText(S(3432));
    return true;
}

void ReportDesigner::reject()
{
    if (isModified()) {
        const MsgAnswer a = ask(QStringLiteral("报表模板已修改，是否保存？"), MsgButtons::YesNoCancel,
                                MsgIcon::Question, MsgAnswer::Yes);
        // Cancel, or a save that fails, keeps the dialog open; No closes without saving.
        if (a == MsgAnswer::Cancel || (a == MsgAnswer::Yes && !save()))
            return;
    }
    QDialog::reject();
}

} // namespace castrel
