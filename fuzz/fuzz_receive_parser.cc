// Fuzzes the receive parser (and the engine behind it) with arbitrary byte
// streams cut into arbitrary reads. The custom mutator keeps the length byte
// and the CRC of most frames consistent, so mutated frames get past the
// checksum and reach the telegram evaluators.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/clock.h"
#include "devicelink/protocol/crc16.h"
#include "devicelink/protocol/device_link.h"
#include "devicelink/protocol/link_log.h"
#include "devicelink/protocol/telegram_format.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

// Read-back results from the packet's first byte: failures, more, complete, empty.
class FuzzTransfer : public TransferHooks {
public:
    int receiveArchivePacket(DeviceLink&, const uint8_t* bytes) override { return bytes[0] % 4 - 1; }
};

// Gives frames that start with 0x68 and fit the input a correct CRC, except
// where the seed says to leave one broken.
void repairFrames(uint8_t* data, size_t size, unsigned seed) {
    size_t i = 0;
    unsigned frame = 0;
    while (i + 1 < size) {
        if (data[i] != telegram::kStartIn) {
            ++i;
            continue;
        }
        size_t length = data[i + 1];
        if (length < telegram::kMinFrame || i + length > size) {
            ++i;
            continue;
        }
        if (((seed >> (frame++ % 16)) & 1) == 0 || (seed & 0xF0000) != 0) appendCrc(data + i);
        i += length;
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    // Now and then give a frame a plausible length: up to the next start byte.
    if (size > 2 && (seed & 3) == 0) {
        size_t at = seed % size;
        if (data[at] == telegram::kStartIn && at + 1 < size) {
            size_t next = at + 1;
            while (next < size && data[next] != telegram::kStartIn) ++next;
            if (next - at >= telegram::kMinFrame && next - at <= telegram::kMaxFrame)
                data[at + 1] = static_cast<uint8_t>(next - at);
        }
    }
    repairFrames(data, size, seed);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FakeClock clock(1000);
    NullLinkLog log;
    FuzzTransfer transfer;
    DeviceLink link(clock, log);
    link.setTransferHooks(&transfer);
    link.write.writeSequenceFlags = size > 0 ? data[0] & 3 : 0;

    // The first byte of each read gives its length (1..128) and the time that passes.
    size_t i = 0;
    uint8_t out[telegram::kBufferSize];
    while (i < size) {
        size_t chunk = 1 + data[i] % 128;
        clock.advance(1 + data[i] * 37u);
        ++i;
        if (chunk > size - i) chunk = size - i;
        link.runSoftTimers();
        link.parseReceivedBytes(data + i, chunk);
        std::size_t n = link.buildNextTelegram(out);
        if (n > 0 && (n < telegram::kMinFrame || n > telegram::kParameterWriteLength || !crcMatches(out))) __builtin_trap();
        if (link.rx.count >= telegram::kBufferSize) __builtin_trap();
        i += chunk;
    }
    if (link.dumpProcessImage().size() > 2 * kMaxDumpWords) __builtin_trap();
    return 0;
}
