// Writing one exported XML document to its file.
//
// The file replaces an earlier one only when complete (common/text_file.h).
// A document whose file (line feeds as CR LF) would be larger than an import
// reads (maxXmlFileBytes, common/xml_bound.h) is not written at all: the
// export fails rather than report success for a file that no import takes.
// Failures are ExportFailure lines "cannot write <path>: <reason>".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The size of the file that `document` makes.
uint64_t exportedFileBytes(std::string_view document);

void writeExportFile(const std::string& path, std::string_view document);
