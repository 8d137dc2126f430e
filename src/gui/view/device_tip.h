// CDeviceTipWnd: the device list's own tip, lines separated by ";", shown one second after a show
// request and hidden at once on request.
#pragma once

#include <QTimer>
#include <QWidget>

namespace nw::gui {

class DeviceTip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 1000;
    // Room between the border and the text on every side, the border included.
    static constexpr int kPadding = 5;

    explicit DeviceTip(QWidget* parent);

    void set_text(const QString& text);
    const QString& text() const { return text_; }
    // Moves a hidden tip and shows it after the delay; a visible tip stays as it is.
    void request_show(const QPoint& pos);
    void hide_tip();
    bool pending() const { return timer_.isActive(); }
    QSize tip_size() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QStringList lines_;
    QTimer timer_;
};

} // namespace nw::gui
