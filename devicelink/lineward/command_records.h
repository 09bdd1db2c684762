// A command socket request as Lineward receives it (the records are in
// devicelink/protocol/command_socket_format.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "devicelink/protocol/command_socket_format.h"

// One received request; the buffer is zeroed before each receive, so bytes
// behind a short request read as 0.
struct CommandRequest {
    std::array<uint8_t, cmdsock::kMaxRequestBytes> bytes{};
    size_t length = 0;
};

// The port name ("COM" and the digits) from the parameter bytes, or nothing
// when byte 10 is not a digit or a byte before the first zero is not a digit.
std::optional<std::string> portNameFromRequest(const CommandRequest& request);
