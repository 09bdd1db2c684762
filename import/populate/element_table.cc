/*
 * Turns tables of fields into pending database writes. populateElementList reads the default map
 * of a node once, then selects one file element per entry and hands it to copyFields, where
 * valueOf converts each field and EntryOfNode gathers the results until the entry is complete or a
 * read fails. The small builders at the top only fill in Field records, whose paths mean something
 * different for each conversion. copyTextsByPath is a separate route: it takes defaults by path
 * instead of from a map and writes each value on its own.
 */
#include "import/populate/element_table.h"

#include <iostream>
#include <optional>
#include <utility>

#include "common/conversions.h"
#include "import/config_reader.h"
#include "import/import_database.h"
#include "import/step_timer.h"

namespace populate {

Field text(const std::string& key) { return {key, Conversion::Text, {}}; }
Field textAt(const std::string& key, const std::string& path) {
    return {key, Conversion::Text, {path}};
}
// The position of a path in the list decides its bit, so at most 32 paths fit the 32-bit mask.
Field flagMask(const std::string& key, std::vector<std::string> paths) {
    return {key, Conversion::FlagMask, std::move(paths)};
}
Field seededMask(const std::string& key, std::vector<std::string> paths) {
    return {key, Conversion::SeededMask, std::move(paths)};
}
// paths[0] carries the value itself here, not a path.
Field constant(const std::string& key, const std::string& value) {
    return {key, Conversion::Constant, {value}};
}
Field joinedLabel(const std::string& key, const std::string& first, const std::string& second) {
    return {key, Conversion::JoinedLabel, {first, second}};
}

// Indexes run from firstIndex, so a count of 2 from 3 gives indexes 3 and 4. The XPath compares
// the index as a number and the type as text.
std::vector<std::string> indexedFunctions(const std::string& type, int count, int firstIndex) {
    std::vector<std::string> paths;
    for (int i = firstIndex; i < firstIndex + count; ++i)
        paths.push_back("function[@type=\"" + type + "\" and @index=" + std::to_string(i) +
                        "]/enabled/");
    return paths;
}

std::string function(const std::string& type) {
    return "function[@type=\"" + type + "\"]/enabled/";
}

std::vector<Field> textsNamedAsKeys(const std::vector<std::string>& keys) {
    std::vector<Field> fields;
    for (const std::string& key : keys) fields.push_back(text(key));
    return fields;
}

std::string target(const std::string& nodePath, long long listIndex, const std::string& key) {
    return entry(nodePath, listIndex) + "." + key;
}

std::string entry(const std::string& nodePath, long long listIndex) {
    return nodePath + "[" + std::to_string(listIndex) + "]";
}

// The reference points into the map or at a static empty string, so the map must outlive its use;
// don't pass a temporary one.
const std::string& mapDefault(const KeyValueMap& defaults, const std::string& key) {
    static const std::string none;
    auto it = defaults.find(key);
    return it == defaults.end() ? none : it->second;
}

KeyValueMap defaultMap(ImportDatabase& db, const std::string& nodePath) {
    KeyValueMap map;
    db.defaultValues().getKeyValuesByPath(entry(nodePath, 0), map);
    return map;
}

namespace {

// A name the map lacks counts as 0, so a loop over its entries doesn't run and nothing is written.
int countOf(const std::map<std::string, int32_t>& sizes, const std::string& nodeName) {
    auto it = sizes.find(nodeName);
    return it == sizes.end() ? 0 : it->second;
}

// Bit k-1 for every element k whose text is exactly "1".
uint32_t maskBits(ConfigReader& reader, const ConfigReader::Scope& element,
                  const std::vector<std::string>& paths, const std::string& firstDefault) {
    // Only path 0 falls back to the map default, and only a default of exactly "1" sets its bit: a
    // default of "5" with no elements present gives 0, not 5.
    uint32_t bits = 0;
    for (std::size_t k = 0; k < paths.size(); ++k)
        if (reader.getTextOrDefault(element, paths[k], k == 0 ? firstDefault : "0") == "1")
            bits |= 1u << k;
    return bits;
}

std::string valueOf(ConfigReader& reader, const ConfigReader::Scope& element,
                    const KeyValueMap& defaults, const Field& field) {
    switch (field.conversion) {
    case Conversion::Text: {
        const std::string path = field.paths.empty() ? field.key + "/" : field.paths[0];
        return reader.getTextOrDefault(element, path, mapDefault(defaults, field.key));
    }
    case Conversion::FlagMask:
        return std::to_string(maskBits(reader, element, field.paths, mapDefault(defaults, field.key)));
    case Conversion::SeededMask: {
        // The seed is converted before any element is read, so a default without a number throws
        // first. A seed of 5 with only element 2 on gives 5 | 2 = 7.
        const uint32_t seed = toUInt32(mapDefault(defaults, field.key));
        return std::to_string(seed | maskBits(reader, element, field.paths, "0"));
    }
    case Conversion::Constant:
        return field.paths[0];
    case Conversion::JoinedLabel: {
        std::string label =
            reader.getTextOrDefault(element, field.paths[0], mapDefault(defaults, "labelname1"));
        const std::string second =
            reader.getTextOrDefault(element, field.paths[1], mapDefault(defaults, "labelname2"));
        if (!second.empty()) label += "\\" + second;
        return label;
    }
    }
    return "";
}

}  // namespace

int structsPerDevice(const ImportDatabase& db, const std::string& nodeName) {
    return countOf(db.structsPerDeviceByName(), nodeName);
}

int arraySize(const ImportDatabase& db, const std::string& nodeName) {
    return countOf(db.arraySizeByName(), nodeName);
}

ConfigReader::Scope elementOf(ConfigReader& reader, const ElementList& list, int id) {
    const bool ext = list.idForm == IdForm::QuotedExtFrom3 && id >= 3;
    return reader.selectElementById(list.elementPath + (ext ? "Ext" : ""), list.idAttribute, id,
                                    list.idForm == IdForm::Number);
}

void copyFields(ImportDatabase& db, ConfigReader& reader, const ConfigReader::Scope& element,
                const KeyValueMap& defaults, const std::string& nodePath, long long listIndex,
                const std::vector<Field>& fields) {
    EntryOfNode entry(db, nodePath, listIndex);
    // valueOf runs before set is entered, so when the first read fails the node has not even been
    // looked up and there is nothing to finish.
    entry.write([&](EntryOfNode& writes) {
        for (const Field& field : fields) writes.set(field.key, valueOf(reader, element, defaults, field));
    });
}

EntryOfNode::EntryOfNode(ImportDatabase& db, const std::string& nodePath, long long listIndex)
    : db_(db), nodePath_(nodePath), listIndex_(listIndex) {}

void EntryOfNode::set(const std::string& key, const std::string& value) {
    // The node lookup waits for the first value, and later values of the entry reuse the same
    // EntryWrites. An entry with no fields touches nothing.
    if (!writes_) writes_.emplace(db_, db_.getNodeId(nodePath_), std::to_string(listIndex_), kStatePending);
    writes_->set(key, value);
}

void EntryOfNode::write(const std::function<void(EntryOfNode&)>& sets) {
    try {
        sets(*this);
    } catch (...) {
        // What was set before the failure stays written, as value by value.
        if (writes_) writes_->finish();
        // Finishing the rows doesn't hide the failure: the original exception goes on to the
        // caller, and the remaining fields and entries are skipped.
        throw;
    }
    if (writes_) writes_->finish();
}

void populateElementList(ImportDatabase& db, ConfigReader& reader, int device,
                         const ElementList& list) {
    // Leaving before the timer is made keeps a refused list out of the log.
    if (list.gated && !db.hasWriteAccess(list.nodePath)) return;
    StepTimer timer(list.member);
    if (!list.populatingLine.empty()) std::cout << list.populatingLine << "\n";
    const KeyValueMap defaults = defaultMap(db, list.nodePath);
    const long long m = structsPerDevice(db, list.nodeName);
    // With m = 12, entry 0 of device 2 goes to index 24 and is read from id 1. m is a long long so
    // that device * m is not computed as int. When m is 0, only the log lines appear.
    for (long long o = 0; o < m; ++o)
        copyFields(db, reader, elementOf(reader, list, static_cast<int>(o + 1)), defaults, list.nodePath,
                   device * m + o, list.fields);
    timer.finish();
}

void copyTextsByPath(ImportDatabase& db, ConfigReader& reader, const std::string& base,
                     const std::string& nodePath, long long listIndex, long long defaultIndex,
                     const std::vector<TextByPath>& rows) {
    // The base is selected once for all rows. Defaults come from defaultIndex while values go to
    // listIndex, so the two may differ.
    const ConfigReader::Scope element = reader.selectElements(base);
    for (const TextByPath& row : rows) {
        const std::string value =
            reader.getTextByPath(element, row.xpath, target(nodePath, defaultIndex, row.key));
        db.setValueByPath(target(nodePath, listIndex, row.key), value, kStatePending);
    }
}

}  // namespace populate
