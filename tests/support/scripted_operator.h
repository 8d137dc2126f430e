// An Operator for tests: records every message and question in order, answers questions from a
// script, and runs blocking work in place.
#pragma once

#include "commands/operator.h"

#include <deque>
#include <string>
#include <vector>

namespace nw::testing {

class ScriptedOperator : public Operator {
public:
    struct Shown {
        std::string kind; // "message", "yes_no", "ok_cancel", "blocking"
        std::string text; // rendered English text
        std::string format;
    };

    // Answers for the next questions, in order; a question without a scripted answer gets `fallback`.
    std::deque<bool> answers;
    bool fallback = false;
    std::vector<Shown> shown;
    bool cancel_blocking = false; // run_blocking work sees cancel set
    // Answers of the dialogs, in order; an empty queue answers Cancel.
    std::deque<LoginAnswer> login_answers;
    std::deque<bool> logout_answers;
    std::deque<PasswordAnswer> password_answers;
    std::vector<LoginPrompt> login_prompts;
    std::vector<PasswordPrompt> password_prompts;
    // The network settings dialog: each form is typed in turn and OK clicked; a form the dialog's
    // check refuses shows its message (recorded) and the next one is typed. No form left: Cancel.
    std::deque<NetworkForm> network_forms;
    std::vector<NetworkSettingsPrompt> network_prompts;
    std::deque<bool> erase_confirm_answers; // "&Continue" (true) or "&Quit"; empty: Quit
    int erasing_flash_shown = 0;

    void message(const OperatorText& text, MessageKind) override { shown.push_back({"message", text.render(), text.format}); }
    bool ask_yes_no(const OperatorText& text) override {
        shown.push_back({"yes_no", text.render(), text.format});
        return next_answer();
    }
    bool ask_ok_cancel(const OperatorText& text) override {
        shown.push_back({"ok_cancel", text.render(), text.format});
        return next_answer();
    }
    void run_blocking(const OperatorText& title, const std::function<void(const std::atomic<bool>&)>& work) override {
        shown.push_back({"blocking", title.render(), title.format});
        std::atomic<bool> cancel{cancel_blocking};
        work(cancel);
    }

    std::optional<LoginAnswer> ask_login(const LoginPrompt& prompt) override {
        login_prompts.push_back(prompt);
        shown.push_back({"login", prompt.authorize ? "Authorize" : "Login", ""});
        if (login_answers.empty()) return std::nullopt;
        LoginAnswer a = login_answers.front();
        login_answers.pop_front();
        return a;
    }
    std::optional<bool> ask_logout(const LogoutPrompt&) override {
        shown.push_back({"logout", "Logout", ""});
        if (logout_answers.empty()) return std::nullopt;
        const bool a = logout_answers.front();
        logout_answers.pop_front();
        return a;
    }
    std::optional<PasswordAnswer> ask_change_password(const PasswordPrompt& prompt) override {
        password_prompts.push_back(prompt);
        shown.push_back({"password", "Change Password", ""});
        if (password_answers.empty()) return std::nullopt;
        PasswordAnswer a = password_answers.front();
        password_answers.pop_front();
        return a;
    }

    std::optional<NetworkForm> ask_network_settings(const NetworkSettingsPrompt& prompt) override {
        network_prompts.push_back(prompt);
        shown.push_back({"network", "Network Setting", ""});
        while (!network_forms.empty()) {
            NetworkForm form = network_forms.front();
            network_forms.pop_front();
            const auto problem = prompt.check ? prompt.check(form) : std::nullopt;
            if (!problem) return form;
            message(problem->text, MessageKind::warning);
        }
        return std::nullopt;
    }
    bool ask_erase_confirm() override {
        shown.push_back({"erase_confirm", "Erase Confirming", ""});
        if (erase_confirm_answers.empty()) return false;
        const bool a = erase_confirm_answers.front();
        erase_confirm_answers.pop_front();
        return a;
    }
    void show_erasing_flash() override {
        shown.push_back({"erasing_flash", "Erasing Flash", ""});
        ++erasing_flash_shown;
    }

    // The texts of messages and questions (not dialogs or blocking work), in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& s : shown)
            if (s.kind == "message" || s.kind == "yes_no" || s.kind == "ok_cancel") out.push_back(s.text);
        return out;
    }

private:
    bool next_answer() {
        if (answers.empty()) return fallback;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace nw::testing
