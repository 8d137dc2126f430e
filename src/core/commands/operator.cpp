/*
 * Fills the printf-style placeholders of an operator text with its argument strings, and picks the
 * button of a set that declines a question.
 */
#include "commands/operator.h"

namespace nw {

std::string OperatorText::render() const { return render_with(format); }

// Walks the format once and puts each recognised conversion's next argument in as it stands, so
// width and precision are dropped: "%5d of %s" with args {"3","7"} gives "3 of 7".
std::string OperatorText::render_with(std::string_view f) const {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%' || i + 1 >= f.size()) {
            out += f[i];
            continue;
        }
        // A conversion: '%', optional flags/width/precision/length, then its letter.
        std::size_t j = i + 1;
        if (f[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        while (j < f.size() && std::string_view("-+ #0123456789.hlLqjzt").find(f[j]) != std::string_view::npos) ++j;
        if (j < f.size() && std::string_view("sduixXc").find(f[j]) != std::string_view::npos) {
            // A conversion with no argument left writes nothing but still uses up its position.
            if (next < args.size()) out += args[next];
            ++next;
            i = j;
        } else {
            // For an unknown letter only the '%' is copied and the scan goes on after it, so "%y"
            // stays "%y".
            out += f[i];
        }
    }
    return out;
}

} // namespace nw

namespace nw {

Button escape_button(Buttons buttons) {
    for (Button b : {Button::cancel, Button::no, Button::quit, Button::skip})
        if (buttons.has(b)) return b;
    return Button::none;
}

} // namespace nw
