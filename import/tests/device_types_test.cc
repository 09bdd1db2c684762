/*
 * Checks the conversion of device model names to numeric device types, and the reading of those
 * types back from two kinds of configuration XML. The first two tests call the converter directly,
 * once with accepted names and once with refused ones. The last one builds small documents in a
 * temporary directory, reads each through the reader for its format and compares the pair of type
 * and extended type. Where a value does not convert, the message on standard output is checked as
 * well as the 0 that takes its place.
 */
#include "import/device_types.h"

#include <gtest/gtest.h>

#include "import/tests/import_fixture.h"

namespace {

// In each row the master value is the slave value plus 32768, as in 273 + 32768 = 33041. The three
// small NUV models share their types, 4113 or 4369, so only the extended value (4096, 8192 or
// 12288) tells NUV04, NUV06 and NUV08 apart.
TEST(DeviceTypes, EveryModelNameForMasterAndSlave) {
    const struct {
        const char* name;
        unsigned slave, master, extended;
    } models[] = {
        {"VX08+08", 273, 33041, 0},     {"VX08+00", 17, 32785, 0},      {"VX16+08", 290, 33058, 0},
        {"VX16+16", 546, 33314, 0},     {"VX16+00", 34, 32802, 0},      {"NUV24+08", 4403, 37171, 0},
        {"NUV24+16", 4659, 37427, 0},   {"NUV24+24", 4915, 37683, 0},   {"NUV24+00", 4147, 36915, 0},
        {"VX24+08", 307, 33075, 0},     {"VX24+16", 563, 33331, 0},     {"VX24+24", 819, 33587, 0},
        {"VX24+00", 51, 32819, 0},      {"VX32+08", 324, 33092, 0},     {"VX32+16", 580, 33348, 0},
        {"VX32+00", 68, 32836, 0},      {"VX40+08", 341, 33109, 0},     {"VX40+16", 597, 33365, 0},
        {"VX40+40", 1365, 34133, 0},    {"VX40+00", 85, 32853, 0},      {"VX48+08", 358, 33126, 0},
        {"VX48+16", 614, 33382, 0},     {"VX48+00", 102, 32870, 0},     {"NUV04+00", 4113, 36881, 4096},
        {"NUV04+04", 4369, 37137, 4096}, {"NUV06+00", 4113, 36881, 8192}, {"NUV06+06", 4369, 37137, 8192},
        {"NUV08+00", 4113, 36881, 12288}, {"NUV08+08", 4369, 37137, 12288},
    };
    for (const auto& m : models) {
        for (int device : {0, 1, 2, 3, 0x10000}) {  // only the low 16 bits tell the master
            std::string type, extended;
            convertDeviceType(m.name, device, type, extended);
            // 0x10000 has zero in its low 16 bits, so it expects the master value just as 0 does,
            // while 1, 2 and 3 expect the slave value.
            const bool master = (device & 0xFFFF) == 0;
            EXPECT_EQ(type, std::to_string(master ? m.master : m.slave)) << m.name << " " << device;
            EXPECT_EQ(extended, std::to_string(m.extended)) << m.name;
        }
    }
}

TEST(DeviceTypes, UnknownNamesFailAndLeaveTheOutputs) {
    // The match is exact: lower case, a trailing blank, a pairing that is not in the table and an
    // empty name are all refused.
    for (const char* name : {"vx16+08", "VX16+08 ", "VX48+48", ""}) {
        std::string type = "keep", extended = "keep";
        EXPECT_EQ(failureOf([&] { convertDeviceType(name, 0, type, extended); }),
                  std::string("Error: unknown device type could not be converted: ") + name);
        EXPECT_EQ(type, "keep");
        EXPECT_EQ(extended, "keep");
    }
}

TEST(DeviceTypes, ReadFromBothFileGenerations) {
    TempDirectory dir;
    // Each call overwrites the same device.xml, so a case sees nothing of the one before it.
    const auto gen1 = [&](const std::string& inner) {
        return readDeviceTypeGen1(writeTextFile(
            dir.file("device.xml"), "<Config><AnnunciatorConfig>" + inner + "</AnnunciatorConfig></Config>"));
    };
    using Pair = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(gen1(""), Pair(0, 0));
    // The blank before 33058 is accepted, since leading white space does not stop the conversion.
    EXPECT_EQ(gen1("<deviceTyp> 33058</deviceTyp><extendedDeviceType>4096</extendedDeviceType>"),
              Pair(33058, 4096));
    // A type that does not convert is reported and read as 0; the reading goes on.
    const struct {
        // The two values convert independently: a bad type still lets 4096 through, and a bad
        // extended type leaves 290 in place. 4294967296 is 2^32, one more than 32 bits can hold,
        // so it counts as a failed conversion.
        const char* inner;
        Pair types;
        const char* printed;
    } unconverted[] = {
        {"<deviceTyp>abc</deviceTyp><extendedDeviceType>4096</extendedDeviceType>", {0, 4096},
         "readDeviceTypeGen1: Converting deviceType failed!\n"},
        {"<deviceTyp>290</deviceTyp><extendedDeviceType> </extendedDeviceType>", {290, 0},
         "readDeviceTypeGen1: Converting extendedDeviceType failed!\n"},
        {"<deviceTyp>290</deviceTyp><extendedDeviceType></extendedDeviceType>", {290, 0},
         ""},  // an empty element reads as missing
        {"<deviceTyp>4294967296</deviceTyp><extendedDeviceType>x</extendedDeviceType>", {0, 0},
         "readDeviceTypeGen1: Converting deviceType failed!\n"
         "readDeviceTypeGen1: Converting extendedDeviceType failed!\n"},
        {"<deviceTyp>-1</deviceTyp>", {4294967295u, 0}, ""},  // wraps, as the import reads it
    };
    for (const auto& c : unconverted) {
        // The capture has to start before the read and be fetched after it, because gtest allows
        // one stdout capture at a time.
        testing::internal::CaptureStdout();
        EXPECT_EQ(gen1(c.inner), c.types) << c.inner;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.inner;
    }

    // The buttons node in front carries a deviceType of 1 as a decoy. A reader that took the first
    // deviceType in the document would return 1 instead of the value under deviceConfigurations.
    const auto gen2 = [&](const std::string& structs) {
        return readDeviceTypeGen2(writeTextFile(
            dir.file("device-config1.xml"),
            "<Config><SchemaVersion>v2.00.00</SchemaVersion><node name= \"buttons\" path=\"/x\">"
            "<struct listIndex= \"0\"><key-value-pair><key>deviceType</key><value>1</value>"
            "</key-value-pair></struct></node><node name= \"deviceConfigurations\" path=\"/d\">" +
                structs + "</node></Config>"));
    };
    const std::string kv = "<key-value-pair><key>%k</key><value>%v</value></key-value-pair>";
    const auto pair = [&](const std::string& key, const std::string& value) {
        std::string text = kv;
        text.replace(text.find("%k"), 2, key);
        text.replace(text.find("%v"), 2, value);
        return text;
    };
    EXPECT_EQ(gen2("<struct listIndex= \"1\">" + pair("devicePresent", "1") + "</struct>"), Pair(0, 0));
    // The first entry supplies both values; the 546 of the second entry is not used.
    EXPECT_EQ(gen2("<struct listIndex= \"1\">" + pair("deviceType", "290") +
                   pair("extendedDeviceType", "8192") + "</struct><struct listIndex= \"2\">" +
                   pair("deviceType", "546") + "</struct>"),
              Pair(290, 8192));
    testing::internal::CaptureStdout();
    // 99999999999 does not fit 32 bits and the other text is no number, so both read as 0 and each
    // prints its own line, the type first.
    EXPECT_EQ(gen2("<struct listIndex= \"1\">" + pair("deviceType", "99999999999") +
                   pair("extendedDeviceType", "extendedDeviceType#1") + "</struct>"),
              Pair(0, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "readDeviceTypeGen2: Converting deviceType failed!\n"
              "readDeviceTypeGen2: Converting extendedDeviceType failed!\n");
}

}  // namespace
