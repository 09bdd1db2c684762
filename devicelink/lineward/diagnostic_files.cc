/*
 * Turns the module's version reports, build dates and configuration record into short texts and
 * writes each to one of two files. Versions and build dates share a file that module 0's version
 * report starts again, so that report must come before the lines meant to stay.
 */
#include "devicelink/lineward/diagnostic_files.h"

#include <cstdio>

#include "common/file_modes.h"
#include "common/log_file.h"
#include "common/string_format.h"
#include "devicelink/protocol/helpers.h"
#include "devicelink/protocol/module_config_record.h"

namespace {

// Written whole to the file, or to standard output when it cannot be opened.
bool writeOrPrint(const std::string& path, const char* mode, const std::string& text) {
    FILE* f = fopenWorkingFile(path, mode);
    if (!f) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return true;
}

}  // namespace

bool DiagnosticFiles::writeModuleVersion(const std::string& text, unsigned module) {
    std::string line = module == 0 ? std::string("Grundmodul ") : formatString("Erweiterungsmodul %u; ", module);
    line += formatString("RVL Version: %s\n", text.c_str());
    // Module 0 starts the file again.
    return writeOrPrint(diagPath_, module == 0 ? "w" : "a", line);
}

void DiagnosticFiles::writeBuildDate(uint32_t date, unsigned module) {
    // Module 0's label has no line end, so its date follows on the same line; for module 2 the
    // date goes on the next line.
    std::string line = module == 0 ? std::string(" Grundmodul ") : formatString(" Erweiterungsmodul %u\n", module);
    line += formatString(" build date: %u (s)\r\n", date);
    writeOrPrint(diagPath_, "a", line);
}

std::string moduleConfText(const ModuleConfigRecord& record) {
    std::string text = formatString("#Konfigurationstyp=%4x (hex)\r", record.configurationType);
    for (unsigned d = 0; d < 4; ++d) {
        unsigned type = deviceTypeFromHardwareWord(record.deviceWords[d]);
        // From format 3 on, bit 4 or 5 of the high flags adds 4096: type 5 prints as Typ 4101, in
        // decimal unlike the device words.
        if (record.format >= 3 && (record.highFlags[d] & 0x30) != 0) type += 0x1000;
        text += formatString("#Device%u: %4x (hex)\r", d, record.deviceWords[d]);
        text += formatString("Typ%u=%u%s", d, type, d == 3 ? "\r\n" : "\r");
    }
    return text;
}

void DiagnosticFiles::writeModuleConfFile(const ModuleConfigRecord& record) {
    // Without the file the text is dropped, not printed as in writeOrPrint.
    FILE* f = fopenWorkingFile(confPath_, "w+");
    if (!f) return;
    std::string text = moduleConfText(record);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

void DiagnosticFiles::removeDiagFile() { std::remove(diagPath_.c_str()); }
