// The module's configuration read-out as Lineward keeps it and replies it.
//
// Wire form (36 bytes, little-endian): 0 type (reply code in a reply),
// 1 first payload byte, 2..3 configuration type (bit 1: 1106-byte station
// blocks), 4..5 format, 6..13 hardware words of devices 0..3, 14 option,
// 15..18 low device flags, 19..22 high device flags, 23 zero, 24..31 CRC
// words, 32..35 extra word. A reply is bytes 0..13 plus 8 zero bytes (22)
// when the format is below 3, else bytes 0..35 plus 8 zero bytes (44).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/protocol/telegram_format.h"

// Byte offsets of the wire form (and of a command-socket reply).
namespace configrecord {
inline constexpr std::size_t kType = 0;  // the reply code in a reply
inline constexpr std::size_t kFirstByte = 1;
inline constexpr std::size_t kConfigurationType = 2;  // 16-bit
inline constexpr std::size_t kFormat = 4;             // 16-bit
inline constexpr std::size_t kDeviceWords = 6;        // 4 x 16-bit
inline constexpr std::size_t kOption = 14;
inline constexpr std::size_t kLowFlags = 15;   // 4 bytes
inline constexpr std::size_t kHighFlags = 19;  // 4 bytes
inline constexpr std::size_t kCrcWords = 24;   // 4 x 16-bit
inline constexpr std::size_t kExtra = 32;      // 32-bit
inline constexpr std::size_t kDevices = 4;
inline constexpr std::size_t kShortFormBytes = 14;  // bytes 0..13, for a format below 3
inline constexpr uint16_t kLongFormFromFormat = 3;
inline constexpr std::size_t kReplyPadding = 8;     // zero bytes behind a reply
}  // namespace configrecord

struct ModuleConfigRecord {
    uint8_t type = 0;
    uint8_t firstByte = 0;
    uint16_t configurationType = 0;
    uint16_t format = 0;
    std::array<uint16_t, 4> deviceWords{};
    uint8_t option = 0;
    std::array<uint8_t, 4> lowFlags{};
    std::array<uint8_t, 4> highFlags{};
    std::array<uint16_t, 4> crcWords{};
    uint32_t extra = 0;

    static constexpr std::size_t kSize = 36;
    std::array<uint8_t, kSize> encode() const;
    // The command-socket reply: 22 or 44 bytes (44 when `forceLong`), byte 0 = code.
    std::vector<uint8_t> reply(uint8_t code, bool forceLong = false) const;
    bool largeBlocks() const { return (configurationType & telegram::kConfigTypeLargeBlocks) != 0; }
};
