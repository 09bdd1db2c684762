/*
 * Checks how a request body is cut into tokens and quoted parameters, and the decoding, escaping
 * and multipart helpers next to it.
 */
#include "webgateway/request_body.h"

#include <gtest/gtest.h>

TEST(SplitTokens, RunsOfDelimitersCountAsOneAndEmptyPiecesAreDropped) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {}},
        {"&&&", {}},
        {"a", {"a"}},
        {"a&b", {"a", "b"}},
        {"&a&&b&", {"a", "b"}},
        {"ses=&CMD=lgin", {"ses=", "CMD=lgin"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitTokens(c.text, '&'), c.pieces) << c.text;
}

// An incomplete or non-hex escape stays as it stands, and a plus sign that comes from "%2B" is not
// turned into a space afterwards.
TEST(UrlDecode, PercentEscapesAndPlus) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a+b", "a b"},          {"%41%62", "Ab"},   {"%3d%3D", "=="},
        {"100%", "100%"},        {"%4", "%4"},       {"%zz1", "%zz1"},
        {"%26CMD=x", "&CMD=x"},  {"%2B", "+"},
    };
    for (const auto& c : cases) EXPECT_EQ(urlDecode(c.in), c.out) << c.in;
}

// A parameter without a pair of quotes becomes an empty string and keeps its place, so the indexes
// of later ones do not shift. Reading past the end yields an empty string too.
TEST(ParseRequestBody, TokensBeforeTheQuestionMarkAndQuotedParametersAfterIt) {
    RequestTokens t = parseRequestBody("ses=abc&CMD=SetZelData&&x?a=\"1\"&b=\"22\"&c=noquotes&d=\"3");
    EXPECT_EQ(t.tokens, (std::vector<std::string>{"ses=abc", "CMD=SetZelData", "x"}));
    EXPECT_EQ(t.parameters, (std::vector<std::string>{"1", "22", "", ""}));
    EXPECT_EQ(t.token(7), "");
    EXPECT_EQ(t.parameter(9), "");
}

TEST(MultipartSessionToken, IsTheFourthLine) {
    EXPECT_EQ(multipartSessionToken("------b\r\nContent-Disposition: form-data; name=\"ses\"\r\n\r\n"
                                    "ses=ABC\r\n------b\r\n"),
              "ses=ABC");
    // With fewer than four lines the result is empty.
    EXPECT_EQ(multipartSessionToken("------b\nx\n"), "");
}

TEST(HtmlEscape, MarkupCharacters) {
    EXPECT_EQ(htmlEscape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}
