/*
 * Decides whether a session may run an action. checkSession reads the table file and its
 * modification time, and admitRequest judges the text, the age and the live flags before it looks
 * up the action under the session's permissions. Each failed check returns early with the result
 * still refusing.
 */
#include "configservice/session_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "configservice/action_table.h"

Admission admitRequest(const std::string& tableText, long long ageSeconds,
                       const std::string& sessionId, const std::string& action) {
    Admission result;
    // The limit itself is already too old, and an expired table is refused before it is parsed.
    if (ageSeconds >= kSessionLifetimeS) return result;
    const auto table = parseSessionTable(tableText);
    // Every id is compared, none skipped on a mismatch: no map lookup, whose
    // ordered comparisons would leak the id through their timing.
    const SessionTableEntry* found = nullptr;
    for (const auto& [id, entry] : table)
        if (equalConstantTime(id, sessionId)) found = &entry;
    // Both live bits must be set; one alone does not pass.
    if (!found || (found->flag & kSessionLiveFlags) != kSessionLiveFlags) return result;
    result.sessionValid = true;
    result.permissions = found->permissions;
    result.action = findAdmittedAction(action, result.permissions);
    result.admitted = result.action != nullptr;
    return result;
}

namespace {

// The whole file, or false when it cannot be opened or read.
bool readTable(const std::string& path, std::string& text, std::time_t& modified) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Asked of the open descriptor, so age and text belong to the same file even if the path is
    // replaced meanwhile.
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

const ActionEntry* checkSession(const std::string& sessionId, const std::string& action,
                                uint32_t& permissions, const std::string& tablePath, std::time_t now) {
    std::string text;
    std::time_t modified = 0;
    if (!readTable(tablePath, text, modified)) return nullptr;
    Admission admission = admitRequest(text, static_cast<long long>(now) - modified, sessionId, action);
    // Also set when the action is refused; for an invalid session the caller's value stays
    // untouched.
    if (admission.sessionValid) permissions = admission.permissions;
    return admission.action;
}
