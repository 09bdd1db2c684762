/*
 * Provides the program's name and version in two forms: a fixed text embedded in the executable at
 * compile time, and a line with the build date and time that is formatted at run time. The two
 * version strings are separate constants and must be changed together.
 */
#include "devicelink/lineward/version_info.h"

#include <cstddef>
#include <cstdio>

#include "common/file_modes.h"
#include "common/log_file.h"
#include "common/string_format.h"

namespace {

constexpr char kSectionText[] = "FileDescription=Lineward\nFileVersion=v2.4.4\n";

// The section holds the lines alone, without the literal's terminating zero.
struct SectionBytes {
    char bytes[sizeof(kSectionText) - 1];
};

constexpr SectionBytes sectionBytes() {
    SectionBytes s{};
    for (size_t i = 0; i < sizeof(s.bytes); ++i) s.bytes[i] = kSectionText[i];
    return s;
}

// Nothing refers to this constant, so `used` keeps the compiler from dropping it.
__attribute__((section(".version_info"), used)) const SectionBytes kVersionSection = sectionBytes();

}  // namespace

std::string versionLine() {
    return formatString("%s Version: %s, build date: %s %s\n", kProgramName, kProgramVersion, __DATE__,
                      __TIME__);
}

void writeVersionFile(const std::string& path) {
    FILE* f = fopenWorkingFile(path, "w+");
    if (!f) return;
    std::string line = versionLine();
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}
