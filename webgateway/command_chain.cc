#include "webgateway/command_chain.h"

#include "webgateway/session.h"

Command chooseCommand(const ChainInput& in) {
    if (startsWith(in.command, "CMD=getVersion")) return Command::GetVersion;
    if (in.sesIndex == kSessionNone)
        return startsWith(in.command, "CMD=lgin") && in.tokenCount >= 4 ? Command::Login
                                                                         : Command::NoReply;
    if (in.sesIndex == kSessionWrong) return Command::SessWrong;
    if (in.sesIndex == kSessionExpired)
        return startsWith(in.command, "CMD=lgout") ? Command::ExpiredLogout : Command::SessTimeout;
    if (!(in.flags & kFlagLoggedIn)) return Command::LogFirst;
    const bool admin = (in.flags & kFlagAdmin) != 0;
    if (in.multipart) return admin ? Command::Upload : Command::AccessRight;
    for (const ChainEntry& e : kCommandTable) {
        if (!startsWith(in.command, e.token)) continue;
        if (e.right == Right::Admin && !admin) return Command::AccessRight;
        return e.command;
    }
    return Command::Unknown;
}

bool renewsExpiry(const RequestTokens& t) {
    return startsWith(t.token(1), "CMD=devTime") && t.tokens.size() >= 3 &&
           startsWith(t.token(2), "userAction=1");
}

std::array<uint8_t, 3> portBytes(std::string_view value) {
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
        if (v > 255) return false;  // also keeps long digit runs from overflowing
    }
    value = static_cast<uint8_t>(v);
    return true;
}
