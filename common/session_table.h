// The session table: Frontgate publishes its one web session in it, Datagate
// admits requests through it.
//
// File B/KVO/tmp/cgiSessionTable (mode 0600), one line "sid:flags:permissions\n"
// (decimal numbers) while the session's flags carry both live bits, else
// empty. Frontgate rewrites it at every login and renewal, and a session
// expires kSessionLifetimeS after either, so a table older than that names
// no live session.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Relative to the base directory.
inline constexpr const char* kSessionTablePath = "KVO/tmp/cgiSessionTable";

inline constexpr int64_t kSessionLifetimeS = 1800;

// Flag bits of a session.
inline constexpr uint32_t kFlagAllocated = 1;
inline constexpr uint32_t kFlagLoggedIn = 2;
inline constexpr uint32_t kFlagAdmin = 4;
inline constexpr uint32_t kSessionLiveFlags = kFlagAllocated | kFlagLoggedIn;

// The table's text for one session: "" unless `flags` carry both live bits.
std::string sessionTableLine(const std::string& sid, uint32_t flags, uint32_t permissions);

struct SessionTableEntry {
    uint32_t flag = 0;
    uint32_t permissions = 0;
};

// Session id -> entry; the first line of an id counts, lines with fewer than
// two ':' are skipped. A flag or permissions text that does not start with
// a digit after its blanks (a sign is no digit), or one too large for 32
// bits, throws std::invalid_argument or std::out_of_range.
std::map<std::string, SessionTableEntry> parseSessionTable(const std::string& text);

// Equal texts (session ids, passwords), compared in time that does not
// depend on where or whether they differ: every byte of the longer text is
// looked at.
bool equalConstantTime(std::string_view a, std::string_view b);
