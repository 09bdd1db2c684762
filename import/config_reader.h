// ConfigReader: one parsed XML configuration file and the XPath reads every
// import makes on it.
//
// A reader is made for one file: create it, loadFile once, read, let it go.
// Documents are parsed with XML_PARSE_NONET and without entity substitution
// or DTD loading: no read of this program ever fetches anything. Files are
// read through import/xml_file.h, which bounds their size.
//
// Every read evaluates its expression on the document's XPath context (made
// at the first read after loadFile; an evaluation leaves nothing in it that a
// later read could see) and takes the selected nodes in document order. An
// absolute plain path (import/relative_path.h) is walked over the tree
// instead, through an index of the children of large elements, so that a
// read costs what it selects, not the size of the document. Node kinds: element and namespace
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
//   Scoped reads: selectElements, selectElementById and selectElementAt
//       select the elements of an element XPath (ending in "/") once;
//       getTextByPath, getTextOrDefault and getAttributeByPath with that
//       scope and a path relative to it give what the read of element XPath
//       + path gives, failures included. Plain paths (import/relative_path.h)
//       are walked over the tree, other relative location paths compiled
//       once per document. Where a scope cannot stand in for the element
//       XPath (it selects several elements, whose nodes may interleave; it
//       did not evaluate; the path is more than a relative location path)
//       the read evaluates the whole expression. selectChildren gives the
//       scopes of the children of a name one by one.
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
//       opened). Needs no loaded document. Each message quotes the document
//       (its names and values): it is written as one line, escaped and cut as
//       a client's text is (messageForLog, common/log_text.h).
//
// Failures are thrown as TextError:
//   "Error: unable to parse file \"" + name           loadFile (no closing quote)
//   "Error: file \"" + name + "\" is larger than " + bound + " bytes"
//                                                     loadFile, validateAgainstSchema
//                                                     (import/xml_file.h)
//   "Error: unable to create new XPath context"       a read that needs one
//   "Error: unable to evaluate xpath expression " + expression as evaluated
//   "Error: no document loaded"                       a read before loadFile
//   "Error: XML syntax error in file: " + xml         validateAgainstSchema
//   "Error: schema validation error in file: " + xml + " schema: " + schema
//       (also when the schema file is missing or cannot be parsed)
// After a failed read the reader still holds its document.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "configdb/config_database.h"
#include "configdb/result_table.h"

// libxml2's types, kept out of this header.
struct _xmlDoc;
struct _xmlNode;
struct _xmlXPathContext;
class ChildIndex;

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
    // What an element XPath selects, for the reads below it; valid while
    // the reader holds its document.
    struct Scope {
        std::string elementXPath;
        std::vector<_xmlNode*> elements;  // in document order
        bool evaluated = false;           // false: reads evaluate whole expressions
    };
    Scope selectElements(const std::string& elementXPath);
    // The scope of elementPath + "[@attribute=\"id\"]/" (asNumber false: the
    // attribute text equals the id) or of elementPath + "[@attribute=id]/"
    // (compared as numbers), with one evaluation of elementPath for all ids.
    Scope selectElementById(const std::string& elementPath, const std::string& attribute, int id,
                            bool asNumber);
    // The scope of elementPath + "[position]/" (position from 1), with one
    // evaluation of what precedes elementPath's last step for all positions.
    Scope selectElementAt(const std::string& elementPath, int position);
    // The scopes of parent.elementXPath + name + "[r]/" for r = 1 to the
    // countNodes of parent.elementXPath + name, in order, found in one walk
    // when the parent scope holds one element.
    std::vector<Scope> selectChildren(const Scope& parent, const std::string& name);
    std::string getTextByPath(const Scope& scope, const std::string& path,
                              const std::string& defaultPath);
    std::string getTextOrDefault(const Scope& scope, const std::string& path,
                                 const std::string& defaultText);
    std::string getAttributeByPath(const Scope& scope, const std::string& path,
                                   const std::string& defaultPath);

    // The root element as "name", or "{namespace}name"; "" without a document.
    std::string rootElementName() const;  // import/document_root.cc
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
    // What `path` (+ "text()" for `text`), relative to the scope, selects
    // below the scope's element, or what the whole expression selects where
    // the scope cannot stand in for it.
    struct Nodes {
        std::vector<_xmlNode*>& list;  // the reader's scratch list, emptied first
        std::unique_ptr<Selection> selection;  // owns what an evaluation selected
    };
    Nodes selectBelow(const Scope& scope, const std::string& path, bool text);
    struct RelativePath;
    struct IdEntry;
    // The lists below (nullptr: the element path does not evaluate).
    const std::vector<_xmlNode*>* elementList(const std::string& elementPath);
    const std::vector<IdEntry>* idEntries(const std::string& elementPath, const std::string& attribute);
    _xmlXPathContext* context();
    void freeDocument();

    ConfigDatabase* defaults_;
    std::string loadedFileName_;
    _xmlDoc* doc_ = nullptr;
    _xmlXPathContext* context_ = nullptr;  // of doc_
    // Kept per document, for the scoped reads: the relative paths of
    // attribute reads and of text reads, the elements of element
    // paths (none when the path does not evaluate), and the elements that
    // have an attribute with its value as text and as an XPath number (by
    // element path and attribute).
    struct IdEntry {
        _xmlNode* element;
        std::string value;
        double number;
    };
    std::unordered_map<std::string, std::unique_ptr<RelativePath>> relativePaths_, textPaths_;
    std::vector<_xmlNode*> scratch_;  // selectBelow's list, kept to spare an allocation per read
    std::unique_ptr<ChildIndex> children_;  // of doc_
    std::unordered_map<std::string, std::optional<std::vector<_xmlNode*>>> elementLists_;
    std::unordered_map<std::string, std::optional<std::vector<IdEntry>>> idEntries_;
    ResultTable table_;
};

// The schemaGeneration of `file`, from a reader of its own that is released
// before this returns: an import that then loads the file holds one
// document at a time. Fails as loadFile does.
int schemaGenerationOfFile(const std::string& file);

// The parser options of every XML read of this program.
int safeXmlParseOptions();

// From now on libxml2's own diagnostics (of the parser and the schema
// parser), which quote the document (its names, one of its lines), reach
// standard error line by line, each line escaped and cut as a client's text
// is (messageForLog, common/log_text.h). Ingestra's main calls it first.
void reportXmlDiagnosticsForLog();
