// A client's text (a user name, a command, a file name, a key), and every
// name or text read from an uploaded or read-back file (an archive's entry
// names and comment, the names in a project's checksum list, what libxml2
// quotes from a document), as it may reach a log, the standard output or the
// standard error: never a line of its own, never longer than the bound. What
// the system writes of its own goes into its logs as it stands.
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

// One message that quotes such a text (a parser's or validator's message, a
// tool's errors), as one line: clientTextForLog of the message less one line
// end of its own (LF or CR LF), then "\n".
std::string messageForLog(std::string_view message);

// A tool's standard error when it quotes such texts (the archiver's errors
// name the entries they are about), as one line: without its leading and
// trailing line ends, as messageForLog gives it; "" when it said nothing.
std::string toolErrorsForLog(std::string_view errors);

