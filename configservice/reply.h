// The reply of the current request.
//
// Text is collected here and written to the request's output stream by the
// request loop, so a reply that cannot be serialised leaves nothing behind
// and the loop can answer the request with an error instead.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "configservice/wire.h"

class Reply {
public:
    // The error reply: "Status: 400", the JSON content type, and
    // {"error":{"err_code":code,"err_msg":message}}. Text that is not valid
    // UTF-8 is carried with replacement characters, so a failure text can
    // always be answered.
    void sendErrorReply(const std::string& code, const std::string& message);
    void sendError(const ErrorCode& error) { sendErrorReply(error.code, error.message); }
    // The ok reply of a JSON value. Throws nlohmann::json::type_error, with
    // nothing written, when the value holds text that is not valid UTF-8.
    void sendJsonReply(const nlohmann::json& value);
    // The ok reply of a value already written as JSON text.
    void sendJsonText(const std::string& text);
    // The answer to a request without a method.
    void sendNoMethodReply();

    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

// Compact, keys in ascending byte order, UTF-8 as it stands.
std::string jsonText(const nlohmann::json& value);
// A text as a JSON string, the bytes jsonText gives for it. Throws
// nlohmann::json::type_error, with `out` unchanged, for text that is not
// valid UTF-8.
void appendJsonString(std::string& out, const std::string& text);
