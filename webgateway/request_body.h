// The POST body of a Frontgate request and how it is taken apart.
//
// Body:       "ses=<id>&CMD=<name>&<t2>&<t3>?<p1>=\"v\"&<p2>=\"v\"..."
//             URL-decoded first (%XX, '+' as a blank) unless it is a
//             multipart upload (it begins with "------"), whose bytes must
//             reach the upload unchanged.
// Tokens:     the part before the first '?' split at '&'.
// Parameters: the part after it split at '&'; a parameter's value is the
//             text between its first pair of double quotes.
// Splitting treats runs of the delimiter as one and drops empty pieces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The HTML header that precedes every plain-text reply.
inline constexpr std::string_view kHtmlHeader = "Content-Type: text/html\r\n\r\n";
inline constexpr std::string_view kXmlHeader = "Content-Type: text/xml\r\n\r\n";
inline constexpr std::string_view kMultipartStart = "------";

// A plain-text reply: the HTML header and `text`.
inline std::string htmlReply(std::string_view text) { return std::string(kHtmlHeader) + std::string(text); }

std::vector<std::string> splitTokens(std::string_view text, char delimiter);

// %XX (hex digits of either case) becomes the byte, '+' a blank; a '%' not
// followed by two hex digits stays as it is.
std::string urlDecode(std::string_view text);

// & < > " (and ' unless told otherwise) as entities, for HTML text and
// double-quoted XML attributes.
std::string htmlEscape(std::string_view text, bool escapeApostrophe = true);

bool startsWith(std::string_view text, std::string_view prefix);

struct RequestTokens {
    std::vector<std::string> tokens;      // rToken[0..]
    std::vector<std::string> parameters;  // values of the parameters, in order

    // An absent token or parameter reads as empty.
    const std::string& token(std::size_t i) const;
    const std::string& parameter(std::size_t i) const;
};

// `body` is the decoded body of a request that is not multipart.
RequestTokens parseRequestBody(std::string_view body);

// The value between the first pair of double quotes; empty when there is none.
std::string quotedValue(std::string_view parameter);

// The session token of a multipart body: its fourth line without the line end.
std::string multipartSessionToken(std::string_view body);
