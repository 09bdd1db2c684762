/*
 * Each call cuts one packet out of the image at the position kept in the write sequence and then
 * moves that position on, first through a station's packets, then through the stations.
 */
#include "devicelink/paramimage/image_packets.h"

#include <cstring>

namespace paramimage {

void nextImagePacket(const ParameterImage& image, uint8_t stationCount, ImageForm form,
                     WriteSequence& seq, uint8_t* packet, LinkLog& log) {
    const int size = formBytes(form);
    const int perStation = formPackets(form);
    std::memset(packet, 0, kPacketBytes);
    // Without this, packet 3 of the short form would start at byte 720, past its 630, and the
    // length below would be negative.
    if (seq.writePacket >= perStation) seq.writePacket = 0;  // a form change mid-write

    const int station = seq.writeStation;
    packet[0] = seq.writeStation;
    packet[1] = stationCount;
    packet[2] = seq.writePacket;
    packet[3] = static_cast<uint8_t>(perStation);
    if (station < kStations) {
        const int offset = kPacketDataBytes * seq.writePacket;
        // In the full form packet 4 starts at 960 and carries 146 bytes; in the short form packet
        // 2 starts at 480 and carries 150.
        const int length = offset + kPacketDataBytes > size ? size - offset : kPacketDataBytes;
        std::memcpy(packet + kPacketHeaderBytes, image.stations[station].bytes.data() + offset,
                    static_cast<std::size_t>(length));
    }

    ++seq.writePacket;
    log.line(kLogAlways, "PARAMETER schreiben: Station: %u anzahl: %u;", seq.writeStation,
             stationCount);
    log.line(kLogAlways, " Packet: %u anzahl: %u;\n", seq.writePacket, perStation);

    if (seq.writePacket >= perStation) {
        seq.writePacket = 0;
        ++seq.writeStation;
        // ">=": a count of 0 (or a station past the image) must still end.
        if (seq.writeStation >= stationCount || seq.writeStation >= kStations) {
            seq.writeSequenceFlags &= static_cast<uint8_t>(~kWriteImage);
            seq.writeStation = 0;
        }
    }
}

}  // namespace paramimage
