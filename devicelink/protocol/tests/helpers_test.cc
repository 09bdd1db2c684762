/*
 * Table-driven checks of three conversions: hardware word to device type, byte to three-digit
 * text, and text to a 32-bit number with errors written to a stream.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "devicelink/protocol/helpers.h"

namespace {

TEST(Helpers, DeviceTypeFromHardwareWord) {
    const struct {
        uint16_t word, type;
    } cases[] = {
        {0x0000, 0x0000}, {0x0103, 0x0122}, {0x0083, 0x1022},
        {0x1FBF, 0x1566},  // all of bits 0..5 and 8..12 with bit 7
        {0xE040, 0x0000},  // bits 6, 13..15 do not count
        {0x0080, 0x1000},
    };
    // Bit 7 alone gives 0x1000 and 0x0083 gives 0x1022, so bits 0 and 1 together account for
    // 0x0022.
    for (const auto& c : cases) EXPECT_EQ(deviceTypeFromHardwareWord(c.word), c.type) << std::hex << c.word;
}

TEST(Helpers, ByteToDecimal3) {
    EXPECT_EQ(byteToDecimal3(5), "005");
    EXPECT_EQ(byteToDecimal3(42), "042");
    EXPECT_EQ(byteToDecimal3(255), "255");
    // Three digits and the terminator need four bytes. The x filling proves that the call writes
    // the terminator itself.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    byteToDecimal3(0, buffer);
    EXPECT_STREQ(buffer, "000");
}

TEST(Helpers, ToUnsigned) {
    const struct {
        const char* text;
        uint32_t value;
        const char* err;
    } cases[] = {
        {"12abc", 12, ""},
        {"  42", 42, ""},
        {"4294967295", 4294967295u, ""},
        {"-1", 4294967295u, ""},  // wraps to 32 bits
        {"", 0, "Invalid argument: invalid stoul argument\n"},
        {"abc", 0, "Invalid argument: invalid stoul argument\n"},
        {"4294967296", 0, "Out of Range error: stoul argument out of range\n"},
    };
    for (const auto& c : cases) {
        // A fresh stream for each row: success must leave it empty. A failure returns 0, which
        // only the message tells apart from a parsed 0.
        std::ostringstream err;
        EXPECT_EQ(toUnsigned(c.text, err), c.value) << c.text;
        EXPECT_EQ(err.str(), c.err) << c.text;
    }
}

}  // namespace
