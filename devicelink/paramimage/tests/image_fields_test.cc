// The image fields, one case per rule, each loaded from a real database file
// through loadParameterImage.
#include <gtest/gtest.h>

#include <sstream>

#include "devicelink/paramimage/tests/image_fixture.h"
#include "devicelink/paramimage/value_conversions.h"

namespace paramimage::testing {
namespace {

// One check on one word of a station block. The test compares the word ANDed with mask against
// value as it stands, so value must have no bit outside mask or the check can never pass.
struct Expect {
    int station;
    int word;
    uint16_t value;
    // The default compares the whole word: an entry such as {0, 50, 0x0003} also demands that the
    // other fourteen bits are 0. Give a mask where neighbouring bits hold something the case does
    // not care about.
    uint16_t mask = 0xFFFF;
};
// Byte n of a block is the low (even n) or high byte of word n / 2.
Expect byteAt(int station, int byte, uint8_t value) {
    // Byte 391 is odd, so the shift is 8 and a value of 7 becomes 0x0700 under mask 0xFF00 in word
    // 195. Byte 390 is the low half of that same word.
    int shift = 8 * (byte % 2);
    return {station, byte / 2, static_cast<uint16_t>(value << shift),
            static_cast<uint16_t>(0xFF << shift)};
}
// The mask is the same whether the bit should be set or clear, so set = false is a real check that
// the bit is 0. For example, bit 1 set gives value 0x0002 and mask 0x0002.
Expect bit(int station, int word, int b, bool set) {
    uint16_t m = static_cast<uint16_t>(1u << b);
    return {station, word, static_cast<uint16_t>(set ? m : 0), m};
}

// One database content and what the image must hold for it. The stationCount adds one deviceType
// row per station ahead of rows, and it is also the count the built image must report.
struct FieldCase {
    const char* name;
    int stationCount;
    std::vector<Row> rows;
    std::vector<Expect> expect;
};

// Per-station lists are numbered straight through: channel index 48 + 17 is channel 17 of station
// 1, and 17 = 16 + 1 puts its normallyClosed at bit 1 of word 2 + 1. Values too large for their
// field go two ways. Some are capped, as deflutterCount 300 giving 255; others keep their low
// bits, as assignedChannel 300 giving 300 - 256 = 44. A function relay's wipeTime is stored in
// tens, so 1234 gives 123 = 0x7B in the low part of word 240, while 10001 leaves the time at 0 in
// word 241.
const FieldCase kCases[] = {
    {"device flags: deviceDil 1 and store state", 1,
     {{kDevices, 0, "deviceDil", "1"}, {kDevices, 0, "deviceStoreState", "1"}},
     {{0, 50, 0x0003}}},
    {"device flags: deviceDil 5 keeps bit 2, clears bit 0", 1,
     {{kDevices, 0, "deviceDil", "5"}, {kDevices, 0, "deviceStoreState", "2"}},
     {{0, 50, 0x0004}}},
    {"device flags: deviceDil beyond 16 bits keeps its low word", 1,
     {{kDevices, 0, "deviceDil", "70000"}}, {{0, 50, 0x1170}}},
    {"station 1 reads device 1's entry", 2,
     {{kDevices, 1, "deviceDil", "1"}}, {{0, 50, 0}, {1, 50, 1}}},
    {"channel bits: missing, \"0\" and \"00\"", 1,
     {{kChannels, 0, "normallyClosed", "0"}, {kChannels, 1, "normallyClosed", "00"},
      {kChannels, 0, "reportingType", "0"}, {kChannels, 0, "reportActive", "0"}},
     {bit(0, 2, 0, false), bit(0, 2, 1, true), bit(0, 2, 2, true), bit(0, 4, 15, true),
      bit(0, 5, 0, false), bit(0, 5, 1, true), bit(0, 23, 0, false), bit(0, 25, 15, true)}},
    {"channel 17 of station 1 is bit 1 of the second word", 2,
     {{kChannels, 48 + 17, "normallyClosed", "0"}},
     {bit(1, 3, 1, false), bit(1, 3, 0, true), bit(0, 3, 1, true)}},
    {"collective report group mask bits", 1,
     {{kChannels, 20, "collectiveReportGroupMask", "5"}},
     {bit(0, 9, 4, true), bit(0, 12, 4, false), bit(0, 15, 4, true), bit(0, 8, 0, false)}},
    {"horn activation 1, 2, 0, 3 and empty", 1,
     {{kChannels, 0, "hornActivation", "1"}, {kChannels, 1, "hornActivation", "2"},
      {kChannels, 2, "hornActivation", "0"}, {kChannels, 3, "hornActivation", "3"},
      {kChannels, 4, "hornActivation", ""}},
     {{0, 17, 0x0003, 0x001F}, {0, 20, 0x0001, 0x001F}}},
    {"delay on edge", 1,
     {{kChannels, 47, "delayOnEdge", "2"}}, {bit(0, 28, 15, false), bit(0, 31, 15, true)}},
    {"times are capped; -1 wraps before the cap", 1,
     {{kChannels, 0, "debounceTime", "2500"}, {kChannels, 1, "debounceTime", "-1"},
      {kChannels, 2, "debounceTime", "999"}, {kChannels, 3, "debounceTime", "abc"},
      {kChannels, 0, "delayTime", "70000"}, {kChannels, 1, "delayTime", "123"},
      {kChannels, 0, "deflutterTime", "65536"}, {kChannels, 0, "deflutterCount", "300"},
      {kChannels, 1, "deflutterCount", "7"}},
     {{0, 99, 1000}, {0, 100, 1000}, {0, 101, 999}, {0, 102, 0}, {0, 51, 65535}, {0, 52, 123},
      {0, 147, 65535}, byteAt(0, 390, 255), byteAt(0, 391, 7)}},
    {"alarm sequence word 32", 1,
     {{kAlarm, 0, "frequencyIndication", "3"}, {kAlarm, 0, "reportingSequence", "2"}},
     {{0, 32, 0x0042}, {3, 32, 0x0042}}},
    {"alarm sequence 2/3 the other way round, horn bits", 1,
     {{kAlarm, 0, "frequencyIndication", "2"}, {kAlarm, 0, "reportingSequence", "3"},
      {kHorns, 0, "hornNotRetriggerable", "1"}, {kHorns, 0, "hornAutomaticAckEnable", "1"},
      {kHorns, 0, "hornPriorityAcknowledgement", "01"}, {kHorns, 0, "hornInternal", "01"},
      {kHorns, 1, "hornAutomaticAckEnable", "1"}, {kHorns, 1, "hornPriorityAcknowledgement", "1"}},
     {{0, 32, 0x18AD}}},
    {"collective report mode 6 in all four blocks", 1,
     {{kAlarm, 0, "collectiveReportMode", "6"}},
     {{0, 33, 0x09C3}, {1, 33, 0x09C3}, {2, 33, 0x09C3}, {3, 33, 0x09C3}}},
    {"collective report mode 9", 1, {{kAlarm, 0, "collectiveReportMode", "9"}}, {{0, 33, 0}}},
    {"horn times and masks", 2,
     {{kHorns, 0, "hornAutomaticAckTime", "300"}, {kHorns, 1, "hornAutomaticAckTime", "12"},
      {kHorns, 0, "hornMuteAutomaticTime", "17"}, {kHorns, 1, "hornMuteAutomaticTime", "999"},
      {kHorns, 0, "hornMuteAutomaticAckEnable", "1"}, {kHorns, 1, "hornMuteAutomaticAckEnable", "1"},
      {kHorns, 0, "hornAssignmentMask", "31"}, {kHorns, 1, "hornAssignmentMask", "6"}},
     {{0, 34, 0x0CFF}, {3, 34, 0x0CFF}, {0, 45, 0xFF00}, {1, 45, 0xFF00}, {2, 45, 0},
      {0, 351, 0xC011}, {1, 351, 0xC011}, {3, 351, 0}, {0, 359, 0x060F}, {1, 359, 0x060F},
      {2, 359, 0}}},
    {"serial interface with id 5 and Modbus, station 0 only", 2,
     {{kSerial, 0, "id", "3"}, {kSerial, 0, "baudrate", "9600"}, {kSerial, 0, "transceiver", "2"},
      {kSerial, 1, "id", "5"}, {kSerial, 1, "baudrate", "300"}, {kSerial, 1, "parity", "2"},
      {kSerial, 1, "transceiver", "2"}, {kModbus, 0, "mLinkTyp", "3"},
      {kModbus, 0, "mSlaveIdAdr", "260"}},
     {{0, 355, 0x2401}, {0, 356, 4}, {0, 357, 1}, {1, 355, 0}, {1, 356, 0}, {1, 357, 0}}},
    {"serial: parity 3 and transceiver 3 leave their bits", 1,
     {{kSerial, 0, "id", "5"}, {kSerial, 0, "baudrate", "115200"}, {kSerial, 0, "parity", "1"},
      {kSerial, 0, "transceiver", "2"}, {kSerial, 1, "id", "5"}, {kSerial, 1, "baudrate", "1200"},
      {kSerial, 1, "parity", "3"}, {kSerial, 1, "transceiver", "3"}},
     {{0, 355, 0x1000}, {0, 357, 1}}},
    {"function relay 2 collective report mask 5", 1,
     {{kRelays, 2, "collectiveReportMask", "5"}},
     {bit(0, 35, 10, true), bit(0, 36, 10, true), bit(0, 35, 2, false), bit(0, 36, 2, false)}},
    {"function relay masks, alive, horns, inverted", 1,
     {{kRelays, 0, "functionInputMask", "15"}, {kRelays, 1, "buttonControlledMask", "63"},
      {kRelays, 3, "alive", "2"}, {kRelays, 3, "horn", "1"}, {kRelays, 3, "horn1", "1"},
      {kRelays, 2, "inverted", "2"}},
     {{0, 40, 0x1111}, {0, 38, 0x0202}, {0, 39, 0x0202}, {0, 239, 0x0202}, {0, 37, 0x8808},
      {0, 41, 0x0400}}},
    {"function relay wipe time and button mode", 1,
     {{kRelays, 0, "buttonMode", "2"}, {kRelays, 0, "wipeTime", "1234"},
      {kRelays, 1, "buttonMode", "3"}, {kRelays, 1, "wipeTime", "10001"},
      {kRelays, 2, "buttonMode", "4"}, {kRelays, 2, "wipeTime", "10000"}},
     {{0, 240, 0x407B}, {0, 241, 0x8000}, {0, 242, 1000}}},
    {"relay cards: input, wipe time, flags; inverted must be 1", 1,
     {{kRelayCards, 0, "input", "258"}, {kRelayCards, 39, "input", "7"},
      {kRelayCards, 0, "wipeTime", "5000"}, {kRelayCards, 0, "active", "3"},
      {kRelayCards, 0, "inverted", "2"}, {kRelayCards, 0, "outputParallel", "1"},
      {kRelayCards, 1, "inverted", "1"}, {kRelayCards, 1, "wipeTime", "20000"}},
     {byteAt(0, 438, 2), byteAt(0, 477, 7), {0, 248, 0x15F4}, {0, 249, 0x0800}}},
    {"button word and group words", 1,
     {{kButtons, 1, "acknowledgeMask", "7"}, {kButtons, 1, "resetMask", "5"},
      {kButtons, 1, "functionTest", "1"}, {kButtons, 1, "lampTest", "9"},
      {kButtons, 1, "acknowledgeHorn", "1"}, {kButtons, 1, "acknowledgeHorn1", "1"},
      {kButtons, 4, "resetMask", "7"}},
     {{0, 345, 0x09EF}, {0, 42, 0x0202}, {0, 48, 0x0200}, {0, 49, 0x0202}, {0, 43, 0x0202},
      {0, 44, 0x0202}, {0, 348, 0x0038}}},
    {"button 5 and function input 2 mute bits", 1,
     {{kButtons, 5, "mute", "1"}, {kInputs, 2, "mute", "1"}, {kInputs, 1, "unmanned", "1"},
      {kButtons, 3, "resetUnassigned", "1"}, {kInputs, 3, "acknowledgeUnassigned", "1"}},
     {{0, 350, 0x0180}, {0, 352, 0x0020}, {0, 354, 0x0008}, {0, 353, 0x0200}}},
    {"function inputs 0-1 in the group words", 1,
     {{kInputs, 0, "resetMask", "1"}, {kInputs, 1, "acknowledgeMask", "4"},
      {kInputs, 1, "lampTest", "1"}, {kInputs, 0, "acknowledgeHorn", "1"}},
     {{0, 42, 0x0010}, {0, 49, 0x2000}, {0, 43, 0x2000}, {0, 44, 0x1000}}},
    {"function input 3 word 358", 1,
     {{kInputs, 3, "resetMask", "1"}, {kInputs, 3, "acknowledgeMask", "2"},
      {kInputs, 3, "lampTest", "1"}},
     {{0, 358, 0x5100}}},
    {"function input 2 horn bit only in its own station", 2,
     {{kInputs, 4 + 2, "acknowledgeHorn", "1"}, {kInputs, 4 + 3, "acknowledgeHorn1", "1"},
      {kHorns, 0, "hornAssignmentMask", "1"}},
     {{0, 359, 0x0001}, {1, 359, 0x8041}}},
    {"button colours are nibbles", 1,
     {{kButtonColors, 2, "butFauBliOn", "17"}, {kButtonColors, 2, "butFaultOff", "3"},
      {kButtonColors, 2, "butOperOn", "5"}, {kButtonColors, 0, "butFaultOn", "2"}},
     {{0, 321, 0x1003}, {0, 322, 0x0050}, {0, 317, 0x0020}}},
    {"LED colours", 1,
     {{kLedColors, 47, "ledFaultOff", "1"}, {kLedColors, 47, "ledFauBliOn", "2"},
      {kLedColors, 47, "ledDoubOn", "3"}, {kLedColors, 47, "ledDoubFpOff", "4"},
      {kLedColors, 47, "ledInvalid", "21"}, {kLedColors, 0, "ledOperOn", "6"}},
     {{0, 548, 0x2001}, {0, 549, 0x3000}, {0, 550, 0x0400}, {0, 551, 0x0005}, {0, 361, 0x0060}}},
    {"window configurations", 1,
     {{kWindows, 0, "assignedChannel", "300"}, {kWindows, 29, "assignedChannel", "47"}},
     {byteAt(0, 658, 44), byteAt(0, 687, 47)}},
    {"station numbers and the end mark", 2, {},
     {{0, 0, 1}, {1, 0, 2}, {2, 0, 0}, {3, 0, 0}, {0, 552, 1}, {3, 552, 1}}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FieldCase. Without it a failing case would be printed as raw bytes instead of by its name.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own. Each case makes its own ImageFixture in the test body, so no database
// is shared between cases.
class ImageField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ImageField, HoldsItsValue) {
    const FieldCase& c = GetParam();
    ImageFixture f;
    // The station rows make every station count even when a case gives values for only one of
    // them, or none at all as in the last case. They use the key deviceType, which no case sets,
    // so they cannot clash with its rows.
    std::vector<Row> rows = stations(c.stationCount);
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    f.config(rows);
    LoadedImage img = f.load();
    // A failed load has no image worth comparing, so the test stops here and prints the loader's
    // messages rather than a list of wrong words.
    ASSERT_EQ(img.status, kImageLoaded) << f.errors;
    ASSERT_EQ(img.built.stationCount, c.stationCount);
    for (const Expect& e : c.expect) {
        // The station may lie beyond stationCount: the image holds four blocks whatever the count,
        // and several cases check what the unused ones contain, such as word 33 repeated in all
        // four.
        uint16_t w = img.built.image.stations[e.station].word(e.word);
        // Only the word from the image is masked. The whole unmasked word goes into the message in
        // hex, so a failure also shows the neighbouring bits.
        EXPECT_EQ(w & e.mask, e.value) << "station " << e.station << " word " << e.word << " = 0x"
                                       << std::hex << w;
    }
}

// GoogleTest accepts only letters, digits and underscores in a parameter name and wants each name
// to be unique. Two cases whose names differ only in punctuation would therefore collide here.
INSTANTIATE_TEST_SUITE_P(Rules, ImageField, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string n;
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can have for non-ASCII text.
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// A value used by several fields is reported once; a key that holds no
// number reads as 0 with the conversion's message.
TEST(EntryValues, ReportsABadNumberOncePerKey) {
    std::ostringstream err;
    // 4294967296 is 2^32, one more than a 32-bit unsigned value can hold, so it must be reported
    // as out of range even where unsigned long has 64 bits. The key debounceTime is left out on
    // purpose to cover a missing entry.
    KeyValues map{{"collectiveReportGroupMask", "x"}, {"big", "4294967296"}};
    EntryValues v(map, err);
    // Three bits are taken from the same unreadable text, yet only the first conversion may add a
    // message.
    for (uint32_t b = 0; b < 3; ++b) EXPECT_EQ(convert(bitOf(b), v, "collectiveReportGroupMask"), 0u);
    EXPECT_EQ(convert(atMost(1000), v, "debounceTime"), 0u);
    // The missing key has just been reported by the line above and must not be reported again. It
    // counts as 1 here because an absent text is not "0".
    EXPECT_EQ(convert(textNot0(), v, "debounceTime"), 1u);
    EXPECT_EQ(convert(flag(), v, "big"), 0u);
    // One line per key, in the order in which the keys were first converted: the mask, then
    // debounceTime, then big.
    EXPECT_EQ(err.str(),
              "Invalid argument: invalid stoul argument\n"
              "Invalid argument: invalid stoul argument\n"
              "Out of Range error: stoul argument out of range\n");
}

TEST(CollectiveModeWord, MatchesItsFlags) {
    // The index is the mode. Modes 0, 3 and 8 give an empty word, and mode 6 gives the 0x09C3 that
    // the field case above finds in word 33. The loop bound of 9 has to follow the length of this
    // array.
    const uint16_t expected[] = {0, 0x0103, 0x030F, 0, 0x020C, 0x0430, 0x09C3, 0x08C0, 0};
    for (uint32_t m = 0; m < 9; ++m) EXPECT_EQ(collectiveModeWord(m), expected[m]) << m;
}

}  // namespace
}  // namespace paramimage::testing
