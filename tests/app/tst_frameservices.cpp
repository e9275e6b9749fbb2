// The window-side services: window lookup, the program's images and
// pictures, fonts and the input-method setting.
#include "apphelpers.h"
#include "registrations.h"
#include "session.h"
#include "sysvalue.h"
#include "fonts.h"
#include "images.h"
#include "stringtable.h"
#include "testenv.h"
#include "windows.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QtTest>

using namespace castrel;

class TstFrameServices : public QObject {
    Q_OBJECT
private slots:
    // Installed once for the whole run, before any window or font of the tests is made.
    void initTestCase() { installFontSubstitutions(); }

    // Lookup is expected to ignore case and to reach both MDI children and plain top-level
    // widgets, which are found here without being shown.
    void formLookup()
    {
        QMdiArea area;
        // showChildWindow puts children into the area set here; the area lives on the stack, so it
        // is unset at the end before it is destroyed.
        setMainMdiArea(&area);
        QWidget top;
        top.setObjectName(QStringLiteral("FBackupDB"));
        auto *child = new QWidget;
        child->setObjectName(QStringLiteral("Fbalanced_1"));
        QMdiSubWindow *sub = showChildWindow(child);
        QVERIFY(sub);
        QCOMPARE(FindFormByName(QStringLiteral("FBALANCED_1")), child);
        QVERIFY(FormExists(QStringLiteral("fbalanced_1")));
        // Differs only in its last digit, so it must not match.
        QVERIFY(!FormExists(QStringLiteral("Fbalanced_0")));
        QCOMPARE(FindFormByName(QStringLiteral("fbackupdb")), &top);
        // The area and other widgets here have no object name, yet an empty name must still find
        // nothing.
        QVERIFY(!FormExists(QString()));

        // An MDI child wins over a top-level window of the same name.
        QWidget twin;
        twin.setObjectName(QStringLiteral("FBALANCED_1"));
        QCOMPARE(FindFormByName(QStringLiteral("Fbalanced_1")), child);

        // activateForm is expected to restore a minimised child and make it the area's active
        // sub-window.
        sub->showMinimized();
        QVERIFY(activateForm(QStringLiteral("fbalanced_1")));
        QVERIFY(!sub->isMinimized());
        QCOMPARE(area.activeSubWindow(), sub);

        destroyChildWindows();
        QVERIFY(area.subWindowList().isEmpty());
        // With the children gone, the twin top-level widget is the only match left.
        QCOMPARE(FindFormByName(QStringLiteral("Fbalanced_1")), &twin);
        setMainMdiArea(nullptr);
    }

    // A child window opens at the size its window asked for (the accounts
    // and cost windows), within the main window's area.
    void childWindowsOpenAtTheirSize()
    {
        QMdiArea area;
        // The area is sized and shown so child windows have a real viewport to fit into.
        area.resize(1000, 640);
        area.show();
        setMainMdiArea(&area);
        test::TestEnv env;
        // An administrator with a fixed id lets RunFunction open the windows for these captions.
        CurrentUser = TuserLog();
        CurrentUser.UserId = QStringLiteral("HRH00000001");
        CurrentUser.Admin = true;
        registerAllWindows();
        // Each caption's window must open at least 700 by 420 and is closed before the next one
        // opens.
        for (const int caption : {44, 1440}) {
            QVERIFY(RunFunction(S(caption), QString()));
            QMdiSubWindow *sub = area.activeSubWindow();
            QVERIFY(sub);
            QVERIFY2(sub->widget()->width() >= 700 && sub->widget()->height() >= 420, qPrintable(S(caption)));
            sub->close();
        }
        // A widget far larger than the area checks that its sub-window is cut down to the
        // viewport.
        auto *big = new QWidget;
        big->resize(3000, 2000);
        QMdiSubWindow *sub = showChildWindow(big);
        QVERIFY(sub->width() <= area.viewport()->width() && sub->height() <= area.viewport()->height());
        destroyChildWindows();
        setMainMdiArea(nullptr);
    }

    // Each row starts from a list holding one 4x4 pixmap: "two names" gives 2; "case and blanks"
    // skips the empty entry, ignores case and gives 2; "appended" keeps the first and adds one, 2;
    // a blank list fails and leaves 1; an unknown name fails, leaves 1 and raises a message.
    void bitmapList_data()
    {
        QTest::addColumn<QString>("names");
        QTest::addColumn<bool>("append");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("message");
        QTest::newRow("two names") << "BMP_NEW,BMP_SAVE" << false << true << 2 << false;
        QTest::newRow("case and blanks") << " bmp_new , ,Bmp_Exit " << false << true << 2 << false;
        QTest::newRow("appended") << "BMP_DEL" << true << true << 2 << false;
        QTest::newRow("empty names") << "  " << false << false << 1 << false;
        QTest::newRow("missing name") << "BMP_UP,BMP_NOSUCH,BMP_DOWN" << false << false << 1 << true;
    }
    void bitmapList()
    {
        QFETCH(QString, names);
        QFETCH(bool, append);
        QFETCH(bool, ok);
        QFETCH(int, count);
        QFETCH(bool, message);
        ScriptedMessages msgs;
        // The starting entry shows whether a load replaced the list or added to it.
        ImageList list{QPixmap(4, 4)};
        QCOMPARE(LoadBitmapList(list, names, append), ok);
        QCOMPARE(list.size(), qsizetype(count));
        QCOMPARE(!msgs.shown.isEmpty(), message);
        // The raised message must begin with string 150.
        if (message)
            QVERIFY(msgs.lastText().startsWith(S(150)));
    }

    void everyImageIsDrawn()
    {
        // Kept in sorted order, since bitmapResourceNames must equal this list item for item.
        const QStringList names = {"BMP_ADJUST", "BMP_CALC", "BMP_CITE", "BMP_DEL", "BMP_DOWN", "BMP_ELSE",
                                   "BMP_EXCEL", "BMP_EXIT", "BMP_LEFT", "BMP_MODIF", "BMP_NEW", "BMP_PRINT",
                                   "BMP_QUERY", "BMP_RIGHT", "BMP_SAVE", "BMP_STOCK", "BMP_UP"};
        QCOMPARE(bitmapResourceNames(), names);
        // Images are compared by their raw pixel bytes, so two equal pictures collapse into one
        // entry and the size check below fails.
        QSet<QByteArray> distinct;
        for (const QString &n : names) {
            const QImage img = bitmapResource(n).toImage();
            QVERIFY2(!img.isNull(), qPrintable(n));
            QCOMPARE(qAlpha(img.pixel(0, 0)), 0);  // transparent corner
            distinct.insert(QByteArray(reinterpret_cast<const char *>(img.constBits()), img.sizeInBytes()));
        }
        for (int i = 0; i < kMenuImageCount; ++i) {
            const QImage img = menuImage(i).toImage();
            QCOMPARE(img.size(), QSize(16, 16));
            distinct.insert(QByteArray(reinterpret_cast<const char *>(img.constBits()), img.sizeInBytes()));
        }
        // The 17 bitmaps plus kMenuImageCount menu images must give that many different byte
        // arrays.
        QCOMPARE(distinct.size(), qsizetype(names.size() + kMenuImageCount));
        QVERIFY(menuImage(25).isNull());
        QVERIFY(menuImage(-1).isNull());

        QCOMPARE(jpegResource(QStringLiteral("WAITFOR")).size(), QSize(432, 301));
        QVERIFY(!jpegResource(QStringLiteral("backgroud")).isNull());
        QLabel label;
        // LoadJpegResource is expected to set scaled contents on the label and to report false for
        // an unknown name.
        QVERIFY(LoadJpegResource(&label, QStringLiteral("WAITFOR")));
        QVERIFY(label.hasScaledContents());
        QVERIFY(!LoadJpegResource(&label, QStringLiteral("NOSUCH")));

        // A sheet of every image, to look at.
        QImage sheet(20 + 30 * 17, 80, QImage::Format_ARGB32);
        sheet.fill(QColor(236, 236, 236));
        QPainter p(&sheet);
        // Toolbar icons go at a 30-pixel pitch from x 10, so the sheet's width of 20 + 30 × 17 =
        // 530 fits all 17; menu images follow in a second row at y 50 with a 20-pixel pitch.
        for (int i = 0; i < names.size(); ++i)
            p.drawPixmap(10 + i * 30, 10, toolbarIcon(names[i]).pixmap(24, 24));
        for (int i = 0; i < kMenuImageCount; ++i)
            p.drawPixmap(10 + i * 20, 50, menuImage(i));
        p.end();
        QLabel view;
        view.setPixmap(QPixmap::fromImage(sheet));
        view.resize(sheet.size());
        test::renderToPng(&view, QStringLiteral("images"));
        view.setPixmap(jpegResource(QStringLiteral("WAITFOR")));
        view.resize(432, 301);
        test::renderToPng(&view, QStringLiteral("waitfor"));
    }

    void fonts()
    {
        QVERIFY(!songFaceFamily().isEmpty());
        // The program's font family must list the face found by songFaceFamily among its
        // substitutes; the message shows both lists when it does not.
        QVERIFY2(QFont::substitutes(S(774)).contains(songFaceFamily(), Qt::CaseInsensitive), qPrintable(QFont::substitutes(S(774)).join(",") + "/" + songFaceFamily()));
        const QFont f = programFont();
        QCOMPARE(f.family(), S(774));
        QCOMPARE(f.pointSize(), 9);
        QVERIFY(QFontInfo(f).family().contains(QLatin1String("CJK")));
        // The size read from string 777 must come out as 12 points.
        QCOMPARE(programFont(S(777).toInt()).pointSize(), 12);

        test::TestEnv env;
        IniFile &ini = env.sys().config();
        // Size 14 and Style 3 are expected to give bold and italic without underline.
        ini.writeString(S(147), QStringLiteral("Size"), QStringLiteral("14"));
        ini.writeString(S(147), QStringLiteral("Style"), QStringLiteral("3"));
        QFont g = programFont();
        LoadFontFromIni(ini, g);
        QCOMPARE(g.pointSize(), 14);
        QVERIFY(g.bold());
        QVERIFY(g.italic());
        QVERIFY(!g.underline());
        QCOMPARE(g.family(), S(774));  // name defaults to the font's own
    }

    void imeSetting()
    {
        test::TestEnv env;
        env.sys().ImeName = QStringLiteral("fcitx");
        QLineEdit edit;
        // The digits-only hint and the disabled input method are set first so ApplyImeSetting is
        // seen undoing both.
        edit.setInputMethodHints(Qt::ImhDigitsOnly);
        edit.setAttribute(Qt::WA_InputMethodEnabled, false);
        ApplyImeSetting(&edit);
        QVERIFY(edit.testAttribute(Qt::WA_InputMethodEnabled));
        QCOMPARE(edit.inputMethodHints(), Qt::ImhNone);
        QCOMPARE(edit.property("imeName").toString(), QStringLiteral("fcitx"));
        // A null widget must be accepted without effect.
        ApplyImeSetting(nullptr);
    }
};

QTEST_MAIN(TstFrameServices)
#include "tst_frameservices.moc"
