// The IEC 60870-5-101/104 links and objects of device 0's file. Keys have
// two names: the XML element (or attribute) and the database key, under
// which the defaults are looked up. Element texts default to the map default
// of list index 0; attributes to the default-value database's value of the
// same key at list index 0. No "Start: " or timing lines: populate times the
// five members as one section.
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "configdb/list_rule.h"
#include "import/config_reader.h"
#include "import/import_database.h"
#include "import/populate/element_table.h"
#include "import/populate_members.h"

using namespace populate;

namespace {

const std::string kProtocol = "/Config/protocols/protocol[@type=\"IEC101-104\"]/";

struct Attribute {
    std::string key;
    std::string element;  // "" for an attribute of the base element itself
    std::string attribute;
};

void copyAttributes(ImportDatabase& db, ConfigReader& reader, const ConfigReader::Scope& base,
                    const std::string& nodePath, long long listIndex,
                    const std::vector<Attribute>& attributes) {
    EntryOfNode entry(db, nodePath, listIndex);
    entry.write([&](EntryOfNode& writes) {
        for (const Attribute& a : attributes) {
            const std::string path = (a.element.empty() ? "" : a.element + "/") + "@" + a.attribute;
            writes.set(a.key, reader.getAttributeByPath(base, path, target(nodePath, 0, a.key)));
        }
    });
}

// The write-right gate and the member's line; false when skipped.
bool open(ImportDatabase& db, const std::string& nodePath, const char* what) {
    if (!db.hasWriteAccess(nodePath)) return false;
    std::cout << "   Populating IEC80670 - " << what << "\n";
    return true;
}

ConfigReader::Scope link(ConfigReader& reader, const char* element, long long number) {
    return reader.selectElementById(kProtocol + element, "linkId", static_cast<int>(number), true);
}

const std::vector<Field>& serverLinkElements() {
    static const std::vector<Field> fields = {
        textAt("linkType", "linkTyp/"),
        textAt("ipAddress", "ipAddress/"),
        textAt("port", "port/"),
        textAt("redundanceGroup", "redundanceGroup/"),
        textAt("linkErrTimeout", "linkErrTimeout/"),
        textAt("linkAddress", "linkAdr/"),
        textAt("asduAddress", "asduAdr/"),
        textAt("originatorAddress", "originatorAdr/"),
        textAt("ioaAddress", "ioaAdr/"),
        textAt("singleCharacterAcknowledge", "singleCharQuit/"),
        textAt("unacknowledgedTelegrams", "unquitCount/"),
        textAt("maxFollowingObjects", "objectCount/"),
        textAt("resetCountRepBuf", "resetCountRepBuf/"),
        textAt("resetCountRepBufActive", "resetCountRepBufAct/"),
        textAt("dataClass", "dataClass/"),
        textAt("linkNormMask", "linkNorm/"),
        textAt("linkConfirmTimeout", "linkConfirmTimeout/"),
        textAt("acknowledgeSeqTimeoutT1", "quitSeqTimeoutT1/"),
        textAt("testTelTimeoutT3", "testTelTimeoutT3/"),
        textAt("iecMessageTime", "iecMessageTime/"),
        textAt("setTimeLink", "setTimeLink/"),
    };
    return fields;
}

const std::vector<Attribute>& serverLinkAttributes() {
    static const std::vector<Attribute> attributes = {
        {"linkAddressLength", "linkAdr", "length"},
        {"asduAddressLength", "asduAdr", "length"},
        {"asduAddressPerLink", "asduAdr", "linkAsduAkt"},
        {"originatorAddressActive", "originatorAdr", "length"},
        {"originatorAddressPerLink", "originatorAdr", "orgAdrAkt"},
        {"ioaAddressLength", "ioaAdr", "length"},
    };
    return attributes;
}

const std::vector<Field>& objectElements() {
    static const std::vector<Field> fields = {
        text("asdu"),
        text("ioa"),
        text("type"),
        text("originator"),
        text("linkUse"),
        text("blocked"),
        text("pulse"),
        textAt("changeDoubleToSingleCommand", "cangeDoubleSingle/"),
        textAt("spontaneousCause", "spontUrs/"),
        textAt("timeCycleCause", "timeZykUrs/"),
        textAt("backgroundScanCause", "backScUrs/"),
        textAt("GQActive", "GAaktiv/"),
        textAt("GQGroup", "GAgroup/"),
        text("mask"),
    };
    return fields;
}

struct ObjectList {
    const char* nodePath;
    const char* element;  // under the protocol element
    const char* skipId;
    const char* what;     // of the populating line
};

const ObjectList kServerObjects = {"/protocols/IEC60870_serverObjects", "iecObjekt", "0", "server objects"};
const ObjectList kClientObjects = {"/protocols/IEC60870_clientObjects", "clientIecObjekt", "1000000",
                                   "client objects"};

// The objects that take a list index, in document order, with their ids:
// those whose id is not the skip value.
std::vector<std::pair<ConfigReader::Scope, std::string>> takenObjects(ConfigReader& reader,
                                                                      const ObjectList& list, int n) {
    std::vector<std::pair<ConfigReader::Scope, std::string>> taken;
    for (int p = 1; p <= n; ++p) {
        ConfigReader::Scope object = reader.selectElementAt(kProtocol + list.element, p);
        std::string id = reader.getAttributeByPath(object, "@id", target(list.nodePath, 0, "id"));
        if (id != list.skipId) taken.emplace_back(std::move(object), std::move(id));
    }
    return taken;
}

// Objects are taken by position; those whose id is the skip value take no
// list index. The entries beyond the last object written are marked for
// deletion afterwards, so that objects an earlier import stored there go at
// the commit (and come back at a revert); an entry whose committed id is the
// skip value is the installation's template and stays as committed, without
// the objects an earlier import left pending there.
void populateObjects(ImportDatabase& db, ConfigReader& reader, const ObjectList& list) {
    if (!open(db, list.nodePath, list.what)) return;
    const std::string nodePath = list.nodePath;
    const int n = reader.countNodes(kProtocol + list.element);
    std::cout << "      Objects: " << n << "\n" << std::flush;
    const KeyValueMap defaults = defaultMap(db, nodePath);
    long long k = 0;
    for (const auto& [object, id] : takenObjects(reader, list, n)) {
        db.setValueByPath(target(nodePath, k, "id"), id, kStatePending);
        copyAttributes(db, reader, object, nodePath, k,
                       {{"channelNr", "", "channelNr"}, {"channelType", "", "channelTyp"}});
        copyFields(db, reader, object, defaults, nodePath, k, objectElements());
        ++k;
    }
    db.markEntriesForDeletion(db.getNodeId(nodePath), std::to_string(k), "id", list.skipId);
}

}  // namespace

void populateIEC60870ServerLinks(ImportDatabase& db, ConfigReader& reader) {
    const std::string node = "/protocols/IEC60870_serverLinks";
    if (!open(db, node, "server links")) return;
    const KeyValueMap defaults = defaultMap(db, node);
    for (long long l = 0; l < 4; ++l)
        copyFields(db, reader, link(reader, "link", l + 1), defaults, node, l, serverLinkElements());
    for (long long l = 0; l < 4; ++l)
        copyAttributes(db, reader, link(reader, "link", l + 1), node, l, serverLinkAttributes());
}

void populateIEC60870ClientLinksGeneral(ImportDatabase& db, ConfigReader& reader) {
    const std::string node = "/protocols/IEC60870_clientLinksGeneral";
    if (!open(db, node, "client links general")) return;
    const ConfigReader::Scope base = link(reader, "clientLink", 1);
    copyFields(db, reader, base, defaultMap(db, node), node, 0, {
        textAt("linkErrorTimeout", "linkErrTimeout/"),
        textAt("originatorAddress", "originatorAdr/"),
        textAt("maxFollowingObjects", "objectCount/"),
        textAt("acknowledgeSeqTimeoutT1", "quitSeqTimeoutT1/"),
        textAt("acknowledgeTimeoutT2", "doQuitTimeoutT2/"),
        textAt("testTelTimeoutT3", "testTelTimeoutT3/"),
        textAt("GQCycleTime", "GaZyklTime/"),
        textAt("GQElapsedTime", "GaElapsedTime/"),
        textAt("GQErrorActive", "GaErroAktiv/"),
        textAt("reportCycleTime", "MeldeZykTime/"),
    });
    copyAttributes(db, reader, base, node, 0, {
        {"originatorAddressActive", "originatorAdr", "length"},
        {"originatorAddressPerLink", "originatorAdr", "orgAdrAkt"},
    });
}

void populateIEC60870ClientLinksPerLink(ImportDatabase& db, ConfigReader& reader) {
    const std::string node = "/protocols/IEC60870_clientLinksPerLink";
    if (!open(db, node, "client links per link")) return;
    const KeyValueMap defaults = defaultMap(db, node);
    const std::vector<Field> fields = {
        textAt("linkType", "linkTyp/"), text("ipAddress"), text("port")};
    for (long long l = 0; l < 32; ++l)
        copyFields(db, reader, link(reader, "clientLink", l + 1), defaults, node, l, fields);
}

void populateIEC60870ServerObjects(ImportDatabase& db, ConfigReader& reader) {
    populateObjects(db, reader, kServerObjects);
}

void populateIEC60870ClientObjects(ImportDatabase& db, ConfigReader& reader) {
    populateObjects(db, reader, kClientObjects);
}

void requireIecObjectsInRange(ImportDatabase& db, ConfigReader& reader) {
    for (const ObjectList* list : {&kServerObjects, &kClientObjects}) {
        if (!db.hasWriteAccess(list->nodePath)) continue;
        const int n = reader.countNodes(kProtocol + list->element);
        const std::size_t taken = takenObjects(reader, *list, n).size();
        const std::optional<StructNodeInfo> node = findStructNode(db, list->nodePath);
        if (taken > 0 && node) requireListIndex(*node, static_cast<int64_t>(taken) - 1);
    }
}
