#include "session_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "action_table.h"
#include "conversions.h"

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
        entry.flag = toUInt32(line.substr(first + 1));
        entry.permissions = toUInt32(line.substr(second + 1));
        table.emplace(line.substr(0, first), entry);
    }
    return table;
}

Admission admitRequest(const std::string& tableText, long long ageSeconds,
                       const std::string& sessionId, const std::string& action) {
    Admission result;
    if (ageSeconds >= kSessionTableMaxAgeSeconds) return result;
    const auto table = parseSessionTable(tableText);
    auto it = table.find(sessionId);
    if (it == table.end() || (it->second.flag & kSessionLiveFlags) != kSessionLiveFlags) return result;
    result.sessionValid = true;
    result.permissions = it->second.permissions;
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
