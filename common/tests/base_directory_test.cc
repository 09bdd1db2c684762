/*
 * Checks how path components are cut from the end, and that the base directory of the running
 * program comes out the same through the string form and the buffer form.
 */
#include "common/base_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(BaseDirectory, CutPathComponents) {
    // The result is the length of what is left: "/inst/KVO/Lineward" less two components is
    // "/inst", so 5. With too few components it is -1 and the path stays unchanged.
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

TEST(BaseDirectory, BaseDirectoryOfTheRunningProgram) {
    std::string self = fs::canonical("/proc/self/exe").string();
    // Two parent_path steps, the program's name and its directory, match the count of 2 passed
    // below.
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

}  // namespace
