// What the signalling module last reported (ProcessImage), the module's and
// the link's faults (FaultTable), the command telegrams waiting to be sent
// (CommandRing) and the received reports (ReportJournal). Plain data; the
// operations that touch several of them live in DeviceLink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint16_t kQualityUncertain = 192;
constexpr uint16_t kChannelValueInitial = 0x0C00;

struct TimeStamp {
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    uint32_t milliseconds = 0;
};

// The host's time stamp for `tickMs`, with the fraction rule of rebuildTimeStamp.
TimeStamp timeStampOfTick(uint32_t tickMs);

// A report's 16-bit seconds placed next to the host's seconds (tick / 1000),
// moved by one 65536-second period where the two lie on either side of a wrap.
TimeStamp rebuildTimeStamp(uint32_t hostTickMs, uint16_t reportSeconds, uint16_t milliseconds);

struct ImageItem {
    uint8_t reportAll = 0;  // 1: every set bit of a report's value counts as a change
    uint8_t lastCause = 0;
    uint16_t value = 0;
    uint16_t quality = kQualityUncertain;
};

struct StateRecord {
    uint16_t state = 0;
    uint32_t quality = kQualityUncertain;
    TimeStamp stamp;
};

// Channel state records, in this order.
enum ChannelState { kUndelayedInput = 0, kDelayedReport = 1, kUnackedMemory = 2, kMemory = 3, kCurrentValue = 4 };

struct ProcessImage {
    static constexpr std::size_t kChannels = 192, kCollective = 3, kHorns = 2, kFunctionInputs = 48,
                                 kLampTest = 10, kButtons = 16, kRelays = 192, kFaults = 200;

    std::array<ImageItem, kChannels> channels;
    std::array<std::array<StateRecord, 5>, kChannels> channelStates;
    std::array<ImageItem, kCollective> collective;
    std::array<StateRecord, kCollective> collectiveStates;
    std::array<ImageItem, kHorns> horns;
    std::array<StateRecord, kHorns> hornStates;
    std::array<ImageItem, kFunctionInputs> functionInputs;
    std::array<StateRecord, kFunctionInputs> functionInputStates;
    std::array<ImageItem, kLampTest> lampTest;
    std::array<StateRecord, kLampTest> lampTestStates;
    std::array<ImageItem, kButtons> buttons;
    std::array<StateRecord, kButtons> buttonStates;
    std::array<ImageItem, kRelays> relays;
    std::array<StateRecord, kRelays> relayStates;
    std::array<ImageItem, kFaults> faults;
    std::array<StateRecord, kFaults> faultSlots;  // written by setFaultMessage
    uint16_t moduleState = 0;                     // value word of the last kind-6 report
    uint16_t channelCount = 0;                    // channels and relays in use: 48 per station

    // The start values; every time stamp is `start`.
    void init(const TimeStamp& start);
};

struct FaultEntry {
    uint32_t state = 0;  // 0 inactive, 1 active
    uint32_t group = 0;  // takes part in the collective entry 0
    uint32_t relay = 0;  // drives the fault relay
    uint32_t blink = 0;  // takes part in the blink code
    uint32_t image = 0;  // state goes to its fault slot of the ProcessImage
    uint8_t blinkPosition = 255;
    uint8_t imageSlot = 0;
    uint8_t blinkCode = 0;
    uint8_t lastReported = 255;
    TimeStamp changed;
};

struct FaultTable {
    static constexpr std::size_t kEntries = 200;
    static constexpr uint8_t kNone = 255;
    std::array<FaultEntry, kEntries> entries;
    std::array<uint8_t, kEntries> blinkList;  // entry at each blink position, or kNone
    uint8_t faultRelay = 0;

    void init();
    // Entry of a module fault code (0..199), kNone when it has none.
    static uint8_t entryOfFaultCode(uint8_t code);
};

// Fault entries the link uses by number.
constexpr uint8_t kFaultCollective = 0;
constexpr uint8_t kFaultLink = 1;            // internal communication fault
constexpr uint8_t kFaultReportOverflow = 2;
constexpr uint8_t kFaultExtensionModule = 15;
constexpr uint8_t kFaultExtensionAddress = 19;
constexpr uint8_t kFaultExtensionAddressTwice = 20;

struct CommandEntry {
    uint8_t type = 2;
    uint8_t code = 0;
    uint8_t kind = 32;
    uint8_t k = 0;
    uint16_t v = 0;
};

// 1024 entries; empty when both indexes are equal. A push that makes them
// equal drops the oldest entry.
struct CommandRing {
    static constexpr uint16_t kSize = 1024;
    std::array<CommandEntry, kSize> entries;
    uint16_t writeIndex = 0;
    uint16_t readIndex = 0;
    bool overflow = false;

    bool empty() const { return writeIndex == readIndex; }
    std::size_t size() const { return (writeIndex + kSize - readIndex) % kSize; }
    // Returns true when the oldest entry had to be dropped.
    bool push(const CommandEntry& entry);
    const CommandEntry& oldest() const { return entries[readIndex]; }
    void dropOldest() { readIndex = (readIndex + 1) % kSize; }
};

struct JournalEntry {
    uint8_t type = 0;
    uint8_t kind = 0;
    uint8_t cause = 0;
    uint8_t item = 0;
    uint8_t unused[2] = {0, 0};
    uint16_t seconds = 0;
    uint16_t milliseconds = 0;
    uint16_t value = 0;
    uint16_t quality = 0;  // host order
    TimeStamp stamp;
    uint16_t changedValue = 0;
    uint16_t changedQuality = 0;
};

struct ReportJournal {
    static constexpr uint16_t kSize = 512;
    std::array<JournalEntry, kSize> entries;
    uint16_t writeIndex = 0;
    uint16_t readIndex = 0;
    JournalEntry& current() { return entries[writeIndex]; }
    void advance() { writeIndex = (writeIndex + 1) % kSize; }
};

// Result bits of detectChange.
constexpr uint8_t kValueChanged = 0x01;
constexpr uint8_t kQualityChanged = 0x02;
constexpr uint8_t kReportsAll = 0x10;
constexpr uint8_t kCauseOne = 0x20;

// Compares the report in `entry` with `item`, stores the changed bits in the
// entry, updates the item and returns the result bits above.
uint8_t detectChange(JournalEntry& entry, ImageItem& item);
