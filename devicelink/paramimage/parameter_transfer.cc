/*
 * Joins the installed image and the archive stream to the link's write sequence. Arming resets
 * that sequence, after which each hook call yields one packet; the position is kept in link.write,
 * the data here. Read-back packets go the other way, into the receiver.
 */
#include "devicelink/paramimage/parameter_transfer.h"

#include "devicelink/paramimage/image_packets.h"

namespace paramimage {

inline constexpr uint16_t kChannelsPerStation = 48;

void ParameterTransfer::arm(DeviceLink& link, uint8_t flags) {
    link.write.writeFinished = false;
    link.write.writeSequenceFlags = flags;
    link.write.writeStation = 0;
    link.write.writePacket = 0;
    sender_.reset();
}

void ParameterTransfer::install(DeviceLink& link, const BuiltImage& built,
                                std::vector<uint8_t>* archiveStream) {
    // A full copy, so the caller's BuiltImage need not outlive the call.
    image_ = built.image;
    stationCount_ = static_cast<uint8_t>(built.stationCount);
    link.image.channelCount = static_cast<uint16_t>(kChannelsPerStation * stationCount_);
    if (archiveStream)
        armImageAndArchiveWrite(link, std::move(*archiveStream));
    else
        armImageWrite(link);
}

void ParameterTransfer::armImageWrite(DeviceLink& link) { arm(link, kWriteImage); }

void ParameterTransfer::armImageAndArchiveWrite(DeviceLink& link, std::vector<uint8_t> archiveStream) {
    arm(link, kWriteImage | kWriteArchive);
    // Must follow arm(), which resets the sender and would drop a stream loaded before it.
    sender_.load(std::move(archiveStream));
}

void ParameterTransfer::disarm(DeviceLink& link) {
    link.write.writeSequenceFlags = 0;
    link.write.writeStation = 0;
    link.write.writePacket = 0;
    sender_.reset();
}

void ParameterTransfer::nextParameterPacket(DeviceLink& link, uint8_t* packet) {
    // The form is worked out anew for each packet, so a changed configuration type takes effect in
    // the middle of a write.
    ImageForm form = imageFormFor(link.moduleConfig.configurationType);
    nextImagePacket(image_, stationCount_, form, link.write, packet, link.log());
    ++link.engine.linkState;
}

void ParameterTransfer::nextArchivePacket(DeviceLink& link, uint8_t* packet) {
    sender_.nextPacket(link.write, packet, link.log());
}

int ParameterTransfer::receiveArchivePacket(DeviceLink& link, const uint8_t* bytes) {
    return receiver_.receivePacket(bytes, link.returnInfo, link.readOutCounter, link.log());
}

}  // namespace paramimage
