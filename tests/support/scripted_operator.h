// An Operator for tests: records every message, question and form in order, answers questions
// from a script, answers each form from its own queue, and runs blocking work in place.
#pragma once

#include "commands/device_actions.h"
#include "commands/firmware.h"
#include "commands/forms.h"
#include "commands/login_commands.h"
#include "commands/network_settings.h"
#include "commands/parameter.h"
#include "commands/operator.h"
#include "commands/settings_file.h"
#include "commands/port_sheet.h"
#include "commands/snmp.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace nw::testing {

struct Shown {
    std::string kind; // "message", "yes_no", "ok_cancel", "question", "blocking", "pick_file", or a form's
    std::string text; // rendered English text
    std::string format;
};

inline const OperatorText& problem_text(const OperatorText& text) { return text; }

// A form answered from a queue: each answer is tried in turn against the prompt's check (a refused
// one shows its text and the next is tried, as a dialog stays open); an empty queue cancels.
template <class Prompt> class ScriptedForm : public Form<Prompt> {
public:
    using Answer = typename Prompt::Answer;
    ScriptedForm(std::vector<Shown>& shown, const char* kind, std::function<std::string(const Prompt&)> label)
        : shown_(shown), kind_(kind), label_(std::move(label)) {}
    // The queue and the prompts of another (the record of what was shown is the operator's).
    void take_script(const ScriptedForm& other) {
        answers = other.answers;
        prompts = other.prompts;
    }

    std::deque<Answer> answers;
    std::vector<Prompt> prompts;

    std::optional<Answer> ask(const Prompt& prompt) override {
        prompts.push_back(prompt);
        shown_.push_back({kind_, label_(prompt), ""});
        while (!answers.empty()) {
            Answer a = answers.front();
            answers.pop_front();
            // A dialog that keeps what was typed even when it stays open.
            if constexpr (requires { prompt.remember(a); }) {
                if (prompt.remember) prompt.remember(a);
            }
            if constexpr (requires { prompt.check(a); }) {
                if (const auto problem = prompt.check(a)) {
                    const OperatorText& text = problem_text(*problem);
                    shown_.push_back({"message", text.render(), text.format});
                    continue;
                }
            }
            return a;
        }
        return std::nullopt;
    }

private:
    std::vector<Shown>& shown_;
    const char* kind_;
    std::function<std::string(const Prompt&)> label_;
};

// The COM port sheet answered by scripts: each script gets the sheet, may show pages and change
// their controls as an operator would, and answers (nothing: Cancel). An answer is taken only when
// the sheet's OK passes, as the sheet stays open otherwise; a refused one counts as Cancel here.
class ScriptedSheet : public Form<PortSheetPrompt> {
public:
    using Script = std::function<std::optional<PortSheetAnswer>(PortSheet&)>;
    explicit ScriptedSheet(std::vector<Shown>& shown) : shown_(shown) {}
    void take_script(const ScriptedSheet& other) {
        scripts = other.scripts;
        titles = other.titles;
    }

    std::deque<Script> scripts;
    std::vector<std::string> titles;

    std::optional<PortSheetAnswer> ask(const PortSheetPrompt& prompt) override {
        titles.push_back(prompt.title.render());
        shown_.push_back({"com_port", prompt.title.render(), prompt.title.format});
        if (scripts.empty()) return std::nullopt;
        Script script = scripts.front();
        scripts.pop_front();
        auto answer = script(*prompt.sheet);
        if (answer && prompt.sheet->accept()) return std::nullopt;
        if (answer) prompt.sheet->apply_to_same_model = answer->apply_to_same_model;
        return answer;
    }

private:
    std::vector<Shown>& shown_;
};

class ScriptedOperator : public Operator {
public:
    using Shown = testing::Shown;

    // Answers for the next questions, in order (true: the first, "positive" button of the set); a
    // question without a scripted answer gets `fallback`.
    std::deque<bool> answers;
    bool fallback = false;
    std::vector<Shown> shown;
    bool cancel_blocking = false; // run_blocking work sees cancel set
    std::deque<std::string> picked_files; // pick_file answers; empty: cancelled
    std::vector<std::pair<int, std::string>> progress_seen;

    // The forms, each with its queue of answers and the prompts it was shown.
    ScriptedForm<LoginPrompt> login{shown, "login", [](const LoginPrompt& p) -> std::string { return p.authorize ? "Authorize" : "Login"; }};
    ScriptedForm<LogoutPrompt> logout{shown, "logout", [](const LogoutPrompt&) { return "Logout"; }};
    ScriptedForm<PasswordPrompt> password{shown, "password", [](const PasswordPrompt&) { return "Change Password"; }};
    ScriptedForm<NetworkSettingsPrompt> network{shown, "network", [](const NetworkSettingsPrompt&) { return "Network Setting"; }};
    ScriptedForm<EraseConfirmPrompt> erase_confirm{shown, "erase_confirm", [](const EraseConfirmPrompt&) { return "Erase Confirming"; }};
    ScriptedForm<ErasingFlashPrompt> erasing_flash{shown, "erasing_flash", [](const ErasingFlashPrompt&) { return "Erasing Flash"; }};
    ScriptedForm<ExportPrompt> export_form{shown, "export", [](const ExportPrompt&) { return "Export Setting"; }};
    ScriptedForm<ImportPrompt> import_form{shown, "import", [](const ImportPrompt&) { return "Import Setting"; }};
    ScriptedForm<SnmpPrompt> snmp{shown, "snmp", [](const SnmpPrompt&) { return "SNMP Setting"; }};
    ScriptedSheet com_port{shown};
    ScriptedForm<FirmwareDownloadPrompt> firmware{shown, "firmware", [](const FirmwareDownloadPrompt&) { return "Upgrade from Disk"; }};
    ScriptedForm<ParameterFilePrompt> parameter_file{shown, "parameter_file", [](const ParameterFilePrompt&) { return "Download Parameter File from Disk"; }};
    ScriptedForm<FtpLoginPrompt> ftp_login{shown, "ftp_login", [](const FtpLoginPrompt&) { return "Authorize"; }};
    FormSet forms;

    ScriptedOperator() {
        forms.provide<ParameterFilePrompt>(parameter_file);
        forms.provide<FtpLoginPrompt>(ftp_login);
        forms.provide<FirmwareDownloadPrompt>(firmware);
        forms.provide<ExportPrompt>(export_form);
        forms.provide<ImportPrompt>(import_form);
        forms.provide<LoginPrompt>(login);
        forms.provide<LogoutPrompt>(logout);
        forms.provide<PasswordPrompt>(password);
        forms.provide<NetworkSettingsPrompt>(network);
        forms.provide<EraseConfirmPrompt>(erase_confirm);
        forms.provide<ErasingFlashPrompt>(erasing_flash);
        forms.provide<SnmpPrompt>(snmp);
        forms.provide<PortSheetPrompt>(com_port);
        erasing_flash.answers.assign(1000, true); // it only says it was closed
    }
    ScriptedOperator(const ScriptedOperator&) = delete;
    // Takes another's script and record (tests start a case afresh by assigning a new one).
    ScriptedOperator& operator=(const ScriptedOperator& other) {
        answers = other.answers;
        fallback = other.fallback;
        shown = other.shown;
        cancel_blocking = other.cancel_blocking;
        picked_files = other.picked_files;
        progress_seen = other.progress_seen;
        login.take_script(other.login);
        logout.take_script(other.logout);
        password.take_script(other.password);
        network.take_script(other.network);
        erase_confirm.take_script(other.erase_confirm);
        erasing_flash.take_script(other.erasing_flash);
        export_form.take_script(other.export_form);
        import_form.take_script(other.import_form);
        snmp.take_script(other.snmp);
        com_port.take_script(other.com_port);
        firmware.take_script(other.firmware);
        parameter_file.take_script(other.parameter_file);
        ftp_login.take_script(other.ftp_login);
        return *this;
    }
    int erasing_flash_shown() const { return static_cast<int>(erasing_flash.prompts.size()); }

    void message(const OperatorText& text, MessageKind) override { shown.push_back({"message", text.render(), text.format}); }
    Button ask(const OperatorText& text, Buttons buttons) override {
        const bool yes_no = buttons.has(Button::yes) && buttons.has(Button::no);
        const bool ok_cancel = buttons.has(Button::ok) && buttons.has(Button::cancel);
        shown.push_back({yes_no ? "yes_no" : ok_cancel ? "ok_cancel" : "question", text.render(), text.format});
        if (!next_answer()) return escape_button(buttons);
        for (Button b : {Button::yes, Button::ok, Button::continue_, Button::overwrite})
            if (buttons.has(b)) return b;
        return escape_button(buttons);
    }
    std::optional<std::string> pick_file(const FilePrompt& prompt) override {
        shown.push_back({"pick_file", prompt.title.render(), prompt.title.format});
        if (picked_files.empty()) return std::nullopt;
        std::string f = picked_files.front();
        picked_files.pop_front();
        return f;
    }
    void run_blocking(const OperatorText& title, const std::function<void(const std::atomic<bool>&)>& work) override {
        shown.push_back({"blocking", title.render(), title.format});
        std::atomic<bool> cancel{cancel_blocking};
        work(cancel);
    }
    void progress(int percent, const OperatorText& text) override { progress_seen.emplace_back(percent, text.render()); }

    // The texts of messages and questions (not forms or blocking work), in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& s : shown)
            if (s.kind == "message" || s.kind == "yes_no" || s.kind == "ok_cancel" || s.kind == "question")
                out.push_back(s.text);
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
