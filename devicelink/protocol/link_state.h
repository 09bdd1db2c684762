// The link engine's state.
//
// linkState:
//   0  stopped or broken    a handler resets the link; six repeats without
//                           acknowledge; 30 s without acknowledge; a receive
//                           sequence error or 64 unusable frames
//   1  live telegram received on a stopped or broken link (receive parser)
//   2  live telegram answered (after every live reply)
//   3  configuration read-out received while a write is armed (from 2)
//   4.. one more per parameter-image packet sent (nextParameterPacket)
//   31 last packet of the parameter write sent
//   32 write acknowledged, or configuration read-out with no write armed:
//      the time synchronisation burst runs
//   33 normal operation: command telegrams and parameter queries
// A live telegram at any time brings a new live reply and state 2.
// Invariant: at most one sequenced telegram is outstanding (awaitedAck not
// yet acknowledged); while it is, only live replies, acknowledges, its
// repeat and a time-sync resend leave. The sanitizer and fuzz builds check
// it (INVARIANT) where a telegram is built and where an acknowledge is taken.
#pragma once

#include <cstdint>

constexpr uint16_t kLinkStopped = 0;
constexpr uint16_t kLinkLiveReceived = 1;
constexpr uint16_t kLinkLiveAnswered = 2;
constexpr uint16_t kLinkWriteArmed = 3;
constexpr uint16_t kLinkWriteSent = 31;
constexpr uint16_t kLinkTimeSync = 32;
constexpr uint16_t kLinkNormal = 33;

constexpr uint8_t kMaxRepeats = 6;
constexpr uint8_t kRepeatsStopped = 8;  // repeatCount of a link stopped by a command
constexpr uint16_t kLiveReplyDue = 0xFFFF;

// Soft timers. A millisecond timer is a signed 16-bit count, negative when
// stopped; a seconds timer is an unsigned 16-bit count, 0xFFFF when stopped.
constexpr int16_t kMsTimerStopped = -1;
constexpr uint16_t kSecTimerStopped = 0xFFFF;

struct SoftTimers {
    int16_t ackDelayMs = 0;         // since an incoming sequenced frame became unacknowledged
    int16_t timeSyncGapMs = 0;      // since the last time synchronisation
    uint16_t repeatSec = 0;         // since the outstanding telegram was last sent or acknowledged
    uint16_t timeSyncPeriodSec = 0; // since the last time synchronisation
    uint32_t lastTickMs = 0;        // tick of the previous runSoftTimers
};

struct LinkState {
    uint16_t linkState = kLinkStopped;
    uint8_t txSequence = 0;          // next sequenced telegram; 0 only before the first
    uint8_t awaitedAck = 255;        // last sequenced telegram sent
    uint8_t lastAckReceived = 255;   // acknowledge number of the last accepted frame carrying one
    uint8_t lastValidRxSequence = 255;
    uint8_t lastAckSent = 255;       // log lines only
    uint8_t liveCounter = 0;
    uint16_t liveAnswered = 0;       // kLiveReplyDue while a live reply is due
    uint8_t repeatCount = 0;
    bool linkBroken = false;
    bool ackPending = false;
    uint8_t timeSyncCount = 0;       // position in the burst: 0, 1, 2
    uint8_t timeSyncRequest = 0;     // 1: send now; 2 (bit 1): resend the outstanding one
    bool configurationSeen = false;  // never cleared
    bool qualityForced = false;      // qualities set to 192 after a link failure
    uint8_t queryCode = 0;
    bool readOutSeen = false;
    SoftTimers timers;
    uint8_t txBuffer[256] = {};      // the last sequenced frame built (the outstanding one)
    uint8_t txLength = 0;
};
