// Lineward's command socket as its client sees it.
//
// One TCP connection to 127.0.0.1:51000 carries one request and one reply;
// Lineward closes the connection after the reply (or without one for an
// unknown command).
//
// Request: bytes 0..9 the command name (RvlStop: its 7 letters, a zero byte
// and two more bytes), bytes 10..12 the parameters of a 13-byte request.
//
// Replies:
//   status   2 bytes, little-endian status (0 done, 11 time-out, 12 no port,
//            13 cascade error, 0x10 archive too large)
//   record   ModuleConfigRecord, 22 bytes (format < 3) or 44 bytes; byte 0
//            the reply code; words little-endian at the offsets below
//   dump     InputDataDump: word 0 = N words including itself, then
//            triplets {id = number << 8 | type, value, status}
#pragma once

#include <cstddef>
#include <cstdint>

namespace cmdsock {

inline constexpr const char* kHost = "127.0.0.1";
inline constexpr const char* kPort = "51000";
inline constexpr int kReplyTimeoutMs = 95000;

inline constexpr std::size_t kNameBytes = 10;
inline constexpr std::size_t kRequestWithParams = 13;
// Large enough for the largest dump (1921 words).
inline constexpr std::size_t kReplyBufferBytes = 4096;

// ModuleConfigRecord
inline constexpr std::size_t kRecCode = 0;
inline constexpr std::size_t kRecFormat = 4;       // 16-bit
inline constexpr std::size_t kRecDeviceWord = 6;   // 4 x 16-bit
inline constexpr std::size_t kRecFlagLow = 15;     // 4 bytes
inline constexpr std::size_t kRecFlagHigh = 19;    // 4 bytes
inline constexpr std::size_t kRecCrc = 24;         // 4 x 16-bit
inline constexpr std::size_t kRecExtra = 32;       // 4 bytes
inline constexpr int kDevices = 4;

// InputDataDump
inline constexpr std::size_t kDumpFirstTriplet = 2;
inline constexpr std::size_t kTripletBytes = 6;

}  // namespace cmdsock
