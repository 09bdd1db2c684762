/*
 * Turns the cells of one sheet column into entries of SignalTables, row by row. runColumnHandler
 * builds a row's address from columns B and C and hands the cell to applyCell, which picks the
 * check by the column's family and stores the result through Store. Besides values, a run leaves
 * in-use marks for relays and channels and seen flags for columns; the merge writes an input or
 * relay field only if its column was seen. A failed check travels back as a Reason and ends the
 * run.
 */
#include "sheetconvert/column_handlers.h"

namespace {

// One valid data row: its device, its input or relay number and its channel.
struct RowAddress {
    int device;
    // Counts from 1 and indexes the tables as it is, so no row uses entry 0.
    int number;
    // Runs on across the devices: with 48 inputs per device, input 5 of device 2 is 2 * 48 + 5 =
    // 101.
    int channel;
};

struct Store {
    const ColumnSpec& spec;
    SignalTables& tables;
    const RowAddress& row;

    int32_t& inputField() { return tables.inputProperties[row.device][row.number][spec.field]; }
    int32_t& relayField() { return tables.relayProperties[row.device][row.number][spec.field]; }
    // Any target but Client selects the server table, so Input and Relay columns must not come
    // here.
    SignalTables::ObjectFields& object(int channel) {
        auto& table = spec.target == Target::Client ? tables.clientObjects : tables.serverObjects;
        return table[channel][spec.kind];
    }
    uint32_t& objectField() { return object(row.channel)[spec.field]; }
    void inputSeen() { tables.inputColumnSeen[spec.field] = true; }
    void relaySeen() { tables.relayColumnSeen[spec.field] = true; }
    void kindSeen() {
        // Slot 0 tells that some column of the kind was seen, whichever field it fills.
        tables.kindColumnSeen[spec.kind][0] = true;
        tables.kindColumnSeen[spec.kind][spec.field] = true;
    }
};

// The column, not the header, decides which name a signal-name column
// fills: column D the first, column E the second, any other column none.
std::string* nameTarget(SignalTables& tables, int column, const RowAddress& row) {
    if (column == 3) return &tables.signalName1[row.device][row.number];
    if (column == 4) return &tables.signalName2[row.device][row.number];
    return nullptr;
}

// Applies the column's cell rule to one valid row; the failure, if any.
Reason applyCell(const ColumnSpec& spec, int column, const Cell& cell, const RowAddress& row,
                 SignalTables& tables) {
    Store store{spec, tables, row};
    // The marks are set before the cell is checked, so a relay or channel counts as in use even
    // when this cell then fails.
    if (spec.target == Target::Relay) tables.relayInUse[row.device][row.number] = true;
    if (spec.target == Target::Server || spec.target == Target::Client)
        tables.channelInUse[row.channel] = true;

    CellValue checked;
    switch (spec.family) {
    case Family::SignalName:
        store.inputSeen();
        if (std::string* name = nameTarget(tables, column, row))
            *name = cutText(cell.text.value_or(""), kSignalNameLimit);
        return Reason::None;
    case Family::Mark:
    case Family::Number:
    case Family::Time:
        checked = spec.family == Family::Mark     ? markValue(cell)
                  : spec.family == Family::Number ? numberValue(cell, spec.field)
                                                  : responseDelayValue(cell);
        // Returning before the store keeps the old field value, and a column whose first checked
        // cell fails is not marked as seen by this run.
        if (!checked.ok()) return checked.failure;
        store.inputField() = static_cast<int32_t>(checked.value);
        store.inputSeen();
        return Reason::None;
    case Family::Edge:
        checked = markValue(cell);
        if (!checked.ok()) return checked.failure;
        // Both edge columns share one field: rising adds 1, falling adds 2, both give 3. A blank
        // leaves the other column's bit alone.
        if (checked.value) store.inputField() |= spec.value;
        store.inputSeen();
        return Reason::None;
    case Family::Choice:
        checked = markValue(cell);
        if (!checked.ok()) return checked.failure;
        // Several columns share the field, each with its own value, so a blank must not overwrite
        // a choice made in another. If a row has two marks, the column read last wins.
        if (checked.value) {
            store.inputField() = spec.value;
            store.inputSeen();
        }
        return Reason::None;
    case Family::IecAddress:
    case Family::IecType:
        checked = spec.family == Family::IecType ? iecTypeValue(cell)
                                                 : linkCellValue(cell, spec.field);
        if (!checked.ok()) return checked.failure;
        store.objectField() = static_cast<uint32_t>(checked.value);
        store.kindSeen();
        return Reason::None;
    case Family::LinkMark:
        store.kindSeen();
        checked = markValue(cell);
        if (!checked.ok()) return checked.failure;
        // Link3 has value 2, so its mark adds 1 << 2 = 4 to the bits of the other link columns.
        if (checked.value) store.objectField() |= uint32_t{1} << spec.value;
        return Reason::None;
    case Family::LinkMaskText:
        // A formatted blank is a text, if an empty one: it counts the
        // kind as seen and sets no bit.
        if (!cell.text) return Reason::None;
        store.kindSeen();
        checked = clientLinkMask(*cell.text);
        if (!checked.ok()) return checked.failure;
        store.objectField() |= static_cast<uint32_t>(checked.value);
        return Reason::None;
    case Family::ObjectMark:
        store.kindSeen();
        checked = markValue(cell);
        if (!checked.ok()) return checked.failure;
        store.objectField() = static_cast<uint32_t>(checked.value);
        return Reason::None;
    case Family::DoubleMark: {
        store.kindSeen();
        checked = markValue(cell);
        if (!checked.ok()) return checked.failure;
        store.objectField() = static_cast<uint32_t>(checked.value);
        // A double object takes the odd channel and the even one after it.
        int limit = onRelaySheet(spec) ? kRelayChannelCount : kInputChannelCount;
        // A mark on channel 47 also sets 48. The limit keeps the index within the channels, and as
        // a device has an even number of them, the pair stays in one device.
        if (checked.value && row.channel % 2 == 1 && row.channel < limit)
            store.object(row.channel + 1)[spec.field] = 1;
        return Reason::None;
    }
    case Family::RelayInput:
    case Family::RelayMark:
    case Family::PulseLength:
        checked = spec.family == Family::RelayInput  ? relayInputValue(cell)
                  : spec.family == Family::RelayMark ? markValue(cell)
                                                     : pulseLengthValue(cell);
        if (!checked.ok()) return checked.failure;
        store.relayField() = static_cast<int32_t>(checked.value);
        store.relaySeen();
        return Reason::None;
    }
    return Reason::None;
}

}  // namespace

ColumnRun runColumnHandler(const Sheet& sheet, int column, const ColumnSpec& spec,
                           SignalTables& tables, ErrorFile& errors) {
    const bool relays = onRelaySheet(spec);
    const int perDevice = relays ? kRelaysPerDevice : kInputsPerDevice;
    const int channels = relays ? kRelayChannelCount : kInputChannelCount;
    for (int row = 2; row <= sheet.lastRow(); ++row) {
        Cell device = sheet.cell(row, 1);
        // deviceDigit and the look at the first character below both need a non-empty text.
        if (!device.text || device.text->empty()) continue;
        int deviceNumber = deviceDigit(*device.text);
        if (deviceNumber < 0) {
            // Row indexes count from 0, the error lines from 1. Rows are checked anew in each run,
            // so every column run that reaches this row writes the line again.
            if ((*device.text)[0] != ' ') errors.deviceNumber(row + 1);
            continue;
        }
        CellValue number = checkInputNumber(sheet.cell(row, 2), perDevice);
        if (!number.ok()) continue;
        RowAddress address{deviceNumber, static_cast<int>(number.value),
                           deviceNumber * perDevice + static_cast<int>(number.value)};
        if (address.channel > channels) continue;
        Reason failure = applyCell(spec, column, sheet.cell(row, column), address, tables);
        if (failure != Reason::None) return ColumnRun{row + 1, failure};
    }
    return ColumnRun{};
}
