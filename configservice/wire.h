// What Datagate puts on the wire: reply framing and the error codes.
//
// Every reply is one write of the whole text followed by a line feed. The
// error codes are the complete set the web pages know; each pairs a code
// with its fixed message (SYSTEM_ERROR002 carries the failure text instead).
#pragma once

namespace wire {

inline constexpr const char* kJsonHeader = "Content-Type: application/json; charset=UTF-8\n\n";
inline constexpr const char* kErrorStatus = "Status: 400\r\n";
inline constexpr const char* kNoMethodHeader = "Content-Type: text/html\n\n";
inline constexpr const char* kNoMethodBody = "<body>'noHTMLaction'<body>\n";

inline constexpr const char* kPost = "POST";

// Pieces of the request body are read into a buffer of this size (the
// last byte is room for the terminating NUL).
inline constexpr int kReadBufferSize = 1025;
inline constexpr int kMaxPieceSize = 1024;

}  // namespace wire

struct ErrorCode {
    const char* code;
    const char* message;
};

namespace errors {

inline constexpr ErrorCode kActionUndefined{"JSON_ERROR103", "action undefined"};
inline constexpr ErrorCode kNodePathNotSpecified{"JSON_ERROR104", "node path not specified"};
inline constexpr ErrorCode kDeviceNotDefined{"JSON_ERROR104", "device not defined"};
inline constexpr ErrorCode kDataNotDefined{"JSON_ERROR105", "data not defined"};
inline constexpr ErrorCode kInputEmpty{"JSON_ERROR106", "input is empty"};
inline constexpr ErrorCode kOnlyPost{"JSON_ERROR107", "Only POST messages are accepted"};
inline constexpr ErrorCode kNodePathNotDefined{"JSON_ERROR107", "node path not defined"};
inline constexpr ErrorCode kInvalidDevice{"JSON_ERROR108", "invalid device number"};
inline constexpr ErrorCode kNoSessionId{"JSON_ERROR109", "no Session ID received"};
inline constexpr ErrorCode kInvalidSession{"SESSION_ERROR002", "invalid session, insufficient access rights"};
inline constexpr ErrorCode kNoNodeRight{"SESSION_ERROR003", "insufficient access rights"};
inline constexpr ErrorCode kInternal{"SYSTEM_ERROR001", "internal exception"};
inline constexpr const char* kTextFailureCode = "SYSTEM_ERROR002";
inline constexpr ErrorCode kSyntax{"SYSTEM_ERROR004", "syntax error in json request"};

}  // namespace errors
