/*
 * Puts a request through the node-right check that its table row asks for, runs the row's action
 * and sends the result. When the check fails, the error is sent here and the action does not run.
 */
#include "configservice/dispatch.h"

#include "configdb/access_rights.h"
#include "configservice/action_table.h"
#include "configservice/json_values.h"

void dispatchAction(Service& service, const nlohmann::json& request, const ActionEntry& action,
                    uint32_t permissions, Reply& out) {
    ActionContext context{service, request, permissions, {}, 0, nullptr, {}, out};
    if (action.nodeRight != NodeRight::None) {
        if (!hasKey(request, "nodePath")) {
            out.sendError(errors::kNodePathNotSpecified);
            return;
        }
        context.nodePath = readText(request.at("nodePath"));
        // Both files carry the same node definitions; the rights that count
        // are those of the default-value database, which nobody writes.
        context.rights = service.defaultValueDb.getAccessRights(permissions, context.nodePath);
        const int needed = action.nodeRight == NodeRight::Read ? kReadRight : kWriteRight;
        if ((context.rights & needed) == 0) {
            out.sendError(errors::kNoNodeRight);
            return;
        }
    }
    // Non-zero stands for a request already answered on `out`, as factoryReset does it, so no
    // second reply may follow.
    if (action.run(context) != 0) return;
    // The group reads produce at least "[]", so an empty text means the reply is in the JSON
    // value.
    if (!context.replyText.empty())
        out.sendJsonText(context.replyText);
    else
        out.sendJsonReply(context.reply);
}
