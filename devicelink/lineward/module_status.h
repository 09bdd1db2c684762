// The class of the module's software, from its version reports.
#pragma once

#include <cstdint>

class DeviceLink;

// 0 while no version report was counted since the count was cleared.
// Else, with W = module 0's version word (major * 256 + minor) and X its
// suffix: 0x200 when bit 7 of device word 0 is set or W > 6; 0x100 for
// W = 6; for W = 5: 0x300 when X > 'k', 0x100 for 'g'..'k', 2 for 'e' and
// 'f', 1 otherwise; 1 for W < 5. Users read 1 as old module software.
uint16_t moduleVersionStatus(uint32_t versionCount, uint16_t versionWord, char suffix, uint16_t deviceWord0);
uint16_t moduleVersionStatus(const DeviceLink& link);
