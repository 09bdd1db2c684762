/*
 * Checks how the three parameter bytes of a request become a COM port name, or are refused.
 */
#include "devicelink/lineward/command_records.h"

#include <gtest/gtest.h>

namespace {

// The parameters follow the ten name bytes, at 10 to 12, which makes the request 13 bytes long.
CommandRequest requestWithParams(uint8_t a, uint8_t b, uint8_t c) {
    CommandRequest r;
    r.bytes[10] = a;
    r.bytes[11] = b;
    r.bytes[12] = c;
    r.length = 13;
    return r;
}

// The slash is the character just below '0', so it tests the lower edge of the digit check. A bad
// byte counts only before the first zero: '1', 0, 'x' is still COM1.
TEST(PortNameFromRequest, DigitsUpToTheFirstZero) {
    struct Case {
        uint8_t a, b, c;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {'3', 0, 0, "COM3"},
        {'1', '2', 0, "COM12"},
        {'1', '2', '3', "COM123"},
        {'1', 0, 'x', "COM1"},  // the first zero ends the number
        {0, 0, 0, nullptr},     // byte 10 must be a digit
        {'1', 'x', 0, nullptr},
        {'/', 0, 0, nullptr},
        {'1', '2', '.', nullptr},
    };
    for (const Case& c : cases) {
        auto name = portNameFromRequest(requestWithParams(c.a, c.b, c.c));
        if (c.expected) {
            ASSERT_TRUE(name.has_value()) << c.expected;
            EXPECT_EQ(*name, c.expected);
        } else {
            EXPECT_FALSE(name.has_value()) << int(c.a) << " " << int(c.b) << " " << int(c.c);
        }
    }
}

}  // namespace
