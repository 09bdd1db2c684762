// The writing and transaction actions on the configuration database. Each
// runs its changes in one transaction and leaves the database closed.
//
// The three that can refuse after they started return 0 when the reply
// value is to be sent and -1 when they have answered `out` themselves.
// Failures they do not answer are thrown; the request loop then closes the
// databases, which discards the open transaction.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "configdb/config_database.h"
#include "configservice/reply.h"

// Pending rows for the values of `data` (see pendingValues); the committed
// rows they replace are marked 7. A key or value holding a character that an XML
// document cannot carry is thrown as a text naming its key, an entry where
// the node's list rule does not allow one (configdb/list_rule.h) as a text
// naming the node and list index, and nothing of the request is written.
int setDataByNodePath(ConfigDatabase& db, nlohmann::json& reply, Reply& out, const std::string& nodePath,
                      const nlohmann::json& data);
// The node's committed rows marked 7, its pending rows deleted. A
// single-entry node (configdb/list_rule.h) is refused as a text naming the
// node and its rule, with nothing changed.
int deleteDataByNodePath(ConfigDatabase& db, nlohmann::json& reply, Reply& out, const std::string& nodePath);
// Deletes every row of device `device` (decimal text) in each per-device
// node, in every state. Ranges are computed in 64 bits.
int deleteDeviceData(ConfigDatabase& db, nlohmann::json& reply, Reply& out, const std::string& device);
void commit(ConfigDatabase& db, nlohmann::json& reply);
// Also startTransaction: whatever was pending is dropped.
void revert(ConfigDatabase& db, nlohmann::json& reply);
