// Reading an import's XML file into a libxml2 document, bounded in size.
//
// A file above maxXmlFileBytes() (common/xml_bound.h) is refused before it
// is parsed, with
//   "Error: file \"" + name + "\" is larger than " + bound + " bytes"
// (a TextError). The bytes are parsed as they stand in the file: libxml2 is
// not left to unpack a compressed file, which could exceed any bound after
// the check.
#pragma once

#include <cstdint>
#include <string>

#include "common/xml_bound.h"

struct _xmlDoc;

// The document, or nullptr when the file cannot be opened or parsed.
_xmlDoc* readXmlFile(const std::string& name, int parseOptions);
