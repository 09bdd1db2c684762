// A client's text (a user name, a command, a file name, a key) as it may
// reach a log: never a line of its own, never longer than the bound. What the
// system writes of its own goes into its logs as it stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The most bytes that one client text takes in a log line, the mark included.
inline constexpr std::size_t kClientTextMax = 256;
// Ends a text that was cut. The text's own backslashes are escaped, so a
// client cannot write the mark.
inline constexpr std::string_view kClientTextCutMark = "\\...";

// `text` with every control character (below 0x20, 0x7f, and the C1 controls
// U+0080 to U+009F as UTF-8) and the backslash written as "\xNN" per byte;
// other bytes stay as they are. When that is longer than kClientTextMax, it
// is cut so that with kClientTextCutMark it holds kClientTextMax bytes at
// most, never inside an escape or a UTF-8 sequence.
std::string clientTextForLog(std::string_view text);
