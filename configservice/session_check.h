// Admission of a request through the session table that the web gateway
// writes (common/session_table.h).
//
// The decision is a pure function of the table's text and age so that it
// can be checked with a table of cases; checkSession adds the file access.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "common/session_table.h"

struct ActionEntry;

struct Admission {
    bool sessionValid = false;  // the id is there with both live flag bits
    bool admitted = false;      // ... and the action's mask shares a permission bit
    uint32_t permissions = 0;   // set whenever sessionValid
    const ActionEntry* action = nullptr;  // the admitted row, set whenever admitted
};

// ageSeconds: how long ago the table file was last written. A table that
// cannot be parsed throws (parseSessionTable); the request is then answered
// as an internal failure.
Admission admitRequest(const std::string& tableText, long long ageSeconds,
                       const std::string& sessionId, const std::string& action);

// Reads the table at `tablePath`: the admitted row of the action table, or
// null when the table cannot be read, is too old, or does not admit the
// action. `permissions` is set whenever the session itself is valid.
const ActionEntry* checkSession(const std::string& sessionId, const std::string& action,
                                uint32_t& permissions, const std::string& tablePath = kSessionTablePath,
                                std::time_t now = std::time(nullptr));
