// Frontgate's commands, one row each: the name, the right it needs and what
// it does. The chain (command_chain.h) picks the row. A relayed command's
// name and reply kind come from Lineward's command socket format
// (devicelink/protocol/command_socket_format.h): a new one is a line there
// and a row at each end, here and in Lineward's handler table.
#pragma once

#include <span>
#include <string>
#include <string_view>

class CommandRelay;
class LinewardProcess;
class LogFile;
class TransferCommands;
class WebSessions;
struct GatewayPaths;
struct RequestTokens;

// What a command works on: the parts of the gateway and the request.
struct CommandContext {
    const GatewayPaths& paths;
    LogFile& log;
    WebSessions& sessions;
    CommandRelay& relay;
    LinewardProcess& lineward;
    TransferCommands& transfer;
    const RequestTokens& tokens;
    std::string_view rawBody;  // the body as received (uploads)
    std::string& response;     // empty when the command starts; the whole reply when it returns
};

using CommandHandler = void (*)(CommandContext&);

enum class Right { Login, Admin };

struct ChainEntry {
    std::string_view name;  // after "CMD="; the command token must begin with it
    Right right;
    CommandHandler run;
};

// The rows that answer before a logged-in session's commands, and the one
// for a command no row knows.
struct ChainAnswers {
    ChainEntry getVersion;     // in any session state
    ChainEntry login;          // no session id, "CMD=lgin" with four tokens
    ChainEntry noReply;        // no session id, anything else: an empty response
    ChainEntry sessWrong;
    ChainEntry expiredLogout;  // an expired session's "CMD=lgout"
    ChainEntry sessTimeout;    // an expired session's other commands
    ChainEntry logFirst;       // a session not logged in
    ChainEntry upload;         // a multipart body of an administrator
    ChainEntry accessRight;    // an administrator's command from another session
    ChainEntry unknown;
};
const ChainAnswers& chainAnswers();

// The commands of a logged-in session, in the order they are tried.
std::span<const ChainEntry> commandTable();
