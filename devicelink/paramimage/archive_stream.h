// The device archive on the serial line, in both directions.
//
// Send stream: an 8-byte header (32-bit little-endian total length
// T = file size + 8, four zero bytes), then the file's bytes, cut into
// 240-byte packets behind the header 0x80, 0x80, packet number, packet count
// (T / 240 rounded up, one byte: a file of at most 61192 bytes). Bytes behind
// the stream's end are 0.
//
// Read-back (station 128 of the parameter read-out; frame bytes 6..17):
// packet number P and announced count N (16 bits each, little-endian), then
// 8 data bytes. Packet 0 carries the 32-bit length L (archive size L - 8);
// packets 1, 2, ... carry 8 archive bytes each. The last packet is N - 1,
// or N - 2 when L is a multiple of 8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "devicelink/protocol/link_log.h"
#include "devicelink/protocol/telegram_format.h"
#include "devicelink/protocol/write_sequence.h"

namespace paramimage {

inline constexpr int kArchiveHeaderBytes = 8;
inline constexpr uint32_t kArchivePacketData = telegram::kWriteDataSize;  // 240
inline constexpr uint32_t kMaxArchiveFileBytes = 255 * kArchivePacketData - kArchiveHeaderBytes;  // 61192

inline constexpr int archivePacketCount(std::size_t streamBytes) {
    return static_cast<int>((streamBytes + kArchivePacketData - 1) / kArchivePacketData);
}

// The whole stream of the file at `path`, read before a write begins. False
// with `failure` naming why ("missing", "not a regular file", "too large:
// N bytes", or the system's text) when the file is not there, not a regular
// file, larger than kMaxArchiveFileBytes or cannot be read.
bool readArchiveStream(const std::string& path, std::vector<uint8_t>& stream, std::string& failure);

// Sender states: empty -> loaded (load(), by the arm of a write) -> empty
// after the last packet or at reset(). The stream is the one read for this
// write: a restarted part (packet 0 again) sends it again from its start,
// and the serial thread never reads a file.
class ArchiveSender {
public:
    void load(std::vector<uint8_t> stream) { stream_ = std::move(stream); }
    // Fills `packet` (244 bytes) with archive packet `writePacket` and
    // advances; after the last packet clears bit 1 of writeSequenceFlags and
    // sets writePacket and writeStation to 0. Only while loaded: bit 1 is
    // armed together with the stream.
    void nextPacket(WriteSequence& sequence, uint8_t* packet, LinkLog& log);
    void reset() { stream_.clear(); }
    bool loaded() const { return !stream_.empty(); }

private:
    std::vector<uint8_t> stream_;
};

// receiveArchivePacket results.
enum ReadBackResult : int {
    kReadBackMore = 0,
    kReadBackComplete = 1,
    kReadBackEmpty = 2,
    kReadBackFailed = -1,   // also: more packets announced than bytes
    kReadBackTooFew = -3,
    kReadBackNotOpen = -4,
    kReadBackOutOfSequence = -5,
    kReadBackTooLarge = -6,
};
inline constexpr uint32_t kMaxReadBackLength = 0x8000;
// returnInfo: bit 31 waiting, bit 15 archive in progress/failed, bit 4 too
// large, bit 3 the read-back failed (its archive is not whole, or its import
// failed). Clearing bit 31 ends the read-out's wait, which then replies the
// low byte.
inline constexpr uint32_t kReturnInfoWaiting = 0x80000000u;
inline constexpr uint32_t kReturnInfoTooLarge = 0x10u;
inline constexpr uint32_t kReturnInfoReadBackFailed = 0x08u;

// A failed read-back: `bits` and bit 3 set, bit 31 cleared.
inline void markReadBackFailed(uint32_t& returnInfo, uint32_t bits) {
    returnInfo = (returnInfo | bits | kReturnInfoReadBackFailed) & ~kReturnInfoWaiting;
}

// Receiver states: idle (no file) -> receiving (file open, after a valid
// packet 0) -> idle at the last packet, an error or reset(); stored() while
// the last packet left a whole archive, until the next start() or packet 0.
// Packet 0 always starts afresh, closing a file still open. A packet 1, 2,
// ... while no file is open (before this read-out's packet 0, or after its
// archive ended) is out of sequence: the read-back fails; only behind an
// archive refused as too large it changes nothing more (the reply stays
// 0x10).
class ArchiveReceiver {
public:
    explicit ArchiveReceiver(std::string filePath) : path_(std::move(filePath)) {}
    ~ArchiveReceiver() { reset(); }
    ArchiveReceiver(const ArchiveReceiver&) = delete;
    ArchiveReceiver& operator=(const ArchiveReceiver&) = delete;

    // One read-back packet (12 bytes: frame bytes 6..17). Changes
    // `returnInfo` as the result says and sets `readOutCounter` to 1 at the
    // last packet. Every failure but the too-large archive marks the
    // read-back failed (markReadBackFailed) and names itself in failure().
    int receivePacket(const uint8_t* bytes, uint32_t& returnInfo, uint32_t& readOutCounter,
                      LinkLog& log);
    void reset();
    bool receiving() const { return file_ != nullptr; }
    // A whole archive is in the file, for the importer once the read-out has succeeded.
    bool stored() const { return stored_; }
    const std::string& path() const { return path_; }
    // A new read-out: no file open, no failure.
    void start() {
        reset();
        failure_.clear();
        started_ = false;
        tooLarge_ = false;
        stored_ = false;
    }
    // The read-back failed (also by its import): markReadBackFailed with
    // `bits`; `why` becomes failure() unless an earlier failure named itself.
    void markFailed(uint32_t& returnInfo, uint32_t bits, const std::string& why);
    // What made this read-out's read-back fail first; empty while none did.
    const std::string& failure() const { return failure_; }

private:
    // Closes the file, then markFailed; returns `result`.
    int fail(uint32_t& returnInfo, uint32_t bits, int result, const std::string& why);

    std::string path_;
    std::FILE* file_ = nullptr;
    uint16_t lastPacket_ = 0;
    uint32_t expected_ = 0;  // archive bytes still to come
    bool lengthMultipleOf8_ = false;
    bool started_ = false;   // packet 0 of this read-out came
    bool tooLarge_ = false;  // and announced an archive too large
    bool stored_ = false;
    std::string failure_;
};

}  // namespace paramimage
