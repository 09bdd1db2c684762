#include "configservice/session_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <sstream>
#include <stdexcept>

#include "common/conversions.h"
#include "configservice/action_table.h"

namespace {

// Blanks, then digits up to the first other character: the gateway writes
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

bool sameSessionId(const std::string& stored, const std::string& requested) {
    // Every byte of the longer text is looked at, whatever differs where, so
    // the time taken tells nothing about how much of an id was right.
    const std::size_t length = stored.size() > requested.size() ? stored.size() : requested.size();
    unsigned difference = stored.size() != requested.size() ? 1u : 0u;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char a = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0;
        const unsigned char b = i < requested.size() ? static_cast<unsigned char>(requested[i]) : 0;
        difference |= static_cast<unsigned>(a ^ b);
    }
    return difference == 0;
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

Admission admitRequest(const std::string& tableText, long long ageSeconds,
                       const std::string& sessionId, const std::string& action) {
    Admission result;
    if (ageSeconds >= kSessionTableMaxAgeSeconds) return result;
    const auto table = parseSessionTable(tableText);
    // Every id is compared, none skipped on a mismatch: no map lookup, whose
    // ordered comparisons would leak the id through their timing.
    const SessionTableEntry* found = nullptr;
    for (const auto& [id, entry] : table)
        if (sameSessionId(id, sessionId)) found = &entry;
    if (!found || (found->flag & kSessionLiveFlags) != kSessionLiveFlags) return result;
    result.sessionValid = true;
    result.permissions = found->permissions;
    result.admitted = findAdmittedAction(action, result.permissions) != nullptr;
    return result;
}

namespace {

// The whole file, or false when it cannot be opened or read.
bool readTable(const std::string& path, std::string& text, std::time_t& modified) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    modified = st.st_mtime;
    char buffer[4096];
    ssize_t n;
    while (ok && (n = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0) ok = false;
        else text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool checkSession(const std::string& sessionId, const std::string& action, uint32_t& permissions,
                  const std::string& tablePath, std::time_t now) {
    std::string text;
    std::time_t modified = 0;
    if (!readTable(tablePath, text, modified)) return false;
    Admission admission = admitRequest(text, static_cast<long long>(now) - modified, sessionId, action);
    if (admission.sessionValid) permissions = admission.permissions;
    return admission.admitted;
}
