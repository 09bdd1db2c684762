#include "command_records.h"

#include <gtest/gtest.h>

namespace {

CommandRequest requestWithParams(uint8_t a, uint8_t b, uint8_t c) {
    CommandRequest r;
    r.bytes[10] = a;
    r.bytes[11] = b;
    r.bytes[12] = c;
    r.length = 13;
    return r;
}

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

TEST(RecordReply, ShortAndLongForms) {
    std::array<uint8_t, cmdsock::kRecordBytes> record{};
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(0xA0 + i);

    struct Case {
        uint16_t format;
        bool alwaysLong;
        size_t size;
    } cases[] = {{2, false, 22}, {0, false, 22}, {3, false, 44}, {5, false, 44}, {0x0100, false, 44},
                 {2, true, 44}};
    for (const Case& c : cases) {
        record[4] = static_cast<uint8_t>(c.format & 0xFF);
        record[5] = static_cast<uint8_t>(c.format >> 8);
        auto reply = recordReply(record, 2, c.alwaysLong);
        ASSERT_EQ(reply.size(), c.size) << c.format;
        EXPECT_EQ(reply[0], 2);
        size_t carried = c.size - 8;
        for (size_t i = 1; i < carried; ++i) EXPECT_EQ(reply[i], record[i]) << i;
        for (size_t i = carried; i < c.size; ++i) EXPECT_EQ(reply[i], 0) << i;
    }
}

TEST(StatusReply, LittleEndian) {
    EXPECT_EQ(statusReply(0x000C), (std::vector<uint8_t>{0x0C, 0x00}));
    EXPECT_EQ(statusReply(0x0110), (std::vector<uint8_t>{0x10, 0x01}));
}

}  // namespace
