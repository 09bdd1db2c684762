#include "common/session_table.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

#include "common/conversions.h"

namespace {

// Blanks, then digits up to the first other character: the table holds
// plain decimals, and a sign is no digit (a wrapped "-1" would carry every
// permission bit).
uint32_t tableNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        throw std::invalid_argument(kInvalidStoul);
    return toUInt32(text.substr(i));
}

}  // namespace

std::string sessionTableLine(const std::string& sid, uint32_t flags, uint32_t permissions) {
    if ((flags & kSessionLiveFlags) != kSessionLiveFlags) return {};
    return sid + ":" + std::to_string(static_cast<int32_t>(flags)) + ":" +
           std::to_string(static_cast<int32_t>(permissions)) + "\n";
}

std::map<std::string, SessionTableEntry> parseSessionTable(const std::string& text) {
    std::map<std::string, SessionTableEntry> table;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t first = line.find(':');
        if (first == std::string::npos) continue;
        std::size_t second = line.find(':', first + 1);
        if (second == std::string::npos) continue;
        SessionTableEntry entry;
        // The number reading stops at the first non-digit: the second ':'
        // after the flag, a carriage return after the permissions.
        entry.flag = tableNumber(line.substr(first + 1));
        entry.permissions = tableNumber(line.substr(second + 1));
        table.emplace(line.substr(0, first), entry);
    }
    return table;
}

bool equalConstantTime(std::string_view a, std::string_view b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}
