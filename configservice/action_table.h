// The actions Datagate knows: one row each, walked by admission
// (checkSession) and by dispatch (dispatchAction).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "configservice/reply.h"

struct Service;

// The right on the node named by "nodePath" that an action needs, read from
// the default-value database; None: the action takes no node path.
enum class NodeRight { None, Read, Write };

// One admitted request on its way through its action.
struct ActionContext {
    Service& service;
    const nlohmann::json& request;
    uint32_t permissions;
    std::string nodePath;     // node-path actions only
    int rights = 0;           // of the session on that node
    nlohmann::json reply;     // what is sent when the action returns 0
    std::string replyText;    // sent in its place when not empty: the reply as JSON text
    Reply& out;               // for the actions that answer a refusal themselves
};

// 0: send `reply`; non-zero: the action has answered already.
using ActionHandler = int (*)(ActionContext&);

struct ActionEntry {
    const char* name;   // the request's "action", compared byte for byte
    int32_t code;
    int32_t groupMask;  // at least one bit must be in the session's permissions
    NodeRight nodeRight;
    ActionHandler run;
};

inline constexpr std::size_t kActionCount = 16;
const std::array<ActionEntry, kActionCount>& actionTable();

// The first row whose name is `action` and whose mask shares a bit with
// `permissions`; null when none.
const ActionEntry* findAdmittedAction(const std::string& action, uint32_t permissions);
