// Until the device merge is built: the merge log is created, nothing merged.
#include <cstdio>

#include "sheetconvert/device_merge.h"
#include "sheetconvert/sheet_paths.h"

int mergeDeviceXml(const SignalTables&, const std::string& base) {
    if (std::FILE* log = std::fopen(underBase(base, kMergeLogFile).c_str(), "we")) std::fclose(log);
    return 0;
}
