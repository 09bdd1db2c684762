#include "reply.h"

std::string jsonText(const nlohmann::json& value) {
    return value.dump();
}

void Reply::sendErrorReply(const std::string& code, const std::string& message) {
    nlohmann::json error;
    error["error"]["err_code"] = code;
    error["error"]["err_msg"] = message;
    text_ += wire::kErrorStatus;
    text_ += wire::kJsonHeader;
    text_ += error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text_ += '\n';
}

void Reply::sendJsonReply(const nlohmann::json& value) {
    std::string body = jsonText(value);  // may throw: nothing appended yet
    text_ += wire::kJsonHeader;
    text_ += body;
    text_ += '\n';
}

void Reply::sendNoMethodReply() {
    text_ += wire::kNoMethodHeader;
    text_ += wire::kNoMethodBody;
}
