// Requests on the virtual COM daemon's control socket, its state file and the replies the
// workstation reads: parse whatever comes, and check that what was taken formats back to the same.
#include "vcom/vcom_protocol.h"
#include "vcom/vcom_state.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Only the text before the first newline is taken as a request line; without a newline, find
    // gives npos and substr keeps the whole text.
    const std::string_view line = std::string_view(text).substr(0, text.find('\n'));

    nw::VcomRequest request;
    nw::VcomError error;
    // A set request's COM number must be in range, and formatting it back must reparse. Patches
    // are compared by applying both to default configs, so two differently written patches with
    // the same effect pass.
    if (nw::parse_vcom_request(line, request, error)) {
        check(error.code == 0);
        if (request.verb == nw::VcomVerb::set) {
            check(request.com >= nw::kMinComNumber && request.com <= nw::kMaxComNumber);
            nw::VcomRequest again;
            check(nw::parse_vcom_request(nw::format_vcom_set(request.com, request.patch), again, error));
            nw::VcomPortConfig a, b;
            request.patch.apply_to(a);
            again.patch.apply_to(b);
            check(a == b);
            nw::VcomPortPatch fields;
            // The config that results must format into fields that parse again.
            check(nw::parse_vcom_fields(nw::format_vcom_config(a), fields, error));
        }
    } else {
        check(error.code != 0 && !error.text.empty());
    }

    // The whole input is also read as a state file; writing its ports and rereading must give the
    // same ports with no problems reported.
    const nw::VcomState state = nw::parse_vcom_state(text);
    const nw::VcomState reread = nw::parse_vcom_state(nw::format_vcom_state(state.ports));
    check(reread.problems.empty() && reread.ports == state.ports);

    if (const auto reply = nw::parse_vcom_reply(line)) (void)nw::split_fields(reply->text);
    // Any value that decodes must survive an encode and a second decode unchanged.
    if (const auto decoded = nw::decode_value(line))
        check(nw::decode_value(nw::encode_value(*decoded)) == *decoded);
    return 0;
}
