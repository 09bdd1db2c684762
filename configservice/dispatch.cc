#include "configservice/dispatch.h"

#include <stdexcept>

#include "configdb/access_rights.h"
#include "configservice/action_table.h"
#include "configservice/json_values.h"

void dispatchAction(Service& service, const nlohmann::json& request, uint32_t permissions, Reply& out) {
    const std::string action = readText(request.at("action"));
    const ActionEntry* entry = nullptr;
    for (const ActionEntry& row : actionTable())
        if (action == row.name) {
            entry = &row;
            break;
        }
    if (!entry) throw std::logic_error("action not in the table");

    ActionContext context{service, request, permissions, {}, 0, nullptr, {}, out};
    if (entry->nodeRight != NodeRight::None) {
        if (!hasKey(request, "nodePath")) {
            out.sendError(errors::kNodePathNotSpecified);
            return;
        }
        context.nodePath = readText(request.at("nodePath"));
        // Both files carry the same node definitions; the rights that count
        // are those of the default-value database, which nobody writes.
        context.rights = service.defaultValueDb.getAccessRights(permissions, context.nodePath);
        const int needed = entry->nodeRight == NodeRight::Read ? kReadRight : kWriteRight;
        if ((context.rights & needed) == 0) {
            out.sendError(errors::kNoNodeRight);
            return;
        }
    }
    if (entry->run(context) != 0) return;
    if (!context.replyText.empty())
        out.sendJsonText(context.replyText);
    else
        out.sendJsonReply(context.reply);
}
