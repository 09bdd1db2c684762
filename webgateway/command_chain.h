// Which row answers a request (command_table.h): the session checks first,
// then the commands of a logged-in session in table order. Commands match as
// prefixes of the command token ("CMD=lgout2" is lgout); the first row that
// matches answers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "webgateway/command_table.h"
#include "webgateway/request_body.h"

struct ChainInput {
    int sesIndex;              // result of the session check
    uint32_t flags;            // the session's flag bits
    bool multipart;            // the body is an upload
    std::string_view command;  // rToken[1]
    std::size_t tokenCount;
};

// The row that answers; an administrator command of a session without the
// administrator bit gives the accessRight answer.
const ChainEntry& chooseCommand(const ChainInput& in);

// Whether the session check renews the expiry: "CMD=devTime" with at least
// three tokens and the third beginning "userAction=1".
bool renewsExpiry(const RequestTokens& tokens);

// The three request bytes of a port command: the first three characters of
// the value, zero behind its end.
std::array<uint8_t, 3> portBytes(std::string_view value);

// A parameter of SetZelData: a decimal number 0 to 255, digits only.
bool parseByteValue(std::string_view text, uint8_t& value);
