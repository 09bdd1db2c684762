// The device archive stream in both directions over real files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "configdb/testing/test_database.h"
#include "devicelink/paramimage/archive_stream.h"
#include "devicelink/paramimage/image_layout.h"
#include "devicelink/paramimage/tests/recording_log.h"

namespace paramimage {
namespace {

// Byte i is seed + 3i modulo 256: seed 1 gives 1, 4, 7. The pattern repeats only after 256 bytes,
// so data displaced by one packet of 240 does not match.
void writeFile(const std::string& path, std::size_t size, uint8_t seed = 1) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(seed + i * 3));
}
// A file that cannot be opened reads as an empty vector.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sends the whole archive part; returns the packets.
std::vector<std::array<uint8_t, kPacketBytes>> sendArchive(ArchiveSender& sender, RecordingLog& log,
                                                           WriteSequence& seq) {
    std::vector<std::array<uint8_t, kPacketBytes>> packets;
    seq.writeSequenceFlags = kWriteArchive;
    // The bound ends the loop should the sender never clear its flag; it lies above 255, the
    // largest packet count tested.
    for (int guard = 0; guard < 300 && (seq.writeSequenceFlags & kWriteArchive); ++guard) {
        std::array<uint8_t, kPacketBytes> p;
        // Filled with a non-zero value so that padding the sender fails to write shows up when the
        // tail is compared with zeros.
        p.fill(0xEE);
        sender.nextPacket(seq, p.data(), log);
        packets.push_back(p);
    }
    return packets;
}

// The stream the packets carry, header included, as far as `bytes`.
std::vector<uint8_t> carried(const std::vector<std::array<uint8_t, kPacketBytes>>& packets) {
    std::vector<uint8_t> s;
    // The four bytes skipped are the packet header; the 8-byte header of the stream itself stays
    // in.
    for (const auto& p : packets) s.insert(s.end(), p.begin() + 4, p.end());
    return s;
}

TEST(ArchiveSender, PacketCountsAndPadding) {
    TempDirectory dir;
    struct Case { std::size_t size; std::size_t packets; };
    // The stream is 8 bytes longer than the file. 232 + 8 = 240 fills one packet exactly and 233
    // needs a second; 61192 + 8 = 61200 is 255 packets of 240, the most a one-byte count can
    // state.
    for (Case c : {Case{100, 1}, Case{232, 1}, Case{233, 2}, Case{61192, 255}}) {
        std::string path = dir.file("device_to_rvlp.7z");
        writeFile(path, c.size);
        std::vector<uint8_t> read;
        std::string failure;
        ASSERT_TRUE(readArchiveStream(path, read, failure)) << failure;
        ArchiveSender sender;
        sender.load(read);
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
        // The stream opens with its total length, low byte first and its own 8 bytes included: a
        // file of 100 bytes gives 108. Four zero bytes follow.
        EXPECT_EQ(stream[0] | stream[1] << 8 | stream[2] << 16 | stream[3] << 24, total);
        EXPECT_EQ(stream[4] | stream[5] | stream[6] | stream[7], 0);
        std::vector<uint8_t> file = readFile(path);
        EXPECT_TRUE(std::equal(file.begin(), file.end(), stream.begin() + 8)) << c.size;
        EXPECT_TRUE(std::all_of(stream.begin() + total, stream.end(), [](uint8_t b) { return b == 0; }));
        // The last packet must leave the sequence idle and the sender without a stream, so nothing
        // more can be sent by accident.
        EXPECT_EQ(seq.writeSequenceFlags, 0);
        EXPECT_EQ(seq.writePacket, 0);
        EXPECT_FALSE(sender.loaded());
        EXPECT_NE(log.text.find("Start Packet: 0 anzahl: " + std::to_string(c.packets) + ";\n"),
                  std::string::npos);
    }
}

// An archive that is not there whole gives no stream at all, and no archive
// in any state ends the program.
TEST(ReadArchiveStream, RefusesWhatIsNotAWholeArchive) {
    TempDirectory dir;
    const std::string path = dir.file("device_to_rvlp.7z");
    // `make` puts the case's obstacle at `path`. A FIFO is among them because opening one for
    // reading normally waits for a writer, so a reader that did not look first could hang.
    struct Case {
        const char* failure;
        std::function<void()> make;
    } cases[] = {
        {"missing", [] {}},
        {"too large: 61193 bytes", [&] { writeFile(path, 61193); }},
        {"not a regular file", [&] { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }},
        {"not a regular file", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        // Removes a file, a FIFO or an empty directory alike, and does not throw when nothing is
        // there, as in the first round.
        std::filesystem::remove(path);
        c.make();
        // Filled beforehand to show that a refusal leaves the caller's vector as it was.
        std::vector<uint8_t> stream{1, 2, 3};
        std::string failure;
        EXPECT_FALSE(readArchiveStream(path, stream, failure)) << c.failure;
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(stream, (std::vector<uint8_t>{1, 2, 3})) << c.failure;
    }
}

// A restarted part (packet 0 again, after a live telegram) sends the stream
// read for this write from its start, whatever became of the file since.
TEST(ArchiveSender, APacketZeroStartsTheSameStreamAgain) {
    TempDirectory dir;
    std::string path = dir.file("device_to_rvlp.7z");
    writeFile(path, 600, 1);
    std::vector<uint8_t> read;
    std::string failure;
    ASSERT_TRUE(readArchiveStream(path, read, failure));
    ArchiveSender sender;
    sender.load(read);
    RecordingLog log;
    WriteSequence seq;
    seq.writeSequenceFlags = kWriteArchive;
    std::array<uint8_t, kPacketBytes> p{};
    sender.nextPacket(seq, p.data(), log);
    // 600 bytes make a stream of 608, which is three packets; two of them have gone when the
    // restart comes.
    sender.nextPacket(seq, p.data(), log);
    // The file is now shorter and has other contents. A sender that read it again would send 308
    // bytes in two packets, not three.
    writeFile(path, 300, 9);
    seq.writePacket = 0;
    auto packets = sendArchive(sender, log, seq);
    ASSERT_EQ(packets.size(), 3u);
    std::vector<uint8_t> stream = carried(packets);
    // load() was given a copy, so `read` still holds the stream as it was before the file changed.
    EXPECT_TRUE(std::equal(read.begin(), read.end(), stream.begin()));
}

// Read-back packets: number, count (16 bits each) and 8 data bytes.
std::array<uint8_t, 12> readBack(uint16_t p, uint16_t n, std::vector<uint8_t> data) {
    // Both numbers go low byte first: a count of 5000 (0x1388) becomes 0x88, 0x13. Data short of 8
    // bytes is followed by zeros, and longer data is cut.
    std::array<uint8_t, 12> b{};
    b[0] = p & 0xFF; b[1] = p >> 8; b[2] = n & 0xFF; b[3] = n >> 8;
    for (std::size_t i = 0; i < data.size() && i < 8; ++i) b[4 + i] = data[i];
    return b;
}
// The length fills the first four data bytes, low byte first. The other four are non-zero filler
// that must not reach the file, whose expected contents begin with the data of packet 1.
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

// `results` needs one entry per packet, since the test indexes both lists with the same number.
// `file` left empty skips the comparison of contents, but `fileExists` is checked in every case.
struct ReadBackCase {
    const char* name;
    std::vector<std::array<uint8_t, 12>> packets;
    std::vector<int> results;
    uint32_t returnInfo;        // after the last packet, from 0x80000000
    uint32_t readOutCounter;
    std::vector<uint8_t> file;  // the file afterwards (empty: no file checked)
    bool fileExists;
};

// L counts the 8 bytes of the stream header. L 24 announces 16 bytes, so packet 2 completes the
// archive although N is 4; L 20 announces 12, so only four bytes of packet 2 are stored. L 32 with
// N 3 announces 24 bytes where packets 1 and 2 can bring 16, and is refused at packet 1.
const ReadBackCase kReadBacks[] = {
    {"L 24, N 4: ends after packet 2", {header(24, 4), readBack(1, 4, eight(1)), readBack(2, 4, eight(9))},
     {0, 0, 1}, 0x80000000, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, true},
    {"L 20, N 3: a short last packet", {header(20, 3), readBack(1, 3, eight(1)), readBack(2, 3, eight(9))},
     {0, 0, 1}, 0x80000000, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true},
    {"L 0: empty archive", {header(0, 1)}, {2}, 0x80008000, 0, {}, false},
    {"L 40000: too large", {header(40000, 5000)}, {-6}, 0x00008010, 0, {}, false},
    {"L negative: too large", {header(0xFFFFFFF0u, 1)}, {-6}, 0x00008010, 0, {}, false},
    {"L 5 announces no bytes", {header(5, 1)}, {1}, 0x80000000, 1, {}, true},
    {"out of sequence", {header(24, 4), readBack(2, 4, eight(1))}, {0, -5}, 0x0000C008, 0, {}, true},
    // A packet while no file is open is out of sequence, unless the archive
    // was refused as too large: its 0x10 stays the reply.
    {"packet 0 lost", {readBack(1, 4, eight(1))}, {-4}, 0x0000E008, 0, {}, false},
    {"packets 0 and 1 lost", {readBack(2, 4, eight(1)), readBack(3, 4, eight(9))}, {-4, -4}, 0x0000E008, 0, {},
     false},
    {"a packet after the archive's end",
     {header(24, 4), readBack(1, 4, eight(1)), readBack(2, 4, eight(9)), readBack(3, 4, eight(17))}, {0, 0, 1, -4},
     0x0000E008, 1, {}, true},
    {"a packet after the empty archive", {header(0, 1), readBack(1, 1, eight(1))}, {2, -4}, 0x0000E008, 0, {},
     false},
    {"a packet after an archive too large", {header(40000, 5000), readBack(1, 5000, eight(1))}, {-6, -4},
     0x0000E010, 0, {}, false},
    {"too few bytes", {header(32, 3), readBack(1, 3, eight(1))}, {0, -3}, 0x0000C008, 1,
     {1, 2, 3, 4, 5, 6, 7, 8}, true},
    {"more packets than bytes", {header(16, 5), readBack(1, 5, eight(1))}, {0, -1}, 0x00001008, 0,
     {1, 2, 3, 4, 5, 6, 7, 8}, true},
};

// Lets GoogleTest print a case by its name in failure messages.
void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

class ReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(ReadBack, EndsWithItsResult) {
    const ReadBackCase& c = GetParam();
    TempDirectory dir;
    std::string path = dir.file("device_from_rvlp.7z");
    // The directory is new for each case, so a file found afterwards was created by this receiver.
    ArchiveReceiver receiver(path);
    RecordingLog log;
    // Both values live across the whole packet sequence, so the final comparison sees what all its
    // packets did to them together.
    uint32_t returnInfo = 0x80000000u, counter = 0;
    for (std::size_t i = 0; i < c.packets.size(); ++i)
        EXPECT_EQ(receiver.receivePacket(c.packets[i].data(), returnInfo, counter, log), c.results[i])
            << "packet " << i << "\n" << log.text;
    EXPECT_EQ(returnInfo, c.returnInfo) << std::hex << returnInfo;
    EXPECT_EQ(counter, c.readOutCounter);
    // A last result other than 0, whether an end or a refusal, must leave the receiver no longer
    // receiving.
    EXPECT_FALSE(receiver.receiving() && c.results.back() != 0);
    // The failure text must be there exactly when the expected returnInfo has the failed bit.
    EXPECT_EQ(receiver.failure().empty(), (c.returnInfo & kReturnInfoReadBackFailed) == 0) << receiver.failure();
    std::ifstream f(path, std::ios::binary);
    EXPECT_EQ(static_cast<bool>(f), c.fileExists);
    if (!c.file.empty()) {
        EXPECT_EQ(readFile(path), c.file);
    }
}

// Test names may not contain blanks or punctuation, so these become underscores: "L 0: empty
// archive" turns into "L_0__empty_archive". Names must stay unique after that, so two cases may
// not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Cases, ReadBack, ::testing::ValuesIn(kReadBacks), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST(ArchiveReceiver, AFileThatCannotBeCreated) {
    TempDirectory dir;
    // The directory "missing" is never made, so creating the file in it has to fail.
    ArchiveReceiver receiver(dir.file("missing/device_from_rvlp.7z"));
    RecordingLog log;
    uint32_t returnInfo = 0x80000000u, counter = 0;
    auto h = header(24, 4);
    EXPECT_EQ(receiver.receivePacket(h.data(), returnInfo, counter, log), -1);
    EXPECT_EQ(returnInfo, 0x0000A008u);
    // rfind from position 0 tests for a prefix; the reason after the colon is left open.
    EXPECT_EQ(receiver.failure().rfind("cannot create " + dir.file("missing/device_from_rvlp.7z") + ": ", 0), 0u)
        << receiver.failure();
    EXPECT_NE(log.text.find(" Konnte Datei (XML-ZIP) nicht öffnen!\r\n"), std::string::npos);
}

// A new packet 0 starts afresh: the old file is closed and replaced.
TEST(ArchiveReceiver, APacketZeroRestarts) {
    TempDirectory dir;
    std::string path = dir.file("device_from_rvlp.7z");
    ArchiveReceiver receiver(path);
    RecordingLog log;
    uint32_t returnInfo = 0x80000000u, counter = 0;
    // The first archive announces 24 bytes and breaks off after 8. The second announces 8, which
    // its packet 1 completes, so the file must hold 1 to 8 with nothing of 50 to 57, and only one
    // archive is counted.
    for (auto p : {header(32, 4), readBack(1, 4, eight(50)), header(16, 3), readBack(1, 3, eight(1))})
        receiver.receivePacket(p.data(), returnInfo, counter, log);
    EXPECT_EQ(readFile(path), eight(1));
    EXPECT_EQ(counter, 1u);
}

}  // namespace
}  // namespace paramimage
