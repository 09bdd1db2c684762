// The parameter write and the archive read-back as Lineward's link core
// sees them: the TransferHooks that fill parameter-write packets and store
// read-back packets, and the arming of a write.
//
// Every member function runs under the owner's link mutex (the hooks are
// called inside DeviceLink's operations; the command thread takes the lock
// for install and disarm). The image is built apart, without the lock, and
// installed whole together with the arm, so the engine never sees a
// half-built image, and a new install restarts a running write at station 0,
// packet 0.
//
// Write states (DeviceLink::write): idle (flags 0) -> image (bit 0) ->
// archive (flags 2, with the archive armed) -> idle after the last packet;
// install arms, disarm returns to idle from anywhere. Bit 1 is armed only
// together with the archive's stream, read whole before the write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/paramimage/archive_stream.h"
#include "devicelink/paramimage/image_builder.h"
#include "devicelink/paramimage/tool_runs.h"
#include "devicelink/protocol/device_link.h"

namespace paramimage {

class ParameterTransfer : public TransferHooks {
public:
    explicit ParameterTransfer(const InstallPaths& paths) : receiver_(archiveFromModule(paths)) {}

    // Takes the built image, sets the process image's channel count to
    // 48 per station and arms the image (and, given `archiveStream`,
    // readArchiveStream's stream, the archive after it): writeFinished
    // cleared, station 0, packet 0.
    void install(DeviceLink& link, const BuiltImage& built,
                 std::vector<uint8_t>* archiveStream = nullptr);
    // The same arms alone, on the image already installed.
    void armImageWrite(DeviceLink& link);
    void armImageAndArchiveWrite(DeviceLink& link, std::vector<uint8_t> archiveStream);
    // Nothing more of this write leaves (a write that was given up).
    void disarm(DeviceLink& link);

    // A new read-out: no read-back file stays open, no failure is kept.
    void resetReadBack() { receiver_.start(); }
    // The import of the read-back archive failed: the read-back fails.
    void importFailed(DeviceLink& link, const std::string& why) {
        receiver_.markFailed(link.returnInfo, 0, why);
    }
    // The read-back archive is whole in device_from_rvlp.7z, not yet imported.
    bool readBackStored() const { return receiver_.stored(); }
    // Why this read-out's read-back failed (returnInfo bit 3); empty while it has not.
    const std::string& readBackFailure() const { return receiver_.failure(); }

    const ParameterImage& image() const { return image_; }
    uint8_t stationCount() const { return stationCount_; }

    void nextParameterPacket(DeviceLink& link, uint8_t* packet) override;
    void nextArchivePacket(DeviceLink& link, uint8_t* packet) override;
    int receiveArchivePacket(DeviceLink& link, const uint8_t* bytes) override;

private:
    void arm(DeviceLink& link, uint8_t flags);

    ParameterImage image_;
    uint8_t stationCount_ = 0;
    ArchiveSender sender_;
    ArchiveReceiver receiver_;
};

}  // namespace paramimage
