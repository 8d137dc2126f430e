/*
 * A small child widget that paints lines of text in a bordered box and appears only after a
 * single-shot delay. set_text splits the text at ';' and resizes the widget to tip_size.
 * request_show moves a hidden tip and starts the timer, and the timeout raises and shows it.
 * hide_tip stops the timer and hides at once, so it also cancels a pending show.
 */
#include "view/device_tip.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScreen>

namespace nw::gui {

DeviceTip::DeviceTip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("deviceTip"));
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Normal);
    // Height = vertical pixels per logical inch / 6.
    font.setPixelSize(std::max(10, logicalDpiY() / 6));
    setFont(font);
    // Mouse events pass through the tip, so moves over it still reach the list beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setSingleShot(true);
    timer_.setInterval(kDelayMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        raise();
        show();
    });
    hide();
}

void DeviceTip::set_text(const QString& text) {
    text_ = text;
    lines_ = text.split(QLatin1Char(';'));
    resize(tip_size());
    update();
}

QSize DeviceTip::tip_size() const {
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString& line : lines_) widest = std::max(widest, fm.horizontalAdvance(line));
    return {widest + 2 * kPadding, fm.height() * static_cast<int>(lines_.size()) + 2 * kPadding};
}

void DeviceTip::request_show(const QPoint& pos) {
    // A visible tip keeps its place; a pending one only moves, without restarting its delay.
    if (isVisible()) return;
    move(pos);
    if (!timer_.isActive()) timer_.start();
}

void DeviceTip::hide_tip() {
    timer_.stop();
    hide();
}

void DeviceTip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(250, 253, 186));
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QFontMetrics fm(font());
    int y = kPadding + fm.ascent();
    for (const QString& line : lines_) {
        p.drawText(kPadding, y, line);
        y += fm.height();
    }
}

} // namespace nw::gui
