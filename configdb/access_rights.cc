/*
 * ORs together the two-bit fields of the groups held, stopping once both rights are found.
 */
#include "configdb/access_rights.h"

int evaluateAccessRights(uint32_t userGroup, uint32_t accessRights) {
    int rights = 0;
    for (int k = 0; k < 16 && rights != (kReadRight | kWriteRight); ++k) {
        // With group bits 0x2 and rights 0xC, k = 1 gives (0xC >> 2) & 3 = 3, read and write.
        if (userGroup & (1u << k)) rights |= static_cast<int>((accessRights >> (2 * k)) & 3u);
    }
    return rights;
}
