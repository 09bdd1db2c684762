/*
 * Feeds a table of well-formed and malformed paths to cutNodePath and compares the node, index and
 * key it returns.
 */
#include "configdb/node_path.h"

#include <gtest/gtest.h>

namespace {

TEST(NodePathTest, PartsAreCutAtTheFirstOccurrenceOfEachCharacter) {
    struct Case {
        const char* path;
        const char* node;
        const char* index;
        const char* key;
    } cases[] = {
        {"/system/logicFormulas[0].formula", "/system/logicFormulas", "0", "formula"},
        {"/devices/buttons[0]", "/devices/buttons", "0", "/devices/buttons[0]"},
        {"/devices/buttons", "/devices/buttons", "/devices/buttons", "/devices/buttons"},
        {"/devices/deviceConfigurations[12].deviceType", "/devices/deviceConfigurations", "12", "deviceType"},
        {"/a[1.5].k", "/a", "1.5", "5].k"},
        {"/a[3", "/a", "3", "/a[3"},
        {"/a]b.k", "/a]b.k", "/a", "k"},  // no "[": the index runs from the start
        {"/a]x[2].k", "/a]x", "2", "k"},
        {"/a[].k", "/a", "", "k"},
        {"/a[0].b.c", "/a", "0", "b.c"},
        {"", "", "", ""},
    };
    // The key starts after the first "." even inside brackets, so "/a[1.5].k" has index "1.5" but
    // key "5].k". The index ends at the first "]" after the "[", giving "2" for "/a]x[2].k".
    // Without a "." the key is the whole path.
    for (const Case& c : cases) {
        const NodePathParts parts = cutNodePath(c.path);
        EXPECT_EQ(parts.node, c.node) << c.path;
        EXPECT_EQ(parts.index, c.index) << c.path;
        EXPECT_EQ(parts.key, c.key) << c.path;
    }
}

}  // namespace
