// Running one admitted request through its action.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "configservice/reply.h"
#include "configservice/service.h"

struct ActionEntry;

// Runs `action`, the row that admission found for the request: checks the
// keys the action needs and, for a node path, the session's right on that
// node in the default-value database; runs the action and writes its one
// reply to `out`. Failures it does not answer (a key of the wrong type, a
// failure thrown as text) are thrown to the request loop.
void dispatchAction(Service& service, const nlohmann::json& request, const ActionEntry& action,
                    uint32_t permissions, Reply& out);
