/*
 * Reads a request body. The CONTENT_LENGTH text becomes a number that chooses the piece size, and
 * a loop then joins pieces until the reader reports the end.
 */
#include "configservice/request_body.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

#include "configservice/wire.h"

long long parseContentLength(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    long long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        int digit = *p - '0';
        // Tested before multiplying, because signed overflow is undefined.
        if (value > (LLONG_MAX - digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::string readRequestBody(long long contentLength, const LineReader& readLine) {
    std::string body;
    if (contentLength == 0) return body;
    // One byte more than the length leaves room for the NUL: 10 gives 11. Negative or large
    // lengths use the maximum.
    const int size = (contentLength >= 1 && contentLength < wire::kMaxPieceSize)
                         ? static_cast<int>(contentLength) + 1
                         : wire::kMaxPieceSize;
    std::vector<char> buffer(wire::kReadBufferSize, '\0');
    while (readLine(buffer.data(), size)) body.append(buffer.data(), std::strlen(buffer.data()));
    return body;
}
