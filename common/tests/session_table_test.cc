/*
 * Checks the text form in which sessions are handed from one program to another, and the
 * comparison of two strings. sessionTableLine writes a session's name, flags and permissions as
 * one line, and parseSessionTable must read the same numbers back.
 */
#include "common/session_table.h"

#include <gtest/gtest.h>

namespace {

// What Frontgate writes is what Datagate reads back.
TEST(SessionTable, LineReadsBackAsWritten) {
    const struct {
        // A line is written only when the allocated and logged-in flags are both set. The flags
        // are stored as their sum: all three give 7, and without the admin flag 3.
        uint32_t flags, permissions;
        const char* line;
    } cases[] = {
        {kFlagAllocated | kFlagLoggedIn | kFlagAdmin, 11, "S1:7:11\n"},
        {kFlagAllocated | kFlagLoggedIn, 1, "S1:3:1\n"},
        {kFlagAllocated, 11, ""},  // ended: nothing published
        {kFlagLoggedIn, 11, ""},
        {0, 0, ""},
    };
    for (const auto& c : cases) {
        const std::string line = sessionTableLine("S1", c.flags, c.permissions);
        EXPECT_EQ(line, c.line) << c.flags;
        const auto table = parseSessionTable(line);
        // An unpublished session gives empty text, which must read as an empty table and not as an
        // entry without a name.
        if (line.empty()) {
            EXPECT_TRUE(table.empty());
            continue;
        }
        ASSERT_EQ(table.count("S1"), 1u);
        EXPECT_EQ(table.at("S1").flag, c.flags);
        EXPECT_EQ(table.at("S1").permissions, c.permissions);
    }
}

TEST(SessionTable, EqualConstantTime) {
    // A text and its own beginning are tried in both orders, since a comparison running over only
    // the shorter length would call them equal. The results are checked here, not the time taken.
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"abc", "abc", true}, {"", "", true},     {"abc", "abd", false},
        {"abc", "ab", false}, {"ab", "abc", false}, {"", "a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(equalConstantTime(c.a, c.b), c.equal) << c.a << "/" << c.b;
    // A zero byte inside is compared like any other.
    EXPECT_FALSE(equalConstantTime(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

}  // namespace
