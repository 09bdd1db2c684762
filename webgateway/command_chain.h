// Which command answers a request: the session checks first, then the
// commands of a logged-in session in table order. Commands match as
// prefixes of the command token ("CMD=lgout2" is lgout); the first row that
// matches answers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "webgateway/request_body.h"

enum class Command {
    // answered before the session's rights are looked at
    GetVersion, Login, NoReply, SessWrong, ExpiredLogout, SessTimeout, LogFirst,
    Upload, AccessRight,
    // the commands of a logged-in session
    GetZelData, SetZelData, DevTime, WriRvlPara, WriRvlPAlt, RenaDevCfg, IniRvlComm,
    SessTrig, Logout, ImpConf, ReaRvlVar, ReaSwVer, ReaRvlSize, ReaComPort, ReaRvlPara,
    ReaRvlConf, RvlStop, RstKnw, ChgKnw, ExpZipPro, GetFile,
    Unknown,
};

enum class Right { Login, Admin };

struct ChainEntry {
    std::string_view token;  // "CMD=" and the name
    Right right;
    Command command;
};

// The commands of a logged-in session, in the order they are tried.
inline constexpr ChainEntry kCommandTable[] = {
    {"CMD=GetZelData", Right::Login, Command::GetZelData},
    {"CMD=SetZelData", Right::Admin, Command::SetZelData},
    {"CMD=devTime", Right::Login, Command::DevTime},
    {"CMD=WriRvlPara", Right::Admin, Command::WriRvlPara},
    {"CMD=WriRvlPAlt", Right::Admin, Command::WriRvlPAlt},
    {"CMD=RenaDevCfg", Right::Admin, Command::RenaDevCfg},
    {"CMD=IniRvlComm", Right::Login, Command::IniRvlComm},
    {"CMD=sessTrig", Right::Login, Command::SessTrig},
    {"CMD=lgout", Right::Login, Command::Logout},
    {"CMD=impConf", Right::Admin, Command::ImpConf},
    {"CMD=reaRvlVar", Right::Login, Command::ReaRvlVar},
    {"CMD=reaSwVer", Right::Login, Command::ReaSwVer},
    {"CMD=reaRvlSize", Right::Login, Command::ReaRvlSize},
    {"CMD=reaComPort", Right::Login, Command::ReaComPort},
    {"CMD=ReaRvlPara", Right::Login, Command::ReaRvlPara},
    {"CMD=ReaRvlConf", Right::Login, Command::ReaRvlConf},
    {"CMD=RvlStop", Right::Login, Command::RvlStop},
    {"CMD=rstKnw", Right::Admin, Command::RstKnw},
    {"CMD=chgKnw", Right::Login, Command::ChgKnw},
    {"CMD=expZipPro", Right::Admin, Command::ExpZipPro},
    {"CMD=getFile", Right::Login, Command::GetFile},
};

struct ChainInput {
    int sesIndex;              // result of the session check
    uint32_t flags;            // the session's flag bits
    bool multipart;            // the body is an upload
    std::string_view command;  // rToken[1]
    std::size_t tokenCount;
};

// The command that answers; an administrator command of a session without
// the administrator bit gives AccessRight.
Command chooseCommand(const ChainInput& in);

// Whether the session check renews the expiry: "CMD=devTime" with at least
// three tokens and the third beginning "userAction=1".
bool renewsExpiry(const RequestTokens& tokens);

// The three request bytes of a port command: the first three characters of
// the value, zero behind its end.
std::array<uint8_t, 3> portBytes(std::string_view value);

// A parameter of SetZelData: a decimal number 0 to 255, digits only.
bool parseByteValue(std::string_view text, uint8_t& value);
