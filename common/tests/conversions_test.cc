/*
 * Checks the conversions from text to 32-bit numbers: values at the limits, the position where
 * reading stopped, the type and text of the exceptions, and the strict forms.
 */
#include "common/conversions.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Conversions, Int32WithThirtyTwoBitRange) {
    struct Case { const char* text; int32_t value; size_t pos; };
    // The position counts blanks and sign too: "  -7x" stops at index 4, the x.
    const Case cases[] = {
        {"12", 12, 2}, {"  -7x", -7, 4}, {"+3", 3, 2},
        {"2147483647", 2147483647, 10}, {"-2147483648", INT32_MIN, 11},
    };
    for (const auto& c : cases) {
        size_t pos = 0;
        EXPECT_EQ(toInt32(c.text, &pos), c.value) << c.text;
        EXPECT_EQ(pos, c.pos) << c.text;
    }
}

TEST(Conversions, Int32Failures) {
    // " + 1" fails because a digit must follow the sign directly.
    for (const char* bad : {"", "x1", "-", " + 1"}) {
        try {
            toInt32(bad);
            FAIL() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "invalid stoi argument");
        }
    }
    // The first two lie one past each 32-bit limit and would still fit a 64-bit long, so they test
    // the narrower range; the last is too large for 64 bits as well.
    for (const char* big : {"2147483648", "-2147483649", "99999999999999999999999"}) {
        try {
            toInt32(big);
            FAIL() << big;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "stoi argument out of range");
        }
    }
}

TEST(Conversions, UInt32Is32BitsWide) {
    EXPECT_EQ(toUInt32("4294967295"), 4294967295u);
    EXPECT_EQ(toUInt32("-1"), 4294967295u);  // strtoul wraps negatives
    EXPECT_EQ(toUInt32(" 12abc"), 12u);
    try {
        toUInt32("4294967296");
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoul argument out of range");
    }
    try {
        toUInt32("abc");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stoul argument");
    }
}

TEST(Conversions, StrictRejectsTrailingText) {
    // Blanks after the number are accepted even by the strict form.
    EXPECT_EQ(toInt32Strict(" 42 "), 42);
    EXPECT_THROW(toInt32Strict("42a"), std::invalid_argument);
    EXPECT_THROW(toUInt32Strict("1.5"), std::invalid_argument);
}
