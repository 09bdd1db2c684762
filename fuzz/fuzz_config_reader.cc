// Arbitrary bytes as a configuration document, then the reads the imports
// make on it, reads below scopes held against the whole expressions, and the
// absolute paths that the reader walks held against the XPath evaluator. The reader loads files only, so each input goes to one file.
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/text_error.h"
#include "configdb/result_table.h"
#include "import/config_reader.h"
#include "import/relative_path.h"

namespace {

void quiet(void*, const char*, ...) {}

// The first call fixes the path for the whole process and also silences libxml2. The process id
// keeps fuzzers running side by side off each other's file.
const std::string& inputFile() {
    static const std::string path = [] {
        xmlSetGenericErrorFunc(nullptr, quiet);  // parse diagnostics would drown the run
        std::atexit([] { ::unlink(inputFile().c_str()); });
        return "/tmp/fuzz_config_reader_" + std::to_string(getpid()) + ".xml";
    }();
    return path;
}

// Results are dropped, since only a crash or a stray exception matters here. A TextError outside
// the inner try ends the remaining reads and is caught by the caller.
void reads(ConfigReader& reader) {
    reader.schemaGeneration();
    const int nodes = reader.countNodes("/Config/node");
    // XPath positions count from 1; the cap of 8 keeps an input with very many nodes from slowing
    // the run.
    for (int k = 1; k <= nodes && k <= 8; ++k) {
        const std::string node = "/Config/node[" + std::to_string(k) + "]";
        reader.getAttributeByPath(node + "/@path", "");
        reader.countNodes(node + "/struct");
        // Caught per node, so that one failing value does not cut off the later nodes and the
        // table reads.
        try {
            reader.getTextByPath(node + "/struct/key-value-pair/value/", "");
        } catch (const TextError&) {  // a CDATA value
        }
    }
    ResultTable table;
    reader.readTable(table, "/Config/AnnunciatorConfig/*");
    // This and the next read take every element and every attribute, so names the imports never
    // ask for reach the table too.
    reader.readTable(table, "//*");
    reader.readTable(table, "//@*");
    reader.getTextOrDefault("/Config/AnnunciatorConfig/deviceTyp/", "0");
    reader.getTextOrDefault("//*/", "");
}

// What a read gives, or how it fails.
std::string outcome(const std::function<std::string()>& read) {
    // The prefixes keep a value "x" apart from a failure whose message is "x". Exceptions other
    // than TextError pass through to the caller.
    try {
        return "value: " + read();
    } catch (const TextError& error) {
        return "failure: " + error.message();
    }
}

// Reads below scopes must give what the whole expressions give.
void scopedReads(ConfigReader& reader) {
    static const char* const kTextPaths[] = {
        "", "a/", "a/b/", "labelname[@labelnameId=\"1\"]/", "f[@type=\"x\" and @index=1]/enabled/",
        "*/", "a[2]/", "../a/"};
    // The last path names an element, not an attribute: both forms must answer that alike as well.
    static const char* const kAttributePaths[] = {"@id", "a/@x", "@*", "a"};
    // Ten scopes in all: three ids, each compared as text and as number, three positions, and one
    // whole expression.
    std::vector<ConfigReader::Scope> scopes;
    for (int id = 1; id <= 3; ++id)
        for (bool asNumber : {false, true})
            scopes.push_back(reader.selectElementById("/Config/*/e", "id", id, asNumber));
    for (int position = 1; position <= 3; ++position)
        scopes.push_back(reader.selectElementAt("/Config/*/e", position));
    // In XPath, [1] counts within each parent, so this can select several elements, one for each
    // child of Config.
    scopes.push_back(reader.selectElements("/Config/*/e[1]/"));
    for (const ConfigReader::Scope& scope : scopes) {
        // The path is appended directly to the scope's own expression. Failure messages are
        // compared too, so both forms must fail with the same text.
        for (const char* path : kTextPaths) {
            if (outcome([&] { return reader.getTextByPath(scope, path, ""); }) !=
                    outcome([&] { return reader.getTextByPath(scope.elementXPath + path, ""); }) ||
                outcome([&] { return reader.getTextOrDefault(scope, path, "d"); }) !=
                    outcome([&] { return reader.getTextOrDefault(scope.elementXPath + path, "d"); }))
                std::abort();
        }
        for (const char* path : kAttributePaths)
            if (outcome([&] { return reader.getAttributeByPath(scope, path, ""); }) !=
                outcome([&] { return reader.getAttributeByPath(scope.elementXPath + path, ""); }))
                std::abort();
    }
}

// The walk of an absolute plain path must select the evaluator's nodes.
void walkedPaths(const uint8_t* data, size_t size) {
    // Each entry must be a path that parseAbsolute accepts, as its result is dereferenced
    // unchecked below.
    static const char* const kPaths[] = {
        "/Config", "/Config/node", "/Config/node/@path", "/Config/node/struct/key-value-pair/key/text()",
        "/Config/SchemaVersion/text()", "/Config/AnnunciatorConfig/deviceTyp/text()",
        "/Config/list/e[@id=1]/a/text()", "/Config/list/e[@id=\"1\" and @n=2]/@x", "/Config/list/e/a"};
    xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), "input.xml",
                                  nullptr, safeXmlParseOptions());
    if (!doc) return;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    ChildIndex index;
    for (const char* expression : kPaths) {
        std::vector<xmlNodePtr> walked, evaluated;
        // The walk starts at the document node, the parent of the root element, so that "/Config"
        // is its first step.
        PlainPath::parseAbsolute(expression)->select(reinterpret_cast<xmlNodePtr>(doc), walked, index);
        xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression, context);
        // A failed evaluation or an empty set leaves `evaluated` empty, and the walk must then
        // have found nothing either.
        if (result && result->nodesetval)
            evaluated.assign(result->nodesetval->nodeTab, result->nodesetval->nodeTab + result->nodesetval->nodeNr);
        xmlXPathFreeObject(result);
        // Compares node pointers in sequence, so a different order or a node listed twice counts
        // as a mismatch too.
        if (walked != evaluated) std::abort();
    }
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        // The enclosing block closes the stream, so the bytes are flushed before loadFile opens
        // the file.
        std::ofstream out(inputFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Runs before the load, so that documents the reader refuses are compared as well, but after
    // inputFile(), which has silenced the parser by then.
    walkedPaths(data, size);
    ConfigReader reader;
    try {
        reader.loadFile(inputFile());
    } catch (const TextError&) {
        return 0;
    }
    // Both exception types are accepted outcomes; one thrown in scopedReads also skips reads for
    // this input.
    try {
        scopedReads(reader);
        reads(reader);
    } catch (const TextError&) {
    } catch (const std::logic_error&) {
    }
    return 0;
}
