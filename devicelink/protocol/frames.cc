/*
 * Lays out the outgoing telegrams in the caller's buffer. A builder writes the five header bytes
 * with head, adds its payload, and ends with finish, which appends the CRC and returns the length
 * byte. That order matters: appendCrc receives only the frame pointer, so length and payload must
 * be in place before it runs. Acknowledges and live replies carry kNoSequence and so use up no
 * sequence number.
 */
#include "devicelink/protocol/frames.h"

#include <cstring>

#include "common/little_endian.h"
#include "devicelink/protocol/crc16.h"
#include "devicelink/protocol/telegram_format.h"

using namespace telegram;

namespace {

std::size_t head(uint8_t* out, uint8_t length, uint8_t sequence, uint8_t ack, uint8_t type) {
    out[kStart] = kStartOut;
    out[kLength] = length;
    out[kSequence] = sequence;
    out[kAck] = ack;
    out[kType] = type;
    return length;
}

std::size_t finish(uint8_t* out) {
    appendCrc(out);
    return out[kLength];
}

}  // namespace

std::size_t buildAckFrame(uint8_t* out, uint8_t ack) {
    head(out, kAckLength, kNoSequence, ack, kTypeAck);
    return finish(out);
}

std::size_t buildLiveReplyFrame(uint8_t* out, uint8_t ack, uint8_t liveCounter) {
    head(out, kLiveReplyLength, kNoSequence, ack, kTypeLiveReply);
    out[kPayload] = liveCounter;
    return finish(out);
}

std::size_t buildCommandFrame(uint8_t* out, uint8_t sequence, uint8_t ack, uint8_t code, uint8_t k, uint16_t v) {
    head(out, kCommandLength, sequence, ack, kTypeCommand);
    out[5] = code;
    out[6] = kCommandKind;
    out[7] = k;
    writeLe16(out + 8, v);
    return finish(out);
}

std::size_t buildTimeSyncFrame(uint8_t* out, uint8_t sequence, uint8_t ack, uint8_t burstCount, uint32_t tickMs) {
    head(out, kTimeSyncLength, sequence, ack, kTypeTimeSync);
    out[kTimeSyncCount] = burstCount;
    writeLe32(out + kTimeSyncSeconds, tickMs / 1000);
    writeLe16(out + kTimeSyncMicros, static_cast<uint16_t>((tickMs % 1000) * 1000));
    return finish(out);
}

std::size_t buildParameterQueryFrame(uint8_t* out, uint8_t sequence, uint8_t ack, uint8_t queryCode) {
    head(out, kParameterQueryLength, sequence, ack, kTypeParameterQuery);
    out[5] = queryCode;
    out[6] = 0;
    return finish(out);
}

std::size_t buildParameterWriteFrame(uint8_t* out, uint8_t sequence, uint8_t ack, const uint8_t* packet) {
    head(out, kParameterWriteLength, sequence, ack, kTypeParameterWrite);
    out[5] = 0;
    // memmove allows the packet to overlap the frame, but bytes 0 to 5 have already been
    // overwritten by this point.
    std::memmove(out + kWritePacket, packet, kWritePacketSize);
    return finish(out);
}

uint8_t nextSequence(uint8_t sequence) {
    // 253 gives 254, 254 gives 1, and 0 gives 1 by plain addition, so the result is never 0.
    return sequence >= kLastSequence ? 1 : static_cast<uint8_t>(sequence + 1);
}
