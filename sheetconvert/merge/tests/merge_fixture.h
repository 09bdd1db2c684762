// A temporary installation tree for the merge: templates in KVO/cfg, the
// merged files in KVO/tmp/impExcel, read back with XPath.
#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sheetconvert/signal_tables.h"
#include "common/testing/test_files.h"

// Owns the temporary directory that stands in for the installation's base. The merge gets base()
// and reads and writes below it, so the tree must outlive the merge and any reading of its files.
class MergeTree {
public:
    // Both directories are made up front, because a file stream does not create missing
    // directories.
    MergeTree() {
        std::filesystem::create_directories(dir_.file("KVO/cfg"));
        std::filesystem::create_directories(dir_.file("KVO/tmp/impExcel"));
    }
    const std::string& base() const { return dir_.path(); }
    std::string path(const std::string& relative) const { return dir_.file(relative); }

    void writeTemplate(const std::string& name, const std::string& text) const {
        // Binary mode keeps line ends as given, which tests of the output's bytes rely on. The
        // temporary stream closes at the end of the statement, so the file is complete before a
        // merge reads it.
        std::ofstream(dir_.file("KVO/cfg/" + name), std::ios::binary) << text;
    }
    bool outputExists(const std::string& name) const {
        return std::filesystem::exists(dir_.file("KVO/tmp/impExcel/" + name));
    }
    std::string output(const std::string& name) const {
        return readFile(dir_.file("KVO/tmp/impExcel/" + name));
    }

private:
    TempDirectory dir_;
};

// One merged document, read with XPath.
class MergedDocument {
public:
    // An unreadable or malformed file leaves document_ null. Check parsed() before trusting the
    // other results. XML_PARSE_NONET forbids network access while parsing.
    explicit MergedDocument(const std::string& path)
        : document_(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET), xmlFreeDoc) {}
    bool parsed() const { return document_ != nullptr; }

    // The string value of the expression ("" when it selects nothing).
    std::string text(const std::string& expression) const {
        // string() takes the first selected node in document order. A missing node and an empty
        // one both give "", so use count() to tell them apart.
        auto result = evaluate("string(" + expression + ")");
        return result && result->stringval ? reinterpret_cast<const char*>(result->stringval) : "";
    }
    int count(const std::string& expression) const {
        auto result = evaluate("count(" + expression + ")");
        // -1 marks an expression that could not be evaluated, as opposed to a count of 0.
        return result ? static_cast<int>(result->floatval) : -1;
    }

private:
    using Result = std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)>;
    // The context is freed on return and the result lives on. Selected nodes still belong to
    // document_, so a Result must not outlive this object.
    Result evaluate(const std::string& expression) const {
        std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context(
            xmlXPathNewContext(document_.get()), xmlXPathFreeContext);
        return Result(xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()),
                                             context.get()),
                      xmlXPathFreeObject);
    }
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document_;
};

// Each call gives new, zeroed tables, so a test sets just the entries it needs.
inline std::unique_ptr<SignalTables> emptyTables() { return std::make_unique<SignalTables>(); }
