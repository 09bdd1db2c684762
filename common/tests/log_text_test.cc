/*
 * Checks how text from outside is made fit for a log, so that it can neither start a line of its
 * own nor grow without limit. clientTextForLog escapes control characters and backslashes and cuts
 * long text with a mark. messageForLog and toolErrorsForLog give one line with one line end, under
 * the same bound. The tables compare whole results, since the exact place of a cut matters.
 */
#include "common/log_text.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(ClientTextForLog, EscapesControlCharactersAndCutsAtTheBound) {
    // A cut text keeps at most 252 bytes, which with the four of the mark make 256.
    const std::string a252(252, 'a');
    const std::string mark(kClientTextCutMark);
    // Lengths count bytes, not characters. The euro sign takes three: after 251 letters it would
    // end at 254, past 252, and is dropped whole; after 249 it ends at exactly 252 and is kept.
    // The s suffix keeps the zero byte in the text, and the split literals stop the hex escape
    // from taking in the following "b".
    struct Case {
        const char* what;
        std::string text;
        std::string logged;
    } cases[] = {
        {"plain", "admin2", "admin2"},
        {"empty", "", ""},
        {"line break", "adm\n19.12.2026 fake line", "adm\\x0a19.12.2026 fake line"},
        {"other controls", "\r\t\0\x1f\x7f"s, "\\x0d\\x09\\x00\\x1f\\x7f"},
        {"backslash, so no text looks escaped", "a\\x0ab", "a\\x5cx0ab"},
        {"UTF-8 stays", "Zürich €", "Zürich €"},
        {"C1 control NEL", "a\xc2\x85" "b", "a\\xc2\\x85b"},
        {"no-break space is no control", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
        {"exactly the bound", std::string(256, 'a'), std::string(256, 'a')},
        {"one past the bound", std::string(257, 'a'), a252 + mark},
        {"1 MiB", std::string(1 << 20, 'a'), a252 + mark},
        {"escapes filling the bound exactly", std::string(64, '\n'), [] {
             // Each line feed grows to four bytes, and 64 of them fill 256 without needing the
             // mark.
             std::string s;
             for (int i = 0; i < 64; ++i) s += "\\x0a";
             return s;
         }()},
        {"never inside an escape", "a" + std::string(64, '\n'), [] {
             // One letter and 62 escapes take 249 bytes. A 63rd would end at 253, past 252, so the
             // cut comes before it and the result is 253 bytes with the mark.
             std::string s = "a";
             for (int i = 0; i < 62; ++i) s += "\\x0a";
             return s + "\\...";
         }()},
        {"never inside a UTF-8 sequence", std::string(251, 'a') + "\xe2\x82\xac" + "bbb",
         std::string(251, 'a') + mark},
        {"a sequence that fits is kept", std::string(249, 'a') + "\xe2\x82\xac" + "bbbbb",
         std::string(249, 'a') + "\xe2\x82\xac" + mark},
    };
    for (const Case& c : cases) {
        const std::string logged = clientTextForLog(c.text);
        EXPECT_EQ(logged, c.logged) << c.what;
        EXPECT_LE(logged.size(), kClientTextMax) << c.what;
    }
}

}  // namespace

TEST(MessageForLog, OneLineWhateverTheMessageHolds) {
    // One line end at the close, LF or CR LF, becomes a single LF, and a missing one is added. Any
    // other is escaped, as is a CR with no LF after it.
    const struct {
        std::string message;
        std::string line;
    } cases[] = {
        {"Element 'a': not expected.\n", "Element 'a': not expected.\n"},
        {"ends with CR LF\r\n", "ends with CR LF\n"},
        {"no line end", "no line end\n"},
        {"value 'x\nFAKE'\n", "value 'x\\x0aFAKE'\n"},
        {"lone CR\r", "lone CR\\x0d\n"},
        {"\n", "\n"},
        {"", "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(messageForLog(c.message), c.line) << c.message;
    // Line ends around the text are dropped before the inner ones are escaped. Where nothing
    // remains the result is empty, not a blank line as from messageForLog.
    EXPECT_EQ(toolErrorsForLog("\nERROR: Data Error : a\nFAKE\n\n"), "ERROR: Data Error : a\\x0aFAKE\n");
    EXPECT_EQ(toolErrorsForLog("\r\n\n"), "");
    const std::string longOne = messageForLog(std::string(70000, 'n') + "\n");
    // The line end comes on top of the bound, so even a cut message ends its line.
    EXPECT_EQ(longOne.size(), kClientTextMax + 1);
    EXPECT_EQ(longOne.substr(longOne.size() - 5), "\\...\n");
}
