// The receive parser's decision on a frame whose checksum is correct.
#pragma once

#include <cstdint>

enum class FrameVerdict {
    kAccepted,        // evaluated; its numbers are taken over
    kWaitingForLive,  // link broken: only live and unsequenced frames count
    kSequenceError,   // 33..220 away from the last valid number: the link stops
    kRepeat,          // already evaluated: acknowledged again, acknowledge number taken over
    kMissing,         // telegrams missing: the old acknowledge makes the module repeat them
};

// sequence S, type T, lastValid V (255 after a live telegram), linkBroken.
FrameVerdict judgeFrame(uint8_t sequence, uint8_t type, uint8_t lastValid, bool linkBroken);
