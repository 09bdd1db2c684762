// Sheetmorph: the uploaded spreadsheet signal list (KVO/tmp/fileupload.tmp)
// into device XML files. No arguments; the merge runs whatever the walk
// found, and the program always ends with 0.
#include <cstdio>
#include <iostream>
#include <memory>

#include "common/base_directory.h"
#include "common/file_modes.h"
#include "sheetconvert/merge/device_merge.h"
#include "sheetconvert/sheet_paths.h"
#include "sheetconvert/signal_list.h"

namespace {

constexpr char kVersion[] = "v3.2.0";

void writeVersionFile(const std::string& base) {
    const std::string path = underBase(base, kVersionFile);
    std::FILE* file = fopenWorkingFile(path, "w");
    if (!file) {
        std::cerr << "Sheetmorph: cannot write " << path << "\n";
        return;
    }
    std::fprintf(file, "Version %s", kVersion);
    std::fclose(file);
}

}  // namespace

int main() {
    // Without the program's path, the files are taken relative to the
    // working directory.
    std::string base;
    if (baseDirectory(base, 2) < 0) base.clear();
    writeVersionFile(base);
    auto tables = std::make_unique<SignalTables>();
    // Its result does not matter: the merge also runs after errors or an abort.
    parseSignalList(underBase(base, kWorkbookFile), base, *tables, std::cout, std::cerr);
    std::cout << "RetVal=" << std::hex << mergeDeviceXml(*tables, base) << std::flush;
    return 0;
}
