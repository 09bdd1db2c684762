// The image cut into parameter-write packets, in both forms.
#include <gtest/gtest.h>

#include <vector>

#include "devicelink/paramimage/image_packets.h"
#include "devicelink/paramimage/tests/recording_log.h"

namespace paramimage {
namespace {

// Each byte is 1 plus a remainder modulo 251, so the values run from 1 to 251 and 0 does not
// occur: a zero seen in a packet must be padding. Bytes 240 apart differ, as do the stations, so a
// block taken from the wrong offset shows up.
ParameterImage patterned() {
    ParameterImage img;
    for (int s = 0; s < kStations; ++s)
        for (int i = 0; i < kBytesPerStation; ++i)
            img.stations[s].bytes[i] = static_cast<uint8_t>(1 + (i * 7 + s * 13) % 251);
    return img;
}

struct Sent {
    std::vector<std::array<uint8_t, kPacketBytes>> packets;
    WriteSequence after;
};

// Calls nextImagePacket until it clears kWriteImage. The archive flag is set as well, so that a
// test can see it survive, and the guard of 64 calls ends the loop if the image flag is not
// cleared.
Sent sendAll(const ParameterImage& img, uint8_t count, ImageForm form, RecordingLog& log) {
    Sent out;
    out.after.writeSequenceFlags = kWriteImage | kWriteArchive;
    for (int guard = 0; guard < 64 && (out.after.writeSequenceFlags & kWriteImage); ++guard) {
        std::array<uint8_t, kPacketBytes> p;
        // The filler makes a byte that the packet builder leaves unwritten differ from the zero
        // padding the tests expect.
        p.fill(0xEE);
        nextImagePacket(img, count, form, out.after, p.data(), log);
        out.packets.push_back(p);
    }
    return out;
}

TEST(ImagePackets, TwoStationsInTheFullForm) {
    ParameterImage img = patterned();
    RecordingLog log;
    Sent sent = sendAll(img, 2, ImageForm::Full1106, log);
    ASSERT_EQ(sent.packets.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const auto& p = sent.packets[i];
        int station = i / 5, packet = i % 5;
        EXPECT_EQ(p[0], station);
        EXPECT_EQ(p[1], 2);
        EXPECT_EQ(p[2], packet);
        EXPECT_EQ(p[3], 5);
        // 1106 bytes are four blocks of 240 and a rest of 146.
        int length = packet == 4 ? 146 : 240;
        for (int k = 0; k < 240; ++k) {
            uint8_t want = k < length ? img.stations[station].bytes[240 * packet + k] : 0;
            ASSERT_EQ(p[4 + k], want) << "packet " << i << " byte " << k;
        }
    }
    EXPECT_EQ(sent.after.writeSequenceFlags, kWriteArchive);
    EXPECT_EQ(sent.after.writeStation, 0);
    EXPECT_EQ(sent.after.writePacket, 0);
}

// 630 bytes make two blocks of 240 and one of 150. The packet number is counted from 0 in byte 2
// but from 1 in the log.
TEST(ImagePackets, OneStationInTheShortForm) {
    ParameterImage img = patterned();
    RecordingLog log;
    Sent sent = sendAll(img, 1, ImageForm::Short630, log);
    ASSERT_EQ(sent.packets.size(), 3u);
    const auto& last = sent.packets[2];
    EXPECT_EQ(last[2], 2);
    EXPECT_EQ(last[3], 3);
    for (int k = 0; k < 240; ++k)
        ASSERT_EQ(last[4 + k], k < 150 ? img.stations[0].bytes[480 + k] : 0) << k;
    ASSERT_EQ(log.lines.size(), 6u);
    EXPECT_EQ(log.lines[0], "PARAMETER schreiben: Station: 0 anzahl: 1;");
    EXPECT_EQ(log.lines[1], " Packet: 1 anzahl: 3;\n");
    EXPECT_EQ(log.lines[3], " Packet: 2 anzahl: 3;\n");
    EXPECT_EQ(log.lines[5], " Packet: 3 anzahl: 3;\n");
}

// With no station the image part still ends (after one station's packets)
// instead of running on past the four blocks.
TEST(ImagePackets, AZeroCountEnds) {
    RecordingLog log;
    Sent sent = sendAll(patterned(), 0, ImageForm::Full1106, log);
    EXPECT_EQ(sent.packets.size(), 5u);
    EXPECT_EQ(sent.after.writeSequenceFlags, kWriteArchive);
}

}  // namespace
}  // namespace paramimage
