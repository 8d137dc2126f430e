/*
 * Draws every toolbar picture, the program icon and the splash image with QPainter at run time
 * instead of loading files. draw sends each ToolIcon to its own drawing on a transparent 32x32
 * pixmap, using a few shared helpers (screen, device box, arrow, padlock, waves) and three
 * colours. tool_icon pairs that pixmap with a faded copy from disabled_pixmap for the Disabled
 * state. splash_pixmap reuses app_icon, so both show the same mark.
 */
#include "app/icons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace nw::gui {

namespace {

// Every coordinate in the helpers and in draw assumes this 32x32 canvas.
constexpr int kSize = 32;
const QColor kInk(40, 70, 110);
const QColor kAccent(64, 128, 64);
const QColor kWarm(200, 110, 30);

// A new QPixmap's content is undefined, so it is filled transparent before any drawing.
QPixmap blank() {
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    return pm;
}

void screen(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(225, 235, 245));
    p.drawRoundedRect(r, 2, 2);
}

// The firmware picture, a rounded box with two dots, in the lower middle of the canvas.
void device_box(QPainter& p) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(210, 225, 240));
    p.drawRoundedRect(QRectF(4, 10, 24, 14), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(9, 17), 2, 2);
    p.drawEllipse(QPointF(15, 17), 2, 2);
}

// Draws a shaft from `from` to `to` and a filled triangular head whose tip lies 3 pixels past `to`
// and whose base, 5 pixels back, is 10 pixels wide.
void arrow(QPainter& p, QPointF from, QPointF to, const QColor& color) {
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    // d is the unit direction. The max with 1.0 avoids dividing by zero when the two points
    // coincide. Example: (22,2) to (22,14) gives d = (0,1) and n = (-1,0), so the head is (22,17),
    // (17,9), (27,9).
    const QPointF d = (to - from) / std::max(1.0, std::hypot((to - from).x(), (to - from).y()));
    const QPointF n(-d.y(), d.x());
    QPainterPath head;
    head.moveTo(to + d * 3);
    head.lineTo(to - d * 5 + n * 5);
    head.lineTo(to - d * 5 - n * 5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(head);
}

// The shackle is drawn before the body, so the body covers the arc's lower ends. Open moves the
// shackle right and 1 pixel up and gives the body a paler fill.
void padlock(QPainter& p, bool open) {
    p.setPen(QPen(kInk, 3));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree counterclockwise from three o'clock, so 0 to 180*16
    // is the upper half of the ellipse.
    if (open) p.drawArc(QRectF(14, 3, 12, 14), 0, 180 * 16);
    else p.drawArc(QRectF(10, 4, 12, 14), 0, 180 * 16);
    p.setPen(QPen(kInk, 2));
    p.setBrush(open ? QColor(240, 220, 150) : QColor(235, 200, 90));
    p.drawRoundedRect(QRectF(7, 13, 18, 15), 2, 2);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(16, 20), 2, 2);
}

void waves(QPainter& p, const QColor& color) {
    p.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // The radii are 5, 10 and 15 around (16,22). Each arc spans 45 to 135 degrees, the top
        // quarter, so the three rise above the dot at (16,23).
        const double r = 5 + 5 * i;
        p.drawArc(QRectF(16 - r, 22 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(16, 23), 3, 3);
}

// Each ToolIcon enumerator has a case. A value without one would return the transparent blank
// pixmap.
QPixmap draw(ToolIcon which) {
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (which) {
    case ToolIcon::rescan:
        p.setPen(QPen(kInk, 3));
        p.setBrush(QColor(225, 240, 250));
        p.drawEllipse(QPointF(13, 13), 8, 8);
        p.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(19, 19), QPointF(28, 28));
        p.setPen(QPen(kAccent, 2));
        // A 270-degree arc starting at 30 degrees leaves a gap, so the accent ring inside the lens
        // reads as a circular arrow.
        p.drawArc(QRectF(8, 8, 10, 10), 30 * 16, 270 * 16);
        break;
    case ToolIcon::network:
        p.setPen(QPen(kInk, 2));
        p.drawLine(16, 9, 16, 16);
        p.drawLine(6, 16, 26, 16);
        p.drawLine(6, 16, 6, 22);
        p.drawLine(26, 16, 26, 22);
        p.setBrush(QColor(210, 225, 240));
        p.drawRect(QRectF(10, 3, 12, 7));
        p.drawRect(QRectF(1, 22, 10, 7));
        p.drawRect(QRectF(21, 22, 10, 7));
        break;
    case ToolIcon::locate:
        p.setPen(QPen(kWarm, 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 16), 12, 12);
        p.drawEllipse(QPointF(16, 16), 6, 6);
        p.setBrush(kWarm);
        p.drawEllipse(QPointF(16, 16), 2, 2);
        p.drawLine(16, 1, 16, 7);
        p.drawLine(16, 25, 16, 31);
        p.drawLine(1, 16, 7, 16);
        p.drawLine(25, 16, 31, 16);
        break;
    case ToolIcon::browser:
        p.setPen(QPen(kInk, 2));
        p.setBrush(QColor(200, 225, 245));
        p.drawEllipse(QPointF(16, 16), 13, 13);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(10, 3, 12, 26));
        p.drawLine(3, 16, 29, 16);
        p.drawLine(6, 9, 26, 9);
        p.drawLine(6, 23, 26, 23);
        break;
    case ToolIcon::firmware:
        device_box(p);
        arrow(p, QPointF(22, 2), QPointF(22, 14), kAccent);
        break;
    case ToolIcon::login:
        padlock(p, false);
        break;
    case ToolIcon::logout:
        padlock(p, true);
        break;
    case ToolIcon::com_port:
        p.setPen(QPen(kInk, 2));
        p.setBrush(QColor(210, 225, 240));
        {
            QPainterPath d;
            d.moveTo(3, 9);
            d.lineTo(29, 9);
            d.lineTo(25, 23);
            d.lineTo(7, 23);
            d.closeSubpath();
            p.drawPath(d);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        // Five holes in the upper row and four in the lower, 4 pixels apart, staggered by 2 pixels
        // inside the trapezoid.
        for (int i = 0; i < 5; ++i) p.drawEllipse(QPointF(8 + 4 * i, 14), 1.3, 1.3);
        for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(10 + 4 * i, 18.5), 1.3, 1.3);
        break;
    case ToolIcon::import_settings:
        screen(p, QRectF(3, 14, 26, 15));
        // Import points down into the screen and export points up out of it, in different colours.
        arrow(p, QPointF(16, 1), QPointF(16, 14), kAccent);
        break;
    case ToolIcon::export_settings:
        screen(p, QRectF(3, 14, 26, 15));
        arrow(p, QPointF(16, 18), QPointF(16, 4), kWarm);
        break;
    case ToolIcon::telnet:
        p.setPen(QPen(kInk, 2));
        p.setBrush(QColor(30, 40, 50));
        p.drawRoundedRect(QRectF(2, 5, 28, 22), 2, 2);
        p.setPen(QPen(QColor(120, 230, 120), 2));
        p.drawLine(7, 12, 12, 16);
        p.drawLine(12, 16, 7, 20);
        p.drawLine(14, 21, 22, 21);
        break;
    case ToolIcon::linkora:
        waves(p, kAccent);
        break;
    case ToolIcon::linkora_un:
        waves(p, QColor(150, 150, 150));
        p.setPen(QPen(QColor(200, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(5, 5, 27, 27);
        break;
    }
    return pm;
}

} // namespace

QPixmap disabled_pixmap(const QPixmap& normal) {
    // One rule for every picture: grey by luminance, lifted into the light end of the scale so
    // dark lines and pale fills both fade, and half the opacity. The style's own derivation keeps
    // the dark lines dark, and a pale picture then looks enabled.
    QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // Example: white (255,255,255) gives luminance 255 and grey 240. Black gives luminance
            // 0 and grey 150. The output grey always stays between 150 and 240.
            const int luminance = (qRed(c) * 11 + qGreen(c) * 16 + qBlue(c) * 5) / 32;
            const int grey = 150 + luminance * 90 / 255;
            // An opaque pixel (alpha 255) ends with alpha 114. A transparent one stays
            // transparent.
            line[x] = qRgba(grey, grey, grey, qAlpha(c) * 45 / 100);
        }
    }
    return QPixmap::fromImage(image);
}

// The Disabled pixmap is derived from the same drawing, so the two states always match in shape.
QIcon tool_icon(ToolIcon which) {
    QIcon icon;
    const QPixmap normal = draw(which);
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(disabled_pixmap(normal), QIcon::Disabled);
    return icon;
}

// Drawn at 64x64 so it also serves the splash. The three white strokes go up, diagonally down and
// up again on a dark rounded square.
QIcon app_icon() {
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(kInk);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(16, 46, 16, 18);
    p.drawLine(16, 18, 48, 46);
    p.drawLine(48, 46, 48, 18);
    return QIcon(pm);
}

QPixmap splash_pixmap() {
    QPixmap pm(420, 200);
    pm.fill(QColor(245, 248, 252));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 2));
    // The 2-pixel frame is inset by 1 on the left and top and 2 on the right and bottom, so the
    // whole pen stays inside the pixmap.
    p.drawRect(pm.rect().adjusted(1, 1, -2, -2));
    // The 64-pixel icon at x 24 ends at x 88, and both text lines start at x 104, right of it.
    p.drawPixmap(24, 60, app_icon().pixmap(64, 64));
    QFont title = p.font();
    title.setPixelSize(26);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(104, 58, 300, 36), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Nodeweave Utility"));
    QFont small = p.font();
    small.setPixelSize(14);
    small.setBold(false);
    p.setFont(small);
    p.setPen(kAccent);
    p.drawText(QRect(104, 96, 300, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("V5.20"));
    return pm;
}

} // namespace nw::gui
