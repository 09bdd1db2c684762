/*
 * Decides which table row answers a request and converts the parameter text that the handlers
 * relay. The choice only returns a reference to a row; running its handler is left to the caller.
 * Each test in it relies on the ones before it, so their order is part of the access control.
 */
#include "webgateway/command_chain.h"

#include "webgateway/session.h"

namespace {

bool names(std::string_view command, const ChainEntry& entry) {
    constexpr std::string_view kPrefix = "CMD=";
    return startsWith(command, kPrefix) && startsWith(command.substr(kPrefix.size()), entry.name);
}

}  // namespace

const ChainEntry& chooseCommand(const ChainInput& in) {
    const ChainAnswers& a = chainAnswers();
    if (names(in.command, a.getVersion)) return a.getVersion;
    // The login handler reads tokens 2 and 3, hence the demand for four tokens.
    if (in.sesIndex == kSessionNone)
        return names(in.command, a.login) && in.tokenCount >= 4 ? a.login : a.noReply;
    if (in.sesIndex == kSessionWrong) return a.sessWrong;
    if (in.sesIndex == kSessionExpired)
        return names(in.command, a.expiredLogout) ? a.expiredLogout : a.sessTimeout;
    if (!(in.flags & kFlagLoggedIn)) return a.logFirst;
    const bool admin = (in.flags & kFlagAdmin) != 0;
    // An upload is recognised by its body alone, so its command token is not compared with the
    // table.
    if (in.multipart) return admin ? a.upload : a.accessRight;
    for (const ChainEntry& e : commandTable()) {
        if (!names(in.command, e)) continue;
        // The first row matching by name settles the request: a missing right refuses it, and
        // later rows are not tried.
        if (e.right == Right::Admin && !admin) return a.accessRight;
        return e;
    }
    return a.unknown;
}

bool renewsExpiry(const RequestTokens& t) {
    return startsWith(t.token(1), "CMD=devTime") && t.tokens.size() >= 3 &&
           startsWith(t.token(2), "userAction=1");
}

std::array<uint8_t, 3> portBytes(std::string_view value) {
    // Characters are passed on as codes, not as numbers: "7" becomes 0x37, 0, 0.
    std::array<uint8_t, 3> bytes{0, 0, 0};
    for (std::size_t i = 0; i < bytes.size() && i < value.size(); ++i)
        bytes[i] = static_cast<uint8_t>(value[i]);
    return bytes;
}

bool parseByteValue(std::string_view text, uint8_t& value) {
    if (text.empty()) return false;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
        // For "256" v goes 2, 25, 256 and is refused; `value` is then left untouched.
        if (v > 255) return false;  // also keeps long digit runs from overflowing
    }
    value = static_cast<uint8_t>(v);
    return true;
}
