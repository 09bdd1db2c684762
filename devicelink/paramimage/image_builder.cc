/*
 * Turns database entries into the bits of the station blocks. buildImageFrom counts the configured
 * devices and walks the node tables; fillNode reads each entry as a key/value map, and applyField
 * converts a value and puts it at the place computed from the entry's number. System entries are
 * written at a set point between the nodes, then serial and Modbus settings, end marks and station
 * numbers follow. An exception from a read passes through all of this, so the caller gets no
 * image.
 */
#include "devicelink/paramimage/image_builder.h"

#include "devicelink/paramimage/image_fields.h"

namespace paramimage {
namespace {

void applyField(StationBlock& block, const Field& f, int entryIndex, EntryValues& values) {
    // f.at is the place of firstEntry, not of entry 0. A row for buttons 4 to 5 at bit 6 with
    // stride 1 puts button 5 at bit 6 + (5 - 4) = 7.
    if (entryIndex < f.firstEntry || entryIndex > f.lastEntry) return;
    BlockBits at{f.at.bit + static_cast<uint32_t>(entryIndex - f.firstEntry) * f.stride, f.at.width};
    block.put(at, convert(f.conv, values, f.key));
}

void fillNode(BuiltImage& out, const StationNode& node, EntrySource& source,
              bool usingDefaultValues, std::ostream& err) {
    const bool entryZeroOnly = usingDefaultValues && node.entryZeroInDefaults;
    KeyValues shared;
    if (entryZeroOnly && out.stationCount > 0) shared = source.entry(node.path, 0);
    for (int s = 0; s < out.stationCount; ++s) {
        StationBlock& block = out.image.stations[s];
        for (int e = 0; e < node.entriesPerStation; ++e) {
            KeyValues own;
            // Relay 2 of station 1, with 4 relays per station, is list index 4 * 1 + 2 = 6.
            if (!entryZeroOnly) own = source.entry(node.path, node.entriesPerStation * s + e);
            EntryValues values(entryZeroOnly ? shared : own, err);
            for (const Field& f : node.fields) applyField(block, f, e, values);
        }
    }
}

void fillSystemEntries(BuiltImage& out, EntrySource& source, std::ostream& err) {
    for (const SystemEntry& entry : systemEntries()) {
        KeyValues map = source.entry(entry.nodePath, entry.listIndex);
        EntryValues values(map, err);
        for (const SystemField& f : entry.fields) {
            uint32_t v = convert(f.conv, values, f.key);
            int blocks = f.blocks == Blocks::All ? kStations : out.stationCount;
            for (int s = 0; s < blocks; ++s) out.image.stations[s].put(f.at, v);
        }
    }
}

// Only an interface with id 5 writes; where a rule has no value for the
// number it leaves the bits as they are, so a second interface with id 5
// overrides the first only where it writes.
void fillSerialAndModbus(StationBlock& block0, EntrySource& source, std::ostream& err) {
    for (int i = 0; i < 2; ++i) {
        KeyValues map = source.entry(kSerialNode, i);
        EntryValues values(map, err);
        if (values.number("id") != kImageSerialId) continue;
        uint32_t parity = values.number("parity");
        uint32_t transceiver = values.number("transceiver");
        block0.put(wordBits(kWordSerialModbus, 8, 4), baudCode(values.number("baudrate")));
        if (parity < 3) block0.put(wordBits(kWordSerialModbus, 12, 2), parity);
        // 2 writes 1, while 0 and 1 write 0; a larger number leaves the word alone.
        if (transceiver <= 2) block0.setWord(kWordTransceiver, transceiver == 2 ? 1 : 0);
    }
    KeyValues map = source.entry(kModbusNode, 0);
    EntryValues values(map, err);
    block0.put(wordBits(kWordSerialModbus, 0, 1), values.number("mLinkTyp") & 1u);
    block0.setWord(kWordModbusSlave, static_cast<uint16_t>(values.number("mSlaveIdAdr") & 0xFFu));
}

}  // namespace

BuiltImage buildImageFrom(EntrySource& source, bool usingDefaultValues, std::ostream& err) {
    BuiltImage out;
    out.configuredCount = static_cast<int>(source.listIndexes(kDeviceConfigurations).size());
    out.stationCount = out.configuredCount < kStations ? out.configuredCount : kStations;
    if (out.configuredCount > kStations) {
        err << "parameter image: " << out.configuredCount
            << " stations configured, only stations 0 to 3 are built, the others are ignored\n";
    }

    auto nodes = stationNodes();
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        // The system entries are written only when the loop reaches this index, so the constant
        // must stay below the number of nodes.
        if (n == kNodesBeforeSystemEntries) fillSystemEntries(out, source, err);
        fillNode(out, nodes[n], source, usingDefaultValues, err);
    }
    // Block 0 gets these settings even when no station is configured.
    fillSerialAndModbus(out.image.stations[0], source, err);
    for (StationBlock& block : out.image.stations) block.setWord(kWordEndMark, 1);
    // Numbers start at 1; a block without a station gets the end mark but no number.
    for (int s = 0; s < out.stationCount; ++s)
        out.image.stations[s].setWord(kWordStationNumber, static_cast<uint16_t>(s + 1));
    return out;
}

}  // namespace paramimage
