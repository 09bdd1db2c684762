// The device archive stream in both directions over real files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "configdb/testing/test_database.h"
#include "devicelink/paramimage/archive_stream.h"
#include "devicelink/paramimage/image_layout.h"
#include "devicelink/paramimage/tests/recording_log.h"

namespace paramimage {
namespace {

void writeFile(const std::string& path, std::size_t size, uint8_t seed = 1) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(seed + i * 3));
}
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sends the whole archive part; returns the packets.
std::vector<std::array<uint8_t, kPacketBytes>> sendArchive(ArchiveSender& sender, RecordingLog& log,
                                                           WriteSequence& seq) {
    std::vector<std::array<uint8_t, kPacketBytes>> packets;
    seq.writeSequenceFlags = kWriteArchive;
    for (int guard = 0; guard < 300 && (seq.writeSequenceFlags & kWriteArchive); ++guard) {
        std::array<uint8_t, kPacketBytes> p;
        p.fill(0xEE);
        sender.nextPacket(seq, p.data(), log);
        packets.push_back(p);
    }
    return packets;
}

// The stream the packets carry, header included, as far as `bytes`.
std::vector<uint8_t> carried(const std::vector<std::array<uint8_t, kPacketBytes>>& packets) {
    std::vector<uint8_t> s;
    for (const auto& p : packets) s.insert(s.end(), p.begin() + 4, p.end());
    return s;
}

TEST(ArchiveSender, PacketCountsAndPadding) {
    TempDirectory dir;
    struct Case { std::size_t size; std::size_t packets; };
    for (Case c : {Case{100, 1}, Case{232, 1}, Case{233, 2}, Case{61192, 255}}) {
        std::string path = dir.file("device_to_rvlp.7z");
        writeFile(path, c.size);
        ArchiveSender sender(path);
        RecordingLog log;
        WriteSequence seq;
        auto packets = sendArchive(sender, log, seq);
        ASSERT_EQ(packets.size(), c.packets) << c.size;
        for (std::size_t k = 0; k < packets.size(); ++k) {
            EXPECT_EQ(packets[k][0], 0x80);
            EXPECT_EQ(packets[k][1], 0x80);
            EXPECT_EQ(packets[k][2], k);
            EXPECT_EQ(packets[k][3], c.packets);
        }
        std::vector<uint8_t> stream = carried(packets);
        uint32_t total = static_cast<uint32_t>(c.size + 8);
        EXPECT_EQ(stream[0] | stream[1] << 8 | stream[2] << 16 | stream[3] << 24, total);
        EXPECT_EQ(stream[4] | stream[5] | stream[6] | stream[7], 0);
        std::vector<uint8_t> file = readFile(path);
        EXPECT_TRUE(std::equal(file.begin(), file.end(), stream.begin() + 8)) << c.size;
        EXPECT_TRUE(std::all_of(stream.begin() + total, stream.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(seq.writeSequenceFlags, 0);
        EXPECT_EQ(seq.writePacket, 0);
        EXPECT_NE(log.text.find("Start Packet: 0 anzahl: " + std::to_string(c.packets) + ";\n"),
                  std::string::npos);
    }
}

// Missing, too large: the empty archive (T = 8, one packet), never a part.
TEST(ArchiveSender, SendsTheEmptyArchiveForAMissingOrOversizedFile) {
    TempDirectory dir;
    std::string path = dir.file("device_to_rvlp.7z");
    for (bool present : {false, true}) {
        if (present) writeFile(path, 61193);
        ArchiveSender sender(path);
        RecordingLog log;
        WriteSequence seq;
        auto packets = sendArchive(sender, log, seq);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0][3], 1);
        EXPECT_EQ(packets[0][4], 8);
        EXPECT_TRUE(std::all_of(packets[0].begin() + 5, packets[0].end(), [](uint8_t b) { return b == 0; }));
        EXPECT_NE(log.text.find("sending the empty archive"), std::string::npos) << log.text;
    }
}

// A restarted part (packet 0 again, after a live telegram) reads the file
// afresh instead of going on with what an interrupted transfer had open.
TEST(ArchiveSender, APacketZeroStartsFromTheFileAsItIsNow) {
    TempDirectory dir;
    std::string path = dir.file("device_to_rvlp.7z");
    writeFile(path, 600, 1);
    ArchiveSender sender(path);
    RecordingLog log;
    WriteSequence seq;
    seq.writeSequenceFlags = kWriteArchive;
    std::array<uint8_t, kPacketBytes> p{};
    sender.nextPacket(seq, p.data(), log);
    sender.nextPacket(seq, p.data(), log);
    writeFile(path, 300, 9);
    seq.writePacket = 0;
    auto packets = sendArchive(sender, log, seq);
    ASSERT_EQ(packets.size(), 2u);
    std::vector<uint8_t> stream = carried(packets);
    EXPECT_EQ(stream[0] | stream[1] << 8, 308);
    std::vector<uint8_t> file = readFile(path);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), stream.begin() + 8));
}

// Read-back packets: number, count (16 bits each) and 8 data bytes.
std::array<uint8_t, 12> readBack(uint16_t p, uint16_t n, std::vector<uint8_t> data) {
    std::array<uint8_t, 12> b{};
    b[0] = p & 0xFF; b[1] = p >> 8; b[2] = n & 0xFF; b[3] = n >> 8;
    for (std::size_t i = 0; i < data.size() && i < 8; ++i) b[4 + i] = data[i];
    return b;
}
std::array<uint8_t, 12> header(uint32_t length, uint16_t n) {
    return readBack(0, n, {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                           static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24),
                           0xAA, 0xBB, 0xCC, 0xDD});
}
std::vector<uint8_t> eight(uint8_t from) {
    std::vector<uint8_t> v;
    for (int i = 0; i < 8; ++i) v.push_back(static_cast<uint8_t>(from + i));
    return v;
}

struct ReadBackCase {
    const char* name;
    std::vector<std::array<uint8_t, 12>> packets;
    std::vector<int> results;
    uint32_t returnInfo;        // after the last packet, from 0x80000000
    uint32_t readOutCounter;
    std::vector<uint8_t> file;  // the file afterwards (empty: no file checked)
    bool fileExists;
};

const ReadBackCase kReadBacks[] = {
    {"L 24, N 4: ends after packet 2", {header(24, 4), readBack(1, 4, eight(1)), readBack(2, 4, eight(9))},
     {0, 0, 1}, 0x80000000, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, true},
    {"L 20, N 3: a short last packet", {header(20, 3), readBack(1, 3, eight(1)), readBack(2, 3, eight(9))},
     {0, 0, 1}, 0x80000000, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true},
    {"L 0: empty archive", {header(0, 1)}, {2}, 0x80008000, 0, {}, false},
    {"L 40000: too large", {header(40000, 5000)}, {-6}, 0x00008010, 0, {}, false},
    {"L negative: too large", {header(0xFFFFFFF0u, 1)}, {-6}, 0x00008010, 0, {}, false},
    {"L 5 announces no bytes", {header(5, 1)}, {1}, 0x80000000, 1, {}, true},
    {"out of sequence", {header(24, 4), readBack(2, 4, eight(1))}, {0, -5}, 0x8000C000, 0, {}, true},
    {"no file open", {readBack(1, 4, eight(1))}, {-4}, 0x8000E000, 0, {}, false},
    {"too few bytes", {header(32, 3), readBack(1, 3, eight(1))}, {0, -3}, 0x8000C000, 1,
     {1, 2, 3, 4, 5, 6, 7, 8}, true},
    {"more packets than bytes", {header(16, 5), readBack(1, 5, eight(1))}, {0, -1}, 0x80001000, 0,
     {1, 2, 3, 4, 5, 6, 7, 8}, true},
};

void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

class ReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(ReadBack, EndsWithItsResult) {
    const ReadBackCase& c = GetParam();
    TempDirectory dir;
    std::string path = dir.file("device_from_rvlp.7z");
    ArchiveReceiver receiver(path);
    RecordingLog log;
    uint32_t returnInfo = 0x80000000u, counter = 0;
    for (std::size_t i = 0; i < c.packets.size(); ++i)
        EXPECT_EQ(receiver.receivePacket(c.packets[i].data(), returnInfo, counter, log), c.results[i])
            << "packet " << i << "\n" << log.text;
    EXPECT_EQ(returnInfo, c.returnInfo) << std::hex << returnInfo;
    EXPECT_EQ(counter, c.readOutCounter);
    EXPECT_FALSE(receiver.receiving() && c.results.back() != 0);
    std::ifstream f(path, std::ios::binary);
    EXPECT_EQ(static_cast<bool>(f), c.fileExists);
    if (!c.file.empty()) {
        EXPECT_EQ(readFile(path), c.file);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadBack, ::testing::ValuesIn(kReadBacks), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST(ArchiveReceiver, AFileThatCannotBeCreated) {
    TempDirectory dir;
    ArchiveReceiver receiver(dir.file("missing/device_from_rvlp.7z"));
    RecordingLog log;
    uint32_t returnInfo = 0x80000000u, counter = 0;
    auto h = header(24, 4);
    EXPECT_EQ(receiver.receivePacket(h.data(), returnInfo, counter, log), -1);
    EXPECT_EQ(returnInfo, 0x8000A000u);
    EXPECT_NE(log.text.find(" Konnte Datei (XML-ZIP) nicht öffnen!\r\n"), std::string::npos);
}

// A new packet 0 starts afresh: the old file is closed and replaced.
TEST(ArchiveReceiver, APacketZeroRestarts) {
    TempDirectory dir;
    std::string path = dir.file("device_from_rvlp.7z");
    ArchiveReceiver receiver(path);
    RecordingLog log;
    uint32_t returnInfo = 0x80000000u, counter = 0;
    for (auto p : {header(32, 4), readBack(1, 4, eight(50)), header(16, 3), readBack(1, 3, eight(1))})
        receiver.receivePacket(p.data(), returnInfo, counter, log);
    EXPECT_EQ(readFile(path), eight(1));
    EXPECT_EQ(counter, 1u);
}

}  // namespace
}  // namespace paramimage
