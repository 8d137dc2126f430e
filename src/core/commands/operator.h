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

// The buttons of a question. A front end that cannot ask answers with the set's escape button.
enum class Button : unsigned {
    none = 0,
    ok = 1u << 0,
    cancel = 1u << 1,
    yes = 1u << 2,
    no = 1u << 3,
    continue_ = 1u << 4,
    quit = 1u << 5,
    overwrite = 1u << 6,
    skip = 1u << 7,
};
struct Buttons {
    unsigned bits = 0;
    constexpr Buttons() = default;
    constexpr Buttons(Button b) : bits(static_cast<unsigned>(b)) {}
    constexpr bool has(Button b) const { return (bits & static_cast<unsigned>(b)) != 0; }
    friend constexpr Buttons operator|(Buttons a, Buttons b) {
        Buttons r;
        r.bits = a.bits | b.bits;
        return r;
    }
};
constexpr Buttons operator|(Button a, Button b) { return Buttons(a) | Buttons(b); }
// The button that means "do not go on": Cancel, No, Quit or Skip, in that order of preference.
Button escape_button(Buttons buttons);

// A file the operator picks: to open or to save, with a suggested path and name filters
// ("Settings files (*.nwx)").
struct FilePrompt {
    OperatorText title;
    std::string suggested;
    std::vector<std::string> filters;
    bool save = false;
};

class Operator {
public:
    virtual ~Operator() = default;

    // A message box with OK.
    virtual void message(const OperatorText& text, MessageKind kind = MessageKind::information) = 0;
    // A question with the given buttons; the button pressed.
    virtual Button ask(const OperatorText& text, Buttons buttons) = 0;
    // A file to open or save; nothing when the operator cancels (or the front end has no way to
    // pick one: it says so itself).
    virtual std::optional<std::string> pick_file(const FilePrompt& prompt) = 0;

    // Runs a blocking device exchange. The desktop program runs it on a worker thread behind a
    // modal progress view, so the window keeps painting and Cancel sets `cancel`; others run it in
    // place. Returns when `work` has returned.
    virtual void run_blocking(const OperatorText& title,
                              const std::function<void(const std::atomic<bool>& cancel)>& work) = 0;
    // Progress of the work in hand, 0..100, with an optional line of text; safe to call from the
    // work of run_blocking.
    virtual void progress(int percent, const OperatorText& text) = 0;

    // Yes/No and OK/Cancel questions, answered through ask().
    bool ask_yes_no(const OperatorText& text) { return ask(text, Button::yes | Button::no) == Button::yes; }
    bool ask_ok_cancel(const OperatorText& text) { return ask(text, Button::ok | Button::cancel) == Button::ok; }
};

} // namespace nw
