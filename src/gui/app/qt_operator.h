// The Operator of the desktop program: message boxes, questions, and blocking work on a worker
// thread behind a modal progress dialog so the window keeps painting and Cancel works.
#pragma once

#include "commands/operator.h"

#include <QPointer>
#include <QWidget>

namespace nw::gui {

class QtOperator : public Operator {
public:
    explicit QtOperator(QWidget* parent) : parent_(parent) {}

    void message(const OperatorText& text, MessageKind kind) override;
    bool ask_yes_no(const OperatorText& text) override;
    bool ask_ok_cancel(const OperatorText& text) override;
    void run_blocking(const OperatorText& title,
                      const std::function<void(const std::atomic<bool>& cancel)>& work) override;
    void progress(int percent, const OperatorText& text) override;
    std::optional<LoginAnswer> ask_login(const LoginPrompt& prompt) override;
    std::optional<bool> ask_logout(const LogoutPrompt& prompt) override;
    std::optional<PasswordAnswer> ask_change_password(const PasswordPrompt& prompt) override;
    std::optional<NetworkForm> ask_network_settings(const NetworkSettingsPrompt& prompt) override;
    bool ask_erase_confirm() override;
    void show_erasing_flash() override;

private:
    QPointer<QWidget> parent_;
    std::atomic<int> percent_{-1};
};

} // namespace nw::gui
