#include "devicelink/protocol/crc16.h"

#include <array>

namespace {

// One table of 16-bit words: the CRC of each byte value, bytes exchanged, so
// that the table-driven result carries the wire's first byte in its high byte.
std::array<uint16_t, 256> makeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

const std::array<uint16_t, 256>& table() {
    static const std::array<uint16_t, 256> t = makeTable();
    return t;
}

}  // namespace

uint16_t crc16(const uint8_t* bytes, std::size_t length) {
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ table()[(crc ^ bytes[i]) & 0xFF]);
    return static_cast<uint16_t>((crc << 8) | (crc >> 8));
}

void appendCrc(uint8_t* frame) {
    std::size_t length = frame[1];
    if (length < 3) return;
    uint16_t crc = crc16(frame, length - 2);
    frame[length - 2] = static_cast<uint8_t>(crc >> 8);
    frame[length - 1] = static_cast<uint8_t>(crc & 0xFF);
}

bool crcMatches(const uint8_t* frame) {
    std::size_t length = frame[1];
    if (length < 3) return false;
    uint16_t crc = crc16(frame, length - 2);
    return frame[length - 2] == static_cast<uint8_t>(crc >> 8) && frame[length - 1] == static_cast<uint8_t>(crc & 0xFF);
}
