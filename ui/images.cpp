/*
 * Draws the program's toolbar images, menu images, splash picture and background picture with
 * QPainter into in-memory images, and hands them out by name or index. Toolbar and menu images are
 * vector drawings on a 24-unit grid, found in a name-keyed table or an index-ordered list,
 * rasterised by render() at 24 or 16 pixels and cached per key on first use. The splash and
 * background pictures are painted at fixed pixel sizes and cached by name. Lookups trim and
 * upper-case names first; an unknown name gives a null pixmap and is not cached. LoadBitmapList
 * and toolbarIcon add a pass that makes the top-left pixel's colour transparent.
 */
#include "images.h"

#include "fonts.h"
#include "messages.h"
#include "stringtable.h"

#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <functional>

namespace castrel {

namespace {

// Toolbar images are drawn on a 24 x 24 grid, menu images on 16 x 16 (the
// same drawings scaled). Backgrounds stay transparent.
constexpr int kTool = 24;

using Draw = std::function<void(QPainter &)>;

// Round caps and joins keep short strokes and corners smooth when the drawing is scaled down to 16
// pixels.
QPen pen(const QColor &c, double w = 1.6)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A vertical gradient in the painter's current coordinates: colour a at y0, colour b at y1, flat
// outside that band by Qt's default spread.
QLinearGradient vgrad(double y0, double y1, const QColor &a, const QColor &b)
{
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// A page with its top-right corner folded; the two lines draw the fold's crease, and the fill
// darkens slightly toward the bottom.
void document(QPainter &p, const QColor &fill = QColor(255, 255, 255))
{
    QPainterPath path;
    path.moveTo(5, 2.5);
    path.lineTo(14.5, 2.5);
    path.lineTo(19.5, 7.5);
    path.lineTo(19.5, 21.5);
    path.lineTo(5, 21.5);
    path.closeSubpath();
    p.setPen(pen(QColor(90, 100, 120), 1.2));
    p.setBrush(vgrad(2, 22, fill, fill.darker(112)));
    p.drawPath(path);
    p.drawLine(QPointF(14.5, 2.5), QPointF(14.5, 7.5));
    p.drawLine(QPointF(14.5, 7.5), QPointF(19.5, 7.5));
}

// Rotates about the grid's centre (12, 12), so angle 90 points right, 180 down and 270 left, as
// the BMP_RIGHT, BMP_DOWN and BMP_LEFT entries use it; save/restore keeps the rotation from
// leaking to later drawings.
void arrow(QPainter &p, double angle, const QColor &c)
{
    p.save();
    p.translate(12, 12);
    p.rotate(angle);  // 0 = up
    QPainterPath a;
    a.moveTo(0, -9);
    a.lineTo(8, 0);
    a.lineTo(3.5, 0);
    a.lineTo(3.5, 9);
    a.lineTo(-3.5, 9);
    a.lineTo(-3.5, 0);
    a.lineTo(-8, 0);
    a.closeSubpath();
    p.setPen(pen(c.darker(150), 1.1));
    p.setBrush(vgrad(-9, 9, c.lighter(150), c));
    p.drawPath(a);
    p.restore();
}

// The handle is drawn first so the lens, drawn second, covers its inner end.
void magnifier(QPainter &p)
{
    p.setPen(pen(QColor(70, 70, 80), 3.2));
    p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
    p.setPen(pen(QColor(40, 70, 130), 1.8));
    QRadialGradient g(QPointF(8, 8), 8);
    g.setColorAt(0, QColor(240, 250, 255));
    g.setColorAt(1, QColor(150, 200, 240));
    p.setBrush(g);
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
}

// Rotated 45 degrees about the centre so it lies diagonally across a document drawing; the body,
// tip and eraser are placed along the rotated x axis.
void pencil(QPainter &p)
{
    p.save();
    p.translate(12, 12);
    p.rotate(45);
    p.setPen(pen(QColor(120, 80, 20), 1.0));
    p.setBrush(vgrad(-3, 3, QColor(255, 220, 90), QColor(230, 160, 30)));
    p.drawRect(QRectF(-8, -3, 13, 6));
    p.setBrush(QColor(250, 220, 180));
    QPainterPath tip;
    tip.moveTo(5, -3);
    tip.lineTo(10, 0);
    tip.lineTo(5, 3);
    tip.closeSubpath();
    p.drawPath(tip);
    p.setBrush(QColor(230, 120, 140));
    p.drawRect(QRectF(-10, -3, 2, 6));
    p.restore();
}

// The lighter top rectangle stands for the shutter and the lower white rectangle for the label
// with two ruled lines.
void floppy(QPainter &p, const QColor &c = QColor(50, 90, 170))
{
    p.setPen(pen(c.darker(160), 1.1));
    p.setBrush(vgrad(3, 21, c.lighter(130), c));
    p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
    p.setBrush(QColor(240, 240, 245));
    p.drawRect(QRectF(7, 3, 10, 6));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(QRectF(6, 13, 12, 8));
    p.setPen(pen(QColor(150, 150, 160), 1));
    p.drawLine(QPointF(8, 16), QPointF(16, 16));
    p.drawLine(QPointF(8, 18.5), QPointF(16, 18.5));
}

// Each stroke is drawn twice, wide and dark then narrow and bright, so the bright cross gets a
// dark outline.
void cross(QPainter &p)
{
    p.setPen(pen(QColor(150, 20, 20), 4.6));
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
    p.setPen(pen(QColor(235, 70, 60), 2.6));
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

// A green disc with a white plus in the lower-right quarter, overlaid on another drawing such as a
// document.
void plusBadge(QPainter &p)
{
    p.setPen(pen(QColor(20, 110, 30), 1));
    p.setBrush(QColor(60, 170, 70));
    p.drawEllipse(QPointF(17, 17), 5.5, 5.5);
    p.setPen(pen(Qt::white, 2));
    p.drawLine(QPointF(17, 13.5), QPointF(17, 20.5));
    p.drawLine(QPointF(13.5, 17), QPointF(20.5, 17));
}

void printer(QPainter &p)
{
    p.setPen(pen(QColor(80, 80, 90), 1.1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 3, 10, 7));
    p.setBrush(vgrad(9, 18, QColor(200, 205, 215), QColor(130, 135, 150)));
    p.drawRoundedRect(QRectF(2.5, 9, 19, 9), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 15, 10, 6.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 200, 80));
    p.drawEllipse(QPointF(18.5, 12), 1.2, 1.2);
}

// A table: white body, a 4-unit coloured header band, then two row lines and two column lines
// below the header.
void grid(QPainter &p, const QColor &c)
{
    p.setPen(pen(c.darker(140), 1.1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 4, 18, 16));
    p.setBrush(c);
    p.drawRect(QRectF(3, 4, 18, 4));
    p.setPen(pen(c.darker(120), 0.9));
    for (double y : {12.0, 16.0})
        p.drawLine(QPointF(3, y), QPointF(21, y));
    for (double x : {9.0, 15.0})
        p.drawLine(QPointF(x, 8), QPointF(x, 20));
}

// Keys sit on a 3.6 by 3.4 unit pitch starting at (7, 11); only the bottom-right key (r = 2, c =
// 2) is orange, e.g. its x is 7 + 2 * 3.6 = 14.2.
void calculator(QPainter &p)
{
    p.setPen(pen(QColor(60, 60, 70), 1.1));
    p.setBrush(vgrad(2, 22, QColor(120, 130, 150), QColor(70, 75, 90)));
    p.drawRoundedRect(QRectF(4.5, 2.5, 15, 19), 2, 2);
    p.setBrush(QColor(200, 230, 200));
    p.drawRect(QRectF(7, 5, 10, 4));
    p.setPen(Qt::NoPen);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            p.setBrush(c == 2 && r == 2 ? QColor(240, 140, 40) : QColor(235, 235, 240));
            p.drawRect(QRectF(7 + c * 3.6, 11 + r * 3.4, 2.6, 2.4));
        }
}

void clipboard(QPainter &p)
{
    p.setPen(pen(QColor(110, 70, 30), 1.1));
    p.setBrush(vgrad(3, 22, QColor(210, 160, 100), QColor(170, 115, 60)));
    p.drawRoundedRect(QRectF(4, 4, 16, 18), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 7, 11, 13));
    p.setBrush(QColor(160, 160, 170));
    p.drawRoundedRect(QRectF(8.5, 2.5, 7, 3.5), 1, 1);
    p.setPen(pen(QColor(120, 140, 190), 1));
    for (double y : {11.0, 14.0, 17.0})
        p.drawLine(QPointF(8.5, y), QPointF(15.5, y));
}

// Three tracks with one knob on each, the knobs at different x positions.
void sliders(QPainter &p)
{
    p.setPen(pen(QColor(90, 90, 100), 1.6));
    for (double y : {6.0, 12.0, 18.0})
        p.drawLine(QPointF(3, y), QPointF(21, y));
    p.setPen(pen(QColor(30, 60, 120), 1));
    p.setBrush(QColor(80, 140, 230));
    p.drawRoundedRect(QRectF(13, 3.5, 4, 5), 1, 1);
    p.drawRoundedRect(QRectF(6, 9.5, 4, 5), 1, 1);
    p.drawRoundedRect(QRectF(15, 15.5, 4, 5), 1, 1);
}

void dots(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 110, 190));
    for (double x : {5.0, 12.0, 19.0})
        p.drawEllipse(QPointF(x, 12), 2.4, 2.4);
}

// The arrow is placed by three transforms before arrow()'s own translate(12, 12): its centre lands
// at x = 4 + 0.75 * (8 + 12) = 19 and y = 0.75 * (4 + 12) = 12, so a three-quarter-size arrow
// pointing right sits beside the door.
void exitDoor(QPainter &p)
{
    p.setPen(pen(QColor(90, 60, 30), 1.1));
    p.setBrush(vgrad(3, 21, QColor(200, 150, 90), QColor(150, 100, 50)));
    p.drawRect(QRectF(3.5, 3, 10, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 230, 120));
    p.drawEllipse(QPointF(11.5, 12.5), 1, 1);
    p.save();
    p.translate(4, 0);
    p.scale(0.75, 0.75);
    p.translate(8, 4);
    arrow(p, 90, QColor(220, 60, 50));
    p.restore();
}

// The lambda draws one box with a tape line down the middle of its top; two boxes side by side
// with a third stacked on them.
void boxes(QPainter &p)
{
    auto box = [&](double x, double y, const QColor &c) {
        p.setPen(pen(c.darker(150), 1));
        p.setBrush(vgrad(y, y + 9, c.lighter(130), c));
        p.drawRect(QRectF(x, y, 9, 8));
        p.drawLine(QPointF(x + 4.5, y), QPointF(x + 4.5, y + 3));
    };
    box(2.5, 13, QColor(200, 150, 80));
    box(12.5, 13, QColor(200, 150, 80));
    box(7.5, 4, QColor(220, 170, 90));
}

// dx shifts the whole figure horizontally so two figures can overlap, as the groups menu image
// does with +4 and -3.
void person(QPainter &p, const QColor &c, double dx = 0)
{
    p.setPen(pen(c.darker(150), 1));
    p.setBrush(vgrad(3, 12, c.lighter(160), c.lighter(110)));
    p.drawEllipse(QPointF(12 + dx, 8), 4.2, 4.2);
    QPainterPath body;
    body.moveTo(4 + dx, 21);
    body.cubicTo(4 + dx, 13, 20 + dx, 13, 20 + dx, 21);
    body.closeSubpath();
    p.setBrush(vgrad(13, 21, c.lighter(120), c));
    p.drawPath(body);
}

// Bars stand on the x axis at y = 21 and rise by hs[i], e.g. the second bar spans y 6 to 21.
void chart(QPainter &p)
{
    p.setPen(pen(QColor(80, 80, 90), 1.2));
    p.drawLine(QPointF(3, 3), QPointF(3, 21));
    p.drawLine(QPointF(3, 21), QPointF(21, 21));
    const QColor cs[3] = {QColor(230, 80, 60), QColor(60, 150, 220), QColor(90, 180, 70)};
    const double hs[3] = {8, 15, 11};
    for (int i = 0; i < 3; ++i) {
        p.setPen(pen(cs[i].darker(140), 0.8));
        p.setBrush(vgrad(21 - hs[i], 21, cs[i].lighter(130), cs[i]));
        p.drawRect(QRectF(5.5 + i * 5.2, 21 - hs[i], 4, hs[i]));
    }
}

void notebook(QPainter &p)
{
    p.setPen(pen(QColor(40, 70, 120), 1.1));
    p.setBrush(vgrad(2, 22, QColor(90, 150, 230), QColor(40, 90, 170)));
    p.drawRoundedRect(QRectF(4, 2.5, 15, 19), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 6, 8.5, 4));
    p.setPen(pen(QColor(220, 220, 230), 1.4));
    for (double y : {5.0, 9.0, 13.0, 17.0})
        p.drawLine(QPointF(3, y), QPointF(5.5, y));
}

// The back panel with its tab is drawn darker first, then the front panel over its lower part.
void folder(QPainter &p, const QColor &c = QColor(240, 190, 60))
{
    p.setPen(pen(c.darker(160), 1));
    p.setBrush(c.darker(115));
    QPainterPath back;
    back.moveTo(2.5, 6);
    back.lineTo(9, 6);
    back.lineTo(11, 8);
    back.lineTo(21.5, 8);
    back.lineTo(21.5, 20);
    back.lineTo(2.5, 20);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(vgrad(10, 20, c.lighter(125), c));
    p.drawRect(QRectF(2.5, 10.5, 19, 9.5));
}

// The cylinder is drawn back to front: body and bottom ellipse, then a penless rectangle that
// hides the bottom ellipse's upper outline inside the body, then the lit top ellipse, and last a
// lower-half arc (Qt angles are in sixteenths of a degree, so start 180 and span 180 degrees) as a
// band line.
void database(QPainter &p, const QColor &c = QColor(90, 130, 200))
{
    p.setPen(pen(c.darker(160), 1));
    p.setBrush(vgrad(4, 20, c.lighter(140), c));
    p.drawRect(QRectF(4, 6, 16, 13));
    p.drawEllipse(QRectF(4, 16, 16, 5));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(4.6, 8, 14.8, 10.5));
    p.setPen(pen(c.darker(160), 1));
    p.setBrush(c.lighter(170));
    p.drawEllipse(QRectF(4, 3.5, 16, 5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(4, 9.5, 16, 5), 180 * 16, 180 * 16);
}

// A parent box with connector lines to two child boxes on the right.
void treeIcon(QPainter &p, const QColor &c)
{
    p.setPen(pen(QColor(90, 90, 100), 1.2));
    p.drawLine(QPointF(7, 8), QPointF(7, 18));
    p.drawLine(QPointF(7, 12.5), QPointF(13, 12.5));
    p.drawLine(QPointF(7, 18), QPointF(13, 18));
    p.setPen(pen(c.darker(150), 1));
    p.setBrush(c);
    p.drawRect(QRectF(3.5, 3, 7, 5));
    p.drawRect(QRectF(13, 10, 7.5, 5));
    p.drawRect(QRectF(13, 15.5, 7.5, 5));
}

// Eight teeth are rectangles rotated in 45-degree steps about the centre, drawn without pen; the
// body disc, drawn after them, covers their inner ends.
void gear(QPainter &p)
{
    p.save();
    p.translate(12, 12);
    QPainterPath g;
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.rotate(i * 45);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(110, 120, 140));
        p.drawRect(QRectF(-2.2, -10, 4.4, 5));
        p.restore();
    }
    p.setPen(pen(QColor(70, 75, 90), 1));
    p.setBrush(vgrad(-7, 7, QColor(180, 190, 205), QColor(110, 120, 140)));
    p.drawEllipse(QPointF(0, 0), 7, 7);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), 2.8, 2.8);
    p.restore();
}

void shield(QPainter &p)
{
    QPainterPath s;
    s.moveTo(12, 2.5);
    s.lineTo(20, 5.5);
    s.cubicTo(20, 14, 17, 19, 12, 21.5);
    s.cubicTo(7, 19, 4, 14, 4, 5.5);
    s.closeSubpath();
    p.setPen(pen(QColor(30, 100, 50), 1.1));
    p.setBrush(vgrad(2, 22, QColor(110, 210, 120), QColor(40, 140, 60)));
    p.drawPath(s);
    p.setPen(pen(Qt::white, 2));
    p.drawLine(QPointF(8, 12), QPointF(11, 15));
    p.drawLine(QPointF(11, 15), QPointF(16.5, 8.5));
}

// Two overlapping windows; the second, drawn later and offset by (6, 6), lies in front.
void windowsIcon(QPainter &p)
{
    auto win = [&](double x, double y, const QColor &c) {
        p.setPen(pen(c.darker(150), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(x, y, 12, 10));
        p.setBrush(c);
        p.drawRect(QRectF(x, y, 12, 3));
    };
    win(3, 4, QColor(120, 140, 170));
    win(9, 10, QColor(60, 110, 200));
}

void keyIcon(QPainter &p)
{
    p.setPen(pen(QColor(140, 100, 10), 1.1));
    p.setBrush(vgrad(3, 14, QColor(255, 225, 110), QColor(220, 170, 30)));
    p.drawEllipse(QPointF(8, 9), 5, 5);
    p.drawRect(QRectF(11.5, 8, 9.5, 3));
    p.drawRect(QRectF(17, 11, 2, 3.5));
    p.drawRect(QRectF(14, 11, 2, 2.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(7, 8), 1.5, 1.5);
}

// The glyph is centred over the whole 24-unit square, so its 15 px font shrinks with the rest at
// menu size.
void roundGlyph(QPainter &p, const QColor &c, const QString &glyph)
{
    p.setPen(pen(c.darker(150), 1));
    QRadialGradient g(QPointF(9, 8), 12);
    g.setColorAt(0, c.lighter(150));
    g.setColorAt(1, c);
    p.setBrush(g);
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, glyph);
}

// The thumb hole is subtracted from the outline path, so it stays transparent rather than being
// painted over; crossed adds a red diagonal for the no-skin image.
void palette(QPainter &p, bool crossed)
{
    p.setPen(pen(QColor(120, 90, 50), 1));
    p.setBrush(vgrad(3, 21, QColor(250, 230, 190), QColor(215, 185, 140)));
    QPainterPath s;
    s.addEllipse(QRectF(2.5, 3.5, 19, 17));
    QPainterPath hole;
    hole.addEllipse(QRectF(13, 13, 4, 4));
    p.drawPath(s.subtracted(hole));
    p.setPen(Qt::NoPen);
    const QColor cs[4] = {QColor(230, 50, 50), QColor(50, 120, 230), QColor(60, 180, 60), QColor(240, 200, 30)};
    const QPointF at[4] = {{7, 8.5}, {12, 6.5}, {17, 8.5}, {7, 14}};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(cs[i]);
        p.drawEllipse(at[i], 2, 2);
    }
    if (crossed) {
        p.setPen(pen(QColor(200, 30, 30), 2.2));
        p.drawLine(QPointF(4, 20), QPointF(20, 4));
    }
}

void bell(QPainter &p)
{
    QPainterPath b;
    b.moveTo(5, 18);
    b.cubicTo(7, 15, 6, 5, 12, 4.5);
    b.cubicTo(18, 5, 17, 15, 19, 18);
    b.closeSubpath();
    p.setPen(pen(QColor(150, 110, 10), 1));
    p.setBrush(vgrad(4, 18, QColor(255, 230, 120), QColor(225, 170, 30)));
    p.drawPath(b);
    p.drawEllipse(QPointF(12, 19.5), 2, 2);
}

// Reuses the table drawing in red.
void calendar(QPainter &p)
{
    grid(p, QColor(210, 70, 60));
}

// The figure is shifted left by 3 and a small arrow drawn over it: its centre lands at 9 + 0.55 *
// 12 = 15.6 on both axes, pointing right.
void switchUser(QPainter &p)
{
    person(p, QColor(70, 130, 200), -3);
    p.save();
    p.translate(9, 9);
    p.scale(0.55, 0.55);
    arrow(p, 90, QColor(60, 170, 70));
    p.restore();
}

// Built once on first call and shared; keys are the upper-case names that bitmapResource looks up
// after trimming and upper-casing.
const QHash<QString, Draw> &toolbarDrawings()
{
    static const QHash<QString, Draw> d = {
        {QStringLiteral("BMP_ADJUST"), sliders},
        {QStringLiteral("BMP_CALC"), calculator},
        {QStringLiteral("BMP_CITE"), clipboard},
        {QStringLiteral("BMP_DEL"), cross},
        {QStringLiteral("BMP_DOWN"), [](QPainter &p) { arrow(p, 180, QColor(50, 120, 220)); }},
        {QStringLiteral("BMP_ELSE"), dots},
        {QStringLiteral("BMP_EXCEL"), [](QPainter &p) { grid(p, QColor(40, 150, 70)); }},
        {QStringLiteral("BMP_EXIT"), exitDoor},
        {QStringLiteral("BMP_LEFT"), [](QPainter &p) { arrow(p, 270, QColor(50, 120, 220)); }},
        {QStringLiteral("BMP_MODIF"), [](QPainter &p) { document(p); pencil(p); }},
        {QStringLiteral("BMP_NEW"), [](QPainter &p) { document(p); plusBadge(p); }},
        {QStringLiteral("BMP_PRINT"), printer},
        {QStringLiteral("BMP_QUERY"), magnifier},
        {QStringLiteral("BMP_RIGHT"), [](QPainter &p) { arrow(p, 90, QColor(50, 120, 220)); }},
        {QStringLiteral("BMP_SAVE"), [](QPainter &p) { floppy(p); }},
        {QStringLiteral("BMP_STOCK"), boxes},
        {QStringLiteral("BMP_UP"), [](QPainter &p) { arrow(p, 0, QColor(50, 120, 220)); }},
    };
    return d;
}

// The position in this list is the menu image index; menuImage checks indexes against
// kMenuImageCount, so the list must hold that many entries (25 here, 0 to 24).
const QVector<Draw> &menuDrawings()
{
    static const QVector<Draw> d = {
        notebook,                                                          // 0 entries
        magnifier,                                                         // 1 ledger queries
        chart,                                                             // 2 analysis
        [](QPainter &p) { folder(p); },                                    // 3 master data
        [](QPainter &p) { database(p, QColor(200, 90, 70)); },             // 4 initialise data
        [](QPainter &p) { person(p, QColor(70, 130, 200)); },              // 5 persons
        [](QPainter &p) { person(p, QColor(150, 150, 160), 4); person(p, QColor(70, 130, 200), -3); },  // 6 groups
        [](QPainter &p) { treeIcon(p, QColor(90, 190, 90)); },             // 7 income kinds
        [](QPainter &p) { treeIcon(p, QColor(230, 110, 90)); },            // 8 expense kinds
        gear,                                                              // 9 settings
        sliders,                                                           // 10 adjustments
        calendar,                                                          // 11 calendar
        shield,                                                            // 12 data safety, backup
        [](QPainter &p) { database(p); p.save(); p.translate(6, 6); p.scale(0.55, 0.55); arrow(p, 0, QColor(60, 170, 70)); p.restore(); },  // 13 restore
        printer,                                                           // 14 print
        [](QPainter &p) { grid(p, QColor(40, 150, 70)); },                 // 15 spreadsheet
        bell,                                                              // 16 reminders
        windowsIcon,                                                       // 17 windows
        [](QPainter &p) { keyIcon(p); },                                   // 18 log off, help key
        [](QPainter &p) { roundGlyph(p, QColor(60, 120, 210), QStringLiteral("?")); },  // 19 help
        switchUser,                                                        // 20 users
        [](QPainter &p) { roundGlyph(p, QColor(40, 160, 170), QStringLiteral("i")); },  // 21 about
        exitDoor,                                                          // 22 exit
        [](QPainter &p) { palette(p, false); },                            // 23 skin
        [](QPainter &p) { palette(p, true); },                             // 24 no skin
    };
    return d;
}

// Every drawing uses 24-unit coordinates; the scale maps them to the requested size, e.g. 16 / 24
// gives two thirds for menu images. The image starts fully transparent in a premultiplied format
// suited to painting, and the painter is ended before the image is converted.
QPixmap render(const Draw &draw, int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(double(size) / kTool, double(size) / kTool);
    draw(p);
    p.end();
    return QPixmap::fromImage(img);
}

// The top-left pixel's colour is the transparent one.
QPixmap withTransparentCorner(const QPixmap &pm)
{
    // Converted to non-premultiplied ARGB32 so each pixel can be compared exactly with the corner
    // value and cleared in place.
    QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb key = img.pixel(0, 0);
    // A corner that is already fully transparent, as drawings rendered here usually leave it,
    // needs no pass and the pixmap is returned as is.
    if (qAlpha(key) == 0)
        return pm;
    // Only pixels exactly equal to the corner colour are cleared; antialiased pixels of a near
    // shade keep their colour.
    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return QPixmap::fromImage(img);
}

QPixmap drawWaitFor()
{
    // An opaque RGB32 picture, so the gradient fill must cover every pixel before anything else is
    // drawn.
    const int w = 432, h = 301;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, w, h);
    bg.setColorAt(0, QColor(18, 52, 110));
    bg.setColorAt(0.6, QColor(28, 98, 150));
    bg.setColorAt(1, QColor(40, 140, 150));
    p.fillRect(img.rect(), bg);
    // A rising line of a ledger chart.
    QPainterPath line;
    line.moveTo(24, 250);
    line.cubicTo(110, 240, 150, 200, 210, 190);
    line.cubicTo(270, 180, 330, 120, 410, 110);
    p.setPen(QPen(QColor(255, 210, 90, 200), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    for (QPointF pt : {QPointF(24, 250), QPointF(210, 190), QPointF(410, 110)}) {
        p.setBrush(QColor(255, 220, 120));
        p.drawEllipse(pt, 4, 4);
    }
    // Coins.
    for (int i = 0; i < 4; ++i) {
        // The gradient centre sits up and left of each coin's centre to light it from there; each
        // coin is 9 pixels above the previous one and drawn after it, so the stack grows upward.
        QRadialGradient g(QPointF(360, 250 - i * 9), 22);
        g.setColorAt(0, QColor(255, 235, 140));
        g.setColorAt(1, QColor(205, 150, 30));
        p.setPen(QPen(QColor(150, 100, 10), 1));
        p.setBrush(g);
        p.drawEllipse(QPointF(370, 262 - i * 9), 26, 9);
    }
    QFont title(QStringLiteral("DejaVu Serif"));
    title.setPixelSize(46);
    title.setBold(true);
    p.setFont(title);
    // The same text is drawn twice, first in translucent black offset by 2 pixels as a shadow,
    // then in white.
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(QRect(32, 42, 380, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Castrel"));
    p.setPen(Qt::white);
    p.drawText(QRect(30, 40, 380, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Castrel"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(16);
    p.setFont(sub);
    p.setPen(QColor(210, 230, 255));
    p.drawText(QRect(34, 100, 380, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tesmira Finance"));
    p.setPen(QPen(QColor(255, 255, 255, 120), 1));
    p.drawLine(34, 130, 250, 130);
    // The program font is used for the Chinese lines, as the fixed Latin fonts above may not cover
    // those characters.
    QFont cjk = programFont();
    cjk.setPixelSize(15);
    p.setFont(cjk);
    p.setPen(Qt::white);
    p.drawText(QRect(34, 138, 380, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("汽车费用记账"));
    cjk.setPixelSize(12);
    p.setFont(cjk);
    p.setPen(QColor(220, 235, 250));
    p.drawText(QRect(0, h - 26, w - 12, 20), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("正在启动，请稍候……"));
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.setBrush(Qt::NoBrush);
    // adjusted(0, 0, -1, -1) keeps the 1-pixel frame's right and bottom edges inside the image.
    p.drawRect(img.rect().adjusted(0, 0, -1, -1));
    return QPixmap::fromImage(img);
}

QPixmap drawBackground()
{
    const int w = 1280, h = 800;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, h);
    bg.setColorAt(0, QColor(226, 236, 246));
    bg.setColorAt(1, QColor(180, 202, 226));
    p.fillRect(img.rect(), bg);
    p.setPen(QPen(QColor(255, 255, 255, 70), 2));
    // Lines at 45 degrees every 36 pixels; starting at x = -h makes the lines that begin left of
    // the image still cross its lower-left part.
    for (int x = -h; x < w; x += 36)
        p.drawLine(x, h, x + h, 0);
    // A soft white glow centred at three quarters of the width and a third of the height, fading
    // to nothing at half the width's radius.
    QRadialGradient glow(QPointF(w * 0.75, h * 0.3), w * 0.5);
    glow.setColorAt(0, QColor(255, 255, 255, 110));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(img.rect(), glow);
    QFont mark(QStringLiteral("DejaVu Serif"));
    mark.setPixelSize(120);
    mark.setBold(true);
    p.setFont(mark);
    p.setPen(QColor(255, 255, 255, 120));
    p.drawText(QRect(0, 0, w - 60, h - 40), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Castrel"));
    return QPixmap::fromImage(img);
}

} // namespace

QStringList bitmapResourceNames()
{
    // Sorted because a QHash hands its keys out in no set order.
    QStringList names = toolbarDrawings().keys();
    names.sort();
    return names;
}

QPixmap bitmapResource(const QString &name)
{
    // Cached per normalised name, so " bmp_save " and "BMP_SAVE" share one rendered pixmap; names
    // with no drawing return null before caching and are looked up again on each call.
    static QHash<QString, QPixmap> cache;
    const QString key = name.trimmed().toUpper();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const auto &d = toolbarDrawings();
    auto draw = d.constFind(key);
    if (draw == d.constEnd())
        return {};
    QPixmap pm = render(*draw, kTool);
    cache.insert(key, pm);
    return pm;
}

bool LoadBitmapList(ImageList &list, const QString &names, bool append)
{
    // An empty or all-blank name list returns before the list is cleared, so the caller's list
    // stays as it was.
    if (names.trimmed().isEmpty())
        return false;
    if (!append)
        list.clear();
    // Empty items are skipped, so "BMP_NEW,,BMP_DEL" adds two images.
    for (const QString &raw : names.toUpper().split(QLatin1Char(','))) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        const QPixmap pm = bitmapResource(name);
        // Stops at the first unknown name after showing string 150 with the name; images added
        // before it stay in the list, and a list cleared at the start stays cleared.
        if (pm.isNull()) {
            showInfo(S(150) + QLatin1Char('\n') + QStringLiteral("没有名为“%1”的图片资源").arg(name));
            return false;
        }
        list.push_back(withTransparentCorner(pm));
    }
    return true;
}

QIcon toolbarIcon(const QString &name)
{
    // Goes through the same lookup and corner pass as LoadBitmapList, so an icon and a list image
    // of one name look alike.
    const QPixmap pm = bitmapResource(name);
    return pm.isNull() ? QIcon() : QIcon(withTransparentCorner(pm));
}

QPixmap menuImage(int index)
{
    static QHash<int, QPixmap> cache;
    // Out-of-range indexes return before the list is touched, as menuDrawings().at() requires a
    // valid index.
    if (index < 0 || index >= kMenuImageCount)
        return {};
    auto it = cache.constFind(index);
    if (it != cache.constEnd())
        return *it;
    // Menu images are rendered at 16 pixels from the same 24-unit drawings.
    QPixmap pm = render(menuDrawings().at(index), 16);
    cache.insert(index, pm);
    return pm;
}

QPixmap jpegResource(const QString &name)
{
    static QHash<QString, QPixmap> cache;
    const QString key = name.trimmed().toUpper();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QPixmap pm;
    // Names are compared after trimming and upper-casing, so "backgroud" matches "BACKGROUD"; any
    // other name returns null without caching.
    if (key == QLatin1String("WAITFOR"))
        pm = drawWaitFor();
    else if (key == QLatin1String("BACKGROUD"))
        pm = drawBackground();
    else
        return {};
    cache.insert(key, pm);
    return pm;
}

bool LoadJpegResource(QLabel *control, const QString &name)
{
    // The picture is looked up and cached before the label is checked, so a null label still
    // builds the picture.
    const QPixmap pm = jpegResource(name);
    if (pm.isNull() || !control)
        return false;
    // Scaled contents stretch the fixed-size picture to whatever size the label has.
    control->setScaledContents(true);
    control->setPixmap(pm);
    return true;
}

} // namespace castrel
