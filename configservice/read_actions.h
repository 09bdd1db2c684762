// The reading actions: each fills the reply value (a JSON null) from one
// query and leaves the database closed. None writes.
//
// Columns are read in the engine's text form (an integer as its decimal
// text, NULL as ""), except structsPerDevice and listIndex.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "configdb/config_database.h"

// [{"nodeDescription","nodeId","nodeName","nodePath"}, ...], null without nodes.
void getNodeList(ConfigDatabase& db, nlohmann::json& reply);
// {nodeName: structsPerDevice} of the per-device nodes, null without any.
void getChannelsPerDevice(ConfigDatabase& db, nlohmann::json& reply);
// {key: type} of the committed rows at list index 0; {} without rows.
void getTypesByNodePath(ConfigDatabase& db, nlohmann::json& reply, const std::string& nodePath);
// [{"data":{key:value},"listIndex":i,"writable":b}, ...] of the committed
// rows; "writable" is bit 1 of `rights`. Rows of one list index form one
// group while they come one after another. These replies are the largest,
// so they are given as the JSON text itself (the bytes the library would
// write); a stored text that is not valid UTF-8 throws
// nlohmann::json::type_error.
void getDataByNodePath(ConfigDatabase& db, std::string& replyText, const std::string& nodePath,
                       int rights);
// The same for the pending rows.
void getUncommittedDataByNodePath(ConfigDatabase& db, std::string& replyText,
                                  const std::string& nodePath, int rights);
