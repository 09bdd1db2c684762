// DeviceLink construction, the hooks' defaults, and the operations on the
// process image, fault table and command ring.
#include "devicelink/protocol/device_link.h"

#include <cstring>

#include "common/little_endian.h"
#include "devicelink/protocol/crc16.h"
#include "devicelink/protocol/telegram_format.h"

// The default clears the flag without filling the packet, so the image part counts as finished at
// the first call. A replacement must clear the flag itself after its last packet.
void TransferHooks::nextParameterPacket(DeviceLink& link, uint8_t*) {
    link.write.writeSequenceFlags &= static_cast<uint8_t>(~kWriteImage);
}

void TransferHooks::nextArchivePacket(DeviceLink& link, uint8_t*) {
    link.write.writeSequenceFlags &= static_cast<uint8_t>(~kWriteArchive);
}

int TransferHooks::receiveArchivePacket(DeviceLink&, const uint8_t*) { return kArchiveEmpty; }

bool DiagnosticsHooks::writeModuleVersion(const std::string&, unsigned) { return true; }
void DiagnosticsHooks::writeBuildDate(uint32_t, unsigned) {}
void DiagnosticsHooks::writeModuleConfFile(const ModuleConfigRecord&) {}

namespace {
// Shared by the links that have no hooks of their own.
TransferHooks defaultTransfer;
DiagnosticsHooks defaultDiagnostics;
}  // namespace

// Both hook pointers start at the defaults and the setters turn null back into them, so the
// pointers can be used without a null check.
DeviceLink::DeviceLink(Clock& clock, LinkLog& log)
    : clock_(clock), log_(log), transfer_(&defaultTransfer), diagnostics_(&defaultDiagnostics) {
    engine.timers.lastTickMs = clock_.tickMs();
    initProcessImage();
    initFaultTable();
}

// Only the pointer is kept, so the hooks object must outlive its use by the link.
void DeviceLink::setTransferHooks(TransferHooks* hooks) { transfer_ = hooks ? hooks : &defaultTransfer; }
void DeviceLink::setDiagnosticsHooks(DiagnosticsHooks* hooks) {
    diagnostics_ = hooks ? hooks : &defaultDiagnostics;
}

void DeviceLink::initProcessImage() { image.init(timeStampOfTick(clock_.tickMs())); }
void DeviceLink::initFaultTable() { faults.init(); }

// Carries a fault's change of state to what depends on it, in this order: the collective fault,
// the relay, the process image, the blink list. The collective fault is set by a call of this same
// method, which goes one level deep because that entry is kept out of the group branch.
void DeviceLink::setFaultMessage(uint8_t e, uint32_t s, int blinkUpdate, int imageUpdate) {
    if (e >= FaultTable::kEntries) return;
    FaultEntry& f = faults.entries[e];
    // A repeated state ends here, so the time stamp keeps the moment of the real change and no
    // command is queued twice.
    if (f.state == s) return;
    log_.line(kLogCommands, "Set Fehlermeldung: %u; Zustand: %u\r\n", static_cast<unsigned>(e), static_cast<unsigned>(s));
    // Stored before the scans below, which read the states of the table and must already see the
    // new one.
    f.state = s;
    const TimeStamp now = timeStampOfTick(clock_.tickMs());
    f.changed = now;

    // Entry 0 is left out of the scan. It is consulted only when s is not 1, so the entry being
    // changed does not count itself.
    auto anotherActive = [&](uint32_t FaultEntry::*flag) {
        for (std::size_t i = 1; i < FaultTable::kEntries; ++i)
            if (faults.entries[i].*flag && faults.entries[i].state == 1) return true;
        return false;
    };

    // With two group faults active, clearing the first leaves the collective fault set and
    // clearing the second resets it. Setting a second one changes nothing, since the nested call
    // finds the state unchanged.
    if (f.group && e != kFaultCollective) {
        if (s == 1)
            setFaultMessage(kFaultCollective, 1, 1, 1);
        else if (!anotherActive(&FaultEntry::group))
            setFaultMessage(kFaultCollective, 0, 1, 1);
    }

    bool relayChanged = false;
    if (f.relay) {
        // The relay stays on as long as one other relay fault is active, even when this one ends.
        uint8_t relay = (s == 1 || anotherActive(&FaultEntry::relay)) ? 1 : 0;
        relayChanged = relay != faults.faultRelay;
        faults.faultRelay = relay;
    }

    if (f.image && imageUpdate == 1) {
        StateRecord& slot = image.faultSlots[f.imageSlot < FaultTable::kEntries ? f.imageSlot : 0];
        slot.state = static_cast<uint16_t>(s);
        slot.stamp = now;
        slot.quality = 0;
    }

    // Whether a blinking entry stands before `position` in the blink list.
    auto blinkingBefore = [&](std::size_t position) {
        // The position in the list is the priority: a blinking entry further forward hides those
        // behind it.
        for (std::size_t p = 0; p < position; ++p) {
            uint8_t listed = faults.blinkList[p];
            if (listed != FaultTable::kNone && faults.entries[listed].blink) return true;
        }
        return false;
    };

    bool queued = false;
    // An entry whose code or position is 200 or more takes no part in the blink list.
    if (f.blinkCode < 200 && f.blinkPosition < 200) {
        if (s == 1) {
            // Listed even when blinkUpdate is not 1, so that a later updateBlinkCode still finds
            // the fault.
            faults.blinkList[f.blinkPosition] = e;
            if (blinkUpdate == 1 && f.blink && !blinkingBefore(f.blinkPosition)) {
                queueBlinkCode(f.blinkCode, faults.faultRelay);
                queued = true;
            }
        } else {
            // Taken out before the search below, which would otherwise find the ended fault again.
            // If a blinking entry stands further forward, its code is already the one shown and
            // nothing is queued; if none is left, code 0 is sent.
            faults.blinkList[f.blinkPosition] = FaultTable::kNone;
            if (blinkUpdate == 1 && f.blink && !blinkingBefore(f.blinkPosition)) {
                uint8_t code = 0;
                for (uint8_t listed : faults.blinkList) {
                    if (listed != FaultTable::kNone && faults.entries[listed].blink) {
                        code = faults.entries[listed].blinkCode;
                        break;
                    }
                }
                queueBlinkCode(code, faults.faultRelay);
                queued = true;
            }
        }
    }
    // The relay state travels inside the blink code command. When the list caused no such command,
    // a changed relay needs one of its own.
    if (!queued && relayChanged) updateBlinkCode();
}

void DeviceLink::queueBlinkCode(uint8_t code, uint8_t relay) {
    // The low byte says whether there is a code and bit 8 carries the relay: code 5 with the relay
    // on gives 0x0101, code 0 with the relay off gives 0.
    uint16_t v = static_cast<uint16_t>((code != 0 ? 1 : 0) + (relay == 1 ? 0x100 : 0));
    if (ring.push(CommandEntry{telegram::kTypeCommand, telegram::kBlinkCodeCommand, telegram::kCommandKind, code, v}))
        log_.line(kLogCommands, "TX:Befehls-Buffer-Overflow\r\n");
}

// Works out relay and code afresh from the blink list alone. The first blinking entry supplies the
// code, while a relay fault at any position switches the relay on, so the loop does not stop at
// the first code.
void DeviceLink::updateBlinkCode() {
    uint8_t relay = 0;
    uint8_t code = 0;
    bool codeFound = false;
    for (uint8_t listed : faults.blinkList) {
        if (listed == FaultTable::kNone) continue;
        const FaultEntry& f = faults.entries[listed];
        if (f.relay) relay = 1;
        if (f.blink && !codeFound) {
            code = f.blinkCode;
            codeFound = true;
        }
    }
    faults.faultRelay = relay;
    queueBlinkCode(code, relay);
    log_.line(kLogCommands, "Set Blinkcode bei Init RVL: %x; Erro Relais: %x\r\n", static_cast<unsigned>(code),
              static_cast<unsigned>(relay));
}

// Marks channels, collective reports, horns, function inputs, lamp test and relays with one
// quality and one common time stamp. The fault slots and the module state keep theirs.
void DeviceLink::setQualityAll(uint16_t q) {
    engine.qualityForced = true;
    const TimeStamp now = timeStampOfTick(clock_.tickMs());
    auto mark = [&](ImageItem& item, StateRecord& state) {
        item.quality = q;
        state.quality = q;
        state.stamp = now;
    };
    for (std::size_t k = 0; k < ProcessImage::kChannels; ++k) {
        image.channels[k].quality = q;
        for (StateRecord& state : image.channelStates[k]) {
            state.quality = q;
            state.stamp = now;
        }
        uint16_t& current = image.channelStates[k][kCurrentValue].state;
        // Keeps the low byte and replaces the high byte with 0x0C: 0x0312 becomes 0x0C12.
        current = static_cast<uint16_t>((current & 0x00FF) | 0x0C00);
    }
    for (std::size_t i = 0; i < ProcessImage::kCollective; ++i) mark(image.collective[i], image.collectiveStates[i]);
    for (std::size_t i = 0; i < ProcessImage::kHorns; ++i) mark(image.horns[i], image.hornStates[i]);
    for (std::size_t i = 0; i < ProcessImage::kFunctionInputs; ++i)
        mark(image.functionInputs[i], image.functionInputStates[i]);
    for (std::size_t i = 0; i < ProcessImage::kLampTest; ++i) mark(image.lampTest[i], image.lampTestStates[i]);
    for (std::size_t i = 0; i < ProcessImage::kRelays; ++i) mark(image.relays[i], image.relayStates[i]);
}

int DeviceLink::queueCommand(uint8_t code, uint8_t k, uint8_t v) {
    // v is a single byte here, so the high byte of the command's value is 0. The blink code
    // command needs bit 8 and therefore pushes its entry directly.
    ring.push(CommandEntry{telegram::kTypeCommand, code, telegram::kCommandKind, k, v});
    return 0;
}

std::size_t DeviceLink::buildCommandTelegram(uint8_t* out) {
    // The entry is read but not removed, so building the telegram does not use the command up.
    const CommandEntry& c = ring.oldest();
    out[telegram::kStart] = telegram::kStartOut;
    out[telegram::kLength] = telegram::kCommandLength;
    out[telegram::kSequence] = engine.txSequence;
    out[telegram::kAck] = engine.lastValidRxSequence;
    out[telegram::kType] = c.type;
    out[5] = c.code;
    out[6] = c.kind;
    out[7] = c.k;
    writeLe16(out + 8, c.v);
    // Must come last: appendCrc takes the length from byte 1 and covers the bytes in front of the
    // CRC.
    appendCrc(out);
    log_.line(kLogCommands, "BEFEHL %u; Art= %u; K= %u; V= %#02X\r\n", static_cast<unsigned>(c.code),
              static_cast<unsigned>(c.kind), static_cast<unsigned>(c.k), static_cast<unsigned>(c.v));
    return telegram::kCommandLength;
}

bool DeviceLink::cascadeErrorActive() const {
    return faults.entries[kFaultExtensionModule].state == 1 || faults.entries[kFaultExtensionAddress].state == 1 ||
           faults.entries[kFaultExtensionAddressTwice].state == 1;
}

// Writes the dump as 16-bit words and returns their number, not the bytes. The length varies with
// the channel count and the active faults, so the buffer must have room for the largest dump.
std::size_t DeviceLink::dumpProcessImage(uint8_t* reply) const {
    // Starts at 1 because word 0 is kept for the count; the first put therefore lands at byte 2.
    std::size_t words = 1;
    auto put = [&](uint16_t word) { writeLe16(reply + 2 * words++, word); };
    auto triplet = [&](unsigned number, unsigned type, uint32_t value, uint32_t status) {
        // Number 3 with type t gives the id 0x0300 | t.
        put(static_cast<uint16_t>((number << 8) | type));
        put(static_cast<uint16_t>(value));
        put(static_cast<uint16_t>(status));
    };
    const std::size_t channels = image.channelCount < ProcessImage::kChannels ? image.channelCount : ProcessImage::kChannels;
    using namespace telegram;
    for (std::size_t k = 0; k < channels; ++k) {
        const StateRecord& current = image.channelStates[k][kCurrentValue];
        triplet(static_cast<unsigned>(k + 1), kKindChannel, current.state, current.quality);
    }
    for (std::size_t i = 0; i < ProcessImage::kCollective; ++i)
        triplet(static_cast<unsigned>(i + 1), kKindCollective, image.collectiveStates[i].state, image.collectiveStates[i].quality);
    for (std::size_t i = 0; i < ProcessImage::kHorns; ++i)
        triplet(static_cast<unsigned>(i + 1), kKindHorn, image.hornStates[i].state, image.hornStates[i].quality);
    for (std::size_t i = 0; i < ProcessImage::kFunctionInputs; ++i)
        triplet(static_cast<unsigned>(i + 1), kKindFunctionInput, image.functionInputStates[i].state,
                image.functionInputStates[i].quality);
    triplet(1, kKindLampTest, image.lampTestStates[0].state, image.lampTestStates[0].quality);
    for (std::size_t k = 0; k < channels; ++k)
        triplet(static_cast<unsigned>(k + 1), kKindRelay, image.relayStates[k].state, image.relayStates[k].quality);
    const StateRecord& collectiveFault = image.faultSlots[0];
    triplet(0, kKindDeviceFault, collectiveFault.state, collectiveFault.quality);
    // Single faults are listed only while slot 0 is not 0, and then only those whose state is 1.
    if (collectiveFault.state != 0) {
        for (std::size_t slot = 1; slot < ProcessImage::kFaults; ++slot)
            if (image.faultSlots[slot].state == 1)
                triplet(static_cast<unsigned>(slot), kKindDeviceFault, 1, image.faultSlots[slot].quality);
    }
    triplet(0, kKindModuleState, image.moduleState, 0);
    triplet(0, 255, engine.linkState, 0);
    // The count is known only now. Ten triplets, for example, make 1 + 3 * 10 = 31 words, or 62
    // bytes.
    writeLe16(reply, static_cast<uint16_t>(words));
    return words;
}

std::vector<uint8_t> DeviceLink::dumpProcessImage() const {
    std::vector<uint8_t> reply(2 * kMaxDumpWords);
    // The inner call fills the full-size buffer before resize cuts it to the bytes used.
    reply.resize(2 * dumpProcessImage(reply.data()));
    return reply;
}
