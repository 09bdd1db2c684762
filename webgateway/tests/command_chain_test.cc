#include "webgateway/command_chain.h"

#include <gtest/gtest.h>

#include "webgateway/session.h"

namespace {
constexpr uint32_t kUser = 3, kAdmin = 7, kEnded = 0;
}

TEST(CommandChain, SessionChecksComeFirstInTheirOrder) {
    struct Case {
        int sesIndex;
        uint32_t flags;
        bool multipart;
        const char* command;
        std::size_t tokens;
        Command expected;
    } cases[] = {
        {kSessionNone, 0, false, "CMD=getVersion", 2, Command::GetVersion},
        {kSessionWrong, 0, false, "CMD=getVersion", 2, Command::GetVersion},
        {kSessionExpired, 0, false, "CMD=getVersionX", 2, Command::GetVersion},
        {kSessionNone, 0, false, "CMD=lgin", 4, Command::Login},
        {kSessionNone, 0, false, "CMD=lgin", 3, Command::NoReply},
        {kSessionNone, 0, false, "CMD=devTime", 2, Command::NoReply},
        {kSessionNone, 0, true, "", 0, Command::NoReply},
        {kSessionWrong, kAdmin, false, "CMD=lgin", 4, Command::SessWrong},
        {kSessionExpired, 0, false, "CMD=lgout", 2, Command::ExpiredLogout},
        {kSessionExpired, 0, false, "CMD=GetZelData", 2, Command::SessTimeout},
        {kSessionValid, kEnded, false, "CMD=GetZelData", 2, Command::LogFirst},
        {kSessionValid, kEnded, true, "", 0, Command::LogFirst},
        {kSessionValid, kUser, true, "", 0, Command::AccessRight},
        {kSessionValid, kAdmin, true, "", 0, Command::Upload},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseCommand({c.sesIndex, c.flags, c.multipart, c.command, c.tokens}), c.expected)
            << c.command << " sesIndex " << c.sesIndex;
}

TEST(CommandChain, RightsOfEachCommand) {
    for (const ChainEntry& e : kCommandTable) {
        const Command asUser = chooseCommand({kSessionValid, kUser, false, e.token, 2});
        const Command asAdmin = chooseCommand({kSessionValid, kAdmin, false, e.token, 2});
        EXPECT_EQ(asAdmin, e.command) << e.token;
        EXPECT_EQ(asUser, e.right == Right::Admin ? Command::AccessRight : e.command) << e.token;
    }
    EXPECT_EQ(chooseCommand({kSessionValid, kUser, false, "CMD=SetZelData", 2}), Command::AccessRight);
    EXPECT_EQ(chooseCommand({kSessionValid, kUser, false, "CMD=getFile", 2}), Command::GetFile);
}

TEST(CommandChain, PrefixMatchingAndUnknownCommands) {
    struct Case {
        const char* command;
        Command expected;
    } cases[] = {
        {"CMD=lgout2", Command::Logout},
        {"CMD=sessTrigger", Command::SessTrig},
        {"CMD=reaRvlVar", Command::ReaRvlVar},
        {"CMD=reaRvlSize", Command::ReaRvlSize},
        {"CMD=rearvlsize", Command::Unknown},
        {"CMD=lgin", Command::Unknown},
        {"CMD=", Command::Unknown},
        {"cmd=devTime", Command::Unknown},
        {"", Command::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseCommand({kSessionValid, kAdmin, false, c.command, 2}), c.expected) << c.command;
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

TEST(CommandChain, PortBytes) {
    EXPECT_EQ(portBytes("3"), (std::array<uint8_t, 3>{'3', 0, 0}));
    EXPECT_EQ(portBytes("12"), (std::array<uint8_t, 3>{'1', '2', 0}));
    EXPECT_EQ(portBytes("1234"), (std::array<uint8_t, 3>{'1', '2', '3'}));
    EXPECT_EQ(portBytes(""), (std::array<uint8_t, 3>{0, 0, 0}));
}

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
        uint8_t v = 99;
        EXPECT_EQ(parseByteValue(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}
