// Cutting the parameter image into parameter-write packets.
//
// Packet (244 bytes): station (writeStation), stationCount, packet number
// (writePacket), packets per station (5 in the 1106-byte form, 3 in the
// 630-byte form), then 240 bytes of the station's block from byte
// 240 * packet; the last packet of a station carries the rest of the form
// and zeros. After the last packet of the last station bit 0 of
// writeSequenceFlags is cleared and writeStation returns to 0.
#pragma once

#include <cstdint>

#include "devicelink/paramimage/image_layout.h"
#include "devicelink/protocol/link_log.h"
#include "devicelink/protocol/write_sequence.h"

namespace paramimage {

// Fills `packet` (kPacketBytes) with the next image packet and advances the
// sequence; logs "PARAMETER schreiben: ..." whatever the log mask. A station
// beyond the image or the count ends the image part (never reads past it).
void nextImagePacket(const ParameterImage& image, uint8_t stationCount, ImageForm form,
                     WriteSequence& sequence, uint8_t* packet, LinkLog& log);

}  // namespace paramimage
