// Arbitrary bytes as a configuration document, then the reads the imports
// make on it. The reader loads files only, so each input goes to one file.
#include <libxml/xmlerror.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/text_error.h"
#include "configdb/result_table.h"
#include "import/config_reader.h"

namespace {

void quiet(void*, const char*, ...) {}

const std::string& inputFile() {
    static const std::string path = [] {
        xmlSetGenericErrorFunc(nullptr, quiet);  // parse diagnostics would drown the run
        std::atexit([] { ::unlink(inputFile().c_str()); });
        return "/tmp/fuzz_config_reader_" + std::to_string(getpid()) + ".xml";
    }();
    return path;
}

void reads(ConfigReader& reader) {
    reader.schemaGeneration();
    const int nodes = reader.countNodes("/Config/node");
    for (int k = 1; k <= nodes && k <= 8; ++k) {
        const std::string node = "/Config/node[" + std::to_string(k) + "]";
        reader.getAttributeByPath(node + "/@path", "");
        reader.countNodes(node + "/struct");
        try {
            reader.getTextByPath(node + "/struct/key-value-pair/value/", "");
        } catch (const TextError&) {  // a CDATA value
        }
    }
    ResultTable table;
    reader.readTable(table, "/Config/AnnunciatorConfig/*");
    reader.readTable(table, "//*");
    reader.readTable(table, "//@*");
    reader.getTextOrDefault("/Config/AnnunciatorConfig/deviceTyp/", "0");
    reader.getTextOrDefault("//*/", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(inputFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ConfigReader reader;
    try {
        reader.loadFile(inputFile());
    } catch (const TextError&) {
        return 0;
    }
    try {
        reads(reader);
    } catch (const TextError&) {
    } catch (const std::logic_error&) {
    }
    return 0;
}
