/*
 * Builds the about dialog and the function that opens it. The dialog sets a trimmed, shrunk splash
 * picture beside rich text that fills in the current edition's name, the version, the edition code
 * and the maker's home page. Link clicks in that text go to messages().openExternal rather than to
 * the label. registerFrameWindows registers the dialog under string 68 and brings forward an
 * already open "Fabout" form instead of building a second one. showNotInEdition pairs a message
 * box with opening the home page.
 */
#include "about.h"

#include "fonts.h"
#include "images.h"
#include "messages.h"
#include "qtmessages.h"
#include "stringtable.h"
#include "sysutil.h"
#include "sysvalue.h"
#include "windows.h"

#include <QMdiArea>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef CASTREL_VERSION
#define CASTREL_VERSION "1.0.0"
#endif

namespace castrel {

QString makerHomePage() { return QStringLiteral("https://castrel.example.org/"); }

void showNotInEdition()
{
    showMessage(S(85), S(82), MsgIcon::Information);
    messages().openExternal(makerHomePage());
}

TFabout::TFabout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Fabout"));
    applyProgramFont(this);
    setWindowTitle(S(68));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    // The splash picture without its "starting" line at the bottom.
    const QPixmap splash = jpegResource(QStringLiteral("WAITFOR"));
    // Drops the bottom 34 pixel rows, then fits what is left into 216×150 keeping its proportions:
    // a 400×334 splash becomes 400×300, then 200×150.
    picture->setPixmap(splash.copy(0, 0, splash.width(), splash.height() - 34)
                           .scaled(216, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    const Edition &ed = currentEdition();
    auto *text = new QLabel(this);
    text->setObjectName(QStringLiteral("LbAbout"));
    text->setTextFormat(Qt::RichText);
    text->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With external links off, a click only emits linkActivated, which the connection below routes
    // through messages().openExternal.
    text->setOpenExternalLinks(false);
    text->setText(QStringLiteral("<p style='font-size:14pt'><b>%1</b></p>"
                                 "<p>版本：%2<br>版别：%3（汽车费用记账）</p>"
                                 "<p>制作：Castrel 软件工作室<br>主页：<a href='%4'>%4</a><br>"
                                 "电子邮件：support@castrel.example.org</p>")
                      .arg(ed.name, QStringLiteral(CASTREL_VERSION), ed.code, makerHomePage()));
    connect(text, &QLabel::linkActivated, this, [](const QString &link) { messages().openExternal(link); });

    // Falls back to a fixed caption when string 841 is empty.
    auto *ok = new QPushButton(S(841).isEmpty() ? QStringLiteral("确定") : S(841), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *row = new QHBoxLayout;
    row->addWidget(picture);
    row->addSpacing(12);
    row->addWidget(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(row);
    lay->addLayout(buttons);
    // The size is locked to the layout's hint, but never smaller than 520×200.
    setFixedSize(sizeHint().expandedTo(QSize(520, 200)));
}

void registerFrameWindows()
{
    RegisterFunction(S(68), [](const QString &, const QString &) {
        // When activateForm finds the "Fabout" form and brings it forward, no second dialog is
        // built.
        if (activateForm(QStringLiteral("Fabout")))
            return;
        // The dialog is parented to the main MDI area's top-level window when that area exists;
        // otherwise it has no parent.
        TFabout dialog(mainMdiArea() ? mainMdiArea()->window() : nullptr);
        execModal(&dialog);
    });
}

} // namespace castrel
