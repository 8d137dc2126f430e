/*
 * Checks that OperatorText puts its arguments into each %-placeholder in order. It turns %% into
 * one percent sign, keeps a lone trailing %, drops conversion flags such as %.2hx, and renders a
 * missing argument as empty.
 */
#include "commands/operator.h"

#include <gtest/gtest.h>

namespace nw {
namespace {

TEST(OperatorText, PlaceholdersFilledInOrder) {
    struct Case {
        OperatorText text;
        const char* rendered;
    } cases[] = {
        {{"Connect Failed by %s", {"NS-2104 198.18.1.10"}}, "Connect Failed by NS-2104 198.18.1.10"},
        {{"Enter an integer between %d and %d.", {"10", "1000"}}, "Enter an integer between 10 and 1000."},
        {{"Reset Ack from: %d.%d.%d.%d", {"198", "18", "1", "9"}}, "Reset Ack from: 198.18.1.9"},
        {{"100%% done, %s", {"ok"}}, "100% done, ok"},
        {{"missing %s and %s", {"one"}}, "missing one and "},
        {{"a trailing %", {}}, "a trailing %"},
        {{"%.2hx keeps its flags", {"0a"}}, "0a keeps its flags"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text.render(), c.rendered) << c.text.format;
    const OperatorText t{"Login %s failed", {"NS"}};
    // render_with puts the same stored arguments into a different format string.
    EXPECT_EQ(t.render_with("登录 %s 失败"), "登录 NS 失败");
}

} // namespace
} // namespace nw
