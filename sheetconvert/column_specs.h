// The known column headers of the input and relay sheets: one row per
// header, with the handler family that reads the column, where its values go
// and the message that introduces a failing row in excel_parse_err.
//
// Headers are compared with the whole cell text ("\n" is the line feed inside
// the cell), except the client link headers, which match a cell that begins
// with them. The first matching row of a table wins.
#pragma once

#include <string>
#include <vector>

enum class Family {
    SignalName,    // no check; the name text
    Mark,          // blank 0, mark 1
    Number,        // debounce time, deflutter number and time
    Time,          // response delay
    Edge,          // blank 0, mark `value`, ORed into the field
    Choice,        // a mark sets the field to `value`
    IecAddress,    // ASDU or IOA in the link-cell format
    IecType,
    LinkMark,      // a mark ORs bit `value` into the server link mask
    LinkMaskText,  // the client link mask text
    ObjectMark,    // blocked, client double
    DoubleMark,    // server double: also the next channel of an odd one
    RelayInput,
    RelayMark,
    PulseLength,
};

// Where a column's values go; it also decides the sheet's row numbering
// (input or relay number in column C) and the trace line of the column.
enum class Target {
    Input,   // inputProperties / signal names, field
    Relay,   // relayProperties, field
    Server,  // serverObjects, kind and field
    Client,  // clientObjects, kind and field
};

struct ColumnSpec {
    std::string header;
    bool prefix = false;  // matches a cell that begins with `header`
    Family family;
    Target target;
    int kind = 0;         // object kind (Server, Client)
    int field = 0;
    int value = 0;        // Edge and Choice value, LinkMark bit
    std::string message;  // the failing row's line after "Row: %d"
};

// Relay-sheet columns count relays (1 to 40, channels device * 40 + relay);
// all others count inputs.
bool onRelaySheet(const ColumnSpec& spec);

const std::vector<ColumnSpec>& inputSheetColumns();
const std::vector<ColumnSpec>& relaySheetColumns();

// The first row of `columns` whose header matches the cell text, or null.
const ColumnSpec* findColumn(const std::vector<ColumnSpec>& columns, const std::string& text);

// The standard-output line of a column handler run ("Spalte: %d\n" and the
// like).
std::string traceLine(const ColumnSpec& spec);
