// "Remind": a small window that tells something and does not wait for an answer. The device list
// opens one when a device acknowledges a reset; it closes itself after two seconds.
#pragma once

#include "common/address.h"

#include <QDialog>

class QLabel;

namespace nw::gui {

class RemindWindow : public QDialog {
    Q_OBJECT
public:
    // A modeless window owned by `owner` (it goes with it), centred over it; with `close_after_ms`
    // above 0 it closes itself that much later. It is deleted once closed.
    RemindWindow(const QString& text, QWidget* owner, int close_after_ms = 0);
    QLabel* text_label() const { return text_; }

private:
    QLabel* text_;
};

// The reminder of a reset acknowledgement: "Reset Ack from: a.b.c.d", gone after two seconds.
RemindWindow* show_reset_ack(Ipv4 device_ip, QWidget* owner, int close_after_ms = 2000);

} // namespace nw::gui
