/*
 * Ties the action names a request may carry to the functions that do the work. findAdmittedAction
 * picks a row by name and permission bits; the row's handler then takes what it needs from the
 * ActionContext, chooses the configuration or the default-value database and calls the working
 * function. A handler that returns 0 leaves its result in reply or replyText, while non-zero means
 * the answer has already gone out. No handler looks up nodePath or rights, so both must be filled
 * in before a node-path action runs.
 */
#include "configservice/action_table.h"

#include "configservice/default_actions.h"
#include "configservice/json_values.h"
#include "configservice/read_actions.h"
#include "configservice/service.h"
#include "configservice/write_actions.h"

namespace {

int runGetNodeList(ActionContext& c) {
    getNodeList(c.service.configDb, c.reply);
    return 0;
}

int runGetChannelsPerDevice(ActionContext& c) {
    getChannelsPerDevice(c.service.configDb, c.reply);
    return 0;
}

int runGetTypesByNodePath(ActionContext& c) {
    getTypesByNodePath(c.service.defaultValueDb, c.reply, c.nodePath);
    return 0;
}

// Fills replyText rather than reply; if the text stayed empty, reply would be sent instead.
int runGetDataByNodePath(ActionContext& c) {
    getDataByNodePath(c.service.configDb, c.replyText, c.nodePath, c.rights);
    return 0;
}

int runSetDataByNodePath(ActionContext& c) {
    // Tested first because at() throws on a missing key. The -1 keeps reply from being sent after
    // the error.
    if (!hasKey(c.request, "data")) {
        c.out.sendError(errors::kDataNotDefined);
        return -1;
    }
    return setDataByNodePath(c.service.configDb, c.reply, c.out, c.nodePath, c.request.at("data"));
}

int runGetUncommittedDataByNodePath(ActionContext& c) {
    getUncommittedDataByNodePath(c.service.configDb, c.replyText, c.nodePath, c.rights);
    return 0;
}

int runCommit(ActionContext& c) {
    commit(c.service.configDb, c.reply);
    return 0;
}

// Serves two rows, startTransaction and revert, so a change here alters both actions.
int runRevert(ActionContext& c) {
    revert(c.service.configDb, c.reply);
    return 0;
}

int runEmptyDBComplete(ActionContext& c) {
    emptyDBComplete(c.service.configDb, c.reply);
    return 0;
}

int runDeleteDeviceData(ActionContext& c) {
    if (!hasKey(c.request, "device")) {
        c.out.sendError(errors::kDeviceNotDefined);
        return -1;
    }
    // Goes through int32_t and back, so the id handed on is plain decimal digits and not text
    // copied from the request.
    const int32_t device = readInt32(c.request.at("device"));
    return deleteDeviceData(c.service.configDb, c.reply, c.out, std::to_string(device));
}

int runFillDBWithSystemDefaults(ActionContext& c) {
    fillDBWithSystemDefaults(c.service.defaultValueDb, c.service.configDb, c.reply);
    return 0;
}

int runFillDBWithDeviceDefaults(ActionContext& c) {
    if (!hasKey(c.request, "device")) {
        c.out.sendError(errors::kDeviceNotDefined);
        return -1;
    }
    // The count is optional: a request with device 3 alone passes device 3 and count 1.
    const int32_t count = hasKey(c.request, "count") ? readInt32(c.request.at("count")) : 1;
    const int32_t device = readInt32(c.request.at("device"));
    return fillDBWithDeviceDefaults(c.service.defaultValueDb, c.service.configDb, c.reply, c.out, device, count);
}

// Same reader as runGetDataByNodePath, but on the default-value database.
int runGetDefaultsByNodePath(ActionContext& c) {
    getDataByNodePath(c.service.defaultValueDb, c.replyText, c.nodePath, c.rights);
    return 0;
}

int runDeleteDataByNodePath(ActionContext& c) {
    return deleteDataByNodePath(c.service.configDb, c.reply, c.out, c.nodePath);
}

int runFactoryReset(ActionContext& c) {
    return factoryReset(c.service.defaultValueDb, c.service.configDb, c.service.configDbPath, c.reply, c.out);
}

// Rows in the order admission walks them; the codes follow the operations.
// With the permissions the web gateway writes (1 user, 11 administrator) a
// user reaches the mask-7 rows only, and nobody reaches emptyDBComplete.
constexpr std::array<ActionEntry, kActionCount> kActions = {{
    {"getNodeList", 1, 7, NodeRight::None, runGetNodeList},
    {"getChannelsPerDevice", 2, 7, NodeRight::None, runGetChannelsPerDevice},
    {"getTypesByNodePath", 3, 7, NodeRight::Read, runGetTypesByNodePath},
    {"getDataByNodePath", 4, 7, NodeRight::Read, runGetDataByNodePath},
    {"setDataByNodePath", 5, 6, NodeRight::Write, runSetDataByNodePath},
    {"getUncommittedDataByNodePath", 13, 2, NodeRight::Read, runGetUncommittedDataByNodePath},
    {"startTransaction", 6, 6, NodeRight::None, runRevert},
    {"commit", 7, 6, NodeRight::None, runCommit},
    {"revert", 8, 6, NodeRight::None, runRevert},
    {"emptyDBComplete", 9, 4, NodeRight::None, runEmptyDBComplete},
    {"deleteDeviceData", 10, 2, NodeRight::None, runDeleteDeviceData},
    {"fillDBWithSystemDefaults", 11, 2, NodeRight::None, runFillDBWithSystemDefaults},
    {"fillDBWithDeviceDefaults", 12, 2, NodeRight::None, runFillDBWithDeviceDefaults},
    {"getDefaultsByNodePath", 14, 6, NodeRight::Read, runGetDefaultsByNodePath},
    {"deleteDataByNodePath", 15, 6, NodeRight::Write, runDeleteDataByNodePath},
    {"factoryReset", 16, 2, NodeRight::None, runFactoryReset},
}};

}  // namespace

const std::array<ActionEntry, kActionCount>& actionTable() {
    return kActions;
}

// An unknown name and a missing permission both give null, so the caller cannot tell them apart.
// With permissions 1, commit (mask 6) gives 6 & 1 = 0 and null, while getNodeList (mask 7) gives 1
// and its row. The pointer leads into the static table and must not be freed.
const ActionEntry* findAdmittedAction(const std::string& action, uint32_t permissions) {
    for (const ActionEntry& entry : kActions)
        if (action == entry.name && (static_cast<uint32_t>(entry.groupMask) & permissions) != 0) return &entry;
    return nullptr;
}
