// The link engine: which telegram leaves next, repeats, time
// synchronisation, the parameter write, commands and queries.
#include <cstring>

#include "common/invariant.h"
#include "devicelink/protocol/crc16.h"
#include "devicelink/protocol/device_link.h"
#include "devicelink/protocol/frames.h"
#include "devicelink/protocol/telegram_format.h"

using namespace telegram;

namespace {

// Millisecond timers count on the tick's low 14 bits; a count that passes
// 32767 turns negative and so stops.
void advanceMs(int16_t& timer, uint32_t elapsed) {
    // A negative timer fails the engine's "greater than" tests, so a stopped timer triggers
    // nothing.
    if (timer < 0) return;
    timer = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(timer) + elapsed));
}

void advanceSec(uint16_t& timer) {
    if (timer != kSecTimerStopped) ++timer;
}

}  // namespace

void DeviceLink::runSoftTimers() {
    SoftTimers& t = engine.timers;
    const uint32_t tick = clock_.tickMs();
    // Unsigned subtraction keeps the difference right when the tick wraps. The mask folds long
    // gaps: 20000 ms counts as 3616 ms.
    const uint32_t elapsed = (tick - t.lastTickMs) & 0x3FFF;
    advanceMs(t.ackDelayMs, elapsed);
    advanceMs(t.timeSyncGapMs, elapsed);
    // Second timers count crossings of a full second, one per call at most: 1999 to 2001 adds 1
    // although only 2 ms passed.
    if (tick / 1000 != t.lastTickMs / 1000) {
        advanceSec(t.repeatSec);
        advanceSec(t.timeSyncPeriodSec);
    }
    // Stored last, because both the elapsed time and the second crossing are taken from the old
    // value.
    t.lastTickMs = tick;
}

void DeviceLink::requestParameterQuery() {
    // Only notes the wish; step 9 of buildNextTelegram sends the query once the command ring is
    // empty. Repeated requests before that merge into one.
    engine.queryCode = kParameterQueryCode;
    engine.readOutSeen = false;
}

bool DeviceLink::linkIsUp() const { return engine.linkState > kLinkLiveAnswered; }

bool DeviceLink::parameterWriteDone() const {
    // Step 2 sets writeFinished and moves the state past kLinkWriteSent; the flags must also be 0,
    // so that a newly requested write does not count as done.
    return engine.linkState > kLinkWriteSent && write.writeSequenceFlags == 0 && write.writeFinished;
}

void DeviceLink::resetLink() {
    engine.repeatCount = kRepeatsStopped;
    // No step of buildNextTelegram clears this flag, so the engine sends nothing until it is
    // cleared elsewhere.
    engine.linkBroken = true;
    engine.linkState = kLinkStopped;
}

bool DeviceLink::outstanding() const {
    // The length test keeps an empty transmit buffer from counting as an unacknowledged telegram
    // before the first one is built.
    return !(engine.lastAckReceived == engine.awaitedAck || engine.txLength < kMinFrame);
}

void DeviceLink::checkOneOutstanding() const {
    const LinkState& e = engine;
    // The one telegram that can be outstanding is the sequenced frame in the
    // transmit buffer; live replies and acknowledges are built apart from it.
    INVARIANT(!outstanding() ||
              (e.txLength == e.txBuffer[kLength] && e.txBuffer[kType] != kTypeAck && e.txBuffer[kType] != kTypeLiveReply));
}

void DeviceLink::awaitNewTelegram() {
    INVARIANT(!outstanding());
    // Must run after the frame is built with txSequence and before finishSequenced, which compares
    // the two numbers. Example: txSequence 254 becomes the awaited number and the next telegram
    // gets 1.
    engine.awaitedAck = engine.txSequence;
    engine.txSequence = nextSequence(engine.txSequence);
}

// Bookkeeping after every sequenced frame; copies it out.
std::size_t DeviceLink::finishSequenced(uint8_t* out) {
    LinkState& e = engine;
    // The frame's header already carries this acknowledge, so the separate one of step 10 is
    // cancelled.
    e.lastAckSent = e.lastValidRxSequence;
    e.timers.ackDelayMs = kMsTimerStopped;
    e.ackPending = false;
    // Set before the check below, which compares it with the length byte, and needed by
    // outstanding() and by a later repeat.
    e.txLength = e.txBuffer[kLength];
    // What leaves is the telegram awaited: a new one, or a resend under its number.
    INVARIANT(e.txBuffer[kSequence] == e.awaitedAck);
    checkOneOutstanding();
    std::memcpy(out, e.txBuffer, e.txLength);
    return e.txLength;
}

// Steps run in order of priority, and the first one that builds a frame returns, so at most one
// frame leaves per call. Sequenced frames are built in txBuffer and stay there for repeats; live
// replies and acknowledges go straight to `out`.
std::size_t DeviceLink::buildNextTelegram(uint8_t* out) {
    LinkState& e = engine;
    SoftTimers& t = e.timers;

    // 1. A new live telegram: nothing counts as outstanding any more, and a
    // write in progress starts its current part again.
    if (e.liveAnswered != e.liveCounter) {
        e.repeatCount = 0;
        e.timeSyncCount = 0;
        e.timeSyncRequest = 1;
        // Equal numbers make outstanding() false, so step 2 does not repeat a telegram from before
        // the live telegram.
        e.awaitedAck = e.lastAckReceived;
        write.writeStation = 0;
        write.writePacket = 0;
    }

    // 2. Repeat supervision.
    if (e.repeatCount < kMaxRepeats) {
        if (!outstanding()) {
            t.repeatSec = 0;
            e.repeatCount = 0;
            setFaultMessage(kFaultLink, 0);
            if (e.linkState == kLinkWriteSent) {
                // Step 7 enters kLinkWriteSent with the last packet, so with nothing outstanding
                // the write is over and time synchronisation may begin.
                write.writeFinished = true;
                e.linkState = kLinkTimeSync;
            }
        } else if (t.repeatSec > 4) {
            // The timer is held at 0 while nothing is outstanding, so a value of 5 means five
            // second crossings, about 4 to 5 s after sending.
            log_.line(kLogCommands, "TX:Warten auf REPEAT-TELEGRAMM -> Count: %u\r\n", static_cast<unsigned>(e.repeatCount));
            ++e.repeatCount;
            t.repeatSec = 0;
            if (e.txBuffer[kType] != kTypeTimeSync) {
                // The repeat keeps its sequence number but carries the newest acknowledge, so the
                // CRC has to be computed again.
                e.txBuffer[kAck] = e.lastValidRxSequence;
                appendCrc(e.txBuffer);
                e.ackPending = false;
                t.ackDelayMs = kMsTimerStopped;
                std::memcpy(out, e.txBuffer, e.txLength);
                return e.txLength;
            }
            e.timeSyncRequest = 2;  // step 8 resends it with a fresh time
        }
    }

    // 3. Repeats exhausted.
    if (e.repeatCount >= kMaxRepeats) {
        if (e.repeatCount == kMaxRepeats) {
            // nextSequence does not return 0, so 0 here means that no number has been used since
            // txSequence was last set to 0. This case leaves fault table and quality alone.
            if (e.txSequence == 0) {
                log_.line(kLogLink, "TX: COM-Platine neu gestartet\n");
                log_.line(kLogLink, "    --> LIVE-TELEGRAMM oder RVL-Neustart erforderlich\r\n");
            } else {
                log_.line(kLogLink, "TX:MAX Anzahl REPEAT-TELEGRAMM ereicht %u\n", static_cast<unsigned>(kMaxRepeats));
                log_.line(kLogLink, "   --> LIVE-TELEGRAMM oder RVL-Neustart erforderlich\r\n");
                // With qualityForced set, neither fault nor quality changes here; the link fault
                // is still entered below once repeatSec passes 30.
                if (!e.qualityForced) {
                    setFaultMessage(kFaultLink, 1);
                    setQualityAll(kQualityUncertain);
                    log_.line(kLogLink, " INTERNER_COM_FEHLER --> Set Quality Unsicher\r\n");
                }
            }
            e.linkBroken = true;
            e.linkState = kLinkStopped;
            // One above the limit, so the messages and fault entries of this block come once and
            // not in every cycle.
            e.repeatCount = kMaxRepeats + 1;
        }
        if (t.repeatSec > 30) {
            setFaultMessage(kFaultLink, 1);
            e.linkBroken = true;
            e.linkState = kLinkStopped;
            return 0;
        }
    }

    // 4. A broken link waits for a live telegram.
    if (e.linkBroken) return 0;

    // 5. Live reply.
    if (e.liveAnswered != e.liveCounter) {
        // Until the counters match, step 1 runs again in every cycle, also while a broken link
        // keeps this step from being reached.
        e.liveAnswered = e.liveCounter;
        log_.line(kLogLink, "TX:LIVE-TELEGRAMM\r\n");
        e.linkState = kLinkLiveAnswered;
        return buildLiveReplyFrame(out, e.lastValidRxSequence, e.liveCounter);
    }

    // 6. Sequenced telegrams only after the configuration read-out.
    if (!(e.repeatCount > 5 || !e.configurationSeen || e.linkState < kLinkWriteArmed)) {
        // Can be read once for steps 7 to 9, because each path that makes a telegram outstanding
        // returns at once.
        const bool busy = outstanding();

        // 7. Parameter write, one packet per acknowledged predecessor.
        if (write.writeSequenceFlags != 0 && !busy) {
            log_.line(kLogLink, "TX:PARAMETER-WRITE-TELEGRAMM\r\n");
            uint8_t packet[kWritePacketSize] = {};
            // With both bits set the image goes first; the archive follows when the hook has
            // cleared the image bit.
            if (write.writeSequenceFlags & kWriteImage) {
                transfer_->nextParameterPacket(*this, packet);
            } else if (write.writeSequenceFlags & kWriteArchive) {
                transfer_->nextArchivePacket(*this, packet);
            } else {
                log_.line(kLogAlways,
                          "Parameter in RVLP schreiben Unzulaesiger Zustand!!!!!!!!\nVariale wurde "
                          "ueberschrieben!!!!!\nPointer ERRO!!!!!\n--> Reset Auslesen\r\n");
                write.writeSequenceFlags = 0;
            }
            buildParameterWriteFrame(e.txBuffer, e.txSequence, e.lastValidRxSequence, packet);
            // Tested after the hook, which clears its bit with the last packet. The state then
            // waits in step 2 for that packet's acknowledge.
            if (write.writeSequenceFlags == 0) e.linkState = kLinkWriteSent;
            awaitNewTelegram();
            return finishSequenced(out);
        }

        // 8. Time synchronisation: a burst of three after every live
        // telegram, then again 6 to 7 s after the last burst.
        if (e.linkState >= kLinkTimeSync) {
            // The gap timer spaces the telegrams within a burst and counts only while
            // timeSyncCount is 1 or 2; at 0 the period timer or a request starts the next burst.
            const bool due = !busy && (t.timeSyncPeriodSec > 6 || (t.timeSyncGapMs > 20 && e.timeSyncCount != 0) ||
                                       e.timeSyncRequest != 0);
            if (due || (e.timeSyncRequest & 2)) {
                t.timeSyncGapMs = 0;
                t.timeSyncPeriodSec = 0;
                e.timeSyncRequest = 0;
                if (busy) {
                    // The unacknowledged telegram had already advanced the count, so it steps back
                    // to resend the same burst number: 1 becomes 0, and 0 wraps to 255 and is set
                    // to 2, the third telegram.
                    e.timeSyncCount = static_cast<uint8_t>(e.timeSyncCount - 1);
                    if (e.timeSyncCount > 2) e.timeSyncCount = 2;
                }
                const uint32_t tick = clock_.tickMs();
                // A resend keeps the awaited number, and txSequence does not advance for it.
                buildTimeSyncFrame(e.txBuffer, busy ? e.awaitedAck : e.txSequence, e.lastValidRxSequence,
                                   e.timeSyncCount, tick);
                if (!busy) awaitNewTelegram();
                log_.line(kLogTimeSync, "TX:ZEITSYNCHRON-TELEGRAMM: %u (s); %u (us)\n", tick / 1000,
                          (tick % 1000) * 1000000u);
                if (++e.timeSyncCount > 2) {
                    e.timeSyncCount = 0;
                    // Only the first complete burst opens normal operation; later bursts leave the
                    // state as it is.
                    if (e.linkState == kLinkTimeSync) e.linkState = kLinkNormal;
                }
                return finishSequenced(out);
            }

            // 9. Normal operation: queued commands, then a parameter query.
            if (e.linkState >= kLinkNormal && !busy) {
                const uint32_t tick = clock_.tickMs();
                if (!ring.empty()) {
                    log_.line(kLogCommands, "TX:BEFEHLS-TELEGRAMM: %u (s); %6u (us);", tick / 1000, (tick % 1000) * 1000u);
                    // The builder reads the ring's oldest entry, so the entry may be dropped only
                    // afterwards.
                    buildCommandTelegram(e.txBuffer);
                    ring.dropOldest();
                    awaitNewTelegram();
                    return finishSequenced(out);
                }
                if (e.queryCode != 0) {
                    log_.line(kLogCommands, "TX:PARAMETER_ABFRAGETELEGRAMM: %u (s); %6u (us);", tick / 1000,
                              (tick % 1000) * 1000u);
                    log_.line(kLogCommands, "\r\n");
                    buildParameterQueryFrame(e.txBuffer, e.txSequence, e.lastValidRxSequence, e.queryCode);
                    awaitNewTelegram();
                    // Cleared after the frame has taken the code, so one request sends one query;
                    // a lost one is repeated from txBuffer.
                    e.queryCode = 0;
                    return finishSequenced(out);
                }
            }
        }
    }

    // 10. A separate acknowledge when nothing else carried one in time.
    if (e.ackPending && t.ackDelayMs > 6) {
        log_.line(kLogAcks, "TX:Quttier-Telegramm\r\n");
        e.lastAckSent = e.lastValidRxSequence;
        t.ackDelayMs = kMsTimerStopped;
        e.ackPending = false;
        // Built in `out` so that txBuffer keeps a telegram still awaiting its acknowledge.
        return buildAckFrame(out, e.lastValidRxSequence);
    }
    return 0;
}
