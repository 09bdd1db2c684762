/*
 * Maps database keys to bits of a station block in tables built at compile time. A row names a
 * key, a conversion, the bits of the first entry it covers and the distance to the next entry's
 * bits; small helpers compute these from word or byte numbers. Node tables tie a path and its
 * entries per station to such rows, while system tables hold rows for single entries and say which
 * blocks receive them. The tables only describe the layout, and the code that walks the two spans
 * does the reading and writing, so changing a start or a stride moves the values of all entries in
 * that row.
 */
#include "devicelink/paramimage/image_fields.h"

namespace paramimage {
namespace {

// Distances in bits from one entry to the next; a word has 16 bits.
constexpr uint32_t kBitStride = 1, kByteStride = 8, kWordStride = 16;

// Field shorthands: one bit per entry, one byte per entry, bits of one word
// per entry, and the same over `words` words per entry.
constexpr Field bitPerEntry(const char* key, Conversion c, int word, int firstBit = 0,
                            uint8_t first = 0, uint8_t last = 255) {
    // Entries run on into the following words: with a start at word 2, entry 20 lands in word 3,
    // bit 4. Forty-eight channels therefore fill three words, which is why the channel rows of
    // this kind start three words apart. firstBit belongs to entry `first`, so a row that starts
    // at a later entry still begins at firstBit.
    return {key, c, wordBits(word, firstBit, 1), kBitStride, first, last};
}
constexpr Field bytePerEntry(const char* key, Conversion c, int byte) {
    // `byte` counts bytes, not words. The 48 deflutter counts take bytes 390 to 437, and the relay
    // cards' inputs begin at 438.
    return {key, c, wholeByte(byte), kByteStride};
}
constexpr Field bitsPerEntry(const char* key, Conversion c, int word, int firstBit, int width,
                             int words = 1) {
    // `words` is the room one entry takes, so rows with the same value interleave. With two words
    // per button, butFaultOff is in word 317 for button 0 and in word 319 for button 1, while word
    // 318 holds button 0's remaining colours.
    return {key, c, wordBits(word, firstBit, width), kWordStride * static_cast<uint32_t>(words)};
}
// The same conversion as bitOf; in these tables the name marks rows whose field is wider than one
// bit and takes the value from firstBit upwards.
constexpr Conversion low(uint32_t firstBit = 0) { return bitOf(firstBit); }
constexpr Conversion oneOrTwo() { return {Conv::OneOrTwo}; }
constexpr Conversion wipeTime() { return {Conv::WipeTime}; }
constexpr Conversion buttonMode() { return {Conv::ButtonMode}; }

// Word 50: the number of deviceDil, whose bit 0 says whether it is 1, and
// bit 1 whether deviceStoreState is 1.
constexpr Field kDeviceConfiguration[] = {
    bitsPerEntry("deviceDil", low(2), kWordDeviceFlags, 2, 14),
    bitsPerEntry("deviceDil", equals(1), kWordDeviceFlags, 0, 1),
    bitsPerEntry("deviceStoreState", equals(1), kWordDeviceFlags, 1, 1),
};

// Single bits come first, in groups of three words from 2 to 31, then one word per channel from
// 51, 99 and 147, each 48 words after the one before. A key may feed several rows: a
// collectiveReportGroupMask of 5 sets the channel's bit in the groups at words 8 and 14 and not in
// the one at 11.
constexpr Field kReportingChannel[] = {
    bitPerEntry("normallyClosed", textNot0(), 2),
    bitPerEntry("reportingType", textNot0(), 5),
    bitPerEntry("collectiveReportGroupMask", bitOf(0), 8),
    bitPerEntry("collectiveReportGroupMask", bitOf(1), 11),
    bitPerEntry("collectiveReportGroupMask", bitOf(2), 14),
    bitPerEntry("hornActivation", oneOrTwo(), 17),
    bitPerEntry("hornActivation", equals(1), 20),
    bitPerEntry("reportActive", textNot0(), 23),
    bitPerEntry("delayOnEdge", bitOf(0), 26),
    bitPerEntry("delayOnEdge", bitOf(1), 29),
    bitsPerEntry("delayTime", atMost(65535), 51, 0, 16),
    bitsPerEntry("debounceTime", atMost(1000), 99, 0, 16),
    bitsPerEntry("deflutterTime", atMost(65535), 147, 0, 16),
    bytePerEntry("deflutterCount", atMost(255), 390),
};

// Relay r owns bits r, r + 4, r + 8 and r + 12 of words 35-41 and 239.
constexpr Field kFunctionRelay[] = {
    bitPerEntry("collectiveReportMask", bitOf(1), 35, 0),
    bitPerEntry("collectiveReportMask", bitOf(0), 35, 8),
    bitPerEntry("collectiveReportMask", bitOf(3), 36, 0),
    bitPerEntry("collectiveReportMask", bitOf(2), 36, 8),
    bitPerEntry("alive", flag(), 37, 0),
    bitPerEntry("horn", text1(), 37, 8),
    bitPerEntry("horn1", text1(), 37, 12),
    bitPerEntry("buttonControlledMask", bitOf(1), 38, 0),
    bitPerEntry("buttonControlledMask", bitOf(0), 38, 8),
    bitPerEntry("buttonControlledMask", bitOf(3), 39, 0),
    bitPerEntry("buttonControlledMask", bitOf(2), 39, 8),
    bitPerEntry("functionInputMask", bitOf(1), 40, 0),
    bitPerEntry("functionInputMask", bitOf(3), 40, 4),
    bitPerEntry("functionInputMask", bitOf(0), 40, 8),
    bitPerEntry("functionInputMask", bitOf(2), 40, 12),
    bitPerEntry("inverted", flag(), 41, 8),
    bitPerEntry("buttonControlledMask", bitOf(5), 239, 0),
    bitPerEntry("buttonControlledMask", bitOf(4), 239, 8),
    bitsPerEntry("wipeTime", wipeTime(), 240, 0, 14),
    bitsPerEntry("buttonMode", buttonMode(), 240, 14, 2),
};

// A relay card's `inverted` must be exactly 1 (a function relay's any number).
constexpr Field kRelayCard[] = {
    bytePerEntry("input", low(), 438),
    bitsPerEntry("wipeTime", wipeTime(), 248, 0, 10),
    bitsPerEntry("active", flag(), 248, 10, 1),
    bitsPerEntry("inverted", equals(1), 248, 11, 1),
    bitsPerEntry("outputParallel", equals(1), 248, 12, 1),
};

// Buttons 0-3 and function inputs 0-1 share the group words 42-44, 48, 49:
// button b is bit b, function input f bit 4 + f, from bit 0 (low group) or
// bit 8 (high group). The element words 350, 352-354 hold buttons 0-3 in
// bits 0-3 and buttons 4-5 in bits 6-7, function inputs 0-1 in bits 4-5 and
// 2-3 in bits 8-9.
constexpr Field kButton[] = {
    bitsPerEntry("acknowledgeMask", low(), 344, 0, 3),
    bitsPerEntry("resetMask", low(), 344, 3, 3),
    bitsPerEntry("functionTest", flag(), 344, 6, 1),
    bitsPerEntry("lampTest", flag(), 344, 7, 1),
    bitsPerEntry("acknowledgeHorn", text1(), 344, 8, 1),
    bitsPerEntry("acknowledgeHorn1", text1(), 344, 11, 1),
    bitPerEntry("resetMask", bitOf(0), 42, 0, 0, 3),
    bitPerEntry("acknowledgeMask", bitOf(0), 42, 8, 0, 3),
    bitPerEntry("resetMask", bitOf(1), 48, 0, 0, 3),
    bitPerEntry("acknowledgeMask", bitOf(1), 48, 8, 0, 3),
    bitPerEntry("resetMask", bitOf(2), 49, 0, 0, 3),
    bitPerEntry("acknowledgeMask", bitOf(2), 49, 8, 0, 3),
    bitPerEntry("functionTest", flag(), 43, 0, 0, 3),
    bitPerEntry("lampTest", flag(), 43, 8, 0, 3),
    bitPerEntry("acknowledgeHorn1", text1(), 44, 0, 0, 3),
    bitPerEntry("acknowledgeHorn", text1(), 44, 8, 0, 3),
    bitPerEntry("mute", flag(), 350, 0, 0, 3),
    bitPerEntry("mute", flag(), 350, 6, 4, 5),
    bitPerEntry("unmanned", flag(), 352, 0, 0, 3),
    bitPerEntry("unmanned", flag(), 352, 6, 4, 5),
    bitPerEntry("acknowledgeUnassigned", flag(), 353, 0, 0, 3),
    bitPerEntry("acknowledgeUnassigned", flag(), 353, 6, 4, 5),
    bitPerEntry("resetUnassigned", flag(), 354, 0, 0, 3),
    bitPerEntry("resetUnassigned", flag(), 354, 6, 4, 5),
};

// Function inputs 2 and 3 have a byte each in word 358 (lamp test below
// function test, the reverse of the button words) and bits in word 359.
// A function input's delayTime is not part of the image.
constexpr Field fiByte358(const char* key, Conversion c, int firstBit, int width) {
    // The place counts from input 2, the first one covered: resetMask is in bits 0-2 for input 2
    // and in bits 8-10 for input 3, whose functionTest is bit 15.
    return {key, c, wordBits(358, firstBit, width), kByteStride, 2, 3};
}
// Each key has separate rows for inputs 0-1 and inputs 2-3. The first pair sits four bits above
// the matching button rows, so the entry ranges keep the two tables apart: a button 4 in word 42
// would land on bit 4, which belongs to input 0, and an input 2 counted on from input 0 in word
// 350 would land on bit 6, which belongs to button 4. In word 359 inputs 2 and 3 use bits 6-7 and
// 14-15, beside the horn masks in bits 0-3 and 8-11.
constexpr Field kFunctionInput[] = {
    bitPerEntry("resetMask", bitOf(0), 42, 4, 0, 1),
    bitPerEntry("acknowledgeMask", bitOf(0), 42, 12, 0, 1),
    bitPerEntry("resetMask", bitOf(1), 48, 4, 0, 1),
    bitPerEntry("acknowledgeMask", bitOf(1), 48, 12, 0, 1),
    bitPerEntry("resetMask", bitOf(2), 49, 4, 0, 1),
    bitPerEntry("acknowledgeMask", bitOf(2), 49, 12, 0, 1),
    bitPerEntry("functionTest", flag(), 43, 4, 0, 1),
    bitPerEntry("lampTest", flag(), 43, 12, 0, 1),
    bitPerEntry("acknowledgeHorn1", text1(), 44, 4, 0, 1),
    bitPerEntry("acknowledgeHorn", text1(), 44, 12, 0, 1),
    bitPerEntry("mute", flag(), 350, 4, 0, 1),
    bitPerEntry("mute", flag(), 350, 8, 2, 3),
    bitPerEntry("unmanned", flag(), 352, 4, 0, 1),
    bitPerEntry("unmanned", flag(), 352, 8, 2, 3),
    bitPerEntry("acknowledgeUnassigned", flag(), 353, 4, 0, 1),
    bitPerEntry("acknowledgeUnassigned", flag(), 353, 8, 2, 3),
    bitPerEntry("resetUnassigned", flag(), 354, 4, 0, 1),
    bitPerEntry("resetUnassigned", flag(), 354, 8, 2, 3),
    fiByte358("resetMask", low(), 0, 3),
    fiByte358("acknowledgeMask", low(), 3, 3),
    fiByte358("lampTest", flag(), 6, 1),
    fiByte358("functionTest", flag(), 7, 1),
    bitPerEntry("acknowledgeHorn", text1(), 359, 6, 2, 3),
    bitPerEntry("acknowledgeHorn1", text1(), 359, 14, 2, 3),
};

// Colours are nibbles; two words per button, four per LED.
constexpr Field kButtonColor[] = {
    bitsPerEntry("butFaultOff", low(), 317, 0, 4, 2),
    bitsPerEntry("butFaultOn", low(), 317, 4, 4, 2),
    bitsPerEntry("butFauBliOff", low(), 317, 8, 4, 2),
    bitsPerEntry("butFauBliOn", low(), 317, 12, 4, 2),
    bitsPerEntry("butOperOff", low(), 318, 0, 4, 2),
    bitsPerEntry("butOperOn", low(), 318, 4, 4, 2),
};

// LED n starts at word 360 + 4 * n, so LED 1 is at 364 and the 48 LEDs end with word 551. Of an
// LED's fourth word only the low nibble is written, by ledInvalid.
constexpr Field kLedColor[] = {
    bitsPerEntry("ledFaultOff", low(), 360, 0, 4, 4),
    bitsPerEntry("ledFaultOn", low(), 360, 4, 4, 4),
    bitsPerEntry("ledFauBliOff", low(), 360, 8, 4, 4),
    bitsPerEntry("ledFauBliOn", low(), 360, 12, 4, 4),
    bitsPerEntry("ledOperOff", low(), 361, 0, 4, 4),
    bitsPerEntry("ledOperOn", low(), 361, 4, 4, 4),
    bitsPerEntry("ledDoubOff", low(), 361, 8, 4, 4),
    bitsPerEntry("ledDoubOn", low(), 361, 12, 4, 4),
    bitsPerEntry("ledDoubIpOff", low(), 362, 0, 4, 4),
    bitsPerEntry("ledDoubIpOn", low(), 362, 4, 4, 4),
    bitsPerEntry("ledDoubFpOff", low(), 362, 8, 4, 4),
    bitsPerEntry("ledDoubFpOn", low(), 362, 12, 4, 4),
    bitsPerEntry("ledInvalid", low(), 363, 0, 4, 4),
};

// Thirty bytes, 658 to 687. At two bytes a word they begin at word 329, right behind the last
// button colour in word 328, and end before word 344, where the button words begin.
constexpr Field kWindowConfiguration[] = {
    bytePerEntry("assignedChannel", low(), 658),
};

// Each row gives path, entries per station, whether defaults use entry 0 for all, and the fields.
// The count is also the step between stations: station 2's relay cards are list indexes 80 to 119.
// It must match the spacing of the rows, since a 49th channel would write normallyClosed into word
// 5, where reportingType starts. Row order counts too, because the builder inserts the system
// entries after a fixed number of rows.
constexpr StationNode kStationNodes[] = {
    {kDeviceConfigurations, 1, false, kDeviceConfiguration},
    {"/devices/reportingChannels", 48, true, kReportingChannel},
    {"/devices/functionRelays", 4, true, kFunctionRelay},
    {"/devices/relayCards", 40, false, kRelayCard},
    {"/devices/buttons", 6, false, kButton},
    {"/devices/functionInputs", 4, true, kFunctionInput},
    {"/devices/buttonColors", 6, true, kButtonColor},
    {"/devices/ledColors", 48, true, kLedColor},
    {"/devices/windowConfigurations", 30, false, kWindowConfiguration},
};

// Alarm sequence: frequencyIndication and reportingSequence 2 and 3 each
// select one of two bits; any other value leaves both 0.
constexpr SystemField kAlarmSequence[] = {
    {"frequencyIndication", equals(2), wordBits(kWordAlarmSequence, 0, 1), Blocks::All},
    {"frequencyIndication", equals(3), wordBits(kWordAlarmSequence, 6, 1), Blocks::All},
    {"reportingSequence", equals(2), wordBits(kWordAlarmSequence, 1, 1), Blocks::All},
    {"reportingSequence", equals(3), wordBits(kWordAlarmSequence, 7, 1), Blocks::All},
    {"collectiveReportMode", {Conv::CollectiveMode}, wholeWord(kWordCollectiveMode), Blocks::All},
};

// Fills bits 2 to 5 of the alarm sequence word, between the bits kAlarmSequence uses, and the low
// byte of the word with the acknowledge times. Rows marked Built reach only blocks that have a
// station.
constexpr SystemField kHorn1[] = {
    {"hornNotRetriggerable", equals(1), wordBits(kWordAlarmSequence, 2, 1), Blocks::All},
    {"hornAutomaticAckEnable", text1(), wordBits(kWordAlarmSequence, 3, 1), Blocks::All},
    {"hornPriorityAcknowledgement", text1(), wordBits(kWordAlarmSequence, 4, 1), Blocks::All},
    {"hornInternal", equals(1), wordBits(kWordAlarmSequence, 5, 1), Blocks::All},
    {"hornAutomaticAckTime", atMost(255), wordBits(kWordHornAckTimes, 0, 8), Blocks::All},
    {"hornMuteAutomaticTime", atMost(255), wordBits(351, 0, 8), Blocks::Built},
    {"hornMuteAutomaticAckEnable", text1(), wordBits(351, 15, 1), Blocks::Built},
    {"hornAssignmentMask", low(), wordBits(359, 0, 4), Blocks::Built},
};

// Mostly one byte above the matching kHorn1 rows: bits 3 and 4 become 11 and 12, and the
// assignment mask moves from bits 0-3 to 8-11. The mute rows break this pattern: the time is in
// the high byte of word 45 instead of word 351, and the enable bit is 14, just below the first
// horn's 15. hornNotRetriggerable and hornInternal are taken from the first horn alone.
constexpr SystemField kHorn2[] = {
    {"hornAutomaticAckEnable", text1(), wordBits(kWordAlarmSequence, 11, 1), Blocks::All},
    {"hornPriorityAcknowledgement", text1(), wordBits(kWordAlarmSequence, 12, 1), Blocks::All},
    {"hornAutomaticAckTime", atMost(255), wordBits(kWordHornAckTimes, 8, 8), Blocks::All},
    {"hornMuteAutomaticTime", atMost(255), wordBits(45, 8, 8), Blocks::Built},
    {"hornMuteAutomaticAckEnable", text1(), wordBits(351, 14, 1), Blocks::Built},
    {"hornAssignmentMask", low(), wordBits(359, 8, 4), Blocks::Built},
};

// Both horns come from one node and differ in the list index. They need separate tables because
// their bits are not a constant distance apart, so a stride could not describe them.
constexpr SystemEntry kSystemEntries[] = {
    {"/system/alarmSequence", 0, kAlarmSequence},
    {"/system/hornControl", 0, kHorn1},
    {"/system/hornControl", 1, kHorn2},
};

}  // namespace

// The span refers to a table with static storage, so it stays valid for the whole run and nothing
// is copied.
std::span<const StationNode> stationNodes() { return kStationNodes; }
std::span<const SystemEntry> systemEntries() { return kSystemEntries; }

}  // namespace paramimage
