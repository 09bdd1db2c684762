#include "import/config_reader.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

#include "common/conversions.h"
#include "common/file_modes.h"
#include "common/log_text.h"
#include "common/string_format.h"
#include "common/text_error.h"
#include "import/reader_parts.h"
#include "import/xml_file.h"

namespace {

// XML_PARSE_NONET: nothing is fetched. Neither XML_PARSE_NOENT nor
// XML_PARSE_DTDLOAD: entities stay unexpanded and no external DTD is read.
// XML_PARSE_COMPACT keeps short texts inside their nodes; documents are
// never changed after parsing.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

}  // namespace

using namespace selected_nodes;

namespace {

// The process-wide schema log while validateAgainstSchema runs.
FILE* schemaLog = nullptr;

// The validator hands over one whole message per call.
void schemaError(void*, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = messageForLog(formatStringV(format, args));
    va_end(args);
    if (schemaLog) std::fputs(line.c_str(), schemaLog);
    std::fflush(stdout);
    std::fputs(line.c_str(), stdout);
}

void schemaWarning(void*, const char* format, ...) {
    if (!schemaLog) return;
    va_list args;
    va_start(args, format);
    std::fputs(messageForLog(formatStringV(format, args)).c_str(), schemaLog);
    va_end(args);
}

// The parser hands a diagnostic over in pieces (where, what, the quoted
// line, a caret under it): a line is written once it is whole.
std::string pendingDiagnostic;

void writeWholeDiagnosticLines() {
    for (std::size_t end; (end = pendingDiagnostic.find('\n')) != std::string::npos;) {
        std::fputs(messageForLog(std::string_view(pendingDiagnostic).substr(0, end + 1)).c_str(), stderr);
        pendingDiagnostic.erase(0, end + 1);
    }
}

// The rest of a diagnostic that did not end its line.
void flushDiagnostic() {
    if (!pendingDiagnostic.empty()) std::fputs(messageForLog(pendingDiagnostic).c_str(), stderr);
    pendingDiagnostic.clear();
}

// libxml2 reports its own parse diagnostics on standard error; the schema
// parser's go there too, so that a broken schema is visible.
void toStandardError(void*, const char* format, ...) {
    va_list args;
    va_start(args, format);
    pendingDiagnostic += formatStringV(format, args);
    va_end(args);
    writeWholeDiagnosticLines();
}

// Refuses every resource that is not a local file, also for the schema
// parser's imports and includes (it has no parse option of its own).
void refuseNetwork() {
    static const bool installed = [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
        return true;
    }();
    (void)installed;
}

}  // namespace

int safeXmlParseOptions() { return kParseOptions; }

void reportXmlDiagnosticsForLog() {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, toStandardError);
}

ConfigReader::ConfigReader(ConfigDatabase* defaults)
    : defaults_(defaults), children_(std::make_unique<ChildIndex>()) {}

ConfigReader::~ConfigReader() { freeDocument(); }

void ConfigReader::freeDocument() {
    relativePaths_.clear();
    textPaths_.clear();
    elementLists_.clear();
    idEntries_.clear();
    children_->clear();
    if (context_) xmlXPathFreeContext(context_);
    context_ = nullptr;
    if (doc_) xmlFreeDoc(doc_);
    doc_ = nullptr;
}

_xmlXPathContext* ConfigReader::context() {
    if (!doc_) throw TextError("Error: no document loaded");
    if (!context_) {
        context_ = xmlXPathNewContext(doc_);
        if (!context_) throw TextError("Error: unable to create new XPath context");
        // Reuses the evaluator's intermediate node sets across reads instead
        // of allocating them anew; the results are the same.
        xmlXPathContextSetCache(context_, 1, -1, 0);
    }
    // What a new context holds; an evaluation leaves it so, but no read may
    // depend on the one before.
    context_->node = nullptr;
    context_->contextSize = -1;
    context_->proximityPosition = -1;
    return context_;
}

std::unique_ptr<ConfigReader::Selection> ConfigReader::evaluate(const std::string& expression) {
    xmlXPathContextPtr ctx = context();
    auto result = std::make_unique<Selection>();
    if (const std::optional<PlainPath> plain = PlainPath::parseAbsolute(expression)) {
        std::vector<xmlNodePtr> walked;
        plain->select(reinterpret_cast<xmlNodePtr>(doc_), walked, *children_);
        xmlNodeSetPtr nodes = xmlXPathNodeSetCreate(nullptr);
        for (xmlNodePtr node : walked)
            if (nodes) xmlXPathNodeSetAddUnique(nodes, node);
        result->object = nodes ? xmlXPathWrapNodeSet(nodes) : nullptr;
        if (!result->object) {
            if (nodes) xmlXPathFreeNodeSet(nodes);
            throw TextError("Error: unable to evaluate xpath expression " + expression);
        }
        return result;
    }
    result->object = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), ctx);
    if (!result->object) throw TextError("Error: unable to evaluate xpath expression " + expression);
    return result;
}

void ConfigReader::loadFile(const std::string& name) {
    loadedFileName_ = name;
    refuseNetwork();
    freeDocument();
    doc_ = readXmlFile(name, kParseOptions);
    flushDiagnostic();
    if (!doc_) throw TextError("Error: unable to parse file \"" + name);
}

std::string ConfigReader::defaultFallback(const std::string& defaultPath) {
    if (defaultPath.empty()) return "";
    if (!defaults_) throw TextError("Error: no default-value database");
    return defaults_->getValueByPath(defaultPath, "");
}

std::string ConfigReader::getTextByPath(const std::string& xpath, const std::string& defaultPath) {
    std::optional<std::string> text = firstText(nodesOf(evaluate(xpath + "text()")->object), true);
    return text ? *text : defaultFallback(defaultPath);
}

std::string ConfigReader::getTextOrDefault(const std::string& xpath, const std::string& defaultText) {
    std::optional<std::string> text = firstText(nodesOf(evaluate(xpath + "text()")->object), false);
    return text ? *text : defaultText;
}

std::string ConfigReader::getAttributeByPath(const std::string& xpath,
                                             const std::string& defaultPath) {
    std::optional<std::string> value = firstAttribute(nodesOf(evaluate(xpath)->object));
    return value ? *value : defaultFallback(defaultPath);
}

int ConfigReader::countNodes(const std::string& xpath) { return evaluate(xpath)->size(); }

void ConfigReader::readTable(ResultTable& table, const std::string& xpath) {
    auto result = evaluate(xpath);
    const int count = result->size();
    for (int row = 0; row < count; ++row) {
        xmlNodePtr node = result->node(row);
        // Only elements carry attributes; an attribute or namespace node's
        // `properties` field does not exist.
        if (node->type != XML_ELEMENT_NODE) continue;
        for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
            for (xmlNodePtr child = attribute->children; child; child = child->next)
                table.setCell(row, reinterpret_cast<const char*>(attribute->name), contentOf(child));
        }
    }
    for (int row = 0; row < count; ++row) {
        xmlNodePtr node = result->node(row);
        if (node->type != XML_ELEMENT_NODE || node->ns) continue;
        for (xmlNodePtr child = node->children; child; child = child->next) {
            // By name: the text nodes between elements and an element called
            // "text" alike.
            if (xmlStrEqual(child->name, BAD_CAST "text") || !child->children) continue;
            // A child whose first node is not text (a nested element, a
            // comment) contributes nothing.
            if (child->children->type != XML_TEXT_NODE) continue;
            table.setCell(row, reinterpret_cast<const char*>(child->name), contentOf(child->children));
        }
    }
}

int ConfigReader::schemaGeneration() {
    const std::string text = getTextOrDefault("/Config/SchemaVersion/", "v0.00.00");
    if (text.empty() || text[0] != 'v' || text.find('.') == std::string::npos) return 0;
    const std::string number = text.substr(1, text.find('.') - 1);
    try {
        return toInt32(number);
    } catch (const std::invalid_argument&) {
        return 0;
    } catch (const std::out_of_range&) {
        return 0;
    }
}

int schemaGenerationOfFile(const std::string& file) {
    ConfigReader reader;
    reader.loadFile(file);
    return reader.schemaGeneration();
}

void ConfigReader::validateAgainstSchema(const std::string& xmlFile, const std::string& schemaFile) {
    schemaLog = fopenWorkingFile(kSchemaLog, "w");
    auto closeLog = [] {
        if (schemaLog) std::fclose(schemaLog);
        schemaLog = nullptr;
    };
    refuseNetwork();
    xmlDocPtr document = nullptr;
    try {
        document = readXmlFile(xmlFile, kParseOptions);
        flushDiagnostic();
    } catch (const TextError&) {
        closeLog();
        throw;
    }
    if (!document) {
        closeLog();
        throw TextError("Error: XML syntax error in file: " + xmlFile);
    }
    // Only the named schema file counts: a schema that cannot be read or
    // parsed fails the check instead of letting the validator assemble one
    // from the locations the document names.
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(schemaFile.c_str());
    xmlSchemaPtr schema = nullptr;
    if (parser) {
        xmlSchemaSetParserErrors(parser, toStandardError, toStandardError, nullptr);
        schema = xmlSchemaParse(parser);
    }
    int result = -1;
    xmlSchemaValidCtxtPtr validation = nullptr;
    if (schema) {
        validation = xmlSchemaNewValidCtxt(schema);
        if (validation) {
            xmlSchemaSetValidErrors(validation, schemaError, schemaWarning, nullptr);
            result = xmlSchemaValidateDoc(validation, document);
        }
    }
    flushDiagnostic();
    std::fflush(stdout);
    closeLog();
    if (schema) xmlSchemaFree(schema);
    if (validation) xmlSchemaFreeValidCtxt(validation);
    if (parser) xmlSchemaFreeParserCtxt(parser);
    xmlFreeDoc(document);
    if (result != 0)
        throw TextError("Error: schema validation error in file: " + xmlFile + " schema: " + schemaFile);
}
