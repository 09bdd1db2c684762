// Small fixtures shared by the link tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/protocol/crc16.h"
#include "devicelink/protocol/device_link.h"
#include "devicelink/protocol/link_log.h"
#include "devicelink/protocol/telegram_format.h"

// Keeps every logged message.
class RecordingLog : public LinkLog {
public:
    // In the order logged, with line ends kept, so tests can also compare sizes to show that
    // nothing was logged.
    std::vector<std::string> lines;
    // Compares whole messages, so the text must include the exact line end; the link uses both
    // "\r\n" and "\n".
    bool has(const std::string& text) const { return std::find(lines.begin(), lines.end(), text) != lines.end(); }
    std::size_t count(const std::string& text) const {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
    }
    bool hasPrefix(const std::string& prefix) const {
        // rfind with position 0 can match only at the start of the line. Meant for messages whose
        // tail varies.
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

protected:
    void write(const std::string& message) override { lines.push_back(message); }
};

// An incoming frame (module to Lineward) with its CRC.
inline std::vector<uint8_t> inFrame(uint8_t seq, uint8_t ack, uint8_t type, const std::vector<uint8_t>& payload = {}) {
    // Five header bytes and two CRC bytes make the 7: a 13-byte report payload gives length 20.
    // The length is one byte, so a payload may have at most 248 bytes.
    uint8_t f[telegram::kBufferSize] = {telegram::kStartIn, static_cast<uint8_t>(payload.size() + 7), seq, ack, type};
    std::copy(payload.begin(), payload.end(), f + telegram::kPayload);
    // Needs the length byte set above, since it finds the place of the CRC from it.
    appendCrc(f);
    return std::vector<uint8_t>(f, f + f[telegram::kLength]);
}

// Report payload: kind, cause, item, 2 unused, seconds, ms, V, Q (high byte first).
inline std::vector<uint8_t> reportPayload(uint8_t kind, uint8_t item, uint16_t v, uint16_t q, uint8_t cause = 0,
                                          uint16_t seconds = 0, uint16_t ms = 0) {
    // V goes low byte first and Q high byte first: 0x1234 becomes 34 12 as V but 12 34 as Q. The
    // arguments are not in wire order, as cause comes after q.
    return {kind,
            cause,
            item,
            0,
            0,
            static_cast<uint8_t>(seconds),
            static_cast<uint8_t>(seconds >> 8),
            static_cast<uint8_t>(ms),
            static_cast<uint8_t>(ms >> 8),
            static_cast<uint8_t>(v),
            static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(q >> 8),
            static_cast<uint8_t>(q)};
}

// Configuration read-out payload in the short form (format 2).
inline std::vector<uint8_t> configPayload(uint16_t type, uint16_t format, std::vector<uint16_t> words) {
    std::vector<uint8_t> p{0, static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(format),
                           static_cast<uint8_t>(format >> 8)};
    // Pads with zero words or cuts to four, so the payload is always 5 + 8 = 13 bytes and the
    // frame 20, below the lengths that carry flags, CRC words or the extra word.
    words.resize(4);
    for (uint16_t w : words) {
        p.push_back(static_cast<uint8_t>(w));
        p.push_back(static_cast<uint8_t>(w >> 8));
    }
    return p;
}

// A one-station 630-byte image (3 packets) and an archive of `archivePackets`
// packets, cut as the parameter-image and archive sources cut them.
class TestTransfer : public TransferHooks {
public:
    std::vector<uint8_t> block = std::vector<uint8_t>(630);
    uint8_t archivePackets = 2;
    std::vector<std::vector<uint8_t>> archiveCalls;  // frame bytes 6..17 of each read-back packet
    // What the last read-back packet returns; a test can change it to play another outcome.
    int archiveResultAtEnd = kArchiveComplete;
    // Kept between calls, because only packet 0 carries the length while the end is recognised in
    // a later packet.
    uint32_t announced = 0;

    TestTransfer() {
        // The pattern repeats only after 256 bytes, so the three packets start with different
        // values (1, 145, 33) and a wrong offset shows.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    void nextParameterPacket(DeviceLink& link, uint8_t* packet) override {
        WriteSequence& w = link.write;
        packet[0] = w.writeStation;
        packet[1] = 1;
        packet[2] = w.writePacket;
        packet[3] = 3;
        // Offsets 0, 240 and 480 give 240, 240 and 150 bytes. The rest of the last packet is left
        // as the caller passed it.
        std::size_t offset = 240u * w.writePacket;
        std::size_t n = std::min<std::size_t>(240, block.size() - offset);
        std::copy(block.begin() + static_cast<long>(offset), block.begin() + static_cast<long>(offset + n), packet + 4);
        // The hook itself moves the link state on for each image packet; nextArchivePacket leaves
        // it alone.
        ++link.engine.linkState;
        // The flag goes when the last packet is cut, not when it is acknowledged. The packet
        // number returns to 0 so that the archive part starts from its first packet.
        if (++w.writePacket == 3) {
            w.writePacket = 0;
            w.writeStation = 0;
            w.writeSequenceFlags &= static_cast<uint8_t>(~kWriteImage);
        }
    }
    void nextArchivePacket(DeviceLink& link, uint8_t* packet) override {
        WriteSequence& w = link.write;
        packet[0] = packet[1] = 0x80;
        packet[2] = w.writePacket;
        packet[3] = archivePackets;
        if (w.writePacket == 0) {
            // T = 18 covers packet bytes 4..21: eight bytes from 4 on, then the ten archive bytes
            // from 12 on.
            packet[4] = static_cast<uint8_t>(8 + 10);  // T = 8 + 10 archive bytes
            for (int i = 0; i < 10; ++i) packet[12 + i] = static_cast<uint8_t>(0xA0 + i);
        }
        if (++w.writePacket == archivePackets) {
            w.writePacket = 0;
            w.writeSequenceFlags &= static_cast<uint8_t>(~kWriteArchive);
        }
    }
    int receiveArchivePacket(DeviceLink&, const uint8_t* bytes) override {
        // Reads 12 bytes without a check, so the caller must pass at least that many: packet
        // number, count and eight data bytes.
        archiveCalls.emplace_back(bytes, bytes + 12);
        uint16_t p = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
        uint16_t n = static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
        if (p == 0) {
            announced = static_cast<uint32_t>(bytes[4] | (bytes[5] << 8));
            // An announced length of 0 ends the read-back at packet 0, before the search for the
            // last packet.
            if (announced == 0) return kArchiveEmpty;
        }
        // With a count of 3, a length of 20 ends at packet 2, but a length of 16, a multiple of 8,
        // already at packet 1. Packets before the end return 0.
        unsigned last = (announced % 8 == 0) ? n - 2u : n - 1u;
        return p == last ? archiveResultAtEnd : 0;
    }
};
