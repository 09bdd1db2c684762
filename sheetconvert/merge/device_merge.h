// The device XML merge: the signal tables written into the device templates
// KVO/cfg/device.xml, device1.xml, device2.xml and device3.xml, saved as
// KVO/tmp/impExcel/device*.xml. Only values whose column the signal list held
// are written; everything else stays as the template has it.
//
// Messages go to the standard error stream (the XML library adds none of its
// own); the merge log is KVO/tmp/xml_creat_log.tmp.
#pragma once

#include <string>

#include "sheetconvert/merge/merge_context.h"
#include "sheetconvert/signal_tables.h"

// Merges every device in use, in the order 3, 2, 1, 0; `base` is the base
// directory ("" for paths relative to the working directory). Returns 0.
int mergeDeviceXml(const SignalTables& tables, const std::string& base);

// Merges one template into `output`: 1 when the file was saved, 0 otherwise
// (a template that cannot be parsed, is empty, has another root element or
// another type, or an output that cannot be saved).
int mergeDeviceFile(const std::string& templatePath, MergeContext& context,
                    const std::string& outputPath);
