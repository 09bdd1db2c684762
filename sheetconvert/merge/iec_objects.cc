/*
 * Puts the signal tables' server and client objects into an IEC protocol element. mergeIecProtocol
 * first keeps copies of the template objects, then calls buildObjects once per side; that goes
 * through object kinds and channel indexes, turns each usable pair into a channel type and number,
 * and derives the object's id from them. The id decides between updating an element already there
 * and copying the template. Channels are checked against the capacities in the context, so those
 * must be complete beforehand.
 */
#include "sheetconvert/merge/iec_objects.h"

#include <memory>
#include <string>
#include <unordered_map>

#include "sheetconvert/merge/xml_edit.h"

namespace {

constexpr const char* kServerTemplateId = "0";
constexpr const char* kClientTemplateId = "1000000";
// Server ids stay below 27000, as types end at 26 and numbers have at most three digits, so the
// client range above 1000000 never meets them.
constexpr int64_t kClientIdBase = 1000000;

// What tells the two builders apart.
struct Builder {
    const SignalTables::ObjectTable& objects;
    xmlNodePtr objectTemplate;  // none: no new objects
    int64_t idBase;
    bool client;
};

// Owns detached deep copies, freed at the end of mergeIecProtocol. The struct itself must not be
// copied, or two destructors would free the same nodes.
struct Templates {
    xmlNodePtr server = nullptr;
    xmlNodePtr separator = nullptr;  // the text node after the server template
    xmlNodePtr client = nullptr;
    ~Templates() {
        for (xmlNodePtr node : {server, separator, client})
            if (node) xmlFreeNode(node);
    }
    // A later template replaces an earlier one, so the last in the element counts. A null node
    // empties the slot: a separator left from an earlier server template is dropped when the new
    // one has no text after it.
    static void keep(xmlNodePtr& slot, xmlNodePtr node) {
        if (slot) xmlFreeNode(slot);
        slot = node ? xmlCopyNode(node, 1) : nullptr;
    }
};

// The protocol element's children by their id text; the first in document
// order wins, as a search from the start would find it.
std::unordered_map<std::string, xmlNodePtr> childrenById(xmlNodePtr protocol) {
    std::unordered_map<std::string, xmlNodePtr> byId;
    for (xmlNodePtr child : ElementChildren(protocol))
        if (auto id = attributeText(child, "id")) byId.emplace(*id, child);
    return byId;
}

void setAttribute(xmlNodePtr element, const char* name, int64_t value) {
    std::string text = std::to_string(value);
    xmlSetProp(element, reinterpret_cast<const xmlChar*>(name),
               reinterpret_cast<const xmlChar*>(text.c_str()));
}

void writeFields(xmlNodePtr object, int kind, const SignalTables::ObjectFields& values,
                 const Builder& builder, MergeContext& context) {
    const auto& seen = context.tables.kindColumnSeen[kind];
    for (xmlNodePtr child : ElementChildren(object)) {
        context.log.printf("lev %s  ", reinterpret_cast<const char*>(child->name));
        // Stays empty when the child is unknown or its column was not seen; the element then keeps
        // the text it has.
        std::optional<std::string> text;
        if (isNamed(child, "asdu") && seen[kObjectAsdu]) text = std::to_string(values[kObjectAsdu]);
        else if (isNamed(child, "ioa") && seen[kObjectIoa]) text = std::to_string(values[kObjectIoa]);
        else if (isNamed(child, "type") && seen[kObjectIecType])
            text = std::to_string(values[kObjectIecType]);
        else if (isNamed(child, "linkUse") && seen[kObjectLinkMask])
            text = std::to_string(values[kObjectLinkMask]);
        else if (isNamed(child, "blocked") && seen[kObjectBlocked])
            // Blocked on every link: the four server link bits, all 32 client bits.
            text = values[kObjectBlocked] != 1 ? "0" : builder.client ? "4294967295" : "15";
        if (text) setElementText(child, *text);
    }
    context.log.printf("\n");
}

void buildObjects(xmlNodePtr protocol, const Builder& builder, xmlNodePtr separator,
                  MergeContext& context) {
    const SignalTables& tables = context.tables;
    auto byId = childrenById(protocol);
    for (int kind = 1; kind <= kLastObjectKind; ++kind) {
        if (!tables.kindColumnSeen[kind][0]) continue;
        int channels = kind <= 8 ? kInputChannelCount : kRelayChannelCount;
        for (int j = 0; j < channels; ++j) {
            const SignalTables::ObjectFields& values = builder.objects[j + 1][kind];
            int type = channelTypeOf(kind, builder.objects[j + 1][kind][kObjectDouble] != 0);
            // The tables count channels from 1, j from 0. An object needs an ASDU or a link mask:
            // one of the two being nonzero is enough.
            if (!checkChannelCapacity(type, j, context) || !tables.channelInUse[j + 1] ||
                (values[kObjectAsdu] == 0 && values[kObjectLinkMask] == 0))
                continue;
            int number = channelNumberOf(type, j);
            // Index 40 of type 10 has number 57, giving id 10057 on the server side and 1010057 on
            // the client side. Numbers stay below 1000, so the ids of two types cannot run into
            // each other.
            int64_t id = builder.idBase + int64_t{type} * 1000 + number;
            auto found = byId.find(std::to_string(id));
            xmlNodePtr object = found == byId.end() ? nullptr : found->second;
            bool made = false;
            if (!object) {
                if (!builder.objectTemplate) continue;
                object = xmlDocCopyNode(builder.objectTemplate, protocol->doc, 1);
                if (!object) continue;
                made = true;
            }
            setAttribute(object, "id", id);
            setAttribute(object, "channelNr", number);
            setAttribute(object, "channelTyp", type);
            writeFields(object, kind, values, builder, context);
            if (made) {
                xmlAddChild(protocol, object);
                byId.emplace(std::to_string(id), object);
            }
            // xmlAddChild can merge a text node into a text node before it and free the one passed
            // in, so the copy must not be used afterwards.
            if (separator) xmlAddChild(protocol, xmlDocCopyNode(separator, protocol->doc, 1));
        }
    }
}

// Device blocks are half open: with start 40 and size 16, indexes 40 to 55 match and 56 does not;
// size 0 matches nothing.
bool within(int j, const int (&starts)[kDeviceCount], const int (&sizes)[kDeviceCount]) {
    for (int device = 0; device < kDeviceCount; ++device)
        if (j >= starts[device] && j < starts[device] + sizes[device]) return true;
    return false;
}

}  // namespace

int channelTypeOf(int kind, bool doubleSet) {
    switch (kind) {
    case kKindUndelayed: return doubleSet ? 13 : 1;
    case kKindDelayed: return 2;
    case kKindUnacknowledged: return 3;
    case kKindAcknowledged: return 4;
    case kKindStatus: return 5;
    case kKindStatusSet: return 22;
    case kKindInputSet: return 21;
    case kKindRelay: return 10;
    case kKindRelaySet: return doubleSet ? 26 : 25;
    default: return 0;
    }
}

int channelNumberOf(int type, int j) {
    switch (type) {
    // Each block of 40 relays takes 48 numbers, the first 8 left out: j 0 to 39 give 9 to 48, and
    // j 40 gives 40 + 8 + 9 = 57.
    case 10:
    case 25: return j + (j / 40) * 8 + 9;
    case 13: return j / 2 + 1;
    // Half the relay scheme, one number for two relays: j 38 gives 24, j 40 gives 20 + 4 + 5 = 29.
    case 26: return j / 2 + (j / 40) * 4 + 5;
    default: return j + 1;
    }
}

bool checkChannelCapacity(int type, int j, const MergeContext& context) {
    int inputs[kDeviceCount], relays[kDeviceCount];
    for (int device = 0; device < kDeviceCount; ++device) {
        inputs[device] = context.capacity[device].inputs;
        relays[device] = context.capacity[device].relays;
    }
    const int inputStarts[kDeviceCount] = {0, 48, 96, 144};
    const int relayStarts[kDeviceCount] = {0, 40, 80, 120};
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 21: case 22:
        return within(j, inputStarts, inputs);
    // A double signal covers two neighbouring indexes and is held by the even one; the odd one
    // yields no object of its own.
    case 13: return within(j, inputStarts, inputs) && j % 2 == 0;
    case 10: case 25: return within(j, relayStarts, relays);
    case 26: return within(j, relayStarts, relays) && j % 2 == 0;
    default: return false;
    }
}

void mergeIecProtocol(xmlNodePtr protocol, MergeContext& context) {
    Templates templates;
    // All templates are gathered before anything is built, because buildObjects appends to this
    // same child list.
    for (xmlNodePtr child : ElementChildren(protocol)) {
        auto id = attributeText(child, "id");
        context.log.printf("L2: %s", reinterpret_cast<const char*>(child->name));
        if (id) context.log.printf("; %s = %s  ", "id", id->c_str());
        context.log.printf("\n");
        if (isNamed(child, "iecObjekt") && id == kServerTemplateId) {
            Templates::keep(templates.server, child);
            xmlNodePtr next = child->next;
            Templates::keep(templates.separator, next && next->type == XML_TEXT_NODE ? next : nullptr);
        } else if (isNamed(child, "clientIecObjekt") && id == kClientTemplateId) {
            Templates::keep(templates.client, child);
        }
    }
    buildObjects(protocol, Builder{context.tables.serverObjects, templates.server, 0, false},
                 templates.separator, context);
    buildObjects(protocol, Builder{context.tables.clientObjects, templates.client, kClientIdBase, true},
                 templates.separator, context);
}
