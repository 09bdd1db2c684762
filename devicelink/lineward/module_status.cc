/*
 * Sorts the module's software into a status class by a chain of tests in which the first match
 * decides, so bit 7 of the device word outranks any version: word 5 with suffix 'h' gives 0x100,
 * but 0x200 with that bit set.
 */
#include "devicelink/lineward/module_status.h"

#include "devicelink/protocol/device_link.h"

uint16_t moduleVersionStatus(uint32_t versionCount, uint16_t versionWord, char suffix, uint16_t deviceWord0) {
    if (versionCount == 0) return 0;
    if ((deviceWord0 & 0x80) != 0 || versionWord > 6) return 0x200;
    if (versionWord == 6) return 0x100;
    if (versionWord == 5) {
        if (suffix > 'k') return 0x300;
        if (suffix >= 'g') return 0x100;
        if (suffix == 'e' || suffix == 'f') return 2;
        return 1;
    }
    return 1;
}

uint16_t moduleVersionStatus(const DeviceLink& link) {
    return moduleVersionStatus(link.versionCount, link.moduleVersions[0].word, link.moduleVersions[0].suffix,
                               link.moduleConfig.deviceWords[0]);
}
