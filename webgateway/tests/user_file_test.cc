#include "webgateway/user_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "common/testing/test_files.h"

TEST(FindConfigLine, MatchesTheWholeFirstFieldAndSkipsComments) {
    TempDirectory dir;
    const std::string f = dir.file("usr.cfg");
    writeFile(f, "#admin:x:0\nadmin2:b:0\nadmin:a:0\nuser:c:1\r\n");
    std::string line;
    EXPECT_EQ(findConfigLine(f, "admin", line), 0);
    EXPECT_EQ(line, "admin:a:0");
    EXPECT_EQ(findConfigLine(f, "user", line), 0);
    EXPECT_EQ(line, "user:c:1");
    EXPECT_EQ(findConfigLine(f, "adm", line), -2);
    EXPECT_EQ(findConfigLine(dir.file("missing"), "admin", line), -1);
}

TEST(ReplaceConfigLine, ReplacesOnlyTheKeyLineThroughAPrivateCopy) {
    TempDirectory dir;
    const std::string f = dir.file("usr.cfg");
    writeFile(f, "# admin comment\nadmin:old:0\n\nadmin2:keep:0\nuser:u:1");
    // A file readable by all: its mode must not carry over to the secret.
    std::filesystem::permissions(f, std::filesystem::perms(0644));
    // A file at the name a copy once had is none of this call's: left as it is.
    writeFile(f + ".tmp", "stale");
    ASSERT_EQ(replaceConfigLine(f, "admin", "admin:new:0", LineMatch::FirstField), 0);
    EXPECT_EQ(readFile(f), "# admin comment\nadmin:new:0\n\nadmin2:keep:0\nuser:u:1");
    struct stat st{};
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(f + ".tmp"), "stale");
    std::set<std::string> names;  // and no copy of this call's is left beside it
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"usr.cfg", "usr.cfg.tmp"}));
    EXPECT_EQ(replaceConfigLine(dir.file("missing"), "a", "b", LineMatch::FirstField), -1);
}

TEST(ReplaceConfigLine, MarkerFileReplacesEveryLineContainingTheKey) {
    TempDirectory dir;
    const std::string f = dir.file("pwdchange.txt");
    writeFile(f, "PWD_ADMIN:0\nPWD_USER:0\nPWD_FTP:0\n");
    ASSERT_EQ(replaceConfigLine(f, "PWD_USER", "PWD_USER:1", LineMatch::Contains), 0);
    EXPECT_EQ(readFile(f), "PWD_ADMIN:0\nPWD_USER:1\nPWD_FTP:0\n");
}

TEST(Passwords, HashesAndPlainTextFields) {
    const std::string hash = hashPassword("geheim");
    ASSERT_EQ(hash.rfind("$y$", 0), 0u) << hash;
    EXPECT_TRUE(passwordMatches(hash, "geheim"));
    EXPECT_FALSE(passwordMatches(hash, "Geheim"));
    EXPECT_FALSE(passwordMatches(hash, hash));
    EXPECT_NE(hashPassword("geheim"), hash);  // salted
    EXPECT_TRUE(passwordMatches("plain", "plain"));
    EXPECT_FALSE(passwordMatches("plain", "plai"));
    // Not a valid hash: compared as text.
    EXPECT_TRUE(passwordMatches("$notahash", "$notahash"));
}
