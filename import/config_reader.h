// ConfigReader: one parsed XML configuration file and the XPath reads every
// import makes on it.
//
// A reader is made for one file: create it, loadFile once, read, let it go.
// Documents are parsed with XML_PARSE_NONET and without entity substitution
// or DTD loading: no read of this program ever fetches anything.
//
// Every read evaluates its expression on the document's XPath context (made
// at the first read after loadFile; an evaluation leaves nothing in it that a
// later read could see) and takes the selected nodes in document order. Node kinds: element and namespace
// declaration nodes are passed over; what counts as the value is said per
// read below.
//
//   getTextByPath (xpath ending in "/", default path)
//       evaluates xpath + "text()". No node: the committed value at the
//       default path in the default-value database ("" for an empty path;
//       "data not found" when the path has no committed value). Otherwise the
//       first text node's content, untrimmed; a node of another kind (CDATA)
//       first: "unknown node in getTextByPath"; only passed-over nodes: "".
//   getTextOrDefault (xpath ending in "/", default text)
//       as above, but no node gives the default text itself and nodes of
//       other kinds are passed over (no text node at all: "").
//   getAttributeByPath (xpath selecting an attribute or a text node, default
//       path): the expression as given; no node: the default-value fallback;
//       the first attribute gives its value ("" when empty), the first text
//       node its content; another kind: "unknown node in getAttributeByPath".
//   countNodes (xpath): the size of the selected node set, 0 without one.
//   readTable (table, xpath): row r is the r-th selected node; its
//       attributes become cells under their names, then each child element
//       whose first child is text becomes a cell under the child's name (a
//       later cell of a name replaces an earlier one). The table is not
//       emptied first.
//   schemaGeneration: "v<N>.<...>" in /Config/SchemaVersion gives N (signed
//       decimal, leading blanks, the rest ignored; no number or overflow: 0);
//       anything else, or no SchemaVersion, gives 0.
//   validateAgainstSchema (xml file, schema file): validates against that
//       schema file only, writing the validator's errors to standard output
//       and errors and warnings to the schema log (KVO/tmp/schemaCheck.log
//       under the working directory, emptied first; no log when it cannot be
//       opened). Needs no loaded document.
//
// Failures are thrown as TextError:
//   "Error: unable to parse file \"" + name           loadFile (no closing quote)
//   "Error: unable to create new XPath context"       a read that needs one
//   "Error: unable to evaluate xpath expression " + expression as evaluated
//   "Error: no document loaded"                       a read before loadFile
//   "Error: XML syntax error in file: " + xml         validateAgainstSchema
//   "Error: schema validation error in file: " + xml + " schema: " + schema
//       (also when the schema file is missing or cannot be parsed)
// After a failed read the reader still holds its document.
#pragma once

#include <memory>
#include <string>

#include "configdb/config_database.h"
#include "configdb/result_table.h"

// libxml2's types, kept out of this header.
struct _xmlDoc;
struct _xmlXPathContext;

class ConfigReader {
public:
    // `defaults` is the default-value database that getTextByPath and
    // getAttributeByPath fall back to; it must outlive the reader. Without
    // one, a fallback to a non-empty default path throws
    // "Error: no default-value database".
    explicit ConfigReader(ConfigDatabase* defaults = nullptr);
    virtual ~ConfigReader();
    ConfigReader(const ConfigReader&) = delete;
    ConfigReader& operator=(const ConfigReader&) = delete;

    void loadFile(const std::string& name);
    const std::string& loadedFileName() const { return loadedFileName_; }

    std::string getTextByPath(const std::string& xpath, const std::string& defaultPath);
    std::string getTextOrDefault(const std::string& xpath, const std::string& defaultText);
    std::string getAttributeByPath(const std::string& xpath, const std::string& defaultPath);
    int countNodes(const std::string& xpath);
    void readTable(ResultTable& table, const std::string& xpath);
    int schemaGeneration();

    // The schema log, relative to the working directory.
    static constexpr const char* kSchemaLog = "KVO/tmp/schemaCheck.log";
    void validateAgainstSchema(const std::string& xmlFile, const std::string& schemaFile);

private:
    std::string defaultFallback(const std::string& defaultPath);
    struct Selection;  // the nodes an expression selects
    std::unique_ptr<Selection> evaluate(const std::string& expression);
    void freeDocument();

    ConfigDatabase* defaults_;
    std::string loadedFileName_;
    _xmlDoc* doc_ = nullptr;
    _xmlXPathContext* context_ = nullptr;  // of doc_
    ResultTable table_;
};

// The parser options of every XML read of this program.
int safeXmlParseOptions();
