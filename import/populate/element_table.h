// The element tables of the first-generation import: one row per database
// key, and the routines that walk them.
//
// Vocabulary:
//   element XPath   the XPath of one list element of the file, ending in "/"
//                   (/Config/AnnunciatorConfig/analogCardCollection/analogInput[@analogInputId="1"]/).
//   XML path        where a key's value lies below the element XPath, ending
//                   in "/" (the reader appends "text()").
//   default map     the committed values of list index 0 of the node in the
//                   default-value database; the map default of a key is its
//                   value there, "" when the key is missing. One map serves
//                   every element of every device.
//
// Conversions of a Field:
//   Text         getTextOrDefault (element XPath + path, map default), unchanged.
//   FlagMask     element k (1..n) sets bit k-1 when its text is exactly "1";
//                element 1 defaults to the map default, the others to "0".
//   SeededMask   starts from the map default as an unsigned number (strtoul
//                rules: "invalid stoul argument" / "stoul argument out of
//                range" when it holds none); elements default to "0" and only
//                add bits.
//   Constant     the text in paths[0], written without a read.
//   JoinedLabel  paths[0] (default: map default of "labelname1"), then "\"
//                and paths[1] (default: map default of "labelname2") when
//                that text is not empty.
// Every value is written (pending, lock "1") before the next is read, but
// for the new rows of an entry, which go in together when its last value is
// read (or a read fails).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configdb/config_database.h"
#include "configdb/entry_writes.h"
#include "import/config_reader.h"

class ImportDatabase;

namespace populate {

enum class Conversion { Text, FlagMask, SeededMask, Constant, JoinedLabel };

struct Field {
    std::string key;
    Conversion conversion = Conversion::Text;
    // Below the element XPath; empty for Text means key + "/".
    std::vector<std::string> paths;
};

// Field shorthands: the child element of the key's own name, a text at its
// own path, the masks over their element paths, a constant.
Field text(const std::string& key);
Field textAt(const std::string& key, const std::string& path);
Field flagMask(const std::string& key, std::vector<std::string> paths);
Field seededMask(const std::string& key, std::vector<std::string> paths);
Field constant(const std::string& key, const std::string& value);
Field joinedLabel(const std::string& key, const std::string& first, const std::string& second);

// `function[@type="<type>" and @index=<i>]/enabled/` for i = 1..count, and
// `function[@type="<type>"]/enabled/`.
std::vector<std::string> indexedFunctions(const std::string& type, int count, int firstIndex = 1);
std::string function(const std::string& type);

// The many XML elements named as their database key.
std::vector<Field> textsNamedAsKeys(const std::vector<std::string>& keys);

// How an element's id appears in its XPath.
enum class IdForm {
    Quoted,         // [@id="7"]: the id text must match exactly
    Number,         // [@id=7]: compared as a number ("07" matches)
    QuotedExtFrom3  // as Quoted; ids 3 and above name the element path + "Ext"
};

// One per-device list node and the file elements its entries come from.
struct ElementList {
    std::string member;          // the name of the "Start: " and timing lines
    std::string populatingLine;  // "" for none
    std::string nodePath;        // "/devices/analogInputs": gate, targets, defaults
    std::string nodeName;        // "analogInputs": structsPerDevice
    std::string elementPath;     // "/Config/AnnunciatorConfig/analogCardCollection/analogInput"
    std::string idAttribute;     // "analogInputId"
    IdForm idForm = IdForm::Quoted;
    bool gated = true;           // false: runs without a write-right test
    std::vector<Field> fields;
};

// The element of an id: elementPath (+ "Ext") [@idAttribute=...] in the
// list's id form.
ConfigReader::Scope elementOf(ConfigReader& reader, const ElementList& list, int id);

// The pattern: write-right gate, "Start: " and populating lines, default
// map, m = structsPerDevice, entry o of the device at list index device*m+o
// from the element with id o+1, every field in table order, timing line.
void populateElementList(ImportDatabase& db, ConfigReader& reader, int device,
                         const ElementList& list);

// The pending writes of nodePath[listIndex], as setValueByPath makes them
// value by value: the node is looked up at the first write, the entry's rows
// read once (configdb/entry_writes.h). write() runs `sets` and writes what
// it set, also when it fails on the way.
class EntryOfNode {
public:
    EntryOfNode(ImportDatabase& db, const std::string& nodePath, long long listIndex);
    void set(const std::string& key, const std::string& value);
    void write(const std::function<void(EntryOfNode&)>& sets);

private:
    ImportDatabase& db_;
    std::string nodePath_;
    long long listIndex_;
    std::optional<EntryWrites> writes_;
};

// The fields of one element: each value read below it and written to
// nodePath[listIndex].key.
void copyFields(ImportDatabase& db, ConfigReader& reader, const ConfigReader::Scope& element,
                const KeyValueMap& defaults, const std::string& nodePath, long long listIndex,
                const std::vector<Field>& fields);

// A text read with getTextByPath: its default is the committed value of the
// same key in the default-value database.
struct TextByPath {
    std::string key;
    std::string xpath;  // below the base given to copyTextsByPath, ending in "/"
};

// For each row: value = getTextByPath (base + xpath, nodePath[defaultIndex].key),
// written to nodePath[listIndex].key.
void copyTextsByPath(ImportDatabase& db, ConfigReader& reader, const std::string& base,
                     const std::string& nodePath, long long listIndex, long long defaultIndex,
                     const std::vector<TextByPath>& rows);

// "node[index].key" and "node[index]".
std::string target(const std::string& nodePath, long long listIndex, const std::string& key);
std::string entry(const std::string& nodePath, long long listIndex);

// The map default of a key ("" when missing).
const std::string& mapDefault(const KeyValueMap& defaults, const std::string& key);

// The default map of list index 0 of a node.
KeyValueMap defaultMap(ImportDatabase& db, const std::string& nodePath);

// structsPerDevice / arraySize of a node name, 0 when the map lacks it.
int structsPerDevice(const ImportDatabase& db, const std::string& nodeName);
int arraySize(const ImportDatabase& db, const std::string& nodeName);

}  // namespace populate
