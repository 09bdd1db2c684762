// The user file usr.cfg and the password-change marker file pwdchange.txt.
//
// usr.cfg: lines "name:password:flag"; '#' starts a comment line; a flag
// beginning with '0' marks an administrator. The password field is a
// yescrypt hash; a field that is not a valid hash is compared as plain
// text, so that files delivered in plain text are still read. Everything
// written here is written as a hash.
#pragma once

#include <string>
#include <string_view>

class LogFile;

enum class LineMatch {
    FirstField,  // the line's text up to its first ':' equals the key (usr.cfg)
    Contains,    // the line contains the key (pwdchange.txt)
};

// 0 found, -1 file not readable, -2 no such line. `line` has no line end.
int findConfigLine(const std::string& file, std::string_view user, std::string& line,
                   LogFile* trace = nullptr);

// Rewrites `file` through a copy of this call's own (common/file_replacement.h:
// mode 0600, or closer where the file was, synced, renamed over the file, so
// the file is never missing): every line matching `key` is replaced
// by `newLine`; comment and empty lines never are. 0, or -1 when either file
// cannot be opened or written (the file then stays as it was).
int replaceConfigLine(const std::string& file, std::string_view key, std::string_view newLine,
                      LineMatch match, LogFile* trace = nullptr);

// Creates `path` afresh for writing, readable by the owner alone (0600): a
// file left there earlier (a crash between write and rename) is removed
// first, so its mode never carries over. A descriptor, or -1.
int createPrivateFile(const std::string& path);

// The password field of a user line against a password given in a request.
bool passwordMatches(const std::string& field, const std::string& password);

// A fresh yescrypt hash of `password`; empty when hashing failed.
std::string hashPassword(const std::string& password);
