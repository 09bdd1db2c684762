// The reading actions: each fills the reply value (a JSON null) from one
// query and leaves the database closed. None writes.
//
// Columns are read in the engine's text form (an integer as its decimal
// text, NULL as ""), except structsPerDevice and listIndex.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "config_database.h"

// [{"nodeDescription","nodeId","nodeName","nodePath"}, ...], null without nodes.
void getNodeList(ConfigDatabase& db, nlohmann::json& reply);
// {nodeName: structsPerDevice} of the per-device nodes, null without any.
void getChannelsPerDevice(ConfigDatabase& db, nlohmann::json& reply);
// {key: type} of the committed rows at list index 0; {} without rows.
void getTypesByNodePath(ConfigDatabase& db, nlohmann::json& reply, const std::string& nodePath);
// [{"data":{key:value},"listIndex":i,"writable":b}, ...] of the committed
// rows; "writable" is bit 1 of `rights`. Rows of one list index form one
// group while they come one after another.
void getDataByNodePath(ConfigDatabase& db, nlohmann::json& reply, const std::string& nodePath,
                       int rights);
// The same for the pending rows.
void getUncommittedDataByNodePath(ConfigDatabase& db, nlohmann::json& reply,
                                  const std::string& nodePath, int rights);
