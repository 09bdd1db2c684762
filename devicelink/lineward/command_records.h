// The records of the command socket: one request in, at most one reply out.
//
// Request (10 or 13 bytes):
//   0..9    command name in ASCII, no terminator (RvlStop: 7 letters, a zero, 2 bytes)
//   10..12  parameter bytes: a port number as 1 to 3 ASCII digits ended by the
//           first zero byte, or SetZelData's command code, K and V
// Replies:
//   StatusReply         2 bytes, little-endian 16-bit status
//   ModuleConfigRecord  22 or 44 bytes, byte 0 the code (module_config_record.h)
//   InputDataDump       little-endian words, word 0 the word count (the dump
//                       itself comes from the process image)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace cmdsock {

constexpr uint16_t kPort = 51000;
constexpr const char* kAddress = "127.0.0.1";
constexpr int kListenBacklog = 5;
constexpr int kReceiveTimeoutMs = 1000;
constexpr size_t kMaxRequestBytes = 1400;

constexpr size_t kNameBytes = 10;
constexpr size_t kRvlStopNameBytes = 7;
constexpr size_t kParamOffset = 10;
constexpr size_t kParamBytes = 3;

// StatusReply values.
constexpr uint16_t kStatusDone = 0;
constexpr uint16_t kStatusTimeout = 0x000B;
constexpr uint16_t kStatusNoPort = 0x000C;
constexpr uint16_t kStatusCascade = 0x000D;
constexpr uint16_t kStatusArchiveTooLarge = 0x0010;
constexpr size_t kStatusReplyBytes = 2;

}  // namespace cmdsock

// One received request; the buffer is zeroed before each receive, so bytes
// behind a short request read as 0.
struct CommandRequest {
    std::array<uint8_t, cmdsock::kMaxRequestBytes> bytes{};
    size_t length = 0;
};

// The port name ("COM" and the digits) from the parameter bytes, or nothing
// when byte 10 is not a digit or a byte before the first zero is not a digit.
std::optional<std::string> portNameFromRequest(const CommandRequest& request);
