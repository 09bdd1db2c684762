/*
 * Pins the wire bytes of the CRC routines and the frame builders, so a change in field order,
 * length or byte order shows up here. Each frame test builds into a 256-byte buffer, checks the
 * returned length and then compares the leading bytes with literal values. Where the CRC tail is
 * checked, crcMatches does it, which the second CRC test ties to crc16 and appendCrc.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devicelink/protocol/crc16.h"
#include "devicelink/protocol/frames.h"
#include "devicelink/protocol/telegram_format.h"

namespace {

std::vector<uint8_t> bytes(const uint8_t* p, std::size_t n) { return std::vector<uint8_t>(p, p + n); }

TEST(Crc16, KnownValues) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The result carries the first wire byte in its high byte: 0x4B37 goes out as 37 4B.
    EXPECT_EQ(crc16(check, sizeof check), 0x374B);
    // With no bytes the result is the start value of the CRC, which reads the same in either byte
    // order.
    EXPECT_EQ(crc16(check, 0), 0xFFFF);
    const uint8_t one[] = {0x00};
    EXPECT_EQ(crc16(one, 1), 0xBF40);  // CRC 0x40BF, low byte first
}

TEST(Crc16, AppendAndCheckInWireOrder) {
    // A 9-byte frame: the CRC covers its first 7 bytes.
    uint8_t f[9] = {'1', 9, '3', '4', '5', '6', '7', 0, 0};
    // No size is passed: the length comes from byte 1, so the 9 must be in place first. It puts
    // the CRC at bytes 7 and 8.
    appendCrc(f);
    uint16_t crc = crc16(f, 7);
    EXPECT_EQ(f[7], crc >> 8);
    EXPECT_EQ(f[8], crc & 0xFF);
    EXPECT_TRUE(crcMatches(f));
    f[3] ^= 1;
    EXPECT_FALSE(crcMatches(f));
}

TEST(Frames, AcknowledgeAndLiveReplyAsOnTheWire) {
    uint8_t out[256];
    ASSERT_EQ(buildAckFrame(out, 17), 7u);
    EXPECT_EQ(bytes(out, 5), (std::vector<uint8_t>{0xE8, 0x07, 0xFF, 0x11, 0x00}));
    EXPECT_TRUE(crcMatches(out));
    ASSERT_EQ(buildLiveReplyFrame(out, 255, 5), 8u);
    EXPECT_EQ(bytes(out, 6), (std::vector<uint8_t>{0xE8, 0x08, 0xFF, 0xFF, 0x04, 0x05}));
    EXPECT_TRUE(crcMatches(out));
}

TEST(Frames, SequencedFrames) {
    uint8_t out[256];
    ASSERT_EQ(buildCommandFrame(out, 9, 3, 0xC0, 7, 0x0101), 12u);
    EXPECT_EQ(bytes(out, 10), (std::vector<uint8_t>{0xE8, 12, 9, 3, 2, 0xC0, 32, 7, 0x01, 0x01}));
    ASSERT_EQ(buildParameterQueryFrame(out, 4, 255, 143), 9u);
    EXPECT_EQ(bytes(out, 7), (std::vector<uint8_t>{0xE8, 9, 4, 255, 6, 143, 0}));

    // Time synchronisation: seconds of the tick, then (tick % 1000) * 1000 cut to 16 bits.
    ASSERT_EQ(buildTimeSyncFrame(out, 1, 2, 2, 70123), 14u);
    EXPECT_EQ(bytes(out, 10), (std::vector<uint8_t>{0xE8, 14, 1, 2, 3, 2, 70, 0, 0, 0}));
    // 123 * 1000 = 123000 does not fit 16 bits; less 65536 it leaves 57464 (0xE078), sent as 78
    // E0.
    EXPECT_EQ(out[10] | (out[11] << 8), (123 * 1000) & 0xFFFF);
    EXPECT_TRUE(crcMatches(out));

    uint8_t packet[244];
    for (int i = 0; i < 244; ++i) packet[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(buildParameterWriteFrame(out, 5, 6, packet), 252u);
    EXPECT_EQ(bytes(out, 6), (std::vector<uint8_t>{0xE8, 252, 5, 6, 0x80, 0}));
    // The packet fills bytes 6..249, which leaves 250 and 251 for the CRC.
    EXPECT_EQ(0, std::memcmp(out + 6, packet, 244));
    EXPECT_TRUE(crcMatches(out));
}

TEST(Frames, SequenceNumbersSkipZeroAnd255) {
    const struct {
        uint8_t in, out;
    } cases[] = {{0, 1}, {1, 2}, {253, 254}, {254, 1}, {255, 1}};
    // 0 is a valid input, because the link's first sequenced telegram carries it, but counting on
    // from 254 or 255 goes to 1.
    for (const auto& c : cases) EXPECT_EQ(nextSequence(c.in), c.out) << int(c.in);
}

}  // namespace
