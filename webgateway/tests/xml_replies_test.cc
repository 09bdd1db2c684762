/*
 * Feeds hand-made binary replies to the two XML builders and compares the text they produce. The
 * helpers pack the numbers with the low byte first, and inputXml() and deviceXml() pass the buffer
 * with its length and return the string. Where whole documents are compared, white space and
 * attribute order count as well. Other cases pass short or very large replies, to show that
 * rendering follows the given length.
 */
#include "webgateway/xml_replies.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each value becomes two bytes, low byte first; 0x0C80 is stored as 80 0C.
std::vector<uint8_t> words(std::initializer_list<unsigned> ws) {
    std::vector<uint8_t> b;
    for (unsigned w : ws) {
        b.push_back(static_cast<uint8_t>(w & 0xFF));
        b.push_back(static_cast<uint8_t>(w >> 8));
    }
    return b;
}

std::string inputXml(const std::vector<uint8_t>& reply) {
    std::string out;
    buildInputDataXml(reply.data(), reply.size(), out);
    return out;
}

std::string deviceXml(const std::vector<uint8_t>& reply) {
    std::string out;
    buildDeviceInfoXml(reply.data(), reply.size(), out);
    return out;
}

// A 44-byte record reply with the given format, device words and flag bytes.
std::vector<uint8_t> record(unsigned format, std::array<unsigned, 4> device,
                            std::array<uint8_t, 4> lo = {}, std::array<uint8_t, 4> hi = {},
                            std::array<unsigned, 4> crc = {}, uint32_t extra = 0) {
    // Bytes not set below stay 0. Among them is byte 0, the message code, so a record reports
    // success unless a test changes it.
    std::vector<uint8_t> r(44, 0);
    r[4] = static_cast<uint8_t>(format);
    r[5] = static_cast<uint8_t>(format >> 8);
    for (int i = 0; i < 4; ++i) {
        r[6 + 2 * i] = static_cast<uint8_t>(device[i]);
        r[7 + 2 * i] = static_cast<uint8_t>(device[i] >> 8);
        // lo[i] and hi[i] form one 16-bit value per device, although they lie four bytes apart:
        // 0x48 and 0x04 give 0x0448, shown as extended="1096".
        r[15 + i] = lo[i];
        r[19 + i] = hi[i];
        r[24 + 2 * i] = static_cast<uint8_t>(crc[i]);
        r[25 + 2 * i] = static_cast<uint8_t>(crc[i] >> 8);
    }
    for (int i = 0; i < 4; ++i) r[32 + i] = static_cast<uint8_t>(extra >> (8 * i));
    return r;
}

}  // namespace

// The leading word counts itself, so 1 means that no items follow.
TEST(InputDataXml, CountOnlyGivesAnEmptyBlock) {
    EXPECT_EQ(inputXml(words({1})), "\n<Response>\n<Block>\n</Block>\n</Response>");
}

TEST(InputDataXml, ItemsWithQualityBits) {
    // 13 is the count word plus four items of three words. The first word of an item holds the
    // type in its low byte and the number in its high byte: 0x0340 is type 64, "error", number 3.
    // The second is the value, printed as hex without padding. The third gives the flags: 0x00C0
    // and 0x0400 set both, 0x0001 sets QA alone, and 0 sets neither.
    const std::string xml = inputXml(words({13, 0x0101, 0x0C80, 0x00C0, 0x0340, 1, 0x0400,
                                            0x0006, 0xFFFF, 0x0001, 0x00FF, 0, 0}));
    EXPECT_EQ(xml,
              "\n<Response>\n<Block>"
              "\n<InputDataItem type=\"channel\" nr=\"1\" >\n<Value QA=\"1\" OS=\"1\" >C80</Value>"
              "\n</InputDataItem>"
              "\n<InputDataItem type=\"error\" nr=\"3\" >\n<Value QA=\"1\" OS=\"1\" >1</Value>"
              "\n</InputDataItem>"
              "\n<InputDataItem type=\"state\" nr=\"0\" >\n<Value QA=\"1\" OS=\"0\" >FFFF</Value>"
              "\n</InputDataItem>"
              "\n<InputDataItem type=\"COM\" nr=\"0\" >\n<Value QA=\"0\" OS=\"0\" >0</Value>"
              "\n</InputDataItem>"
              "\n</Block>\n</Response>");
}

// Types match as whole numbers and not as combined bits: 3 is "undefined", not channel plus
// collect.
TEST(InputDataXml, TypeNames) {
    const std::pair<unsigned, const char*> names[] = {
        {1, "channel"}, {2, "collect"}, {4, "horn"},      {6, "state"},  {16, "function"},
        {32, "relais"}, {64, "error"},  {128, "lamptest"}, {255, "COM"}, {3, "undefined"},
    };
    for (auto [type, name] : names) EXPECT_STREQ(inputTypeName(type), name);
}

TEST(InputDataXml, ALargestDumpIsRenderedWhole) {
    // 1 count word and 640 items of 3 words make 1921 words, or 3842 bytes.
    std::vector<unsigned> ws{1921};
    // The remainder keeps the item number within the high byte of the word; numbers repeat, which
    // does not matter since only the items are counted.
    for (int i = 0; i < 640; ++i) ws.insert(ws.end(), {0x0001u | (i % 200) << 8, 0u, 0u});
    std::vector<uint8_t> bytes;
    for (unsigned w : ws) bytes.insert(bytes.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
    ASSERT_EQ(bytes.size(), 3842u);
    const std::string xml = inputXml(bytes);
    std::size_t items = 0;
    for (std::size_t at = xml.find("<InputDataItem"); at != std::string::npos;
         at = xml.find("<InputDataItem", at + 1))
        ++items;
    EXPECT_EQ(items, 640u);
}

TEST(DeviceInfoXml, StatusRepliesCarryOnlyTheCode) {
    const char* head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Response>\n\t<Message code=\"";
    EXPECT_EQ(deviceXml({0x0C, 0}), std::string(head) + "12\"/>\n</Response>");
    // A 2-byte status has no device part, whatever its low nibble (0x10: archive too large).
    EXPECT_EQ(deviceXml({0x10, 0}), std::string(head) + "16\"/>\n</Response>");
    // Nor has a record whose code has a low nibble of 10 or more.
    std::vector<uint8_t> r = record(3, {0x003F, 0, 0, 0});
    // The record is otherwise complete and names a device, so only the code can be what suppresses
    // the device part.
    r[0] = 0x0B;
    EXPECT_EQ(deviceXml(r), std::string(head) + "11\"/>\n</Response>");
}

TEST(DeviceInfoXml, FormatFiveRecord) {
    // Devices 0 and 2 have 0x08 in their low flag byte and are the two shown with rgb="1". The CRC
    // is upper-case hex padded with blanks to four places, so 0x0012 reads "0x  12". The Raw block
    // does not repeat the device words as sent (0x0001 appears as 4113), but it lists the extended
    // values unchanged and splits the extra word 0x04030201 into its bytes 1 to 4.
    const std::vector<uint8_t> r = record(5, {0x2183, 0x0001, 0x0040, 0x0000},
                                          {0x48, 0x00, 0x08, 0x00}, {0x04, 0x10, 0x00, 0x00},
                                          {0xBEEF, 0x0012, 0, 0}, 0x04030201);
    EXPECT_EQ(deviceXml(r),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Response>"
              "\n\t<Message code=\"0\"/>"
              "\n\t<Device nr=\"0\">"
              "\n\t\t<DeviceType type=\"NUV-K\" modbus=\"1\" extended=\"1096\" crc=\"0xBEEF\" />"
              "\n\t\t<PowerSupply redundant=\"1\" version=\"v3.00\"/>"
              "\n\t\t<Channel count=\"16\" rgb=\"1\"/>\n\t\t<Relay count=\"8\"/>\n\t</Device>"
              "\n\t<Device nr=\"1\">"
              "\n\t\t<DeviceType type=\"NUV-K\" modbus=\"0\" extended=\"4096\" crc=\"0x  12\" />"
              "\n\t\t<PowerSupply redundant=\"0\" version=\"v2.00\"/>"
              "\n\t\t<Channel count=\"8\" rgb=\"0\"/>\n\t\t<Relay count=\"0\"/>\n\t</Device>"
              "\n\t<Device nr=\"2\">"
              "\n\t\t<DeviceType type=\"None\" modbus=\"0\" extended=\"8\" crc=\"0x   0\" />"
              "\n\t\t<PowerSupply redundant=\"0\" version=\"v2.00\"/>"
              "\n\t\t<Channel count=\"0\" rgb=\"1\"/>\n\t\t<Relay count=\"0\"/>\n\t</Device>"
              "\n\t<Device nr=\"3\">"
              "\n\t\t<DeviceType type=\"None\" modbus=\"0\" extended=\"0\" crc=\"0x   0\" />"
              "\n\t\t<PowerSupply redundant=\"0\" version=\"v2.00\"/>"
              "\n\t\t<Channel count=\"0\" rgb=\"0\"/>\n\t\t<Relay count=\"0\"/>\n\t</Device>"
              "\n\t<Raw>00:00:00:00:00:00\r\n2"
              "\t4386\t4113\t0\t0"
              "\t1096\t4096\t8\t0"
              "\t1\t2\t3\t4"
              "\n\t</Raw>\n</Response>");
}

TEST(DeviceInfoXml, OldFormatIgnoresFlagBytesAndShortRepliesReadAsZero) {
    // A 22-byte record of format 2: flag bytes, CRCs and the extra word are absent.
    std::vector<uint8_t> r = record(2, {0x00C7, 0, 0, 0});
    // 22 bytes end before the CRCs, which start at byte 24.
    r.resize(22);
    const std::string xml = deviceXml(r);
    EXPECT_NE(xml.find("<DeviceType type=\"NUV-P\" modbus=\"0\" extended=\"0\" crc=\"0x   0\" />"
                       "\n\t\t<PowerSupply redundant=\"0\" version=\"\"/>"
                       "\n\t\t<Channel count=\"24\" rgb=\"0\"/>"),
              std::string::npos)
        << xml;
    // In this format Raw ends after the four device values; the rows for extended values and the
    // extra word are left out.
    EXPECT_NE(xml.find("2\t4147\t0\t0\t0\n\t</Raw>"), std::string::npos) << xml;
    // A truncated reply renders without reading past it.
    const std::vector<uint8_t> shortReply{0, 0, 0, 0, 3, 0, 0x3F};
    // The reply stops after the low byte of the first device word. The absent high byte counts as
    // 0, which makes the word 0x003F, and format 3 is read from bytes 4 and 5.
    EXPECT_NE(deviceXml(shortReply).find("type=\"ZEL\""), std::string::npos);
}
