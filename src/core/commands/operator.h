// The operator as commands see it: messages, questions, progress and blocking work. A command never
// calls a widget; the desktop program implements this with dialogs, the command-line tool with
// flags and terminal prompts, tests with a scripted fake that records what was shown.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

// A text the operator sees: an English format with printf-style %s and %d placeholders (the
// desktop program translates the format, then fills in the arguments), and its arguments as text.
struct OperatorText {
    std::string format;
    std::vector<std::string> args;

    OperatorText() = default;
    OperatorText(std::string f) : format(std::move(f)) {}
    OperatorText(const char* f) : format(f) {}
    OperatorText(std::string f, std::vector<std::string> a) : format(std::move(f)), args(std::move(a)) {}

    // The format with each placeholder (%s, %d, %u, %1..%9 style not used) replaced in order;
    // "%%" is a percent sign. `format_override` replaces the format (a translation).
    std::string render() const;
    std::string render_with(std::string_view translated_format) const;
};

enum class MessageKind { information, warning, error };

// The login dialog: its Login form for logging in, its Authorize form for the UDP operations that
// need the device's user name and password.
struct LoginPrompt {
    std::string model;
    std::string ip;            // dotted
    std::string user_name;     // shown, not editable
    int selected_count = 1;    // "Apply for all selected devices" is disabled when 1
    bool authorize = false;    // the Authorize form
};
// A user name or password given for a login must be shorter than this many bytes (the record's
// fields).
inline constexpr std::size_t kLoginTextLimit = 20;
struct LoginAnswer {
    std::string user_name;
    std::string password;
    bool apply_to_all = false;
};

struct LogoutPrompt {
    std::string model;
    std::string ip;
    int selected_count = 1;
};

struct PasswordPrompt {
    std::string model;
    std::string ip;
    int selected_count = 1;
    std::size_t max_new_length = 20; // 8 for the Lu family
};

// The "Network Setting" dialog, and its form for the two-address model with "IP address 2:". The
// fields hold what the operator typed; a blank address field reads as 0.0.0.0.
struct NetworkForm {
    std::string ip;
    std::string netmask;
    std::string gateway;
    bool dhcp = false;
    std::string host_name;
    std::string ip2; // "IP address 2:", two-address form only; blank when none
};
enum class NetworkField { none, ip, netmask, gateway, host_name, ip2 };
struct NetworkFormProblem {
    OperatorText text;  // shown in a message box
    NetworkField field; // the field the dialog selects afterwards
};
struct NetworkSettingsPrompt {
    std::string model;
    std::string ip; // the device's current address, dotted
    bool two_address = false;
    NetworkForm initial;
    // The dialog's OK rules: nothing when the dialog may close with the form; otherwise the dialog
    // shows the text, selects the field and stays open.
    std::function<std::optional<NetworkFormProblem>(const NetworkForm&)> check;
};

struct PasswordAnswer {
    bool old_is_login_password = false; // the Old Password field was left at its eight blanks
    std::string old_password;           // else the text typed, trimmed of tabs, blanks and asterisks
    std::string new_password;
    bool apply_to_all = false;
};

class Operator {
public:
    virtual ~Operator() = default;

    // A message box with OK.
    virtual void message(const OperatorText& text, MessageKind kind = MessageKind::information) = 0;
    // Yes/No question: true for Yes.
    virtual bool ask_yes_no(const OperatorText& text) = 0;
    // OK/Cancel question: true for OK.
    virtual bool ask_ok_cancel(const OperatorText& text) = 0;

    // Runs a blocking device exchange. The desktop program runs it on a worker thread behind a
    // modal progress view, so the window keeps painting and Cancel sets `cancel`; others run it in
    // place. Returns when `work` has returned.
    virtual void run_blocking(const OperatorText& title,
                              const std::function<void(const std::atomic<bool>& cancel)>& work) = 0;
    // Progress of the work in hand, 0..100, with an optional line of text.
    virtual void progress(int /*percent*/, const OperatorText& /*text*/) {}

    // The login dialog (CLoginDlg); nothing when the operator cancels. Its own input rules (user
    // name and password shorter than 20 characters) are the dialog's.
    virtual std::optional<LoginAnswer> ask_login(const LoginPrompt&) { return std::nullopt; }
    // The logout dialog (CLogoutDlg): nothing on Cancel, else whether to apply to all selected.
    virtual std::optional<bool> ask_logout(const LogoutPrompt&) { return std::nullopt; }
    // The change password dialog (CPasswordDlg); nothing on Cancel.
    virtual std::optional<PasswordAnswer> ask_change_password(const PasswordPrompt&) { return std::nullopt; }

    // The network settings dialog; nothing when the operator cancels. It closes only with a form
    // that passes the prompt's check.
    virtual std::optional<NetworkForm> ask_network_settings(const NetworkSettingsPrompt&) { return std::nullopt; }
    // "Erase Confirming": true for "&Continue", false for "&Quit".
    virtual bool ask_erase_confirm() { return false; }
    // "Erasing Flash": modal until its progress has run through (about 30 seconds) and the
    // operator closed it.
    virtual void show_erasing_flash() {}
};

} // namespace nw
