// Lineward's command socket, for both ends: Lineward serves it, Frontgate
// relays the web commands through it.
//
// One TCP connection to 127.0.0.1:51000 carries one request and one reply;
// Lineward closes the connection after the reply (or without one for an
// unknown command).
//
// Request (10 or 13 bytes):
//   0..9    command name in ASCII, no terminator (RvlStop: 7 letters, a zero, 2 bytes)
//   10..12  parameter bytes: a port number as 1 to 3 ASCII digits ended by the
//           first zero byte, or SetZelData's command code, K and V
// Replies (numbers little-endian):
//   StatusReply         2 bytes, the 16-bit status below
//   ModuleConfigRecord  22 or 44 bytes, byte 0 the reply code; the offsets
//                       are the record's own (module_config_record.h)
//   InputDataDump       word 0 = N words including itself, then triplets
//                       {id = number << 8 | type, value, status} from the
//                       process image
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cmdsock {

inline constexpr const char* kAddress = "127.0.0.1";
inline constexpr uint16_t kPort = 51000;

inline constexpr std::size_t kNameBytes = 10;
inline constexpr std::size_t kParamOffset = kNameBytes;
inline constexpr std::size_t kParamBytes = 3;
inline constexpr std::size_t kRequestWithParams = kParamOffset + kParamBytes;

// What the client makes of a command's reply.
enum class ReplyKind {
    InputData,   // InputDataDump: input data XML
    Status,      // StatusReply: a status text
    DeviceInfo,  // ModuleConfigRecord or StatusReply: device XML
};

// The commands. Lineward compares a request's first name.size() bytes with
// the name (RvlStop over its 7 letters); the client sends requestBytes, the
// name zero-filled to 10 bytes and, in a 13-byte request, the parameter bytes.
struct CommandSpec {
    std::string_view name;
    std::size_t requestBytes;
    ReplyKind reply;
};

inline constexpr CommandSpec kGetZelData{"GetZelData", kNameBytes, ReplyKind::InputData};
inline constexpr CommandSpec kSetZelData{"SetZelData", kRequestWithParams, ReplyKind::Status};
inline constexpr CommandSpec kIniRvlComm{"IniRvlComm", kRequestWithParams, ReplyKind::DeviceInfo};
inline constexpr CommandSpec kReaRvlPara{"ReaRvlPara", kRequestWithParams, ReplyKind::DeviceInfo};
inline constexpr CommandSpec kReaRvlConf{"ReaRvlConf", kRequestWithParams, ReplyKind::DeviceInfo};
inline constexpr CommandSpec kReaRvlSize{"reaRvlSize", kRequestWithParams, ReplyKind::DeviceInfo};
inline constexpr CommandSpec kWriRvlPara{"WriRvlPara", kRequestWithParams, ReplyKind::Status};
inline constexpr CommandSpec kWriRvlPAlt{"WriRvlPAlt", kRequestWithParams, ReplyKind::Status};
inline constexpr CommandSpec kRvlStop{"RvlStop", kNameBytes, ReplyKind::Status};

// StatusReply values.
inline constexpr uint16_t kStatusDone = 0;
inline constexpr uint16_t kStatusTimeout = 0x000B;
inline constexpr uint16_t kStatusNoPort = 0x000C;
inline constexpr uint16_t kStatusCascade = 0x000D;
inline constexpr uint16_t kStatusArchiveTooLarge = 0x0010;
// WriRvlPara: the export failed, or its device archive is missing,
// unreadable or too large; nothing of the write was sent.
inline constexpr uint16_t kStatusNoArchive = 0x000E;
inline constexpr std::size_t kStatusReplyBytes = 2;

// InputDataDump
inline constexpr std::size_t kDumpFirstTriplet = 2;
inline constexpr std::size_t kTripletBytes = 6;

// Lineward's side.
inline constexpr int kListenBacklog = 5;
inline constexpr int kReceiveTimeoutMs = 1000;  // for the whole request, however many pieces
inline constexpr std::size_t kMaxRequestBytes = 1400;

// The client's side.
inline constexpr int kReplyTimeoutMs = 95000;
// Large enough for the largest dump (1921 words).
inline constexpr std::size_t kReplyBufferBytes = 4096;

}  // namespace cmdsock
