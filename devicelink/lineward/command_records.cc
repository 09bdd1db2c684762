/*
 * Turns the digits in a request's parameter bytes into a port name, so "12" followed by a zero
 * gives COM12.
 */
#include "devicelink/lineward/command_records.h"

using namespace cmdsock;

std::optional<std::string> portNameFromRequest(const CommandRequest& request) {
    std::string name = "COM";
    for (size_t i = 0; i < kParamBytes; ++i) {
        uint8_t b = request.bytes[kParamOffset + i];
        // A zero in first place falls through to the digit check and is refused.
        if (b == 0 && i > 0) break;
        if (b < '0' || b > '9') return std::nullopt;
        name += static_cast<char>(b);
    }
    return name;
}
