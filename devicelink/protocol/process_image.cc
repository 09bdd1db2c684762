/*
 * Builds time stamps, sets the start values of image and fault table, maps fault codes to entries,
 * queues commands and finds what a report changed. Both init functions discard earlier contents.
 * The receive parser stamps a report with rebuildTimeStamp and then calls detectChange, which
 * updates the stored item at once; the caller must act on the returned bits, because the same
 * values compared again show no change.
 */
#include "devicelink/protocol/process_image.h"

TimeStamp timeStampOfTick(uint32_t tickMs) {
    TimeStamp t;
    t.seconds = tickMs / 1000;
    t.milliseconds = tickMs % 1000;
    // 4294967 is 2^32 / 1000 rounded down, so 999 ms still fits in 32 bits. The masks fix the low
    // byte at 0x1F: 500 ms gives 0x7FFFFF6C, stored as 0x7FFFFF1F.
    t.fraction = ((t.milliseconds * 4294967u) & ~0xE0u) | 0x1Fu;
    return t;
}

TimeStamp rebuildTimeStamp(uint32_t hostTickMs, uint16_t reportSeconds, uint16_t milliseconds) {
    uint32_t host = hostTickMs / 1000;
    uint32_t hostLow = host & 0xFFFF;
    uint32_t seconds = (host & 0xFFFF0000u) | reportSeconds;
    // Host second 65541 has low part 5. A report of 65530 first combines to 131066, and taking off
    // one period gives 65530, 11 seconds earlier. The next line handles the opposite case.
    if (hostLow < 0x1000 && reportSeconds > 0xEFFF) seconds -= 0x10000;
    if (hostLow > 0xEFFF && reportSeconds < 0x1000) seconds += 0x10000;
    TimeStamp t;
    t.seconds = seconds;
    t.milliseconds = milliseconds;
    t.fraction = ((static_cast<uint32_t>(milliseconds) * 4294967u) & ~0xE0u) | 0x1Fu;
    return t;
}

namespace {

template <std::size_t N>
void initGroup(std::array<ImageItem, N>& items, std::array<StateRecord, N>& states, uint8_t reportAll,
               uint16_t quality, const TimeStamp& start) {
    for (auto& item : items) item = ImageItem{reportAll, 0, 0, quality};
    for (auto& state : states) state = StateRecord{0, quality, start};
}

}  // namespace

void ProcessImage::init(const TimeStamp& start) {
    for (std::size_t k = 0; k < kChannels; ++k) {
        channels[k] = ImageItem{0, 0, 0, kQualityUncertain};
        for (auto& state : channelStates[k]) state = StateRecord{0, kQualityUncertain, start};
        // The item's value starts at 0 but this record at 0x0C00, which stays until a report
        // counts as a change.
        channelStates[k][kCurrentValue].state = kChannelValueInitial;
    }
    initGroup(collective, collectiveStates, 1, kQualityUncertain, start);
    initGroup(horns, hornStates, 1, kQualityUncertain, start);
    initGroup(functionInputs, functionInputStates, 0, kQualityUncertain, start);
    initGroup(lampTest, lampTestStates, 1, kQualityUncertain, start);
    // Items 0 and 9 count only bits that differ from the last report.
    lampTest[0].reportAll = 0;
    lampTest[9].reportAll = 0;
    // Quality starts at 0 here, so a first report with quality 192 already counts as a quality
    // change.
    initGroup(buttons, buttonStates, 1, 0, start);
    initGroup(relays, relayStates, 0, kQualityUncertain, start);
    for (auto& item : faults) item = ImageItem{0, 0, 0, kQualityUncertain};
    for (auto& slot : faultSlots) slot = StateRecord{0, 0, start};
    moduleState = 0;
    channelCount = 0;
}

namespace {

struct FaultRow {
    uint8_t entry, group, relay, blink, image, blinkPosition, code;
};

// Entries that carry anything; imageSlot and blinkCode are both `code`.
constexpr FaultRow kFaultRows[] = {
    {0, 0, 0, 0, 1, 255, 0},     {1, 1, 0, 0, 1, 255, 18},    {2, 1, 0, 0, 1, 255, 19},
    {3, 0, 0, 0, 0, 3, 100},     {4, 0, 0, 0, 0, 4, 101},     {5, 1, 1, 1, 1, 5, 49},
    {6, 1, 1, 1, 1, 6, 50},      {7, 1, 1, 1, 1, 7, 51},      {8, 1, 1, 1, 1, 8, 52},
    {9, 1, 1, 1, 1, 9, 53},      {10, 1, 1, 1, 1, 10, 99},    {11, 1, 1, 1, 0, 11, 103},
    {12, 1, 1, 1, 1, 12, 104},   {13, 1, 0, 0, 1, 255, 17},   {14, 1, 0, 0, 1, 255, 20},
    {15, 1, 0, 0, 1, 255, 21},   {16, 1, 0, 0, 1, 255, 23},   {17, 1, 0, 0, 1, 255, 24},
    {18, 1, 0, 0, 1, 255, 25},   {19, 1, 0, 0, 1, 255, 65},   {20, 1, 0, 0, 1, 255, 66},
    {73, 1, 0, 0, 1, 255, 73},   {119, 1, 0, 0, 1, 255, 119},
};

// Module fault code -> entry.
constexpr uint8_t kCodeRows[][2] = {
    {0x00, 0},  {0x11, 13}, {0x12, 1},  {0x13, 2},  {0x14, 14}, {0x15, 15}, {0x17, 16},
    {0x18, 17}, {0x19, 18}, {0x31, 5},  {0x32, 6},  {0x33, 7},  {0x34, 8},  {0x35, 9},
    {0x41, 19}, {0x42, 20}, {0x49, 73}, {0x63, 10}, {0x64, 3},  {0x65, 4},  {0x67, 11},
    {0x68, 12}, {0x77, 119},
};

}  // namespace

void FaultTable::init() {
    for (auto& e : entries) e = FaultEntry{};
    for (const FaultRow& r : kFaultRows) {
        FaultEntry& e = entries[r.entry];
        e.group = r.group;
        e.relay = r.relay;
        e.blink = r.blink;
        e.image = r.image;
        e.blinkPosition = r.blinkPosition;
        e.imageSlot = r.code;
        e.blinkCode = r.code;
    }
    blinkList.fill(kNone);
    faultRelay = 0;
}

uint8_t FaultTable::entryOfFaultCode(uint8_t code) {
    for (const auto& row : kCodeRows)
        if (row[0] == code) return row[1];
    // 255 lies outside the 200 entries, so test for it before indexing.
    return kNone;
}

bool CommandRing::push(const CommandEntry& entry) {
    entries[writeIndex] = entry;
    writeIndex = (writeIndex + 1) % kSize;
    // The entry is stored before the full check, so at most 1023 stay queued. With readIndex 0 and
    // writeIndex 1023, the push wraps writeIndex to 0 and readIndex moves to 1.
    if (writeIndex != readIndex) return false;
    overflow = true;
    readIndex = (readIndex + 1) % kSize;
    return true;
}

uint8_t detectChange(JournalEntry& entry, ImageItem& item) {
    uint8_t result = 0;
    // XOR leaves the differing bits: stored 0x0005 against reported 0x0004 gives 0x0001.
    entry.changedValue = static_cast<uint16_t>(item.value ^ entry.value);
    if (entry.changedValue != 0) {
        item.value = entry.value;
        result |= kValueChanged;
    }
    entry.changedQuality = static_cast<uint16_t>(item.quality ^ entry.quality);
    if (entry.changedQuality != 0) {
        item.quality = entry.quality;
        result |= kQualityChanged;
    }
    if (item.reportAll == 1) result |= kReportsAll;
    item.lastCause = entry.cause;
    if (entry.cause == 1) result |= kCauseOne;
    return result;
}
