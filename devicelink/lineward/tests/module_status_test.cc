/*
 * Checks how the module's version count, version word, suffix letter and first device word are
 * reduced to one status value.
 */
#include "devicelink/lineward/module_status.h"

#include <gtest/gtest.h>

namespace {

TEST(ModuleVersionStatus, ClassOfTheModuleSoftware) {
    struct Case {
        uint32_t count;
        uint16_t word;
        // Decides the rows with version word 5: 'l' gives 0x300, 'g' and 'k' 0x100, 'e' and 'f' 2,
        // 'd' or no letter 1. In the row with word 4, 'z' changes nothing.
        char suffix;
        uint16_t deviceWord0;
        uint16_t expected;
    } cases[] = {
        {0, 0x0105, 'a', 0x0083, 0},      // nothing counted yet
        {1, 0x0004, 'a', 0x0003, 1},      // below 5: old
        {0x81, 0x0004, 'z', 0x0083, 0x200},  // bit 7 of device word 0 wins
        {1, 0x0007, 'a', 0x0003, 0x200},
        {1, 0x0100, 'a', 0x0003, 0x200},  // major 1
        {1, 0x0006, 'a', 0x0003, 0x100},
        {1, 0x0005, 'l', 0x0003, 0x300},
        {1, 0x0005, 'k', 0x0003, 0x100},
        {1, 0x0005, 'g', 0x0003, 0x100},
        {1, 0x0005, 'f', 0x0003, 2},
        {1, 0x0005, 'e', 0x0003, 2},
        {1, 0x0005, 'd', 0x0003, 1},
        {1, 0x0005, 0, 0x0003, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moduleVersionStatus(c.count, c.word, c.suffix, c.deviceWord0), c.expected)
            << std::hex << c.word << " " << c.suffix << " " << c.deviceWord0;
}

}  // namespace
