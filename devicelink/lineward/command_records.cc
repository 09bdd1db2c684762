#include "command_records.h"

using namespace cmdsock;

std::optional<std::string> portNameFromRequest(const CommandRequest& request) {
    std::string name = "COM";
    for (size_t i = 0; i < kParamBytes; ++i) {
        uint8_t b = request.bytes[kParamOffset + i];
        if (b == 0 && i > 0) break;
        if (b < '0' || b > '9') return std::nullopt;
        name += static_cast<char>(b);
    }
    return name;
}

std::vector<uint8_t> recordReply(const std::array<uint8_t, kRecordBytes>& record, uint8_t code,
                                 bool alwaysLong) {
    uint16_t format = static_cast<uint16_t>(record[kRecordFormatOffset] |
                                            (record[kRecordFormatOffset + 1] << 8));
    bool isLong = alwaysLong || format >= kLongRecordFromFormat;
    size_t carried = isLong ? kRecordBytes : kRecordShortPart;
    std::vector<uint8_t> reply(carried + kReplyPadding, 0);
    for (size_t i = 0; i < carried; ++i) reply[i] = record[i];
    reply[kRecordCodeByte] = code;
    return reply;
}

std::vector<uint8_t> statusReply(uint16_t status) {
    return {static_cast<uint8_t>(status & 0xFF), static_cast<uint8_t>(status >> 8)};
}
