// The file part of a multipart upload body, cut out of the body.
//
// A body starts with its first part, the session token, in four lines
// (boundary, Content-Disposition, empty line, value). `httpFileUploadTrim`
// gets what follows them and reads parts of four lines each:
//
//     ------XYZ\r\n                                         boundary line
//     Content-Disposition: form-data; name="F"; filename="N"\r\n
//     Content-Type: T\r\n                                   (a part without it
//     \r\n                                                   is passed over)
//     <the file's bytes>\r\n------XYZ--\r\n
//
// The header lines count against `remaining` (the body's length less its
// first four lines). What then remains must end with '\n' ("\r\n" when a
// '\r' precedes it); the file is its bytes up to the line end just before
// the boundary line's text first follows a '\n', so what comes behind (the
// closing boundary, further parts) is never stored. Lines end at '\n'; the
// boundary line's text ends at its first '\r' or '\n'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Results below 1 other than 0 (an empty file).
inline constexpr int64_t kUploadNoFilePart = -1;      // no part with a Content-Type line
inline constexpr int64_t kUploadEndedEarly = -2;      // the body is shorter than `remaining`
inline constexpr int64_t kUploadNoLineEnd = -3;       // the body does not end with '\n'
inline constexpr int64_t kUploadNoBoundary = -4;      // the boundary is not behind the file
inline constexpr int64_t kUploadBoundaryNotAtLine = -5;  // ... only inside a line
inline constexpr int64_t kUploadWriteFailed = -6;     // `write` refused bytes

struct UploadPart {
    std::string fieldName;    // name="..."
    std::string fileName;     // filename="..."
    std::string contentType;  // the first word after "Content-Type:"
};

// Writes the file's bytes through `write` (false: it could not take them)
// and returns how many were written, or one of the negative results.
int64_t httpFileUploadTrim(std::string_view body, int64_t remaining,
                           const std::function<bool(std::string_view)>& write, UploadPart& part);

// Where the body continues after its first `count` lines (the whole body's
// length when it has fewer).
std::size_t afterLines(std::string_view body, int count);

// The first position of `boundary` just behind a '\n' in `bytes`; else its
// first position anywhere (0 for an empty boundary), or npos.
std::size_t findBoundary(std::string_view bytes, std::string_view boundary);

// The text before the first occurrence of `c` (all of it when there is none).
std::string_view cutAt(std::string_view text, char c);
