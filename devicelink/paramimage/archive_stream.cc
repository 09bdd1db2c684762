/*
 * Carries the archive file to and from the device in numbered packets. For sending,
 * readArchiveStream puts header and file into one buffer before the write begins, and
 * ArchiveSender cuts one packet from it per call, with the position kept in the caller's
 * WriteSequence. For receiving, ArchiveReceiver writes data to a file as packets arrive and counts
 * the announced bytes down in expected_; packet 0 opens the file and has to come first. Results
 * reach the caller as a return code and as bits in returnInfo.
 */
#include "devicelink/paramimage/archive_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/file_modes.h"
#include "common/invariant.h"
#include "common/little_endian.h"
#include "common/string_format.h"
#include "common/text_file.h"
#include "devicelink/paramimage/image_layout.h"

namespace paramimage {

// `stream` is replaced only on success; after a failure it still holds what the caller passed in.
bool readArchiveStream(const std::string& path, std::vector<uint8_t>& stream, std::string& failure) {
    failure.clear();
    // Non-blocking: a FIFO in the archive's place must not hold the command thread.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        failure = errno == ENOENT ? "missing" : std::strerror(errno);
        return false;
    }
    // The file's bytes go straight behind the stream's header.
    std::vector<uint8_t> read;
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        failure = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        failure = "not a regular file";
    } else {
        // One byte more than the bound shows a file that grew past it.
        read.resize(kArchiveHeaderBytes + kMaxArchiveFileBytes + 1);
        std::size_t got = kArchiveHeaderBytes;
        // One read may deliver less than asked for, so the loop runs to the end of the file or
        // until the buffer is full. A full buffer holds 61193 file bytes, one above the bound, and
        // the check below refuses it.
        while (got < read.size()) {
            const ssize_t n = ::read(fd, read.data() + got, read.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failure = std::strerror(errno);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        read.resize(got);
        if (failure.empty() && got - kArchiveHeaderBytes > kMaxArchiveFileBytes)
            failure = formatString("too large: %lld bytes", static_cast<long long>(info.st_size));
    }
    ::close(fd);
    if (!failure.empty()) return false;
    std::fill_n(read.begin(), kArchiveHeaderBytes, 0);
    // The length counts the header too: a 1000-byte file gives 1008, stored as F0 03 00 00.
    writeLe32(read.data(), static_cast<uint32_t>(read.size()));
    stream = std::move(read);
    return true;
}

void ArchiveSender::nextPacket(WriteSequence& seq, uint8_t* packet, LinkLog& log) {
    INVARIANT(loaded());
    const int count = archivePacketCount(stream_.size());
    if (seq.writePacket >= count) seq.writePacket = 0;  // only after a damaged sequence

    const std::size_t offset = static_cast<std::size_t>(seq.writePacket) * kPacketDataBytes;
    std::memset(packet, 0, kPacketBytes);
    packet[0] = kArchivePacketMark;
    packet[1] = kArchivePacketMark;
    packet[2] = seq.writePacket;
    // The count fits in one byte because readArchiveStream limits the stream to 61200 bytes, which
    // is exactly 255 packets.
    packet[3] = static_cast<uint8_t>(count);
    // The last packet takes what is left: 1008 stream bytes make 5 packets, and the fifth holds
    // 1008 - 960 = 48 bytes, with the zeros from memset behind them.
    std::size_t length = stream_.size() - offset;
    if (length > kPacketDataBytes) length = kPacketDataBytes;
    std::memcpy(packet + kPacketHeaderBytes, stream_.data() + offset, length);

    if (seq.writePacket == 0)
        log.line(kLogAlways, "PARAMETER zu RVLP: ZIP-Datei (7z); Start Packet: %u anzahl: %u;\n",
                 seq.writePacket, count);
    else
        log.line(kLogAlways, "PARAMETER zu RVLP: ZIP-Datei (7z); Packet: %u anzahl: %u;\n",
                 seq.writePacket, count);

    ++seq.writePacket;
    // The flag and the stream go together: with the stream emptied, another call would break the
    // invariant at the top until load() is called again.
    if (seq.writePacket >= count) {
        seq.writeSequenceFlags &= static_cast<uint8_t>(~kWriteArchive);
        seq.writePacket = 0;
        seq.writeStation = 0;
        reset();
    }
}

// A partly written file stays on disk. The flags and failure_ are left alone, because fail() comes
// through here too and the reason must outlive the closing.
void ArchiveReceiver::reset() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    expected_ = 0;
    lastPacket_ = 0;
}

int ArchiveReceiver::receivePacket(const uint8_t* bytes, uint32_t& returnInfo,
                                   uint32_t& readOutCounter, LinkLog& log) {
    const uint16_t p = readLe16(bytes);
    const uint16_t n = readLe16(bytes + 2);
    const uint8_t* data = bytes + 4;

    if (p == 0) {
        reset();
        started_ = true;
        tooLarge_ = false;
        stored_ = false;
        const uint32_t length = readLe32(data);
        if (length == 0) {
            log.line(kLogAlways, " PARAMETER von RVLP lesen: Dummy (XML-ZIP) Datei.\r\n");
            returnInfo |= 0x8000u;
            return kReadBackEmpty;
        }
        // Also a length that is negative as a signed number.
        if (length > kMaxReadBackLength) {
            log.line(kLogLink, " PARAMETER von RVLP lesen: (XML-ZIP) Erro: Dateigroesse zu gross.\r\n");
            // Bits 31, 15 and 4 are cleared, then 15 and 4 set. Bit 3 and failure() stay as they
            // are, unlike in the paths that go through fail().
            returnInfo = (returnInfo & 0x7FFF7FEFu) | 0x8010u;
            tooLarge_ = true;
            return kReadBackTooLarge;
        }
        // Later packets do not carry the length, so the end test below needs this remembered.
        lengthMultipleOf8_ = length % 8 == 0;
        // A length of 1 to 7 announces no archive bytes, never a negative count.
        expected_ = length > kArchiveHeaderBytes ? length - kArchiveHeaderBytes : 0;
        lastPacket_ = 0;
        // The module's configuration is no more open than the database it came from.
        file_ = createForWriting(path_, kWorkingFileMode);
        if (!file_) {
            // The text takes errno before the log call, which could change it.
            const std::string why = "cannot create " + path_ + ": " + std::strerror(errno);
            log.line(kLogLink, " Konnte Datei (XML-ZIP) nicht öffnen!\r\n");
            return fail(returnInfo, 0xA000u, kReadBackFailed, why);
        }
    } else {
        if (!file_) {
            log.line(kLogLink, " Datei (XML-ZIP) ist nicht geöffnet!\n");
            if (tooLarge_) {
                returnInfo |= 0xE000u;
                return kReadBackNotOpen;
            }
            return fail(returnInfo, 0xE000u, kReadBackNotOpen,
                        formatString(started_ ? "archive packet %u out of sequence after the archive's end"
                                              : "archive packet %u out of sequence before packet 0",
                                     p));
        }
        // A repeated packet fails as well: after packet 5 only packet 6 is accepted.
        if (p != static_cast<uint16_t>(lastPacket_ + 1)) {
            log.line(kLogLink, " Telegramm sequenz nicht ok!\n");
            return fail(returnInfo, 0xC000u, kReadBackOutOfSequence,
                        formatString("archive packet %u out of sequence after %u", p, lastPacket_));
        }
        lastPacket_ = p;
        // The last packet may be partly filled: L = 20 leaves 12 archive bytes, so packet 1 takes
        // 8 and packet 2 takes 4.
        const uint32_t take = expected_ < 8 ? expected_ : 8;
        if (take > 0 && std::fwrite(data, 1, take, file_) != take) {
            const std::string why = "cannot write " + path_ + ": " + std::strerror(errno);
            log.line(kLogLink, " Konnte Datei (XML-ZIP) nicht öffnen!\r\n");
            return fail(returnInfo, 0xA000u, kReadBackFailed, why);
        }
        expected_ -= take;
    }

    const uint32_t lastCount = lengthMultipleOf8_ ? static_cast<uint32_t>(n) - 1 : n;
    log.line(kLogLink, " PARAMETER von RVLP lesen: (XML-ZIP) Pkt.Nr. %u; von Pkt.: %u \r\n", p,
             lastCount);

    // True while more packets are due. With L = 24 and N = 4, packet 1 gives 2 < 3 and goes on,
    // packet 2 gives 3 < 3 and is the last. With L = 8 and N = 2, packet 0 is already the last and
    // the archive is empty.
    if (static_cast<int64_t>(p) + 1 < static_cast<int64_t>(n) - (lengthMultipleOf8_ ? 1 : 0)) {
        if (expected_ > 0) return kReadBackMore;
        returnInfo &= ~0x8000u;
        log.line(kLogLink, " PARAMETER von RVLP lesen: (XML-ZIP) Erro: Max byte ereicht.\r\n");
        return fail(returnInfo, 0x1000u, kReadBackFailed,
                    formatString("more archive bytes than announced (packet %u of %u)", p, n));
    }

    const bool complete = expected_ == 0;
    // Closing flushes buffered bytes, so a full disk may show only here. errno is saved at once,
    // and file_ is set to null so that reset() does not close the same file twice.
    const bool written = std::fclose(file_) == 0;
    const std::string closeError = written ? "" : std::strerror(errno);
    file_ = nullptr;
    readOutCounter = 1;
    if (complete && written) {
        returnInfo &= ~0x8000u;
        stored_ = true;
        return kReadBackComplete;
    }
    // When bytes are missing and closing failed too, the write error is the one reported.
    if (!written) {
        log.line(kLogLink, " Konnte Datei (XML-ZIP) nicht öffnen!\r\n");
        return fail(returnInfo, 0xA000u, kReadBackFailed, "cannot write " + path_ + ": " + closeError);
    }
    log.line(kLogLink, " PARAMETER von RVLP lesen: (XML-ZIP) Erro: Zu wennig bytes.\r\n");
    // The text is formatted before fail() runs, whose reset() sets expected_ to 0.
    return fail(returnInfo, 0xC000u, kReadBackTooFew,
                formatString("fewer archive bytes than announced (%u missing)", expected_));
}

void ArchiveReceiver::markFailed(uint32_t& returnInfo, uint32_t bits, const std::string& why) {
    markReadBackFailed(returnInfo, bits);
    // Bits from several failures add up in returnInfo, while the text keeps the first reason.
    if (failure_.empty()) failure_ = why;  // what came after the first failure follows from it
}

int ArchiveReceiver::fail(uint32_t& returnInfo, uint32_t bits, int result, const std::string& why) {
    reset();
    stored_ = false;
    markFailed(returnInfo, bits, why);
    return result;
}

}  // namespace paramimage
