/*
 * Runs the path, directory, copy and delete helpers on real files in a TempDirectory, then looks
 * at the disk with std::filesystem, contentOf and the helpers' own queries. Success is 0; failure
 * is compared with -1 in the directory test and only as non-zero for copies and deletes. The tree
 * test builds one tree with links leading out of it, copies it and deletes it at the end, so its
 * steps depend on their order.
 */
#include "configdb/file_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "configdb/testing/test_database.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so callers compare with non-empty text to
// tell a missing file from a good one.
std::string contentOf(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileHelpersTest, JoinPath) {
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"KVO/tmp", "import.json", "KVO/tmp/import.json"},
        {"KVO/tmp/", "import.json", "KVO/tmp/import.json"},
        {"KVO/tmp", "/import.json", "KVO/tmp/import.json"},
        {"KVO/tmp/", "/import.json", "KVO/tmp//import.json"},  // both kept
        {"", "meta", "/meta"},
        {"dir", "", "dir/"},
    };
    // A slash is added only when neither side brings one. An empty part brings none, so "" and
    // "meta" give the absolute path "/meta".
    for (const Case& c : cases) EXPECT_EQ(joinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

TEST(FileHelpersTest, DirectoriesAndWorkingDirectory) {
    TempDirectory dir;
    const std::string sub = dir.file("sub");
    EXPECT_EQ(createDirectory(sub), 0);
    EXPECT_EQ(createDirectory(sub), -1);  // exists already
    // Only the last level is made: "no" does not exist, so this fails, whereas copyFiles below
    // creates missing parents.
    EXPECT_EQ(createDirectory(dir.file("no/parent")), -1);
    EXPECT_TRUE(isDirectory(sub));
    EXPECT_TRUE(fileExists(sub));
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next check.
    std::ofstream(dir.file("f")) << "x";
    EXPECT_FALSE(isDirectory(dir.file("f")));
    EXPECT_TRUE(fileExists(dir.file("f")));
    EXPECT_FALSE(fileExists(dir.file("none")));

    // The working directory belongs to the whole process, so it is saved here and put back at the
    // end for later tests.
    const std::string before = currentDirectory();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(setCurrentDirectory(sub), 0);
    // The temporary directory may itself be reached through a link, so the expected path is
    // resolved before comparing.
    EXPECT_EQ(currentDirectory(), fs::canonical(sub).string());
    EXPECT_EQ(setCurrentDirectory(dir.file("none")), -1);
    EXPECT_EQ(setCurrentDirectory(before), 0);
}

TEST(FileHelpersTest, CopyAndDeleteTreesKeepLinksAsLinks) {
    TempDirectory dir;
    const std::string outside = dir.file("outside.txt");
    std::ofstream(outside) << "keep me";
    const std::string tree = dir.file("tree");
    ASSERT_EQ(createDirectory(tree), 0);
    ASSERT_EQ(createDirectory(tree + "/deep"), 0);
    std::ofstream(tree + "/deep/file.xml") << "content";
    fs::create_symlink(outside, tree + "/link.txt");
    // The copy is made under the same top directory, so a walk that followed this link would also
    // meet its own output.
    fs::create_directory_symlink(dir.path(), tree + "/deep/up");  // a loop back to the top

    const std::string copy = dir.file("copy");
    EXPECT_EQ(copyFiles(tree, copy), 0);
    EXPECT_EQ(contentOf(copy + "/deep/file.xml"), "content");
    EXPECT_TRUE(fs::is_symlink(copy + "/link.txt"));
    // The link's stored target is copied unchanged, still pointing at the original outside file.
    EXPECT_EQ(fs::read_symlink(copy + "/link.txt"), outside);
    EXPECT_TRUE(fs::is_symlink(copy + "/deep/up"));

    // A single file, over an existing one.
    std::ofstream(dir.file("target.xml")) << "old";
    EXPECT_EQ(copyFiles(tree + "/deep/file.xml", dir.file("target.xml")), 0);
    EXPECT_EQ(contentOf(dir.file("target.xml")), "content");
    // Missing directories above the target are made; a missing source makes none.
    EXPECT_EQ(copyFiles(tree + "/deep/file.xml", dir.file("made/on/demand/device.xml")), 0);
    EXPECT_EQ(contentOf(dir.file("made/on/demand/device.xml")), "content");
    EXPECT_EQ(copyFiles(tree, dir.file("made/tree")), 0);
    EXPECT_EQ(contentOf(dir.file("made/tree/deep/file.xml")), "content");
    EXPECT_NE(copyFiles(dir.file("none"), dir.file("not/made/x")), 0);
    EXPECT_FALSE(fileExists(dir.file("not")));

    // A link named with a trailing "/" goes as a link; its directory stays.
    const std::string outsideDir = dir.file("outsideDir");
    ASSERT_EQ(createDirectory(outsideDir), 0);
    std::ofstream(outsideDir + "/kept.xml") << "keep me too";
    fs::create_directory_symlink(outsideDir, tree + "/dirLink");
    // On POSIX a trailing slash makes path lookup follow the link, which would aim the delete at
    // outsideDir and its file.
    EXPECT_EQ(deleteTree(tree + "/dirLink/"), 0);
    // symlink_status looks at the link itself; a plain exists follows it and would also be false
    // for a dangling link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree + "/dirLink")));
    EXPECT_EQ(contentOf(outsideDir + "/kept.xml"), "keep me too");

    // The tree still holds deep/up, which leads to the top directory. That the copy can be deleted
    // next, and target.xml is found later, shows the link was not followed.
    EXPECT_EQ(deleteTree(tree), 0);
    EXPECT_EQ(deleteTree(copy), 0);
    EXPECT_FALSE(fileExists(tree));
    EXPECT_EQ(contentOf(outside), "keep me");  // the link's target is untouched
    EXPECT_TRUE(fileExists(dir.file("target.xml")));
    EXPECT_NE(deleteTree(tree), 0);  // gone already
}

}  // namespace
