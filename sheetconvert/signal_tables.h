// SignalTables: what the walk over the signal list found, for the merge into
// the device files.
//
// Every table is indexed by the numbers the signal list itself uses, so that
// index 0 of a 1-based number is simply unused:
//   device      0 to 3
//   input       1 to 48       (per device)
//   relay       1 to 40       (per device)
//   channel     1 to 192      input channel device * 48 + input; the relay
//                             sheet's IEC columns use relay channels
//                             device * 40 + relay (1 to 160) in the same table
//   logic obj.  1 to 16
//   kind        1 to 10       ObjectKind (8 unused; 11 exists so that a walk
//                             over kinds 1 to 11 reads a zero entry)
//   field       input 2 to 16, relay 1 to 6, object 1 to 6 (the enums below)
//
// All tables start zeroed (empty texts, false flags) and are filled once by
// parseSignalList; the merge only reads them. The object tables make the
// whole some 130 KB: keep it on the heap (std::make_unique<SignalTables>()).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kDeviceCount = 4;
inline constexpr int kInputsPerDevice = 48;
inline constexpr int kRelaysPerDevice = 40;
inline constexpr int kInputChannelCount = kDeviceCount * kInputsPerDevice;  // 192
inline constexpr int kRelayChannelCount = kDeviceCount * kRelaysPerDevice;  // 160
inline constexpr int kLogicObjectCount = 16;
inline constexpr int kLastObjectKind = 11;
inline constexpr std::size_t kSignalNameLimit = 39;       // characters (UTF-8 code points)
inline constexpr std::size_t kCollectiveTextLimit = 699;  // bytes (digits and "|" only)

// Fields of inputProperties (2 and 3 are the two signal names, whose texts
// live in signalName1 and signalName2).
enum InputField : int {
    kInputSignalName1 = 2,
    kInputSignalName2 = 3,
    kInputOperation = 4,
    kInputNormallyClosed = 5,
    kInputDebounceTime = 6,
    kInputResponseDelay = 7,
    kInputEdge = 8,             // 1 rising, 2 falling, 3 both
    kInputDeflutterNumber = 9,
    kInputDeflutterTime = 10,
    kInputCollectiveReport1 = 11,
    kInputCollectiveReport2 = 12,
    kInputCollectiveReport3 = 13,
    kInputHorn = 14,            // 0 not active, 1 locked, 2 not locked
    kInputType = 15,            // 0 physical, 1 interface, 2 display, 4 logic
    kInputActive = 16,
    kLastInputField = 16,
};

// Fields of relayProperties.
enum RelayField : int {
    kRelayInput = 1,            // 1 to 40, 41 to 43 collective 1 to 3, 44 horn
    kRelayActive = 2,
    kRelayInverted = 3,
    kRelayOutputParallel = 4,
    kRelayIecInterface = 5,
    kRelayPulseLength = 6,      // 10 to 10000
    kLastRelayField = 6,
};

// Fields of serverObjects and clientObjects; also the entries 1 to 6 of
// kindColumnSeen (entry 0: some column of the kind was found).
enum ObjectField : int {
    kObjectAsdu = 1,            // 0 to 65535
    kObjectIoa = 2,             // 0 to 16777215
    kObjectIecType = 3,
    kObjectLinkMask = 4,        // server: bits 0 to 3; client: bits 0 to 31
    kObjectBlocked = 5,         // 0 or 1
    kObjectDouble = 6,          // 0 or 1
    kLastObjectField = 6,
};

enum ObjectKind : int {
    kKindUndelayed = 1,
    kKindDelayed = 2,
    kKindUnacknowledged = 3,
    kKindAcknowledged = 4,
    kKindStatus = 5,
    kKindStatusSet = 6,
    kKindInputSet = 7,
    kKindRelay = 9,
    kKindRelaySet = 10,
};

struct SignalTables {
    template <typename T, std::size_t N>
    using PerDevice = std::array<std::array<T, N>, kDeviceCount>;
    using ObjectFields = std::array<uint32_t, kLastObjectField + 1>;
    using ObjectTable =
        std::array<std::array<ObjectFields, kLastObjectKind + 1>, kInputChannelCount + 1>;

    std::array<bool, kDeviceCount> deviceInUse{};

    PerDevice<bool, kInputsPerDevice + 1> inputInUse{};
    PerDevice<std::array<int32_t, kLastInputField + 1>, kInputsPerDevice + 1> inputProperties{};
    std::array<bool, kLastInputField + 1> inputColumnSeen{};
    PerDevice<std::string, kInputsPerDevice + 1> signalName1{};
    PerDevice<std::string, kInputsPerDevice + 1> signalName2{};

    PerDevice<bool, kRelaysPerDevice + 1> relayInUse{};
    PerDevice<std::array<int32_t, kLastRelayField + 1>, kRelaysPerDevice + 1> relayProperties{};
    std::array<bool, kLastRelayField + 1> relayColumnSeen{};

    std::array<bool, kInputChannelCount + 1> channelInUse{};
    ObjectTable serverObjects{};   // [channel][kind][field]
    ObjectTable clientObjects{};
    // [kind][0]: a column of the kind was found; [kind][field]: a column of
    // that field. Server and client columns share it.
    std::array<std::array<bool, kLastObjectField + 1>, kLastObjectKind + 1> kindColumnSeen{};

    std::array<std::string, kLogicObjectCount + 1> collectiveText{};
    std::array<bool, kLogicObjectCount + 1> logicObjectInUse{};
};
