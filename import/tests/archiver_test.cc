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

}  // namespace
