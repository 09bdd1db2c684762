/*
 * Carries the values for one device from SignalTables into the elements of its XML tree. The three
 * merge functions walk the reports, logic objects and relays, find each entry by element name and
 * id, and set the text of matching elements. Inputs and relays need an in-use mark and, per field,
 * a seen column; otherwise the text already in the tree stays. Rule tables tie element names to
 * fields and limits, and the MergeContext passed along brings the tables, the device number and
 * the log.
 */
#include "sheetconvert/merge/channel_merge.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/log_text.h"
#include "sheetconvert/merge/xml_edit.h"

namespace {

// libxml2 keeps names as unsigned xmlChar; the cast makes them fit "%s". The text still belongs to
// the node.
const char* name(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }

// How a field's value reaches its element: written only within [low, high]
// (kOnly), or cut to [low, high] (kCut).
enum class Bound { kOnly, kCut };

struct ValueRule {
    const char* element;
    int field;  // the column seen and the value
    Bound bound;
    int low;
    int high;
};

// An empty result means that the element is left as it is. An edge value 4 under kOnly 0 to 3
// gives nothing; a debounce time of 1500 under kCut 0 to 1000 gives 1000. A kCut rule always gives
// a value, which mergeRelays relies on.
std::optional<int> ruled(const ValueRule& rule, int value) {
    if (rule.bound == Bound::kCut) return std::clamp(value, rule.low, rule.high);
    if (value < rule.low || value > rule.high) return std::nullopt;
    return value;
}

// Direct children of a report element.
const ValueRule kReportValues[] = {
    {"reporting-type", kInputOperation, Bound::kOnly, 0, 1},
    {"reporting-principle", kInputNormallyClosed, Bound::kOnly, 0, 1},
    {"report-active", kInputActive, Bound::kOnly, 0, 1},
    {"inout", kInputType, Bound::kOnly, 0, 255},
    {"hornActivation", kInputHorn, Bound::kOnly, 0, 2},
};

// sequenceActivation elements by their sequenceActivationId 1 to 3.
const int kSequenceFields[] = {kInputCollectiveReport1, kInputCollectiveReport2,
                               kInputCollectiveReport3};

// Children of the debounce, delay and deflutter elements.
struct TimingRule {
    const char* parent;
    const char* child;  // "time", or "edge" and "count" under any of the three
    // mergeTiming reads just the field and limits from it; the element is matched by `child`.
    ValueRule rule;
};
// "time" appears three times with different fields, so the parent must decide; a null parent
// accepts all three. The delay limit leaves room for the coded form: 45 s is stored as 32768 + 45
// = 32813.
const TimingRule kTimingValues[] = {
    {"debounce", "time", {"time", kInputDebounceTime, Bound::kCut, 0, 1000}},
    {"delay", "time", {"time", kInputResponseDelay, Bound::kCut, 0, 65535}},
    {"deflutter", "time", {"time", kInputDeflutterTime, Bound::kCut, 0, 65535}},
    {nullptr, "edge", {"edge", kInputEdge, Bound::kOnly, 0, 3}},
    {nullptr, "count", {"count", kInputDeflutterNumber, Bound::kCut, 0, 255}},
};

// Children of a relais element; "function" holds the value in its "enabled".
const ValueRule kRelayValues[] = {
    {"input", kRelayInput, Bound::kCut, 0, 48},
    {"active", kRelayActive, Bound::kCut, INT32_MIN, INT32_MAX},
    {"invert", kRelayInverted, Bound::kCut, INT32_MIN, INT32_MAX},
    {"paralell", kRelayOutputParallel, Bound::kCut, INT32_MIN, INT32_MAX},
    {"wipedelay", kRelayPulseLength, Bound::kCut, INT32_MIN, INT32_MAX},
    {"function", kRelayIecInterface, Bound::kCut, INT32_MIN, INT32_MAX},
};

void writeNumber(xmlNodePtr element, int value) { setElementText(element, std::to_string(value)); }

void mergeTiming(xmlNodePtr parent, int input, const std::array<int32_t, kLastInputField + 1>& values,
                 MergeContext& context) {
    for (xmlNodePtr child : ElementChildren(parent)) {
        for (const TimingRule& timing : kTimingValues) {
            if (timing.parent && !isNamed(parent, timing.parent)) continue;
            if (!isNamed(child, timing.child) || !context.tables.inputColumnSeen[timing.rule.field])
                continue;
            if (auto value = ruled(timing.rule, values[timing.rule.field])) {
                writeNumber(child, *value);
                // `parent` is the timing element here, so the report's name is written as a
                // literal.
                context.log.printf("L5: %s %d; %s; %s = %d \n", "report", input, name(parent),
                                   name(child), *value);
            }
        }
    }
}

// Needs an input number already checked by mergeReports, as it indexes the tables without a test
// of its own.
void mergeReport(xmlNodePtr report, int input, MergeContext& context) {
    const SignalTables& tables = context.tables;
    const int device = context.device;
    const auto& values = tables.inputProperties[device][input];
    for (xmlNodePtr child : ElementChildren(report)) {
        for (const ValueRule& rule : kReportValues) {
            if (!isNamed(child, rule.element) || !tables.inputColumnSeen[rule.field]) continue;
            if (auto value = ruled(rule, values[rule.field])) {
                writeNumber(child, *value);
                context.log.printf("L4: %s %d; %s = %d \n", name(report), input, name(child), *value);
            }
        }
        // Names and sequence activations do not fit kReportValues: several elements share one name
        // and differ in their id, which picks the field.
        if (isNamed(child, "labelname")) {
            auto id = idNumber(child, "labelnameId", 1, 2);
            if (!id || !tables.inputColumnSeen[*id == 1 ? kInputSignalName1 : kInputSignalName2])
                continue;
            const std::string& text =
                (*id == 1 ? tables.signalName1 : tables.signalName2)[device][input];
            setElementText(child, text);
            context.log.printf("L4: %s %d; %s %d = %s \n", name(report), input, name(child), *id,
                               clientTextForLog(text).c_str());
        } else if (isNamed(child, "sequenceActivation")) {
            auto id = idNumber(child, "sequenceActivationId", 1, 3);
            if (!id) continue;
            // Ids 1 to 3 become indexes 0 to 2; the range given to idNumber keeps the index inside
            // the table.
            int field = kSequenceFields[*id - 1];
            int value = values[field];
            if (!tables.inputColumnSeen[field] || (value != 0 && value != 1)) continue;
            writeNumber(child, value);
            context.log.printf("L4: %s %d; %s %d = %d \n", name(report), input, name(child), *id,
                               value);
        } else if (isNamed(child, "debounce") || isNamed(child, "delay") ||
                   isNamed(child, "deflutter")) {
            mergeTiming(child, input, values, context);
        }
    }
}

}  // namespace

void mergeReports(xmlNodePtr reportCollection, MergeContext& context) {
    for (xmlNodePtr report : ElementChildren(reportCollection)) {
        if (!isNamed(report, "report")) continue;
        auto input = idNumber(report, "reportId", 1, kInputsPerDevice);
        // The id must be tested first, since it is the index into the in-use row. A report without
        // a usable id, or for an input not marked in use, keeps its contents.
        if (input && context.tables.inputInUse[context.device][*input])
            mergeReport(report, *input, context);
    }
}

// Texts are looked up by object number alone, not by device, so each device merged from the same
// tables gets the same text for an object.
void mergeLogicObjects(xmlNodePtr logicConf, MergeContext& context) {
    for (xmlNodePtr object : ElementChildren(logicConf)) {
        if (!isNamed(object, "logicObj")) continue;
        auto number = idNumber(object, "logicObjId", 1, kLogicObjectCount);
        if (!number || !context.tables.logicObjectInUse[*number]) continue;
        const std::string& text = context.tables.collectiveText[*number];
        setElementText(object, text);
        context.log.printf("L4: %s %d; %s\n", name(object), *number, text.c_str());
    }
}

void mergeRelays(xmlNodePtr relaisCardCollection, MergeContext& context) {
    const SignalTables& tables = context.tables;
    for (xmlNodePtr relay : ElementChildren(relaisCardCollection)) {
        if (!isNamed(relay, "relais")) continue;
        auto number = idNumber(relay, "relaisId", 1, kRelaysPerDevice);
        // applyCell marks a relay as in use before it checks the cell, so a relay whose cell
        // failed can still get past this line.
        if (!number || !tables.relayInUse[context.device][*number]) continue;
        const auto& values = tables.relayProperties[context.device][*number];
        for (xmlNodePtr child : ElementChildren(relay)) {
            for (const ValueRule& rule : kRelayValues) {
                if (!isNamed(child, rule.element) || !tables.relayColumnSeen[rule.field]) continue;
                // Dereferenced without a test because all rows of kRelayValues are kCut; a kOnly
                // row added there would need a check first. The rows from INT32_MIN to INT32_MAX
                // pass the value unchanged.
                int value = *ruled(rule, values[rule.field]);
                if (isNamed(child, "function")) {
                    // The value goes into the enabled children, not into the function element
                    // itself; without such a child nothing is written.
                    for (xmlNodePtr enabled : ElementChildren(child)) {
                        if (!isNamed(enabled, "enabled")) continue;
                        writeNumber(enabled, value);
                        context.log.printf("L4: %s %d; %s %s = %d \n", name(relay), *number,
                                           name(child), name(enabled), value);
                    }
                } else {
                    writeNumber(child, value);
                    context.log.printf("L4: %s %d; %s = %d \n", name(relay), *number, name(child),
                                       value);
                }
            }
        }
    }
}
