// Where a command handler sends its one reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/little_endian.h"

class Reply {
public:
    virtual ~Reply() = default;
    virtual void send(const uint8_t* bytes, size_t length) = 0;

    void send(const std::vector<uint8_t>& bytes) { send(bytes.data(), bytes.size()); }
    // A StatusReply: the status as a little-endian 16-bit word.
    void status(uint16_t status) {
        uint8_t bytes[2];
        writeLe16(bytes, status);
        send(bytes, sizeof(bytes));
    }
};
