// The version reply, the serial port list and the module diagnostics.
#pragma once

#include <string>

inline constexpr const char* kGatewayName = "KVO-DLR-Brenvalt";
inline constexpr const char* kGatewayVersion = "v3.4.3";
inline constexpr const char* kProgramName = "Frontgate";
inline constexpr const char* kProgramVersion = "v3.5.3";

// The web version from the first line of web_version.txt (without its line
// end): the text from the second character after the first ':', else from
// the line's second character; empty when there is none.
std::string webVersionFromLine(const std::string& firstLine);

// buildVersionReply: appends the version XML (the caller writes the header).
void buildVersionReply(const std::string& linewardFile, const std::string& webVersionFile,
                       std::string& out);

// listComPorts: appends "device path\tCOMn\t" per port; returns the count.
int listComPorts(const std::string& base, std::string& out);

// readDiagFile: appends each line of the file (with its line end, at most
// 1022 characters per piece) and a tab; -1 when it cannot be read.
int readDiagFile(const std::string& diagFile, std::string& out);
