// Wire format of the serial telegrams between Lineward and the signalling module.
//
// Frame: start byte, length L (whole frame, CRC included), sequence number,
// acknowledge number, type, payload, CRC-16 (low byte first) over bytes 0..L-3.
// Multi-byte fields are little-endian, except the report's quality word.
#pragma once

#include <cstddef>
#include <cstdint>

namespace telegram {

// Frame positions.
constexpr std::size_t kStart = 0;
constexpr std::size_t kLength = 1;
constexpr std::size_t kSequence = 2;
constexpr std::size_t kAck = 3;
constexpr std::size_t kType = 4;
constexpr std::size_t kPayload = 5;
constexpr std::size_t kCrcSize = 2;

constexpr std::size_t kMaxFrame = 255;  // the length is one byte
constexpr std::size_t kMinFrame = 7;    // the acknowledge
constexpr std::size_t kBufferSize = 256;

constexpr uint8_t kStartOut = 0xE8;  // Lineward to module
constexpr uint8_t kStartIn = 0x68;   // module to Lineward

// Sequence 255 marks an unsequenced telegram; as an acknowledge number it
// acknowledges nothing. Sequenced telegrams count 1..254 (254 -> 1).
constexpr uint8_t kNoSequence = 255;
constexpr uint8_t kLastSequence = 254;

// Outgoing types and their lengths.
constexpr uint8_t kTypeAck = 0;
constexpr uint8_t kTypeCommand = 2;
constexpr uint8_t kTypeTimeSync = 3;
constexpr uint8_t kTypeLiveReply = 4;
constexpr uint8_t kTypeParameterQuery = 6;
constexpr uint8_t kTypeParameterWrite = 0x80;

constexpr uint8_t kAckLength = 7;
constexpr uint8_t kCommandLength = 12;
constexpr uint8_t kTimeSyncLength = 14;
constexpr uint8_t kLiveReplyLength = 8;
constexpr uint8_t kParameterQueryLength = 9;
constexpr uint8_t kParameterWriteLength = 252;

// Command telegram: 5 code, 6 kind, 7 K, 8..9 V.
constexpr uint8_t kCommandKind = 32;
constexpr uint8_t kBlinkCodeCommand = 0xC0;
// Time synchronisation: 5 burst count, 6..9 seconds, 10..11 sub-second part.
constexpr std::size_t kTimeSyncCount = 5;
constexpr std::size_t kTimeSyncSeconds = 6;
constexpr std::size_t kTimeSyncMicros = 10;
// Parameter query: 5 query code, 6 zero.
constexpr uint8_t kParameterQueryCode = 143;
// Parameter write: 5 zero, 6..249 the packet (4 header bytes, 240 data bytes).
constexpr std::size_t kWritePacket = 6;
constexpr std::size_t kWritePacketSize = 244;
constexpr std::size_t kWriteDataSize = 240;
constexpr std::size_t kWritePacketHeaderSize = kWritePacketSize - kWriteDataSize;
constexpr uint8_t kArchiveMarker = 0x80;  // packet bytes 0 and 1 of an archive packet

// Incoming types.
constexpr uint8_t kTypeReport = 1;
constexpr uint8_t kTypeLive = 4;
constexpr uint8_t kTypeReadOut = 0x82;
constexpr uint8_t kTypeVersion = 0x84;
constexpr uint8_t kTypeConfiguration = 0x85;
constexpr uint8_t kTypeBuildDate = 0x86;

// Live: 5 live counter.
constexpr std::size_t kLiveCounter = 5;

// Report: 5 kind, 6 cause, 7 item, 8..9 unused, 10..11 seconds, 12..13 ms,
// 14..15 value V, 16..17 quality Q (high byte first).
constexpr std::size_t kReportKind = 5;
constexpr std::size_t kReportCause = 6;
constexpr std::size_t kReportItem = 7;
constexpr std::size_t kReportUnused = 8;
constexpr std::size_t kReportSeconds = 10;
constexpr std::size_t kReportMillis = 12;
constexpr std::size_t kReportValue = 14;
constexpr std::size_t kReportQuality = 16;
constexpr uint8_t kReportLength = 20;

constexpr uint8_t kKindChannel = 1;
constexpr uint8_t kKindCollective = 2;
constexpr uint8_t kKindHorn = 4;
constexpr uint8_t kKindModuleState = 6;
constexpr uint8_t kKindButton = 8;
constexpr uint8_t kKindFunctionInput = 16;
constexpr uint8_t kKindRelay = 32;
constexpr uint8_t kKindDeviceFault = 64;
constexpr uint8_t kKindLampTest = 128;

// Parameter read-out: 5 station (128 = device archive), 6..7 packet, 8..9 count, 10..17 data.
constexpr std::size_t kReadOutStation = 5;
constexpr std::size_t kReadOutPacket = 6;
constexpr std::size_t kReadOutCount = 8;
constexpr std::size_t kReadOutData = 10;
constexpr std::size_t kReadOutDataSize = 8;
constexpr uint8_t kReadOutArchiveStation = 128;
constexpr uint8_t kReadOutLength = 20;

// Software version: 5..12 text, 13 major, 14 minor, 15 suffix, 16 module.
constexpr std::size_t kVersionText = 5;
constexpr std::size_t kVersionTextSize = 8;
constexpr std::size_t kVersionMajor = 13;
constexpr std::size_t kVersionMinor = 14;
constexpr std::size_t kVersionSuffix = 15;
constexpr std::size_t kVersionModule = 16;
constexpr uint8_t kVersionLength = 19;

// Configuration read-out: 5 byte, 6..7 configuration type, 8..9 format,
// 10..17 device words; L > 28 and format >= 3: 18 option, 19..22 low flags,
// 23..26 high flags; L > 36 and format >= 4: 27..34 CRC words;
// L > 40 and format >= 5: 35..38 extra word.
constexpr std::size_t kConfigByte = 5;
constexpr std::size_t kConfigType = 6;
constexpr std::size_t kConfigFormat = 8;
constexpr std::size_t kConfigDeviceWords = 10;
constexpr std::size_t kConfigOption = 18;
constexpr std::size_t kConfigLowFlags = 19;
constexpr std::size_t kConfigHighFlags = 23;
constexpr std::size_t kConfigCrcWords = 27;
constexpr std::size_t kConfigExtra = 35;
constexpr uint8_t kConfigFlagsAfter = 28;   // flags carried when L is above this
constexpr uint8_t kConfigCrcsAfter = 36;
constexpr uint8_t kConfigExtraAfter = 40;
constexpr uint8_t kConfigLength = 41;       // the longest form
constexpr uint16_t kConfigTypeLargeBlocks = 0x0002;  // 1106-byte station blocks

// Build date: 5 module, 6..9 seconds.
constexpr std::size_t kBuildDateModule = 5;
constexpr std::size_t kBuildDateValue = 6;
constexpr uint8_t kBuildDateLength = 12;

// Station blocks of the parameter image and the read-out: the small form
// (the first 630 bytes of a block) or the whole large one, as the module's
// configuration type says (kConfigTypeLargeBlocks).
constexpr std::size_t kSmallBlock = 630;
constexpr std::size_t kLargeBlock = 1106;
constexpr std::size_t kStations = 4;

}  // namespace telegram
