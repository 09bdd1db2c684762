// CRC-16 of the telegrams: initial 0xFFFF, reflected polynomial 0xA001, no
// final XOR. On the wire the CRC's low byte comes first.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC of `length` bytes (0..255) with its two bytes exchanged: the high
// byte of the result is the first byte on the wire. Length 0 gives 0xFFFF.
uint16_t crc16(const uint8_t* bytes, std::size_t length);

// Stores the CRC of frame bytes 0..L-3 (L = frame[1], at least 3) in bytes
// L-2 and L-1 in wire order.
void appendCrc(uint8_t* frame);

// True when bytes L-2 and L-1 of the frame hold the CRC of bytes 0..L-3
// (L = frame[1], at least 3).
bool crcMatches(const uint8_t* frame);
