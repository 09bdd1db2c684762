/*
 * Builds three small replies by appending to a string the caller owns: an XML list of program
 * versions, a tab-separated list of serial ports, and the text of a diagnostics file. Values that
 * go into the XML pass through `htmlEscape`, while port names and diagnostics lines are appended
 * without escaping.
 */
#include "webgateway/small_services.h"

#include <cstdio>

#include "common/serial_port_map.h"
#include "webgateway/elf_version.h"
#include "webgateway/request_body.h"

namespace {

void appendVersion(std::string& out, const std::string& prog, const std::string& version) {
    out += "\n\t<Version prog=\"" + htmlEscape(prog, false) + "\" v=\"" + htmlEscape(version, false) + "\" />";
}

std::string firstLineOf(const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "re");
    if (!f) return {};
    std::string line;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n' && line.size() < 4096) line += static_cast<char>(c);
    std::fclose(f);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::string webVersionFromLine(const std::string& line) {
    std::size_t colon = line.find(':');
    // In "Version: 1.2" the colon is at 7, so the text starts at 9 and the character at 8 is
    // dropped unread, whatever it is.
    std::size_t from = colon == std::string::npos ? 1 : colon + 2;
    // `from` can lie past the end: "web:" has size 4 and gives 5, where substr would throw
    // std::out_of_range.
    return from < line.size() ? line.substr(from) : std::string();
}

void buildVersionReply(const std::string& linewardFile, const std::string& webVersionFile,
                       std::string& out) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    out += "\n<SwVerResponse>";
    appendVersion(out, kGatewayName, kGatewayVersion);
    appendVersion(out, kProgramName, kProgramVersion);
    appendVersion(out, readVersionString(linewardFile, "FileDescription"),
                  readVersionString(linewardFile, "FileVersion"));
    appendVersion(out, "WebGUI", webVersionFromLine(firstLineOf(webVersionFile)));
    out += "\n</SwVerResponse>";
}

int listComPorts(const std::string& base, std::string& out) {
    constexpr std::size_t kMaxText = 80;
    int count = 0;
    for (const auto& [device, name] : serialPortList(base)) {
        out += device.substr(0, kMaxText) + "\t" + name.substr(0, kMaxText) + "\t";
        ++count;
    }
    return count;
}

int readDiagFile(const std::string& diagFile, std::string& out) {
    std::FILE* f = std::fopen(diagFile.c_str(), "re");
    if (!f) return -1;
    char line[1023];
    while (std::fgets(line, sizeof line, f)) {
        out += line;
        out += '\t';
    }
    std::fclose(f);
    return 0;
}
