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
    bool largeBlocks() const { return (configurationType & 0x0002) != 0; }
};
