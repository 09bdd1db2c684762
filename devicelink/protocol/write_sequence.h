// The state of a parameter write, shared by the command thread (arms it),
// the link engine (sends it) and the image and archive packet sources.
//
// States: idle (flags 0) -> image (bit 0) -> archive (flags 2, when armed
// with bit 1) -> sent (flags 0, linkState 31) -> acknowledged (writeFinished,
// linkState 32). An arm restarts at station 0, packet 0. A new live telegram
// moves writeStation and writePacket back to 0 (the current part restarts).
#pragma once

#include <cstdint>

constexpr uint8_t kWriteImage = 1;    // the parameter image is still to be sent
constexpr uint8_t kWriteArchive = 2;  // the device archive is still to be sent

struct WriteSequence {
    uint8_t writeSequenceFlags = 0;
    uint8_t writeStation = 0;  // station of the next image packet, 0-based
    uint8_t writePacket = 0;   // next packet within its station (or of the archive)
    bool writeFinished = false;
};
