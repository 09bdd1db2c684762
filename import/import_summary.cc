/*
 * Builds the summary text in two steps, first collecting the members that are set, then joining
 * them, so no separator depends on which ones are present.
 */
#include "import/import_summary.h"

std::string ImportSummary::text() const {
    std::vector<std::string> members;
    if (!version.empty()) members.push_back("\"version\": \"" + version + "\"");
    if (system) members.push_back("\"system\": 1");
    if (cid) members.push_back("\"cid\": 1");
    if (!devices.empty()) {
        std::string list = "\"devices\": [";
        for (std::size_t i = 0; i < devices.size(); ++i) {
            if (i) list += ", ";
            list += "{\"nr\": " + devices[i].nr + ", \"deviceType\": " +
                    std::to_string(devices[i].deviceType) + ", \"extendedDeviceType\": " +
                    std::to_string(devices[i].extendedDeviceType) + "}";
        }
        members.push_back(list + "]");
    }
    std::string text = "{";
    // The first member gets no comma: system and cid alone give {"system": 1,"cid": 1}.
    for (std::size_t i = 0; i < members.size(); ++i) text += (i ? "," : "") + members[i];
    return text + "}";
}
