// Admission of a request through the session table that the web gateway
// writes: one line "sid:flag:permissions" for the single web session.
//
// The decision is a pure function of the table's text and age so that it
// can be checked with a table of cases; checkSession adds the file access.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

inline constexpr const char* kSessionTablePath = "KVO/tmp/cgiSessionTable";

// The web gateway rewrites the table at every login and renewal, and a
// session expires 1800 s after either: an older table names no live session.
inline constexpr long long kSessionTableMaxAgeSeconds = 1800;

// Flag bits 0 (allocated) and 1 (logged in) must both be set.
inline constexpr uint32_t kSessionLiveFlags = 3;

struct SessionTableEntry {
    uint32_t flag = 0;
    uint32_t permissions = 0;
};

// True when the two ids are the same bytes; takes the same time wherever
// they differ.
bool sameSessionId(const std::string& stored, const std::string& requested);

// Session id -> entry; the first line of an id counts, lines with fewer than
// two ':' are skipped. A flag or permissions text that does not start with
// a digit after its blanks (a sign is no digit), or one too large for 32
// bits, throws std::invalid_argument or std::out_of_range (the request is
// then answered as an internal failure).
std::map<std::string, SessionTableEntry> parseSessionTable(const std::string& text);

struct Admission {
    bool sessionValid = false;  // the id is there with both live flag bits
    bool admitted = false;      // ... and the action's mask shares a permission bit
    uint32_t permissions = 0;   // set whenever sessionValid
};

// ageSeconds: how long ago the table file was last written.
Admission admitRequest(const std::string& tableText, long long ageSeconds,
                       const std::string& sessionId, const std::string& action);

// Reads the table at `tablePath`; false when it cannot be read, is too old,
// or does not admit the action. `permissions` is set whenever the session
// itself is valid.
bool checkSession(const std::string& sessionId, const std::string& action, uint32_t& permissions,
                  const std::string& tablePath = kSessionTablePath, std::time_t now = std::time(nullptr));
