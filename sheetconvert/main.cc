// Sheetmorph: the uploaded spreadsheet signal list (KVO/tmp/fileupload.tmp)
// into device XML files. No arguments; the merge runs whatever the walk
// found, and the program always ends with 0.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "sheetconvert/merge/device_merge.h"
#include "sheetconvert/sheet_paths.h"
#include "sheetconvert/signal_list.h"

namespace {

constexpr char kVersion[] = "v3.2.0";

// The program file's path less its last two components; "" when it cannot
// be read.
std::string programBaseDirectory() {
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return "";
    std::string base(path, static_cast<std::size_t>(length));
    for (int cut = 0; cut < 2; ++cut) {
        std::size_t slash = base.rfind('/');
        if (slash == std::string::npos) return "";
        base.resize(slash);
    }
    return base;
}

void writeVersionFile(const std::string& base) {
    const std::string path = underBase(base, kVersionFile);
    std::FILE* file = std::fopen(path.c_str(), "we");
    if (!file) {
        std::cerr << "Sheetmorph: cannot write " << path << "\n";
        return;
    }
    std::fprintf(file, "Version %s", kVersion);
    std::fclose(file);
}

}  // namespace

int main() {
    const std::string base = programBaseDirectory();
    writeVersionFile(base);
    auto tables = std::make_unique<SignalTables>();
    // Its result does not matter: the merge also runs after errors or an abort.
    parseSignalList(underBase(base, kWorkbookFile), base, *tables, std::cout, std::cerr);
    std::cout << "RetVal=" << std::hex << mergeDeviceXml(*tables, base) << std::flush;
    return 0;
}
