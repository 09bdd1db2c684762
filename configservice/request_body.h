// Reading a request body from the FastCGI input stream.
#pragma once

#include <functional>
#include <string>

// CONTENT_LENGTH: leading white space skipped, an optional sign, the digits
// up to the first other character; no digits, or no parameter (null), is 0.
// Saturates at the 64-bit limits instead of overflowing.
long long parseContentLength(const char* text);

// Reads at most size - 1 bytes into `buffer`, stopping after a line feed or
// at the end of the stream, and terminates them with a NUL. Returns false
// when the stream was already at its end (the FCGX_GetLine contract).
using LineReader = std::function<bool(char* buffer, int size)>;

// The whole input stream, whatever the length says, except that a length
// of 0 reads nothing. The length only sets the piece size; the text of each
// piece up to its first NUL byte is kept.
std::string readRequestBody(long long contentLength, const LineReader& readLine);
