#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "devicelink/protocol/com_ports.h"
#include "devicelink/protocol/helpers.h"

namespace fs = std::filesystem;

namespace {

TEST(Helpers, DeviceTypeFromHardwareWord) {
    const struct {
        uint16_t word, type;
    } cases[] = {
        {0x0000, 0x0000}, {0x0103, 0x0122}, {0x0083, 0x1022},
        {0x1FBF, 0x1566},  // all of bits 0..5 and 8..12 with bit 7
        {0xE040, 0x0000},  // bits 6, 13..15 do not count
        {0x0080, 0x1000},
    };
    for (const auto& c : cases) EXPECT_EQ(deviceTypeFromHardwareWord(c.word), c.type) << std::hex << c.word;
}

TEST(Helpers, CutPathComponents) {
    const struct {
        const char* path;
        int count;
        const char* left;
        int result;
    } cases[] = {
        {"/inst/KVO/Lineward", 2, "/inst", 5},
        {"/inst/cgi-bin/Frontgate", 2, "/inst", 5},
        {"/KVO/Lineward", 2, "", 0},
        {"/Lineward", 2, "/Lineward", -1},
        {"Lineward", 1, "Lineward", -1},
        {"/a/b/c", 1, "/a/b", 4},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(cutPathComponents(path, c.count), c.result) << c.path;
        EXPECT_EQ(path, c.left) << c.path;
    }
}

TEST(Helpers, BaseDirectoryOfTheRunningProgram) {
    std::string self = fs::canonical("/proc/self/exe").string();
    std::string expected = fs::path(self).parent_path().parent_path().string();
    std::string base;
    EXPECT_EQ(baseDirectory(base, 2), static_cast<int>(expected.size()));
    EXPECT_EQ(base, expected);

    char buffer[4096];
    EXPECT_EQ(baseDirectory(buffer, sizeof buffer, 2), static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(baseDirectory(buffer, expected.size(), 2), -2);  // no room for the terminator
    EXPECT_EQ(baseDirectory(buffer, sizeof buffer, 200), -1);
}

TEST(Helpers, ByteToDecimal3) {
    EXPECT_EQ(byteToDecimal3(5), "005");
    EXPECT_EQ(byteToDecimal3(42), "042");
    EXPECT_EQ(byteToDecimal3(255), "255");
    char buffer[4] = {'x', 'x', 'x', 'x'};
    byteToDecimal3(0, buffer);
    EXPECT_STREQ(buffer, "000");
}

TEST(Helpers, ToUnsigned) {
    const struct {
        const char* text;
        uint32_t value;
        const char* err;
    } cases[] = {
        {"12abc", 12, ""},
        {"  42", 42, ""},
        {"4294967295", 4294967295u, ""},
        {"-1", 4294967295u, ""},  // 32-bit wrap, as the platform's conversion does
        {"", 0, "Invalid argument: invalid stoul argument\n"},
        {"abc", 0, "Invalid argument: invalid stoul argument\n"},
        {"4294967296", 0, "Out of Range error: stoul argument out of range\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream err;
        EXPECT_EQ(toUnsigned(c.text, err), c.value) << c.text;
        EXPECT_EQ(err.str(), c.err) << c.text;
    }
}

class ComPorts : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("comports_" + std::to_string(getpid()));
        fs::create_directories(root / "KVO/dev");
        fs::create_directories(root / "sys");
    }
    void TearDown() override { fs::remove_all(root); }
    void tty(const std::string& name, const char* type) {
        fs::create_directories(root / "sys" / name);
        if (type) std::ofstream(root / "sys" / name / "type") << type << "\n";
    }
    fs::path root;
};

TEST_F(ComPorts, NameToDevicePath) {
    fs::create_symlink("/dev/pts/77", root / "KVO/dev/COM3");  // a dangling link still counts
    const std::string base = root.string();
    EXPECT_EQ(comPortDevicePath(base, "COM3"), base + "/KVO/dev/COM3");
    EXPECT_EQ(comPortDevicePath(base, "COM1"), "/dev/ttyS0");
    EXPECT_EQ(comPortDevicePath(base, "COM12"), "/dev/ttyS11");
    for (const char* bad : {"COM0", "COM", "COM1234", "com1", "COM1/../x", "LPT1"})
        EXPECT_EQ(comPortDevicePath(base, bad), "") << bad;
}

TEST_F(ComPorts, ListShowsLinksAndPortsWithHardware) {
    fs::create_symlink("/dev/pts/5", root / "KVO/dev/COM3");
    fs::create_symlink("ttyUSB0", root / "KVO/dev/COM2");  // relative to the dev folder
    fs::create_symlink("/dev/null", root / "KVO/dev/notaport");
    tty("ttyS0", "4");   // hardware
    tty("ttyS1", "0");   // no hardware
    tty("ttyS2", "4");   // hidden by the COM3 link
    tty("ttyS3", nullptr);
    tty("ttyUSB0", "4");
    auto list = serialPortList(root.string(), (root / "sys").string());
    std::vector<std::pair<std::string, std::string>> expected{
        {"/dev/ttyS0", "COM1"},
        {root.string() + "/KVO/dev/ttyUSB0", "COM2"},
        {"/dev/pts/5", "COM3"},
    };
    EXPECT_EQ(list, expected);
}

}  // namespace
