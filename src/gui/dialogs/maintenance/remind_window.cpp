/*
 * A small modeless notice with one OK button. It deletes itself when closed, is centred over its
 * owner's top-level window, and can be closed by a one-shot timer. show_reset_ack builds the text
 * from the device address and shows it.
 */
#include "dialogs/maintenance/remind_window.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace nw::gui {

RemindWindow::RemindWindow(const QString& text, QWidget* owner, int close_after_ms) : QDialog(owner) {
    setObjectName(QStringLiteral("remindWindow"));
    setWindowTitle(tr("Remind"));
    setModal(false);
    // Closing frees the window, so a returned pointer must not be used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    text_ = new QLabel(text, this);
    text_->setAlignment(Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = new QPushButton(QCoreApplication::translate("nw", "&OK"), this);
    ok->setDefault(true);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    buttons->setCenterButtons(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
    setMinimumWidth(260);
    adjustSize();
    if (owner) {
        const QRect over = owner->window()->frameGeometry();
        // The owner's frame centre minus this window's own centre gives the position at which the
        // two centres meet.
        move(over.center() - rect().center());
    }
    if (close_after_ms > 0) QTimer::singleShot(close_after_ms, this, &QWidget::close);
}

RemindWindow* show_reset_ack(Ipv4 device_ip, QWidget* owner, int close_after_ms) {
    const auto b = ipv4_octets(device_ip);
    auto* window = new RemindWindow(
        RemindWindow::tr("Reset Ack from: %1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]), owner,
        close_after_ms);
    window->show();
    return window;
}

} // namespace nw::gui
