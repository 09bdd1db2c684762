#include <string>

#include <gtest/gtest.h>

#include "configservice/reply.h"

using nlohmann::json;

namespace {

// The reply text is written by our own walk; it must stay the library's
// compact text byte for byte, whatever the value holds.
TEST(ReplyText, SameBytesAsTheLibrary) {
    const json cases[] = {
        nullptr, true, false, 0, -7, 2147483647, json(18446744073709551615ull), 1.5, -0.25,
        "", "plain", "quote \" and backslash \\", "tab\tline\nreturn\rbell\x07 nul",
        std::string("nul\0inside", 10), "del\x7f", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        json::array(), json::object(), json::array({1, "a", nullptr, json::object()}),
        json::parse(R"({"b":{"z":"1","a":"2"},"a":[{"data":{"k":"v"},"listIndex":-3,"writable":true}],
                        "\u00e9":"x","ctl\u0001":"\u001f"})"),
        json::binary({1, 2, 3}),
    };
    for (const json& value : cases) EXPECT_EQ(jsonText(value), value.dump()) << value.dump();
}

TEST(ReplyText, TextThatIsNotUtf8LeavesNothingWritten) {
    const json cases[] = {
        json("A\xff" "B"),
        json::object({{"k", "\xc3"}}),
        json::object({{"\xe2\x82", "v"}}),
        json::array({"ok", "\xed\xa0\x80"}),  // a UTF-16 surrogate
        json("\xc0\xaf"),                     // an over-long form
    };
    for (const json& value : cases) {
        Reply reply;
        reply.sendNoMethodReply();
        const std::string before = reply.text();
        EXPECT_THROW(reply.sendJsonReply(value), json::type_error);
        EXPECT_EQ(reply.text(), before);
    }
}

}  // namespace
