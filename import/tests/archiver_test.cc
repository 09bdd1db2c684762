/*
 * Feeds made-up archiver listings to listingIsSafe and checks both its verdict and the reason it
 * gives. Small builders write the listing text, and each test runs a table of cases through the
 * same pair of checks: the verdict is as expected, and the reason is empty exactly when the
 * listing passes. The tables cover entry paths and links, the number and size of the entries, and
 * the archive type.
 */
#include "import/archiver.h"

#include <gtest/gtest.h>

#include "import/xml_file.h"

namespace {

// One entry of the archiver's technical listing (l -slt) of a zip.
std::string listing(const std::string& path, const std::string& attributes = " -rw-r--r--",
                    const std::string& more = "") {
    // The first Path line names the archive itself; entries begin after the row of dashes. Nothing
    // is put between "Attributes =" and the given text, so callers pass the leading blank
    // themselves.
    return "Listing archive: x.pcf\n--\nPath = x.pcf\nType = zip\n\n----------\nPath = " + path +
           "\nFolder = -\nSize = 1\nAttributes =" + attributes + "\n" + more + "\n";
}

// A link shows itself in either of two ways: a mode that starts with "l", even after other flags
// as in " A_ lrwxrwxrwx", or a link line with a target. An empty "Symbolic Link = " marks no link.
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
        {listing("device.xml", " -rw-r--r--", "Symbolic Link = /etc\n"), false},
        {listing("device.xml", " -rw-r--r--", "Hard Link = other\n"), false},
        {listing("device.xml", " -rw-r--r--", "Symbolic Link = \n"), true},
        {listing("a.xml") + "Path = ../b.xml\nSize = 1\nAttributes = A\n", false},  // a later entry
        {"Path = ../name-before-the-entries.pcf\nType = zip\n----------\nPath = ok.xml\nSize = 1\n", true},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so a reason left by an earlier refusal cannot hide a missing
        // one.
        std::string reason;
        EXPECT_EQ(listingIsSafe(c.text, ArchiveKind::Zip, reason), c.safe) << c.text;
        EXPECT_EQ(reason.empty(), c.safe) << reason;
    }
}

// A listing of `count` entries of `size` bytes each.
std::string entries(int count, const std::string& size) {
    // The large Physical Size stands before the row of dashes and describes the archive, so it
    // must not be added to the entries' sizes.
    std::string text = "Path = x.7z\nType = 7z\nPhysical Size = 999999999999\n\n----------\n";
    for (int i = 0; i < count; ++i)
        text += "Path = f" + std::to_string(i) + "\nSize = " + size + "\nPacked Size = 1\n\n";
    return text;
}

TEST(ArchiveListing, EntriesStayWithinTheBoundsOfWhatUnpacks) {
    // Without an exact division, the files counted below would add up to less than the total
    // bound, and the case that should meet it exactly would not.
    static_assert(kMaxUnpackedBytes % kMaxXmlFileBytes == 0);
    const int filesAtTheBounds = static_cast<int>(kMaxUnpackedBytes / kMaxXmlFileBytes);
    const std::string entryBound = std::to_string(kMaxXmlFileBytes);
    const struct {
        std::string text;
        bool safe;
    } cases[] = {
        {entries(kMaxArchiveEntries, "0"), true},
        {entries(kMaxArchiveEntries + 1, "0"), false},
        {entries(1, entryBound), true},
        {entries(1, std::to_string(kMaxXmlFileBytes + 1)), false},  // each
        {entries(filesAtTheBounds, entryBound), true},
        {entries(filesAtTheBounds + 1, entryBound), false},         // together
        {entries(1, "99999999999999999999999"), false},  // beyond 64 bits
        {entries(2, "18446744073709551615"), false},     // a sum beyond 64 bits
        {entries(3, ""), false},                         // no size declared
        {entries(1, "12x"), false},
        {"Type = 7z\n----------\nPath = f\nSize = 1\n\nPath = g\n", false},  // none at the end
        {entries(2, "1") + "\nWarnings: 1\n", true},  // data behind the archive
    };
    for (const auto& c : cases) {
        std::string reason;
        // The text of a listing at the entry bound would flood the failure message, so only its
        // start is shown.
        EXPECT_EQ(listingIsSafe(c.text, ArchiveKind::SevenZip, reason), c.safe) << c.text.substr(0, 200);
        EXPECT_EQ(reason.empty(), c.safe) << reason;
    }
}

// The archiver also lists single-stream files; their kind is named before
// the entries, and an archive inside another names both.
TEST(ArchiveListing, OnlyTheKindAskedForIsUnpacked) {
    const std::string entry = "----------\nPath = f\nSize = 1\n\n";
    const struct {
        std::string head;
        ArchiveKind kind;
        bool safe;
    } cases[] = {
        {"Type = zip\n", ArchiveKind::Zip, true},
        {"Type = 7z\n", ArchiveKind::SevenZip, true},
        {"Type = 7z\n", ArchiveKind::Zip, false},
        {"Type = zip\n", ArchiveKind::SevenZip, false},
        {"Type = bzip2\n", ArchiveKind::Zip, false},
        {"Open WARNING: Cannot open the file as [7z] archive\nType = gzip\n", ArchiveKind::SevenZip, false},
        {"Type = zip\nType = xz\n", ArchiveKind::Zip, false},
        {"Type = xz\nType = zip\n", ArchiveKind::Zip, false},
        {"", ArchiveKind::Zip, false},
    };
    for (const auto& c : cases) {
        std::string reason;
        // The empty head leaves a listing that names no type at all, which must be refused as
        // well.
        EXPECT_EQ(listingIsSafe("--\nPath = a\n" + c.head + "\n" + entry, c.kind, reason), c.safe) << c.head;
        EXPECT_EQ(reason.empty(), c.safe) << reason;
    }
    std::string reason;
    // Two things are wrong here, the type and the absence of entries; the reason expected next is
    // the one about the type.
    EXPECT_FALSE(listingIsSafe("--\nPath = a\nType = xz\n", ArchiveKind::SevenZip, reason));  // no entries
    EXPECT_EQ(reason, "archive type xz, not 7z");
}

}  // namespace
