// The parameter image: the station blocks that Lineward writes into the
// signalling module. A wire format: the module reads every block by
// position, so each constant below is binding.
//
// ParameterImage  four StationBlocks back to back (4424 bytes); the block of
//                 station s starts at byte 1106 * s.
// StationBlock    553 unsigned 16-bit words, word w at bytes 2w (low byte)
//                 and 2w + 1 (high byte). Bit 0 is the least significant bit
//                 of a word. A few fields are single bytes.
//
// Because the words are little-endian, bit b of word w is bit 16w + b of the
// block read as one little-endian bit string, and byte n holds bits 8n to
// 8n + 7 of it. The field tables use that to place words, bytes and bit
// arrays with one rule (BlockBits).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/little_endian.h"
#include "devicelink/protocol/telegram_format.h"

namespace paramimage {

inline constexpr int kStations = static_cast<int>(telegram::kStations);
inline constexpr int kBytesPerStation = static_cast<int>(telegram::kLargeBlock);  // 1106
inline constexpr int kWordsPerStation = kBytesPerStation / 2;  // 553
inline constexpr int kImageBytes = kStations * kBytesPerStation;  // 4424
static_assert(kBytesPerStation % 2 == 0);

// The two forms the module takes: the whole block, or its first 630 bytes
// (words 0 to 314); bit 1 of the module's configuration type selects.
enum class ImageForm { Short630, Full1106 };
inline constexpr int kShortFormBytes = static_cast<int>(telegram::kSmallBlock);
inline constexpr uint16_t kConfigTypeFullForm = telegram::kConfigTypeLargeBlocks;

// Parameter-write packet (frame bytes 6..249): a 4-byte header and 240 data
// bytes. Image packets: station, station count, packet, packets per station.
// Archive packets: 0x80, 0x80, packet, packet count.
inline constexpr int kPacketBytes = static_cast<int>(telegram::kWritePacketSize);
inline constexpr int kPacketHeaderBytes = static_cast<int>(telegram::kWritePacketHeaderSize);
inline constexpr int kPacketDataBytes = static_cast<int>(telegram::kWriteDataSize);
inline constexpr uint8_t kArchivePacketMark = telegram::kArchiveMarker;

// Packets per station block: as many as its bytes fill (3 and 5).
inline constexpr int kShortFormPackets = (kShortFormBytes + kPacketDataBytes - 1) / kPacketDataBytes;
inline constexpr int kFullFormPackets = (kBytesPerStation + kPacketDataBytes - 1) / kPacketDataBytes;
static_assert(kShortFormPackets == 3 && kFullFormPackets == 5);

inline constexpr ImageForm imageFormFor(uint16_t configurationType) {
    return (configurationType & kConfigTypeFullForm) ? ImageForm::Full1106 : ImageForm::Short630;
}
inline constexpr int formBytes(ImageForm f) {
    return f == ImageForm::Full1106 ? kBytesPerStation : kShortFormBytes;
}
inline constexpr int formPackets(ImageForm f) {
    return f == ImageForm::Full1106 ? kFullFormPackets : kShortFormPackets;
}

// Fixed words of every block.
inline constexpr int kWordStationNumber = 0;   // s + 1 for a built station
inline constexpr int kWordAlarmSequence = 32;  // 32-34: the same in every block
inline constexpr int kWordCollectiveMode = 33;
inline constexpr int kWordHornAckTimes = 34;
inline constexpr int kWordDeviceFlags = 50;
inline constexpr int kWordSerialModbus = 355;  // 355-357: station 0 only
inline constexpr int kWordModbusSlave = 356;
inline constexpr int kWordTransceiver = 357;
inline constexpr int kWordEndMark = 552;       // the constant 1 in every block

// A run of bits of a block: `width` bits from bit `bit` (of the block read
// as one little-endian bit string).
struct BlockBits {
    uint32_t bit;
    uint32_t width;
};
inline constexpr BlockBits wordBits(int word, int firstBit, int width) {
    return {static_cast<uint32_t>(16 * word + firstBit), static_cast<uint32_t>(width)};
}
inline constexpr BlockBits wholeWord(int word) { return wordBits(word, 0, 16); }
inline constexpr BlockBits wholeByte(int byte) {
    return {static_cast<uint32_t>(8 * byte), 8};
}

struct StationBlock {
    std::array<uint8_t, kBytesPerStation> bytes{};

    uint16_t word(int w) const { return readLe16(bytes.data() + 2 * w); }
    void setWord(int w, uint16_t v) { writeLe16(bytes.data() + 2 * w, v); }
    // The value's low `at.width` bits replace the bits at `at`.
    void put(BlockBits at, uint32_t value);
    uint32_t get(BlockBits at) const;
};

struct ParameterImage {
    std::array<StationBlock, kStations> stations{};

    void clear() { *this = ParameterImage{}; }
};

static_assert(sizeof(StationBlock) == kBytesPerStation);
static_assert(sizeof(ParameterImage) == kImageBytes);

}  // namespace paramimage
