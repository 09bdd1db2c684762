#include "import/archiver.h"

#include <gtest/gtest.h>

namespace {

// One entry of the archiver's technical listing (l -slt).
std::string listing(const std::string& path, const std::string& attributes = " -rw-r--r--") {
    return "Listing archive: x.pcf\n--\nPath = x.pcf\nType = zip\n\n----------\nPath = " + path +
           "\nFolder = -\nAttributes =" + attributes + "\n\n";
}

TEST(ArchiveListing, OnlyPlainEntriesInsideTheFolderAreSafe) {
    const struct {
        std::string text;
        bool safe;
    } cases[] = {
        {listing("device.xml"), true},
        {listing("sub/dir/device.xml"), true},
        {listing("..data.xml"), true},  // a name that merely begins with two points
        {listing("../device.xml"), false},
        {listing("sub/../../device.xml"), false},
        {listing("sub\\..\\device.xml"), false},
        {listing(".."), false},
        {listing("/etc/passwd"), false},
        {listing("\\windows\\x"), false},
        {listing("device.xml", " lrwxrwxrwx"), false},
        {listing("device.xml", " A_ lrwxrwxrwx"), false},
        {listing("device.xml", " V 01800000 0rw-------"), true},
        {listing("device.xml") + "Symbolic Link = /etc\n", false},
        {listing("device.xml") + "Hard Link = other\n", false},
        {listing("device.xml") + "Symbolic Link = \n", true},
        {listing("a.xml") + "Path = ../b.xml\nAttributes = A\n", false},  // a later entry
        {"Path = ../archive-name-before-the-entries.pcf\n----------\nPath = ok.xml\n", true},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(listingIsSafe(c.text, reason), c.safe) << c.text;
        EXPECT_EQ(reason.empty(), c.safe) << reason;
    }
}

// A listing of `count` entries of `size` bytes each.
std::string entries(int count, const std::string& size) {
    std::string text = "Path = x.7z\nType = 7z\nPhysical Size = 999999999999\n\n----------\n";
    for (int i = 0; i < count; ++i)
        text += "Path = f" + std::to_string(i) + "\nSize = " + size + "\nPacked Size = 1\n\n";
    return text;
}

TEST(ArchiveListing, EntriesStayWithinTheBoundsOfWhatUnpacks) {
    const std::string bound = std::to_string(kMaxUnpackedBytes);
    const std::string half = std::to_string(kMaxUnpackedBytes / 2);
    const struct {
        std::string text;
        bool safe;
    } cases[] = {
        {entries(kMaxArchiveEntries, "0"), true},
        {entries(kMaxArchiveEntries + 1, "0"), false},
        {entries(1, bound), true},
        {entries(1, std::to_string(kMaxUnpackedBytes + 1)), false},
        {entries(2, half), true},
        {entries(3, half), false},  // together, not each
        {entries(1, "99999999999999999999999"), false},  // beyond 64 bits
        {entries(2, "18446744073709551615"), false},     // a sum beyond 64 bits
        {entries(3, ""), true},                          // folders declare no size
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(listingIsSafe(c.text, reason), c.safe) << c.text.substr(0, 200);
        EXPECT_EQ(reason.empty(), c.safe) << reason;
    }
}

}  // namespace
