/*
 * Checks how a request is matched to its answer, with tables of cases that pair a session result,
 * flags and a command token with the entry `chooseCommand` must return. Requests are plain values,
 * so no session object or server takes part. The later tests cover the helpers beside that choice:
 * when a request renews the expiry, and how port and byte values are read from text.
 */
#include "webgateway/command_chain.h"

#include <gtest/gtest.h>

#include "webgateway/session.h"

namespace {
// The user has bits 1 and 2, the administrator also bit 4; an ended session has none.
constexpr uint32_t kUser = 3, kAdmin = 7, kEnded = 0;
}

// Entries are compared by address, so `chooseCommand` must return references to the stored
// entries, not copies. The session result outranks the flags: kSessionWrong gives `sessWrong` even
// with the administrator's 7.
TEST(CommandChain, SessionChecksComeFirstInTheirOrder) {
    const ChainAnswers& a = chainAnswers();
    struct Case {
        int sesIndex;
        uint32_t flags;
        bool multipart;
        const char* command;
        std::size_t tokens;
        const ChainEntry* expected;
    } cases[] = {
        {kSessionNone, 0, false, "CMD=getVersion", 2, &a.getVersion},
        {kSessionWrong, 0, false, "CMD=getVersion", 2, &a.getVersion},
        {kSessionExpired, 0, false, "CMD=getVersionX", 2, &a.getVersion},
        {kSessionNone, 0, false, "CMD=lgin", 4, &a.login},
        {kSessionNone, 0, false, "CMD=lgin", 3, &a.noReply},
        {kSessionNone, 0, false, "CMD=devTime", 2, &a.noReply},
        {kSessionNone, 0, true, "", 0, &a.noReply},
        {kSessionWrong, kAdmin, false, "CMD=lgin", 4, &a.sessWrong},
        {kSessionExpired, 0, false, "CMD=lgout", 2, &a.expiredLogout},
        {kSessionExpired, 0, false, "CMD=GetZelData", 2, &a.sessTimeout},
        {kSessionValid, kEnded, false, "CMD=GetZelData", 2, &a.logFirst},
        {kSessionValid, kEnded, true, "", 0, &a.logFirst},
        {kSessionValid, kUser, true, "", 0, &a.accessRight},
        {kSessionValid, kAdmin, true, "", 0, &a.upload},
    };
    for (const auto& c : cases)
        EXPECT_EQ(&chooseCommand({c.sesIndex, c.flags, c.multipart, c.command, c.tokens}), c.expected)
            << c.command << " sesIndex " << c.sesIndex;
}

TEST(CommandChain, RightsOfEachCommand) {
    const ChainAnswers& a = chainAnswers();
    // Walking the real table covers a new command without a change here. A row that another row's
    // prefix hides would fail the first expectation.
    for (const ChainEntry& e : commandTable()) {
        const std::string token = "CMD=" + std::string(e.name);
        const ChainEntry& asUser = chooseCommand({kSessionValid, kUser, false, token, 2});
        const ChainEntry& asAdmin = chooseCommand({kSessionValid, kAdmin, false, token, 2});
        EXPECT_EQ(&asAdmin, &e) << token;
        EXPECT_EQ(&asUser, e.right == Right::Admin ? &a.accessRight : &e) << token;
    }
    // The loop takes the expected right from the table itself and cannot notice a changed one, so
    // two rows are pinned by name.
    EXPECT_EQ(&chooseCommand({kSessionValid, kUser, false, "CMD=SetZelData", 2}), &a.accessRight);
    EXPECT_EQ(chooseCommand({kSessionValid, kUser, false, "CMD=getFile", 2}).name, "getFile");
}

// Runs as administrator so that a missing right cannot mask the match. Matching looks at the start
// of the token and is case-sensitive: "CMD=lgout2" finds `lgout`, "CMD=rearvlsize" finds nothing.
TEST(CommandChain, PrefixMatchingAndUnknownCommands) {
    struct Case {
        const char* command;
        const char* expected;  // the row's name; nullptr: unknown
    } cases[] = {
        {"CMD=lgout2", "lgout"},
        {"CMD=sessTrigger", "sessTrig"},
        {"CMD=reaRvlVar", "reaRvlVar"},
        {"CMD=reaRvlSize", "reaRvlSize"},
        {"CMD=rearvlsize", nullptr},
        {"CMD=lgin", nullptr},
        {"CMD=", nullptr},
        {"cmd=devTime", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const ChainEntry& found = chooseCommand({kSessionValid, kAdmin, false, c.command, 2});
        if (c.expected)
            EXPECT_EQ(found.name, c.expected) << c.command;
        else
            EXPECT_EQ(&found, &chainAnswers().unknown) << c.command;
    }
}

TEST(CommandChain, OnlyDevTimeWithUserActionRenewsTheExpiry) {
    struct Case {
        const char* body;
        bool renews;
    } cases[] = {
        {"ses=x&CMD=devTime&userAction=1", true},
        {"ses=x&CMD=devTime&userAction=10", true},
        {"ses=x&CMD=devTime&userAction=0", false},
        {"ses=x&CMD=devTime", false},
        {"ses=x&CMD=sessTrig&userAction=1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(renewsExpiry(parseRequestBody(c.body)), c.renews) << c.body;
}

// Short names are filled with zero bytes and long ones cut after three, so "1234" becomes '1',
// '2', '3' with no terminator.
TEST(CommandChain, PortBytes) {
    EXPECT_EQ(portBytes("3"), (std::array<uint8_t, 3>{'3', 0, 0}));
    EXPECT_EQ(portBytes("12"), (std::array<uint8_t, 3>{'1', '2', 0}));
    EXPECT_EQ(portBytes("1234"), (std::array<uint8_t, 3>{'1', '2', '3'}));
    EXPECT_EQ(portBytes(""), (std::array<uint8_t, 3>{0, 0, 0}));
}

// Leading zeros do not count against the range, however many there are. 4294967297 is 2^32 + 1 and
// would pass as 1 if the value wrapped in 32 bits.
TEST(CommandChain, SetZelDataValues) {
    struct Case {
        const char* text;
        bool ok;
        uint8_t value;
    } cases[] = {
        {"0", true, 0},   {"255", true, 255}, {"007", true, 7}, {"256", false, 0},
        {"", false, 0},   {"-1", false, 0},   {" 1", false, 0}, {"1a", false, 0},
        {"0x1", false, 0}, {"1000", false, 0}, {"0007", true, 7}, {"000000000255", true, 255},
        {"4294967297", false, 0},
    };
    for (const auto& c : cases) {
        // 99 is no expected value, so a parser that reports success without storing a result fails
        // even where the value is 0.
        uint8_t v = 99;
        EXPECT_EQ(parseByteValue(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}
