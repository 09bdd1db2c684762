/*
 * Builds the node-format XML as one string and then writes it. exportNodeFormat has
 * selectExportNodes fill the node list and the map of rows, and nodeFormatXml joins the two by
 * nodeId. The whole document exists in memory before writeExportFile is called, so a failure while
 * reading or escaping touches no file. The database must already be open, since nothing here opens
 * it.
 */
#include "export/node_format.h"

#include <cstdio>
#include <algorithm>
#include <optional>

#include "common/clock.h"
#include "common/text_error.h"
#include "configdb/list_rule.h"
#include "export/export_failure.h"
#include "export/export_options.h"
#include "export/output_file.h"
#include "export/progress.h"
#include "export/xml_escape.h"

namespace {

// An XML namespace name: parsers compare it as text, so it must stay exactly as it is.
const char* const kInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

}  // namespace

std::string exportDate() {
    std::tm now{};
    int milliseconds = 0;
    systemClock().localTime(now, milliseconds);
    char text[64];
    // A tm counts years from 1900 and months from 0, so a year of 126 and a month of 0 print as
    // 2026-01.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900,
                  now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    return text;
}

std::string nodeFormatXml(const std::vector<StructNodeInfo>& nodes, const NodeItemMap& items,
                          const std::string& date) {
    std::string x;
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<!-- generated on " + date + " by " + kEmittraName + ", " + kEmittraVersion + " -->\n";
    x += std::string("<Config xmlns:xsi=\"") + kInstanceNamespace +
         "\" type=\"ZEL_2020\" xsi:noNamespaceSchemaLocation=\"ZELConfigParameter_v200.xsd\">\n";
    x += "   <SchemaVersion>v2.00.00</SchemaVersion>\n";
    // Stands in for a node that has no entry in the map; such a node is still written, as an
    // element without any struct.
    static const std::vector<NodeItem> kNoRows;
    for (const auto& node : nodes) {
        x += "      <node name= \"" + node.nodeName + "\" path=\"" + node.nodePath + "\">\n";
        const auto found = items.find(node.nodeId);
        const std::vector<NodeItem>& rows = found == items.end() ? kNoRows : found->second;
        // Ascending list indexes; rows of one index keep the database's order.
        std::vector<const NodeItem*> sorted;
        // Only pointers are sorted, so the caller's rows keep their order and no text is copied.
        for (const auto& row : rows) sorted.push_back(&row);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const NodeItem* a, const NodeItem* b) { return a->listIndex < b->listIndex; });
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const int32_t index = sorted[i]->listIndex;
            // A struct opens at the first row of an index and closes after its last one: sorted
            // indexes 0, 0, 2 give one struct for 0 with two pairs, then one for 2. This works
            // only because equal indexes stand next to each other.
            if (i == 0 || sorted[i - 1]->listIndex != index)
                x += "         <struct listIndex= \"" + std::to_string(index) + "\">\n";
            const NodeItem& row = *sorted[i];
            // The message gives only the node and the index, since the key itself is the text that
            // XML cannot carry.
            requireXmlText(row.key, [&] {
                return "a key of " + node.nodePath + "[" + std::to_string(index) + "]";
            });
            const auto place = [&] { return storedPlace(node.nodePath, index, row.key); };
            x += "            <key-value-pair>\n";
            x += "               <key>" + xmlEscape(row.key) + "</key>\n";
            x += "               <value>" + escapeStoredValue(row.value, place) + "</value>\n";
            x += "            </key-value-pair>\n";
            if (i + 1 == sorted.size() || sorted[i + 1]->listIndex != index) x += "         </struct>\n";
        }
        x += "      </node>\n";
    }
    x += "</Config>\n";
    return x;
}

void exportNodeFormat(ConfigDatabase& db, const std::string& selection,
                      const std::string& outputFile, ExportFile kind) {
    // Stands outside the try below, so a refused device stays a TextError instead of becoming an
    // "error in database" line. A text that is neither a known word nor a number gives no value
    // here and fails later in selectExportNodes.
    if (const std::optional<int64_t> device = selectedDevice(selection)) requireDeviceIndex(*device);
    std::vector<StructNodeInfo> nodes;
    NodeItemMap items;
    std::vector<std::string> leftOut;
    std::string document;
    try {
        selectExportNodes(db, selection, nodes, items, &leftOut);
        document = nodeFormatXml(nodes, items, exportDate());
    } catch (const TextError& error) {
        throw ExportFailure("error in database: " + error.message());
    }
    // Reached only once the whole document has been built; a failure above ends the export without
    // these lines.
    for (const std::string& line : leftOut) progress(line);
    writeExportFile(outputFile, document, kind);
}
