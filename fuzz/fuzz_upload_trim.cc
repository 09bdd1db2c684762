// Fuzzes the cutting of the file part out of an upload body. The first byte
// picks the shape: the input as the whole body, or the input as the file's
// content (repeated, so that it spans many kilobytes) inside a body whose
// boundary the first line of the input gives, optionally followed by a
// second file part of the same content; the second byte moves the remaining
// length off the body's real length. A stored file never holds a boundary
// line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "webgateway/upload_trim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t shape = data[0];
    const int64_t offset = static_cast<int8_t>(data[1]);
    std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::string body;
    std::string_view boundary;
    if (shape & 1) {
        const std::size_t nl = input.find('\n');
        boundary = nl == std::string_view::npos ? "------B" : input.substr(0, nl);
        const std::string_view content = nl == std::string_view::npos ? input : input.substr(nl + 1);
        const std::string eol = (shape & 2) ? "\n" : "\r\n";
        for (int part = 0; part < ((shape & 0x20) ? 2 : 1); ++part) {
            body += std::string(boundary) + eol + "Content-Disposition: form-data; name=\"IMPORT_PCF\"; filename=\"a.pcf\"" +
                    eol + "Content-Type: application/octet-stream" + eol + eol;
            for (int i = 0; i <= (shape >> 2) % 8; ++i) body.append(content);
            body += eol;
        }
        body += std::string(boundary) + "--" + eol;
        boundary = cutAt(boundary, '\r');
    } else {
        body = std::string(input);
    }
    const int64_t remaining = static_cast<int64_t>(body.size()) + ((shape & 0x80) ? offset * 97 : 0);

    std::string out;
    UploadPart part;
    const int64_t result = httpFileUploadTrim(body, remaining, [&](std::string_view bytes) {
        out.append(bytes);
        return true;
    }, part);
    if (result < kUploadWriteFailed) __builtin_trap();
    if (result >= 0) {
        // What was written is the count returned, and a piece of the body.
        if (static_cast<int64_t>(out.size()) != result || out.size() > body.size()) __builtin_trap();
        if (body.find(out) == std::string::npos) __builtin_trap();
        if (!boundary.empty() && out.find("\n" + std::string(boundary)) != std::string::npos) __builtin_trap();
    }
    return 0;
}
