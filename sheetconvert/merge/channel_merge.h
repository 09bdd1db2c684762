// The per-device lists of a device file written from the signal tables:
// reports (one per input), logic objects (device 0's collective texts) and
// relays. A list element is written only when the signal list used its
// number; its Id attribute is read as plain decimal within the table's range,
// other ids are skipped.
#pragma once

#include <libxml/tree.h>

#include "sheetconvert/merge/merge_context.h"

void mergeReports(xmlNodePtr reportCollection, MergeContext& context);
void mergeLogicObjects(xmlNodePtr logicConf, MergeContext& context);
void mergeRelays(xmlNodePtr relaisCardCollection, MergeContext& context);
