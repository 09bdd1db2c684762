/*
 * Binds each command name to the right it needs and the function that carries it out. The chain
 * picks a row, and the row's handler fills c.response, either itself or through the relay, the
 * sessions or the transfer commands. Handlers are plain function pointers without data of their
 * own, so whatever varies between similar rows, such as a fixed text or a command specification,
 * is a template argument. Both tables are constants built at compile time.
 */
#include "webgateway/command_table.h"

#include <algorithm>
#include <cstddef>

#include "devicelink/protocol/command_socket_format.h"
#include "webgateway/command_chain.h"
#include "webgateway/command_relay.h"
#include "webgateway/gateway_paths.h"
#include "webgateway/lineward_process.h"
#include "webgateway/session.h"
#include "webgateway/small_services.h"
#include "webgateway/transfer_commands.h"

namespace {

// A fixed reply after the HTML header.
template <std::size_t N>
struct FixedText {
    // Public, as a class type used as a template argument requires; N is deduced from the literal
    // and includes its terminating zero.
    char text[N];
    constexpr FixedText(const char (&from)[N]) { std::copy_n(from, N, text); }
};

// Each reply text makes a function of its own, which fits CommandHandler although that has no
// place for the text.
template <FixedText reply>
void answer(CommandContext& c) {
    c.response = htmlReply(reply.text);
}

void noReply(CommandContext&) {}

// The template parameter is a reference, so the specification must be an object with static
// storage, not a temporary.
template <const cmdsock::CommandSpec& command>
void relayed(CommandContext& c) {
    c.relay.dispatchCommand(command, 0, 0, 0, c.response);
}

// The port commands send the first three characters of parameter 1.
template <const cmdsock::CommandSpec& command>
void relayedWithPort(CommandContext& c) {
    // A value shorter than three characters is filled up with zeros: "3" is sent as 0x33, 0, 0.
    const auto b = portBytes(c.tokens.parameter(0));
    c.relay.dispatchCommand(command, b[0], b[1], b[2], c.response);
}

template <const cmdsock::CommandSpec& command>
constexpr ChainEntry relayRow(Right right) {
    return {command.name, right, relayed<command>};
}

template <const cmdsock::CommandSpec& command>
constexpr ChainEntry portRelayRow(Right right) {
    return {command.name, right, relayedWithPort<command>};
}

void setZelData(CommandContext& c) {
    uint8_t code, k, v;
    // All three must parse before anything is sent. The && stops at the first failure, so the
    // variables may be unset in the else branch and must not be used there.
    if (parseByteValue(c.tokens.parameter(0), code) && parseByteValue(c.tokens.parameter(1), k) &&
        parseByteValue(c.tokens.parameter(2), v))
        c.relay.dispatchCommand(cmdsock::kSetZelData, code, k, v, c.response);
    else
        c.response = htmlReply("err\t cgiErrWri");
}

TransferContext transferContext(CommandContext& c) { return {c.paths, c.sessions, c.log, c.tokens, c.response}; }

// The transfer commands that answer after the HTML header.
template <void (TransferCommands::*command)(TransferContext&)>
void transferAfterHeader(CommandContext& c) {
    // Set before the command runs, because the command receives this response through its context
    // and adds its answer to it.
    c.response = kHtmlHeader;
    TransferContext t = transferContext(c);
    (c.transfer.*command)(t);
}

void upload(CommandContext& c) {
    c.response = kHtmlHeader;
    TransferContext t = transferContext(c);
    c.transfer.upload(t, c.rawBody);
}

// Unlike the other transfer commands this one starts without a header: the response is still
// empty, and sendFile has to supply the whole reply.
void sendFile(CommandContext& c) {
    TransferContext t = transferContext(c);
    c.transfer.sendFile(t);
}

void getVersion(CommandContext& c) { c.response = htmlReply(std::string(kGatewayName) + ": " + kGatewayVersion); }

void login(CommandContext& c) {
    bool loggedIn = false;
    // The chain lets a login through only with four tokens, so tokens 2 and 3 exist.
    c.response = htmlReply(c.sessions.login(c.tokens.token(2), c.tokens.token(3), loggedIn));
    // A refused login must not start Lineward, hence the flag rather than a look at the reply
    // text.
    if (loggedIn) c.lineward.startIfNone(c.log);
}

void logout(CommandContext& c) {
    // The session is ended and the reply settled before Lineward is stopped.
    c.response = htmlReply(c.sessions.logout());
    c.lineward.stopLineward();
}

void readDiagnostics(CommandContext& c) {
    c.response = kHtmlHeader;
    readDiagFile(c.paths.diagFile, c.response);
}

void versionReply(CommandContext& c) {
    c.response = kXmlHeader;
    buildVersionReply(c.paths.lineward, c.paths.webVersion, c.response);
}

void comPortList(CommandContext& c) {
    c.response = kHtmlHeader;
    // An exception ends here, so the client still gets the header and whatever was listed before
    // it.
    try {
        listComPorts(c.paths.base, c.response);
    } catch (...) {
        c.log.printf("comPort Exception\n\r");
    }
}

void resetPassword(CommandContext& c) { c.response = htmlReply(c.sessions.resetPassword(c.tokens.token(2))); }

void changePassword(CommandContext& c) { c.response = htmlReply(c.sessions.changePassword(c.tokens.token(2), c.log)); }

// Shared by the expired session's row and the logged-in one, so that both recognise the same
// command.
constexpr std::string_view kLogout = "lgout";

// chooseCommand picks these rows by session state and does not consult their `right`. Those with
// an empty name must not be matched by name, since an empty prefix fits every command.
constexpr ChainAnswers kAnswers{
    .getVersion = {"getVersion", Right::Login, getVersion},
    .login = {"lgin", Right::Login, login},
    .noReply = {{}, Right::Login, noReply},
    .sessWrong = {{}, Right::Login, answer<"err\t'sessWrong'">},
    .expiredLogout = {kLogout, Right::Login, answer<"ok\t">},
    .sessTimeout = {{}, Right::Login, answer<"err\t'sessTimeout'">},
    .logFirst = {{}, Right::Login, answer<"err\tauthLogFirst">},
    .upload = {{}, Right::Admin, upload},
    .accessRight = {{}, Right::Login, answer<"err\t'AccessRight'">},
    .unknown = {{}, Right::Login, answer<"err\t cgiErrWri">},
};

// Names match as prefixes and the first match wins, so a name that begins another one must stand
// after it: a row "rea" at the top would swallow "reaSwVer" and "reaComPort". The right given here
// is what chooseCommand enforces.
constexpr ChainEntry kCommandTable[] = {
    relayRow<cmdsock::kGetZelData>(Right::Login),
    {cmdsock::kSetZelData.name, Right::Admin, setZelData},
    {"devTime", Right::Login, answer<"ok\t">},  // the session check did the work
    portRelayRow<cmdsock::kWriRvlPara>(Right::Admin),
    portRelayRow<cmdsock::kWriRvlPAlt>(Right::Admin),
    {"RenaDevCfg", Right::Admin, transferAfterHeader<&TransferCommands::renameDeviceFile>},
    portRelayRow<cmdsock::kIniRvlComm>(Right::Login),
    {"sessTrig", Right::Login, answer<"ok">},
    {kLogout, Right::Login, logout},
    {"impConf", Right::Admin, transferAfterHeader<&TransferCommands::importConfiguration>},
    {"reaRvlVar", Right::Login, readDiagnostics},
    {"reaSwVer", Right::Login, versionReply},
    portRelayRow<cmdsock::kReaRvlSize>(Right::Login),
    {"reaComPort", Right::Login, comPortList},
    portRelayRow<cmdsock::kReaRvlPara>(Right::Login),
    portRelayRow<cmdsock::kReaRvlConf>(Right::Login),
    relayRow<cmdsock::kRvlStop>(Right::Login),
    {"rstKnw", Right::Admin, resetPassword},
    {"chgKnw", Right::Login, changePassword},
    {"expZipPro", Right::Admin, transferAfterHeader<&TransferCommands::exportProject>},
    {"getFile", Right::Login, sendFile},  // the project download checks the administrator itself
};

}  // namespace

const ChainAnswers& chainAnswers() { return kAnswers; }

// The span refers to a static array, so rows taken from it stay valid after the request.
std::span<const ChainEntry> commandTable() { return kCommandTable; }
