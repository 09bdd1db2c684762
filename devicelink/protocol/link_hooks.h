// What the link core calls but does not own. The hooks run on the serial
// thread inside DeviceLink's operations, so under the owner's lock: short
// work only (filling a packet, writing a small file). The importer run is no
// hook: the read-out's command runs it once the whole read-out has come.
#pragma once

#include <cstdint>
#include <string>

class DeviceLink;
struct ModuleConfigRecord;

// The parameter image and the device archive transfer.
class TransferHooks {
public:
    virtual ~TransferHooks() = default;
    // Fills the 244-byte packet (frame bytes 6..249; it arrives zeroed) with
    // the next image packet, adds 1 to linkState, clears bit 0 of
    // writeSequenceFlags after the last packet. The default only clears bit 0.
    virtual void nextParameterPacket(DeviceLink& link, uint8_t* packet);
    // The same for the device archive, clearing bit 1 after the last packet.
    virtual void nextArchivePacket(DeviceLink& link, uint8_t* packet);
    // Stores one read-back packet (frame bytes 6..17: packet, count, 8 data
    // bytes). Returns 0 more to come, 1 archive complete, 2 empty archive,
    // below 0 a failure. The default returns 2.
    virtual int receiveArchivePacket(DeviceLink& link, const uint8_t* bytes);
};

// Lineward's diagnostics files.
class DiagnosticsHooks {
public:
    virtual ~DiagnosticsHooks() = default;
    // zel_diag: "w" for module 0, "a" for the others. Returns false when the
    // file could not be written (the version count then stays).
    virtual bool writeModuleVersion(const std::string& text, unsigned module);
    virtual void writeBuildDate(uint32_t date, unsigned module);
    virtual void writeModuleConfFile(const ModuleConfigRecord& record);
};
