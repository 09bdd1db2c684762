// The merge of the signal tables into the device files: the device
// templates KVO/cfg/device.xml to device3.xml, saved under KVO/tmp/impExcel.
// Runs whatever the walk over the signal list found; the result is printed
// as "RetVal=%x".
#pragma once

#include <string>

#include "sheetconvert/signal_tables.h"

int mergeDeviceXml(const SignalTables& tables, const std::string& base);
