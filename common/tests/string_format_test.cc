#include "common/string_format.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatString, FormatsAnyLength) {
    EXPECT_EQ(formatString("%0#4x %s %3u", 0x0du, "RX:", 7u), "0x0d RX:   7");
    EXPECT_EQ(formatString("%s", ""), "");
    // Longer than a fixed buffer would hold: nothing is cut.
    const std::string longText(3000, 'x');
    EXPECT_EQ(formatString("<%s>", longText.c_str()), "<" + longText + ">");
}

}  // namespace
