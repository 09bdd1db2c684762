// Builders of the outgoing frames. Each writes a complete frame with its CRC
// into `out` (at least 256 bytes) and returns its length.
#pragma once

#include <cstddef>
#include <cstdint>

std::size_t buildAckFrame(uint8_t* out, uint8_t ack);
std::size_t buildLiveReplyFrame(uint8_t* out, uint8_t ack, uint8_t liveCounter);
std::size_t buildCommandFrame(uint8_t* out, uint8_t sequence, uint8_t ack, uint8_t code, uint8_t k,
                              uint16_t v);
// Seconds = tick / 1000; sub-second word = low 16 bits of (tick % 1000) * 1000.
std::size_t buildTimeSyncFrame(uint8_t* out, uint8_t sequence, uint8_t ack, uint8_t burstCount,
                               uint32_t tickMs);
std::size_t buildParameterQueryFrame(uint8_t* out, uint8_t sequence, uint8_t ack, uint8_t queryCode);
// `packet` is the 244-byte packet (header and 240 data bytes).
std::size_t buildParameterWriteFrame(uint8_t* out, uint8_t sequence, uint8_t ack, const uint8_t* packet);

// The sequence number after `sequence`: 1..254, then 1 again (0 and 255 go to 1).
uint8_t nextSequence(uint8_t sequence);
