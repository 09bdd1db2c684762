#include "common/serial_port_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class ComPorts : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folders.
        root = fs::temp_directory_path() / ("comports_" + std::to_string(getpid()));
        fs::create_directories(root / "KVO/dev");
        fs::create_directories(root / "sys");
    }
    void TearDown() override { fs::remove_all(root); }
    // A null type makes the device's folder without a type file in it.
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
    // COM numbers start at 1 and ttyS numbers at 0, so COM12 is ttyS11.
    EXPECT_EQ(comPortDevicePath(base, "COM1"), "/dev/ttyS0");
    EXPECT_EQ(comPortDevicePath(base, "COM12"), "/dev/ttyS11");
    // A name needs the capital prefix and a number from 1 with at most three digits; anything
    // after the digits refuses it, so no path can be slipped in.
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
    // The order follows the COM number. ttyS2 would be COM3, which the link already names. ttyUSB0
    // appears only through its link, as COM2, with the relative target resolved against the link's
    // folder.
    std::vector<std::pair<std::string, std::string>> expected{
        {"/dev/ttyS0", "COM1"},
        {root.string() + "/KVO/dev/ttyUSB0", "COM2"},
        {"/dev/pts/5", "COM3"},
    };
    EXPECT_EQ(list, expected);
}

}  // namespace
