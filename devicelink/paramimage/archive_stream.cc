#include "devicelink/paramimage/archive_stream.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "common/little_endian.h"
#include "common/text_file.h"
#include "devicelink/paramimage/image_layout.h"

namespace paramimage {

std::vector<uint8_t> archiveStream(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> stream(kArchiveHeaderBytes, 0);
    writeLe32(stream.data(), static_cast<uint32_t>(file.size() + kArchiveHeaderBytes));
    stream.insert(stream.end(), file.begin(), file.end());
    return stream;
}

void ArchiveSender::load(LinkLog& log) {
    std::vector<uint8_t> file;
    std::ifstream in(path_, std::ios::binary);
    const char* problem = nullptr;
    if (!in) {
        problem = "missing or unreadable";
    } else {
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) problem = "unreadable";
        else if (file.size() > kMaxArchiveFileBytes) problem = "too large";
    }
    if (problem) {
        log.line(kLogAlways, "PARAMETER zu RVLP: %s (%zu bytes) %s, sending the empty archive\r\n",
                 path_.c_str(), file.size(), problem);
        file.clear();
    }
    stream_ = archiveStream(file);
    loaded_ = true;
}

void ArchiveSender::nextPacket(WriteSequence& seq, uint8_t* packet, LinkLog& log) {
    if (seq.writePacket == 0 || !loaded_) load(log);
    const int count = archivePacketCount(stream_.size());
    if (seq.writePacket >= count) seq.writePacket = 0;  // only after a damaged sequence

    const std::size_t offset = static_cast<std::size_t>(seq.writePacket) * kPacketDataBytes;
    std::memset(packet, 0, kPacketBytes);
    packet[0] = kArchivePacketMark;
    packet[1] = kArchivePacketMark;
    packet[2] = seq.writePacket;
    packet[3] = static_cast<uint8_t>(count);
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
    if (seq.writePacket >= count) {
        seq.writeSequenceFlags &= static_cast<uint8_t>(~kWriteArchive);
        seq.writePacket = 0;
        seq.writeStation = 0;
        reset();
    }
}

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
        const uint32_t length = readLe32(data);
        if (length == 0) {
            log.line(kLogAlways, " PARAMETER von RVLP lesen: Dummy (XML-ZIP) Datei.\r\n");
            returnInfo |= 0x8000u;
            return kReadBackEmpty;
        }
        // Also a length that is negative as a signed number.
        if (length > kMaxReadBackLength) {
            log.line(kLogLink, " PARAMETER von RVLP lesen: (XML-ZIP) Erro: Dateigroesse zu gross.\r\n");
            returnInfo = (returnInfo & 0x7FFF7FEFu) | 0x8010u;
            return kReadBackTooLarge;
        }
        lengthMultipleOf8_ = length % 8 == 0;
        // A length of 1 to 7 announces no archive bytes, never a negative count.
        expected_ = length > kArchiveHeaderBytes ? length - kArchiveHeaderBytes : 0;
        lastPacket_ = 0;
        // The module's configuration is no more open than the database it came from.
        file_ = createForWriting(path_, 0640);
        if (!file_) {
            log.line(kLogLink, " Konnte Datei (XML-ZIP) nicht öffnen!\r\n");
            returnInfo |= 0xA000u;
            expected_ = 0;
            return kReadBackFailed;
        }
    } else {
        if (!file_) {
            log.line(kLogLink, " Datei (XML-ZIP) ist nicht geöffnet!\n");
            returnInfo |= 0xE000u;
            return kReadBackNotOpen;
        }
        if (p != static_cast<uint16_t>(lastPacket_ + 1)) {
            log.line(kLogLink, " Telegramm sequenz nicht ok!\n");
            reset();
            returnInfo |= 0xC000u;
            return kReadBackOutOfSequence;
        }
        lastPacket_ = p;
        const uint32_t take = expected_ < 8 ? expected_ : 8;
        if (take > 0 && std::fwrite(data, 1, take, file_) != take) {
            log.line(kLogLink, " Konnte Datei (XML-ZIP) nicht öffnen!\r\n");
            reset();
            returnInfo |= 0xA000u;
            return kReadBackFailed;
        }
        expected_ -= take;
    }

    const uint32_t lastCount = lengthMultipleOf8_ ? static_cast<uint32_t>(n) - 1 : n;
    log.line(kLogLink, " PARAMETER von RVLP lesen: (XML-ZIP) Pkt.Nr. %u; von Pkt.: %u \r\n", p,
             lastCount);

    if (static_cast<int64_t>(p) + 1 < static_cast<int64_t>(n) - (lengthMultipleOf8_ ? 1 : 0)) {
        if (expected_ > 0) return kReadBackMore;
        returnInfo = (returnInfo & ~0x8000u) | 0x1000u;
        log.line(kLogLink, " PARAMETER von RVLP lesen: (XML-ZIP) Erro: Max byte ereicht.\r\n");
        reset();
        return kReadBackFailed;
    }

    const bool complete = expected_ == 0;
    bool written = std::fclose(file_) == 0;
    file_ = nullptr;
    readOutCounter = 1;
    if (complete && written) {
        returnInfo &= ~0x8000u;
        return kReadBackComplete;
    }
    if (!written) {
        log.line(kLogLink, " Konnte Datei (XML-ZIP) nicht öffnen!\r\n");
        returnInfo |= 0xA000u;
        return kReadBackFailed;
    }
    log.line(kLogLink, " PARAMETER von RVLP lesen: (XML-ZIP) Erro: Zu wennig bytes.\r\n");
    returnInfo |= 0xC000u;
    return kReadBackTooFew;
}

}  // namespace paramimage
