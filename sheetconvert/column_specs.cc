/*
 * Holds the tables of known headers for the input and the relay sheet and looks cell texts up in
 * them. The builders list the plain columns and let addIecColumns generate the block of server and
 * client columns that repeats for each object kind. A row found by findColumn then steers the
 * column handler through its family, target, kind, field and value, while its message goes into
 * the error line. The tables are built on first use and not changed afterwards.
 */
#include "sheetconvert/column_specs.h"

#include "sheetconvert/signal_tables.h"

namespace {

// The pieces join to one line: the label "debounce time" can end up as "Row: 7 column: debounce
// time reason: range failure".
std::string message(const std::string& label) { return " column: " + label + " reason: "; }

// `value` matters to the Edge and Choice families; the other input columns leave it 0. Kind 0 must
// stay below kKindRelay, or onRelaySheet would count these rows as relays.
ColumnSpec inputColumn(const char* header, Family family, int field, const char* label,
                       int value = 0) {
    return ColumnSpec{header, false, family, Target::Input, 0, field, value, message(label)};
}

ColumnSpec relayColumn(const char* header, Family family, int field, const char* label) {
    return ColumnSpec{header, false, family, Target::Relay, 0, field, 0, message(label)};
}

// The IEC columns of one object kind, named by its word W: server columns
// "W\nASDU" ..., client columns "client\nW\nASDU" ... and "client W link...".
void addIecColumns(std::vector<ColumnSpec>& columns, const std::string& word, int kind,
                   bool hasDouble) {
    auto server = [&](const std::string& suffix, Family family, int field,
                      const std::string& label, int value = 0) {
        columns.push_back(ColumnSpec{word + "\n" + suffix, false, family, Target::Server, kind,
                                     field, value, message(label)});
    };
    server("ASDU", Family::IecAddress, kObjectAsdu, word + " ASDU");
    server("IOA", Family::IecAddress, kObjectIoa, word + " IOA");
    server("IEC_Typ", Family::IecType, kObjectIecType,
           word + (kind == kKindUndelayed ? " IEC Type" : " IEC type"));
    // Link1 to Link4 carry the bits 0 to 3, which LinkMark ORs into one mask: marks under Link1
    // and Link3 give 1 + 4 = 5.
    for (int link = 1; link <= 4; ++link)
        server("Link" + std::to_string(link), Family::LinkMark, kObjectLinkMask,
               word + " Link" + std::to_string(link), link - 1);
    server("blocked", Family::ObjectMark, kObjectBlocked, word + " blocked");
    if (hasDouble) server("double", Family::DoubleMark, kObjectDouble, word + " double");

    // Takes the whole header, since the link header is not built like the others. The value is 0
    // because no client family reads it: the link bits come from the cell text.
    auto client = [&](const std::string& header, bool prefix, Family family, int field,
                      const std::string& label) {
        columns.push_back(ColumnSpec{header, prefix, family, Target::Client, kind, field, 0,
                                     message(label)});
    };
    const std::string named = "client\n" + word + "\n";
    const std::string spoken = "client " + word;
    client(named + "ASDU", false, Family::IecAddress, kObjectAsdu, spoken + " ASDU");
    client(named + "IOA", false, Family::IecAddress, kObjectIoa, spoken + " IOA");
    client(named + "IEC_Typ", false, Family::IecType, kObjectIecType, spoken + " IEC type");
    // Matched as a prefix, so more text may follow "link". Having "link" right after the kind's
    // word keeps "client status link" from taking a "client status set link" cell.
    client(spoken + " link", true, Family::LinkMaskText, kObjectLinkMask, spoken + " link");
    client(named + "blocked", false, Family::ObjectMark, kObjectBlocked, spoken + " blocked");
    // On the client side double is a plain ObjectMark and sets its own channel alone, without the
    // following one that the server's DoubleMark adds.
    if (hasDouble)
        client(named + "double", false, Family::ObjectMark, kObjectDouble, spoken + " double");
}

std::vector<ColumnSpec> buildInputColumns() {
    // Rows with the same field work together: the edge rows add bits 1 and 2, while a mark in a
    // horn or input type row replaces the whole field with that row's value.
    std::vector<ColumnSpec> columns = {
        inputColumn("signal\nname1", Family::SignalName, kInputSignalName1, "signal name1"),
        inputColumn("signal\nname2", Family::SignalName, kInputSignalName2, "signal name2"),
        inputColumn("operation", Family::Mark, kInputOperation, "operation"),
        inputColumn("normally\nclosed", Family::Mark, kInputNormallyClosed, "normally closed"),
        inputColumn("debounce\ntime", Family::Number, kInputDebounceTime, "debounce time"),
        inputColumn("response\ndelay", Family::Time, kInputResponseDelay, "response delay"),
        inputColumn("edge\nrising", Family::Edge, kInputEdge, "edge rising", 1),
        inputColumn("edge\nfalling", Family::Edge, kInputEdge, "edge falling", 2),
        inputColumn("deflutter\nnumber", Family::Number, kInputDeflutterNumber, "deflutter number"),
        inputColumn("deflutter\ntime", Family::Number, kInputDeflutterTime, "deflutter time"),
        inputColumn("collective\nreport1", Family::Mark, kInputCollectiveReport1, "collective report1"),
        inputColumn("collective\nreport2", Family::Mark, kInputCollectiveReport2, "collective report2"),
        inputColumn("collective\nreport3", Family::Mark, kInputCollectiveReport3, "collective report3"),
        inputColumn("horn\nnot active", Family::Choice, kInputHorn, "horn not active", 0),
        inputColumn("horn\nnot locked", Family::Choice, kInputHorn, "horn not locked", 2),
        inputColumn("horn\nlocked", Family::Choice, kInputHorn, "horn locked", 1),
        inputColumn("input\nphysical", Family::Choice, kInputType, "input physical", 0),
        inputColumn("interface", Family::Choice, kInputType, "interface", 1),
        inputColumn("display", Family::Choice, kInputType, "display", 2),
        inputColumn("logic", Family::Choice, kInputType, "logic", 4),
        inputColumn("activ", Family::Mark, kInputActive, "activ"),
    };
    const struct { const char* word; int kind; } kinds[] = {
        {"undelayed", kKindUndelayed}, {"delayed", kKindDelayed},
        {"unacknowledged", kKindUnacknowledged}, {"acknowledged", kKindAcknowledged},
        {"status", kKindStatus}, {"status set", kKindStatusSet}, {"input set", kKindInputSet},
    };
    for (const auto& k : kinds) addIecColumns(columns, k.word, k.kind, k.kind == kKindUndelayed);
    return columns;
}

std::vector<ColumnSpec> buildRelayColumns() {
    std::vector<ColumnSpec> columns = {
        relayColumn("input", Family::RelayInput, kRelayInput, "relay input"),
        relayColumn("active", Family::RelayMark, kRelayActive, "relay active"),
        relayColumn("inverted", Family::RelayMark, kRelayInverted, "relay inverted"),
        relayColumn("output\nparallel", Family::RelayMark, kRelayOutputParallel,
                    "relay output parallel"),
        relayColumn("IEC-\ninterface", Family::RelayMark, kRelayIecInterface,
                    "relay IEC-interface"),
        relayColumn("pulse\nlength", Family::PulseLength, kRelayPulseLength, "relay pulse length"),
    };
    addIecColumns(columns, "relay", kKindRelay, false);
    addIecColumns(columns, "relay set", kKindRelaySet, true);
    // Two messages of the relay sheet read differently from their pattern;
    // outside readers may match them as they are.
    for (ColumnSpec& spec : columns) {
        // Patched after the build, as addIecColumns makes its messages from one pattern; the
        // header picks out a single row.
        if (spec.header == "client\nrelay\nblocked")
            spec.message = " column: client relay blocked reason:: ";
        else if (spec.header == "client\nrelay set\nblocked")
            spec.message = " column:  client relay set blocked reason: ";
    }
    return columns;
}

}  // namespace

bool onRelaySheet(const ColumnSpec& spec) {
    // The kind test serves Server and Client columns and relies on the relay kinds being numbered
    // above all input-sheet kinds. The answer sets the row numbering: 40 numbers per device in
    // place of 48.
    return spec.target == Target::Relay || spec.kind >= kKindRelay;
}

const std::vector<ColumnSpec>& inputSheetColumns() {
    // A function-local static is built once, on the first call, and lives to the end of the
    // program, so pointers into the table stay valid.
    static const std::vector<ColumnSpec> columns = buildInputColumns();
    return columns;
}

const std::vector<ColumnSpec>& relaySheetColumns() {
    static const std::vector<ColumnSpec> columns = buildRelayColumns();
    return columns;
}

// The result points into `columns`, so the vector must outlive it. Whole headers are compared
// exactly: a different case or a trailing blank means no match.
const ColumnSpec* findColumn(const std::vector<ColumnSpec>& columns, const std::string& text) {
    for (const ColumnSpec& spec : columns) {
        bool matches = spec.prefix ? text.starts_with(spec.header) : text == spec.header;
        if (matches) return &spec;
    }
    return nullptr;
}

// Shows the table field, not the sheet column, so columns that share a field give the same line:
// both edge columns, or Link1 to Link4 of one kind.
std::string traceLine(const ColumnSpec& spec) {
    const std::string field = std::to_string(spec.field);
    switch (spec.target) {
    case Target::Input: return "Spalte: " + field + "\n";
    case Target::Relay: return "Relais Spalte: " + field + "\n";
    case Target::Server: return "Typ: " + std::to_string(spec.kind) + " Spalte: " + field + "\n";
    case Target::Client: return "CliTyp: " + std::to_string(spec.kind) + " Spalte: " + field + "\n";
    }
    return "";
}
