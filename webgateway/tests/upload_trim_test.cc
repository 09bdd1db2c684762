// Cutting the file part out of a multipart body: the part headers, large
// files, bodies of several parts, the line ends and every negative result.
#include "webgateway/upload_trim.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The complete first line of a body, leading dashes included. The closing line is this text
// followed by "--".
const std::string kBoundary = "------XYZ";
constexpr std::size_t kChunk = 16384;  // sizes of large files are counted in these

const char* const kDisposition = "form-data; name=\"IMPORT_PCF\"; filename=\"p.pcf\"";

// One file part, up to the line end before the next boundary line; `eol` is
// "\r\n" or "\n".
std::string openPart(const std::string& content, const std::string& eol = "\r\n",
                     const std::string& disposition = kDisposition) {
    return kBoundary + eol + "Content-Disposition: " + disposition + eol +
           "Content-Type: application/octet-stream" + eol + eol + content + eol;
}

// A body of one file part and the closing boundary.
std::string filePart(const std::string& content, const std::string& eol = "\r\n",
                     const std::string& disposition = kDisposition) {
    return openPart(content, eol, disposition) + kBoundary + "--" + eol;
}

// A part without a Content-Type line. That line marks the file part: PartHeaders has a file part
// without a file name that is still stored, and BrokenBodies one with an empty type that is not.
std::string fieldPart(const std::string& name, const std::string& value) {
    return kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

// What one call gave: `result` is the number of file bytes or a negative kUpload code, and `bytes`
// is all that the sink was handed, joined in order.
struct Trimmed {
    int64_t result;
    std::string bytes;
    UploadPart part;
};

// A negative `remaining` stands for the real size of the body; other values play a request whose
// stated length differs from what arrived.
Trimmed trim(const std::string& body, int64_t remaining = -1) {
    Trimmed t;
    t.result = httpFileUploadTrim(body, remaining < 0 ? static_cast<int64_t>(body.size()) : remaining,
                                  [&](std::string_view b) {
                                      t.bytes.append(b);
                                      return true;
                                  },
                                  t.part);
    return t;
}

// Every byte value, CR and LF in all pairings, '%' and '+' as they are.
std::string binary(std::size_t size) {
    std::string s;
    for (std::size_t i = 0; s.size() < size; ++i) {
        // 7 and 256 have no common factor, so 256 successive values of i give each byte value
        // once: 0, 7, 14, and at i = 37 the value 3 (259 - 256).
        s += static_cast<char>(i * 7 % 256);
        if (i % 97 == 0) s += "\r\n%2B+\n\r\0\xff";
    }
    // The loop can overshoot inside an inserted run; the cut makes the length exact, which the
    // cases around kChunk depend on.
    s.resize(size);
    return s;
}

}  // namespace

// Exactly one line end before the boundary line belongs to the framing. "line\r\n" therefore keeps
// its own CRLF, and content ending in a lone CR keeps that CR. The sizes around kChunk place the
// end of the file just before, on and just after a multiple of 16 KiB.
TEST(UploadTrim, FileBytesComeThroughUnchanged) {
    struct Case { std::string name; std::string content; std::string eol; };
    const Case cases[] = {
        {"empty", "", "\r\n"},
        {"text", "abc", "\r\n"},
        {"ends with a line end", "line\r\n", "\r\n"},
        {"lf line ends", "a\nb\n", "\n"},
        {"binary, short", binary(1000), "\r\n"},
        {"one byte below 16 KiB", binary(kChunk - 1), "\r\n"},
        {"16 KiB", binary(kChunk), "\r\n"},
        {"16 KiB and one", binary(kChunk + 1), "\r\n"},
        {"many KiB", binary(5 * kChunk + 123), "\r\n"},
        {"many KiB, lf", binary(3 * kChunk + 7), "\n"},
        // the boundary's text inside a line is file content
        {"boundary text inside a line", "x" + kBoundary + "--\r\n" + binary(2 * kChunk), "\r\n"},
        {"nul and 0xff last", binary(3000) + std::string("\0\xff\r", 3), "\r\n"},
    };
    for (const Case& c : cases) {
        const Trimmed t = trim(filePart(c.content, c.eol));
        EXPECT_EQ(t.result, static_cast<int64_t>(c.content.size())) << c.name;
        // Compared with == inside EXPECT_TRUE so that a failure does not print many KiB of binary
        // data.
        EXPECT_TRUE(t.bytes == c.content) << c.name;
        EXPECT_EQ(t.part.fieldName, "IMPORT_PCF") << c.name;
        EXPECT_EQ(t.part.fileName, "p.pcf") << c.name;
        EXPECT_EQ(t.part.contentType, "application/octet-stream") << c.name;
    }
}

// The stored file ends at its own boundary line, however large the parts
// behind it are.
TEST(UploadTrim, OnlyTheFirstFilePartIsStored) {
    // Three chunks long, so the end of the first file lies far from the end of the body, and a
    // search near the body's end alone would store the second part as well.
    const std::string second = openPart(binary(3 * kChunk), "\r\n", "form-data; name=\"IMPORT_PCF\"; filename=\"q.pcf\"");
    struct Case { std::string name; std::string first; std::string behind; std::string eol; };
    const Case cases[] = {
        {"small, then a large file", "first", second, "\r\n"},
        {"small, then a small file", "first", openPart("second"), "\r\n"},
        {"large, then a large file", binary(2 * kChunk + 5), second, "\r\n"},
        {"large, then a field", binary(kChunk + 1), fieldPart("note", binary(4 * kChunk)), "\r\n"},
        {"lf line ends", "a\nb", openPart(binary(2 * kChunk), "\n"), "\n"},
        {"boundary text inside a line", "x" + kBoundary + "--", second, "\r\n"},
        {"empty, then a large file", "", second, "\r\n"},
    };
    for (const Case& c : cases) {
        const Trimmed t = trim(openPart(c.first, c.eol) + c.behind + kBoundary + "--" + c.eol);
        EXPECT_EQ(t.result, static_cast<int64_t>(c.first.size())) << c.name;
        EXPECT_TRUE(t.bytes == c.first) << c.name;
        // The names must also stay those of the first part; the part behind it is called q.pcf in
        // several cases.
        EXPECT_EQ(t.part.fileName, "p.pcf") << c.name;
    }
}

TEST(UploadTrim, PartHeaders) {
    struct Case { std::string body; std::string field; std::string file; std::string bytes; };
    // The two names may come in either order and without quotes. A semicolon inside quotes does
    // not separate, backslashes stay as they are, and an unclosed quote runs to the end of the
    // line.
    const Case cases[] = {
        // plain fields before the file are passed over
        {fieldPart("a", "1") + fieldPart("b", "2") + filePart("x"), "IMPORT_PCF", "p.pcf", "x"},
        {filePart("x", "\r\n", "form-data; filename=\"a;b.ucf\"; name=IMPORT_UCF"), "IMPORT_UCF", "a;b.ucf", "x"},
        {filePart("x", "\r\n", "form-data;name=\"SERVER_CID\";filename=\"C:\\dir\\z.cid\""), "SERVER_CID",
         "C:\\dir\\z.cid", "x"},
        {filePart("x", "\r\n", "form-data"), "", "", "x"},
        {filePart("x", "\r\n", "form-data; name=\"unclosed"), "unclosed", "", "x"},
    };
    for (const Case& c : cases) {
        const Trimmed t = trim(c.body);
        EXPECT_EQ(t.bytes, c.bytes) << c.body;
        EXPECT_EQ(t.part.fieldName, c.field) << c.body;
        EXPECT_EQ(t.part.fileName, c.file) << c.body;
    }
}

TEST(UploadTrim, BrokenBodies) {
    // Starts with the line end that closes the boundary line. Used without kBoundary in front, it
    // gives a body whose boundary line is empty.
    const std::string kHeaders = "\r\nContent-Disposition: form-data\r\nContent-Type: a/b\r\n\r\n";
    const std::string good = filePart("abc");
    const std::string big = filePart(binary(3 * kChunk));
    struct Case { std::string name; std::string body; int64_t remaining; int64_t result; };
    // `good` is 140 bytes long. Taking off the boundary (9) and "--\r\n" (4) leaves a stated
    // length of 127, which ends right after "abc\r\n": a line end is there but no boundary
    // follows. Cutting the body itself to 40 bytes loses the Content-Type line, so no file part is
    // found, whereas the whole body with a stated length of 20 gets past the headers and fails on
    // the missing line end.
    const Case cases[] = {
        {"nothing", "", -1, kUploadNoFilePart},
        {"only fields", fieldPart("a", "1") + fieldPart("b", "2"), -1, kUploadNoFilePart},
        {"headers cut short", good.substr(0, 40), -1, kUploadNoFilePart},
        {"no content type value", kBoundary + "\r\nContent-Disposition: form-data\r\nContent-Type:\r\n\r\nx\r\n" +
                                      kBoundary + "--\r\n", -1, kUploadNoFilePart},
        {"shorter than said", good, static_cast<int64_t>(good.size()) + 1, kUploadEndedEarly},
        {"much shorter than said", big, static_cast<int64_t>(big.size()) * 2, kUploadEndedEarly},
        {"no line end at the end", good.substr(0, good.size() - 2), -1, kUploadNoLineEnd},
        {"said to end in the headers", good, 20, kUploadNoLineEnd},
        {"no boundary", kBoundary + kHeaders + "abc\r\n--other--\r\n", -1, kUploadNoBoundary},
        {"boundary cut off by the length", good, static_cast<int64_t>(good.size() - kBoundary.size() - 4),
         kUploadNoBoundary},
        {"boundary not on its own line", kBoundary + kHeaders + "abc" + kBoundary + "--\r\n", -1,
         kUploadBoundaryNotAtLine},
        {"empty boundary line", kHeaders + "abc\r\n--\r\n", -1, kUploadBoundaryNotAtLine},
    };
    for (const Case& c : cases) {
        // Only the code is compared; what the sink received before the failure is left open.
        EXPECT_EQ(trim(c.body, c.remaining).result, c.result) << c.name;
    }
}

TEST(UploadTrim, AWriteThatFailsEndsTheCopy) {
    // One size below a chunk and one of four chunks: in both, the first refusal must end the copy
    // without a second call.
    for (std::size_t size : {std::size_t{10}, 4 * kChunk}) {
        UploadPart part;
        int calls = 0;
        const std::string body = filePart(binary(size));
        const int64_t r = httpFileUploadTrim(body, static_cast<int64_t>(body.size()),
                                             [&](std::string_view) {
                                                 ++calls;
                                                 return false;
                                             }, part);
        EXPECT_EQ(r, kUploadWriteFailed) << size;
        EXPECT_EQ(calls, 1) << size;
    }
}

TEST(UploadTrim, TextHelpers) {
    EXPECT_EQ(afterLines("a\nb\nc\nd\nrest", 4), 8u);
    // With fewer lines than asked for, the result is the length of the text, here 5.
    EXPECT_EQ(afterLines("a\r\nb\n", 4), 5u);
    EXPECT_EQ(afterLines("", 4), 0u);
    EXPECT_EQ(cutAt("------X\r\n", '\r'), "------X");
    EXPECT_EQ(cutAt("abc", '\r'), "abc");
    EXPECT_EQ(findBoundary("ab\n--X--", "--X"), 3u);
    // An occurrence at the start of a line wins over an earlier one inside a line, so the answer
    // is 5 and not 1.
    EXPECT_EQ(findBoundary("a--X\n--X--", "--X"), 5u);
    // Without one at a line start, the occurrence inside a line is still reported. BrokenBodies
    // expects the same distinction, as kUploadBoundaryNotAtLine against kUploadNoBoundary.
    EXPECT_EQ(findBoundary("a--X--", "--X"), 1u);
    EXPECT_EQ(findBoundary("ab", "--X"), std::string_view::npos);
}
