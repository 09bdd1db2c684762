/*
 * Drives the serial link by polling. One cycle holds the link mutex from the enable check to the
 * write, so handlers on other threads that take the mutex see a cycle whole or not at all.
 */
#include "devicelink/lineward/serial_loop.h"

#include <string>

#include "common/clock.h"
#include "common/string_format.h"
#include "devicelink/lineward/lineward.h"

namespace {

std::string byteDump(const char* head, const uint8_t* bytes, size_t n) {
    std::string line = formatString(head, static_cast<unsigned>(n));
    // Width 4 counts the prefix: 0x0d prints as "0x0d ", but zero prints as "0000 ", since # adds
    // no prefix to a zero.
    for (size_t i = 0; i < n; ++i) line += formatString("%0#4x ", bytes[i]);
    return line + "\r\n";
}

}  // namespace

void serialCycle(Lineward& lw) {
    MutexLock lock(lw.linkMutex);
    if (!lw.serialLoopEnabled) return;
    lw.link.runSoftTimers();

    uint8_t input[kSerialReadBytes];
    size_t n = lw.port.readAvailable(input, sizeof(input));
    if (n > 0) {
        if (lw.linkLog.wants(kLogReceived)) lw.commLog.stamped(byteDump("RX: (L=%u): ", input, n));
        lw.link.parseReceivedBytes(input, n);
    }

    // Built after parsing, so what was just received is already in the link state.
    uint8_t frame[telegram::kBufferSize];
    size_t length = lw.link.buildNextTelegram(frame);
    if (length > 0) {
        if (lw.linkLog.wants(kLogSent)) lw.commLog.stamped(byteDump("TX: (L=%u): ", frame, length));
        lw.port.write(frame, length);
    }
}

void serialLoop(Lineward& lw) {
    for (;;) {
        serialCycle(lw);
        lw.clock.sleepMs(kSerialCycleMs);
    }
}
