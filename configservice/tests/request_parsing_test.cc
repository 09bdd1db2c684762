/*
 * Checks the steps that turn outside input into values: the content length, the request body, JSON
 * numbers, the values to be written and the command line. The body tests replace the web server's
 * stream with a local Stream, whose reader is handed to readRequestBody. The other tests call the
 * functions directly with tables of inputs and results. Limits of 32 and 64 bits and refused
 * shapes get as much room as the valid cases.
 */
#include <climits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "configservice/json_values.h"
#include "configservice/request_body.h"
#include "configservice/startup.h"

using nlohmann::json;

namespace {

// Leading blanks and a sign are accepted and reading stops at the first character that is no
// digit, so "  7x" gives 7. Text without a number and a null pointer both give 0, and a number too
// large for 64 bits stays at the nearest limit.
TEST(RequestBody, ContentLength) {
    const struct {
        const char* text;
        long long value;
    } cases[] = {
        {nullptr, 0}, {"", 0}, {"abc", 0}, {"12", 12}, {"  7x", 7}, {"-5", -5}, {"+3", 3},
        {"99999999999999999999", LLONG_MAX}, {"-99999999999999999999", LLONG_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(parseContentLength(c.text), c.value) << (c.text ? c.text : "(null)");
}

// An input stream with FCGX_GetLine's contract; records the piece sizes asked for.
struct Stream {
    explicit Stream(std::string text) : data(std::move(text)) {}
    std::string data;
    std::size_t offset = 0;
    std::vector<int> sizes;
    // The reader captures this, so the Stream must outlive it. A call hands out at most size - 1
    // bytes and stops after a newline, which it keeps; the last place in the buffer is for the
    // closing NUL. It returns false once no byte is left.
    LineReader reader() {
        return [this](char* buffer, int size) {
            sizes.push_back(size);
            if (offset >= data.size()) return false;
            int n = 0;
            while (n < size - 1 && offset < data.size()) {
                char c = data[offset++];
                buffer[n++] = c;
                if (c == '\n') break;
            }
            buffer[n] = '\0';
            return true;
        };
    }
};

// The length only sets the size of the first buffer: 1 to 1023 ask for that many bytes plus one
// for the NUL, so 5 asks for 6, and larger or negative lengths ask for 1024. Reading goes on until
// the stream ends. A length of 0 is the exception, as the stream is then not touched at all.
TEST(RequestBody, ReadsTheWholeStreamWhateverTheLengthSays) {
    const std::string body = "{\"sid\":\"abc\",\n\"action\":\"commit\"}";
    for (long long length : {1LL, 5LL, 1023LL, 1024LL, 5000LL, -1LL}) {
        Stream s(body);
        EXPECT_EQ(readRequestBody(length, s.reader()), body) << length;
        const int expected = (length >= 1 && length <= 1023) ? static_cast<int>(length) + 1 : 1024;
        EXPECT_EQ(s.sizes.front(), expected) << length;
    }
    Stream unread(body);
    EXPECT_EQ(readRequestBody(0, unread.reader()), "");
    EXPECT_TRUE(unread.sizes.empty());

    // With a length of 10 the 5000 bytes arrive in pieces of ten, and none may be lost where two
    // pieces meet.
    std::string big(5000, 'x');
    Stream large(big);
    EXPECT_EQ(readRequestBody(10, large.reader()), big);
}

// The first piece is "ab", NUL, "cd" and the newline; it is taken as a C string, so only "ab"
// remains. The next piece adds "ef". The explicit size 8 is needed, since the literal would
// otherwise end at its own NUL.
TEST(RequestBody, PieceIsKeptUpToItsFirstNul) {
    Stream s(std::string("ab\0cd\nef", 8));
    EXPECT_EQ(readRequestBody(100, s.reader()), "abef");
}

// Fractions are cut toward zero and booleans count as 1 and 0. A number outside the 32-bit range
// throws out_of_range instead of wrapping, and a value that is no number or boolean throws
// invalid_argument, even the text "5".
TEST(JsonValues, Int32Reading) {
    EXPECT_EQ(readInt32(json(5)), 5);
    EXPECT_EQ(readInt32(json(-7)), -7);
    EXPECT_EQ(readInt32(json(2.9)), 2);
    EXPECT_EQ(readInt32(json(-2.9)), -2);
    EXPECT_EQ(readInt32(json(true)), 1);
    EXPECT_EQ(readInt32(json(false)), 0);
    EXPECT_EQ(readInt32(json(2147483647)), 2147483647);
    EXPECT_EQ(readInt32(json(-2147483648LL)), INT32_MIN);
    EXPECT_THROW(readInt32(json(2147483648LL)), std::out_of_range);
    EXPECT_THROW(readInt32(json(-2147483649LL)), std::out_of_range);
    EXPECT_THROW(readInt32(json(18446744073709551615ULL)), std::out_of_range);
    EXPECT_THROW(readInt32(json(1e300)), std::out_of_range);
    for (const json& bad : {json("5"), json(nullptr), json::array(), json::object()})
        EXPECT_THROW(readInt32(bad), std::invalid_argument) << bad.dump();
}

// Joins the values in the order they were returned, so the comparisons also fix that order.
std::string flatten(const std::vector<PendingValue>& values) {
    std::string out;
    for (const auto& v : values) out += v.listIndex + "/" + v.key + "=" + v.value + ";";
    return out;
}

// Object keys come out sorted, array elements take their position as key, and a single value gets
// the empty key. An element with null or absent data adds nothing, but its listIndex must still be
// readable. Equal keys in different elements are both kept, in request order.
TEST(JsonValues, PendingValueShapes) {
    const struct {
        const char* data;
        const char* values;
    } cases[] = {
        {"[]", ""},
        {"{}", ""},
        {"null", ""},
        {R"([{"listIndex":3,"data":{"b":"x","a":"y"}}])", "3/a=y;3/b=x;"},
        {R"([{"listIndex":0,"data":{"n":5,"f":2.9,"t":true,"z":false}}])", "0/f=2;0/n=5;0/t=1;0/z=0;"},
        {R"([{"listIndex":1,"data":["p","q"]}])", "1/0=p;1/1=q;"},
        {R"([{"listIndex":1,"data":"single"}])", "1/=single;"},
        {R"([{"listIndex":-2,"data":7}])", "-2/=7;"},
        {R"([{"listIndex":2.7}, {"listIndex":true,"data":null}])", ""},
        {R"([{"listIndex":0,"data":{"k":"1"}},{"listIndex":0,"data":{"k":"2"}}])", "0/k=1;0/k=2;"},
    };
    for (const auto& c : cases) EXPECT_EQ(flatten(pendingValues(json::parse(c.data))), c.values) << c.data;

    const char* malformed[] = {
        R"({"listIndex":0,"data":{"k":"v"}})",         // one element, not wrapped in an array
        R"("text")",
        R"([{"data":{"k":"v"}}])",                     // no listIndex
        R"([{"listIndex":null,"data":{}}])",
        R"([{"listIndex":"0","data":{}}])",
        R"([null])",
        R"([5])",
        R"([{"listIndex":0,"data":{"k":null}}])",
        R"([{"listIndex":0,"data":{"k":{}}}])",
        R"([{"listIndex":0,"data":[[1]]}])",
        R"([{"listIndex":2147483648,"data":{"k":"v"}}])",
        R"([{"listIndex":0,"data":{"k":4294967296}}])",
        R"([{"listIndex":0,"data":{"k":"v"}},{"listIndex":1,"data":{"k":[]}}])",
    };
    // One bad element makes the whole call throw, even after a good one. The value 4294967296 is 2
    // to the power 32 and would become 0 if it were cut to 32 bits.
    for (const char* data : malformed) EXPECT_ANY_THROW(pendingValues(json::parse(data))) << data;
}

// Options are read in pairs in either order, and a repeated option keeps its last value. A missing
// value, an unknown option or a bare path makes the parser return false.
TEST(Startup, Arguments) {
    using Args = std::vector<std::string>;
    ServiceOptions o;
    EXPECT_TRUE(parseServiceArguments({}, o));
    EXPECT_EQ(o.configDbPath, "KVO/cfg/ZelConfig.db");
    EXPECT_EQ(o.defaultValueDbPath, "KVO/cfg/ZelConfigDefaultValues.db");

    EXPECT_TRUE(parseServiceArguments(Args{"-d", "d.db", "-c", "c.db", "-c", "c2.db"}, o));
    EXPECT_EQ(o.configDbPath, "c2.db");
    EXPECT_EQ(o.defaultValueDbPath, "d.db");

    for (const Args& bad : {Args{"-c"}, Args{"-x", "v"}, Args{"-c", "c.db", "-d"}, Args{"c.db"}}) {
        ServiceOptions ignored;
        EXPECT_FALSE(parseServiceArguments(bad, ignored));
    }
}

// The program name is taken from the argument and appears both in the version line and in the
// usage line.
TEST(Startup, UsageText) {
    EXPECT_EQ(serviceUsageText("./Datagate"),
              "./Datagate, v1.01.00\n"
              "Usage: ./Datagate option [files and arguments]\n"
              "       -c <sqlite config db> : path and name of config database (default: ./ZelConfig.db)\n"
              "       -d <sqlite default value db> : path and name of default value database (default: "
              "./ZelConfigDefaultValues.db)\n");
}

}  // namespace
