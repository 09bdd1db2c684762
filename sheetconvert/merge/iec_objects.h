// The IEC 60870-5-101/104 objects of device 0's file: one iecObjekt per
// server object and one clientIecObjekt per client object, each one channel
// of one object kind. An object already in the protocol element with the
// same id is updated in place; any other is a copy of the template object
// (server id 0, client id 1000000), appended at the end. Only the fields
// whose columns the signal list held are written.
#pragma once

#include <libxml/tree.h>

#include "sheetconvert/merge/merge_context.h"

// The protocol element of type "IEC101-104": collects the templates, then
// builds the server objects and then the client objects.
void mergeIecProtocol(xmlNodePtr protocol, MergeContext& context);

// Whether channel index j (0-based) of channel type t exists on the devices
// as their capacities declare them.
bool checkChannelCapacity(int channelType, int j, const MergeContext& context);

// The channelTyp of object kind `kind` for a channel, 0 for a kind without one.
int channelTypeOf(int kind, bool doubleSet);

// The channelNr of channel index j of channel type t.
int channelNumberOf(int channelType, int j);
