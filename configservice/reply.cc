#include "configservice/reply.h"

#include <charconv>

namespace {

using Json = nlohmann::json;

// Printable ASCII other than the quote and the backslash: the library would
// write it unchanged, so it needs neither escaping nor a UTF-8 check.
bool isPlainText(const std::string& text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
    }
    return true;
}

template <typename Integer>
void appendInteger(std::string& out, Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// The library's compact text, written without its per-character output
// path: the replies are mostly plain text, and this is the time a read
// spends after the database.
void appendJson(std::string& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            if (!first) out += ',';
            first = false;
            appendJsonString(out, key);
            out += ':';
            appendJson(out, member);
        }
        out += '}';
        break;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json& element : value.get_ref<const Json::array_t&>()) {
            if (!first) out += ',';
            first = false;
            appendJson(out, element);
        }
        out += ']';
        break;
    }
    case Json::value_t::string:
        appendJsonString(out, value.get_ref<const std::string&>());
        break;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
        appendInteger(out, value.get<Json::number_integer_t>());
        break;
    case Json::value_t::number_unsigned:
        appendInteger(out, value.get<Json::number_unsigned_t>());
        break;
    case Json::value_t::null:
        out += "null";
        break;
    default:  // fractions, binary values: as the library writes them
        out += value.dump();
        break;
    }
}

}  // namespace

void appendJsonString(std::string& out, const std::string& text) {
    if (isPlainText(text)) {
        out += '"';
        out += text;
        out += '"';
    } else {
        // Escapes, UTF-8 and its failure exactly as the library has them.
        out += Json(text).dump();
    }
}

std::string jsonText(const nlohmann::json& value) {
    std::string text;
    appendJson(text, value);
    return text;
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
    // Written in place; a value that cannot be serialised leaves the text
    // as it was.
    const std::size_t start = text_.size();
    try {
        text_ += wire::kJsonHeader;
        appendJson(text_, value);
        text_ += '\n';
    } catch (...) {
        text_.resize(start);
        throw;
    }
}

void Reply::sendJsonText(const std::string& text) {
    text_ += wire::kJsonHeader;
    text_ += text;
    text_ += '\n';
}

void Reply::sendNoMethodReply() {
    text_ += wire::kNoMethodHeader;
    text_ += wire::kNoMethodBody;
}
