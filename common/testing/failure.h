// The message of the failure a call ends with, for tests of every subsystem.
//
//     EXPECT_EQ(failureOf([&] { db.getNodeId("/no/such"); }), "unknown path");
#pragma once

#include <functional>
#include <string>

// The message of what `action` throws: a TextError's message or a standard
// exception's what(); "(no failure)" when it returns.
std::string failureOf(const std::function<void()>& action);
