// Reading an import's XML file into a libxml2 document, bounded in size.
//
// A file above the bound is refused before it is parsed, with
//   "Error: file \"" + name + "\" is larger than " + bound + " bytes"
// (a TextError). No real device file (about 115 KB) or system file (about
// 1 MB for four devices) comes near kMaxXmlFileBytes. The bytes are parsed
// as they stand in the file: libxml2 is not left to unpack a compressed file,
// which could exceed any bound after the check. The environment variable
// INGESTRA_MAX_XML_BYTES (a decimal number of bytes) replaces the bound; only
// the import benchmark sets it.
#pragma once

#include <cstdint>
#include <string>

struct _xmlDoc;

constexpr uint64_t kMaxXmlFileBytes = uint64_t{16} << 20;  // 16 MiB

// The bound in force: kMaxXmlFileBytes or INGESTRA_MAX_XML_BYTES.
uint64_t maxXmlFileBytes();

// The document, or nullptr when the file cannot be opened or parsed.
_xmlDoc* readXmlFile(const std::string& name, int parseOptions);
