// The receive parser: frame assembly, checksum and sequence checks, and the
// evaluation of every incoming telegram kind.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "common/little_endian.h"
#include "common/string_format.h"
#include "devicelink/protocol/crc16.h"
#include "devicelink/protocol/device_link.h"
#include "devicelink/protocol/frame_acceptance.h"
#include "devicelink/protocol/helpers.h"
#include "devicelink/protocol/telegram_format.h"

using namespace telegram;

namespace {

// One row per report kind that names an item. The text takes item, value and quality in that
// order, all as unsigned, so a changed format string must keep these three.
struct ReportKind {
    uint8_t kind;
    const char* text;  // item, V, Q
    uint16_t items;
};

// The item counts equal the array sizes in ProcessImage and are the only bound evaluateReport
// checks before indexing, so a count must not grow without its array.
constexpr ReportKind kReportKinds[] = {
    {kKindChannel, "RX:MELDUNG_EINGANG: %u; V= %0#4X; Q= %0#6X;", 192},
    {kKindCollective, "RX:MELDUNG SAMMELMELDUNG: %u; V= %0#4X; Q= %0#6X;", 3},
    {kKindHorn, "RX:MELDUNG HUPE: %u; V= %0#4X; Q= %0#6X;", 2},
    {kKindButton, "RX:MELDUNG TASTEN: %u; V= %0#4X; Q= %0#6X;", 16},
    {kKindFunctionInput, "RX:MELDUNG FUNKTIONSEINGANG: %u; V= %0#4X; Q= %0#6X;", 48},
    {kKindRelay, "RX:MELDUNG RELAISZUSTAND: %u; V= %0#4X; Q= %0#6X;", 192},
    {kKindDeviceFault, "RX:MELDUNG GERAETEFEHLER: %u; V= %0#4X; Q= %0#6X;", 200},
    {kKindLampTest, "RX:MELDUNG LAMPENTEST: %u; V= %0#4X; Q= %0#6X;", 10},
};

// Ties a module fault code to its FaultTable entry and to the log text used when the fault comes.
struct FaultCode {
    uint8_t code;
    uint8_t entry;
    const char* text;  // logged on state 1, %d = the code
};

// The code and entry pairs repeat those in kCodeRows of process_image.cc; change both together. A
// code without a row here still updates its item in image.faults but sets no fault message.
constexpr FaultCode kFaultCodes[] = {
    {0x11, 13, "Fehler: PARAMETER_FEHLER_BLK; Blickcode: %d\r\n"},
    {0x13, 2, " RVL_MELDUNGS_OVERFLOW --> Set Quality Unsicher\r\n"},
    {0x14, 14, "Fehler: RELAISKARTEN_FEHLER_BLK; Blickcode: %d\r\n"},
    {0x15, 15, "Fehler: ERWEITERUNGS_MODUL_FEHLER_BLK; Blickcode: %d\r\n"},
    {0x17, 16, "Fehler: POWER1_FEHLT_BLK; Blickcode: %d\r\n"},
    {0x18, 17, "Fehler: POWER2_FEHLT_BLK; Blickcode: %d\r\n"},
    {0x19, 18, "Fehler: KONFIGURATION_DIFFERENZ_BLK; Blickcode: %d\r\n"},
    {0x41, 19, "Fehler: ERWEITERUNG_ADRESSE_FEHLER_BLK; Blickcode: %d\r\n"},
    {0x42, 20, "Fehler: ERWEITERUNG_ADRESSE_MEHRFACH_BLK; Blickcode: %d\r\n"},
    {0x49, 73, "Fehler: JTF_COMM_FAILURE_BLK; Blickcode: %d\r\n"},
    {0x77, 119, "Fehler: RED_SIGN_VOLTAGE_FAILED_BLK; Blickcode: %d\r\n"},
};
constexpr uint8_t kOverflowCode = 0x13;

const char* edge(bool set) { return set ? "--> kommt\r\n" : "geht -->\r\n"; }

}  // namespace

// Collects bytes in rx.buffer across calls, so a frame may arrive in pieces. The local queue lets
// bytes of a rejected frame be put back in front of the unread input and scanned again.
void DeviceLink::parseReceivedBytes(const uint8_t* bytes, std::size_t count) {
    count %= 256;
    std::deque<uint8_t> input(bytes, bytes + count);
    while (!input.empty()) {
        const uint8_t byte = input.front();
        input.pop_front();
        if (rx.count == 0 && byte != kStartIn) continue;
        rx.buffer[rx.count++] = byte;
        const std::size_t length = rx.buffer[kLength];
        // The length is not acted on before five bytes are in. A frame announcing 20 completes on
        // its 20th byte; one announcing 3 completes at five and then fails the minimum length.
        if (rx.count < 5 || rx.count < length) continue;

        // A complete frame (or an unusable one: length below 7).
        const std::size_t collected = rx.count;
        // Cleared before evaluation, so the next byte starts a new frame whatever the outcome. The
        // bytes themselves stay in the buffer, which the resynchronisation below relies on.
        rx.count = 0;
        if (length < kMinFrame || !crcMatches(rx.buffer)) {
            log_.line(kLogLink, "RX: CRC is not valid!\r\n");
            // Resynchronise at the next start byte after the first one.
            for (std::size_t i = 1; i < collected; ++i) {
                // If 20 bytes were collected and the next start byte is at index 6, bytes 6..19 go
                // back to the front. Since the search starts at index 1, each retry has fewer old
                // bytes, so the loop ends.
                if (rx.buffer[i] == kStartIn) {
                    input.insert(input.begin(), rx.buffer + i, rx.buffer + collected);
                    break;
                }
            }
        } else {
            // Fields behind the frame's end read as 0, never as stale bytes.
            uint8_t frame[kBufferSize] = {};
            std::memcpy(frame, rx.buffer, length);
            evaluateFrame(frame);
        }
        // Every completed frame counts, including repeated ones and those ahead of a gap. An
        // accepted frame sets the counter to 0 in evaluateFrame and leaves here with 1, so 63
        // further frames without acceptance reach the limit. The equality test keeps the frames
        // right after the 64th from stopping the link again.
        if (++rx.rejectCounter == 64) stopLinkAfterReceiveError("RX Max Telegrammfolge Fehler --> Set Quality Unsicher\r\n");
    }
}

// Puts the link in the state that only a live telegram gets past in this parser: linkBroken makes
// judgeFrame turn away other sequenced frames, and evaluateLive clears it.
void DeviceLink::stopLinkAfterReceiveError(const char* message) {
    log_.text(kLogLink, message);
    engine.repeatCount = kRepeatsStopped;
    engine.linkBroken = true;
    engine.linkState = kLinkStopped;
    // With qualityForced set, the fault message and the quality sweep are skipped. evaluateLive
    // clears the flag, so a failure after a live telegram is reported anew.
    if (!engine.qualityForced) {
        setFaultMessage(kFaultLink, 1);
        setQualityAll(kQualityUncertain);
    }
}

// Classifies a frame from its sequence number alone and changes nothing, so evaluateFrame must
// call it before storing the new number. Live telegrams and frames without a sequence number pass
// even on a broken link; without that, the link could not restart.
FrameVerdict judgeFrame(uint8_t s, uint8_t type, uint8_t lastValid, bool linkBroken) {
    if (s == kNoSequence || type == kTypeLive) return FrameVerdict::kAccepted;
    if (linkBroken) return FrameVerdict::kWaitingForLive;
    // After a live telegram lastValid is kNoSequence, so any number is taken as the new starting
    // point. The count wraps from kLastSequence to 1, not to 0.
    if (lastValid == kNoSequence || s == lastValid + 1 || (lastValid == kLastSequence && s == 1))
        return FrameVerdict::kAccepted;
    const int d = static_cast<int>(lastValid) - static_cast<int>(s);
    // With lastValid 10, s = 50 is 40 away and a sequence error; s = 8 is a repeat and s = 13
    // means frames are missing. Distances above 220 come from the wrap: lastValid 250 and s = 3 is
    // judged as missing frames.
    if (std::abs(d) >= 33 && std::abs(d) <= 220) return FrameVerdict::kSequenceError;
    return (-d >= -221 && -d <= 0) ? FrameVerdict::kRepeat : FrameVerdict::kMissing;
}

// Judges the frame, books its acknowledge and sequence numbers, then hands it to the evaluator for
// its type. Only accepted frames reach an evaluator, so a repeated report is not applied twice.
void DeviceLink::evaluateFrame(const uint8_t* frame) {
    LinkState& e = engine;
    const uint8_t s = frame[kSequence], a = frame[kAck], type = frame[kType];
    auto startAckDelay = [&] {
        e.ackPending = true;
        // Only a stopped timer is started. Further frames do not push back the acknowledge already
        // due for the first one.
        if (e.timers.ackDelayMs < 0) e.timers.ackDelayMs = 0;
    };

    const FrameVerdict verdict = judgeFrame(s, type, e.lastValidRxSequence, e.linkBroken);
    if (verdict == FrameVerdict::kAccepted) {
        if (a != kNoSequence) e.lastAckReceived = a;
        if (s != kNoSequence) {
            // Must come before the switch: evaluateLive resets this number to kNoSequence, and
            // storing it afterwards would undo that.
            e.lastValidRxSequence = s;
            startAckDelay();
        }
        rx.rejectCounter = 0;
        switch (type) {
            case kTypeAck: log_.line(kLogAcks, "RX:QUTTIER_TELEGRAMM\r\n"); break;
            case kTypeReport: evaluateReport(frame); break;
            case kTypeLive: evaluateLive(frame); break;
            case kTypeReadOut: evaluateReadOut(frame); break;
            case kTypeVersion: evaluateVersion(frame); break;
            case kTypeConfiguration: evaluateConfiguration(frame); break;
            case kTypeBuildDate: evaluateBuildDate(frame); break;
            default: break;
        }
    } else if (verdict == FrameVerdict::kWaitingForLive) {
        log_.line(kLogLink, "RX --> wartet auf LIVE-TELEGRAMM!\r\n");
    } else if (verdict == FrameVerdict::kSequenceError) {
        stopLinkAfterReceiveError("RX Telegrammfolge Fehler --> Set Quality Unsicher\r\n");
    } else {
        // Repeated frames and frames after a gap also make an acknowledge due, but
        // lastValidRxSequence stays. After a gap the missing frame is therefore still the next one
        // accepted.
        startAckDelay();
        if (verdict == FrameVerdict::kRepeat) {
            log_.line(kLogLink, "RX is repeated\r\n");
            // The acknowledge number is taken from a repeat, but not from a frame that follows a
            // gap.
            if (a != kNoSequence) e.lastAckReceived = a;
        } else {
            log_.line(kLogLink, "RX --> fehlende Telegramme --> Wiederholung von RVLP erforderlich\r\n");
        }
    }
    checkOneOutstanding();
    log_.line(kLogLink,
              "Quittierungszaehler:\r com zu rvl %u; rvl zu com: aktuel %u; last valid %u, last quitt send rvl zu com %u \r\n",
              static_cast<unsigned>(e.lastAckReceived), static_cast<unsigned>(s),
              static_cast<unsigned>(e.lastValidRxSequence), static_cast<unsigned>(e.lastAckSent));
}

// Marks a live reply as due and restarts sequence checking. linkState changes here only for a
// stopped or broken link.
void DeviceLink::evaluateLive(const uint8_t* frame) {
    LinkState& e = engine;
    e.liveCounter = frame[kLiveCounter];
    e.liveAnswered = kLiveReplyDue;
    e.lastValidRxSequence = kNoSequence;
    e.qualityForced = false;
    log_.line(kLogLink, "RX:LIVE_TELEGRAMM: %u\r\n", static_cast<unsigned>(e.liveCounter));
    // Both six unanswered repeats and kRepeatsStopped (8) exceed 5, so either kind of stop ends
    // here.
    if (e.repeatCount > 5 || e.linkBroken) {
        e.repeatCount = 0;
        e.linkBroken = false;
        e.linkState = kLinkLiveReceived;
    }
}

// Decodes a report straight into the current journal slot, compares it with the stored item and
// updates the state records. The slot is kept only if advance() runs at the end; after an early
// return the next report overwrites it.
void DeviceLink::evaluateReport(const uint8_t* frame) {
    JournalEntry& j = journal.current();
    j.type = frame[kType];
    j.kind = frame[kReportKind];
    j.cause = frame[kReportCause];
    j.item = frame[kReportItem];
    j.unused[0] = frame[kReportUnused];
    j.unused[1] = frame[kReportUnused + 1];
    j.seconds = readLe16(frame + kReportSeconds);
    j.milliseconds = readLe16(frame + kReportMillis);
    j.value = readLe16(frame + kReportValue);
    // Quality is sent high byte first, unlike the fields above: bytes 0x00 0xC0 give 192.
    j.quality = static_cast<uint16_t>((frame[kReportQuality] << 8) | frame[kReportQuality + 1]);
    j.stamp = rebuildTimeStamp(clock_.tickMs(), j.seconds, j.milliseconds);
    const uint16_t value = j.value, quality = j.quality;
    const uint8_t item = j.item;

    if (j.kind == kKindModuleState) {
        image.moduleState = value;
        return;
    }
    const ReportKind* kind = nullptr;
    for (const ReportKind& k : kReportKinds)
        if (k.kind == j.kind) kind = &k;
    if (kind == nullptr) return;

    const std::string head = formatString(kind->text, static_cast<unsigned>(item), static_cast<unsigned>(value),
                                    static_cast<unsigned>(quality));
    if (item >= kind->items) {
        log_.text(kLogReports, head + " --> Kanal ungueltig\r\n");
        return;
    }
    log_.text(kLogReports, head + formatString(" %u (s); %3u (ms)\r\n", j.stamp.seconds, static_cast<unsigned>(j.milliseconds)));

    if (j.kind == kKindDeviceFault) {
        evaluateDeviceFault(item, value, quality);
        return;
    }

    ImageItem* items = nullptr;
    StateRecord* states = nullptr;
    switch (j.kind) {
        // Channels leave states null because each has five records; the channel branch below picks
        // them by item.
        case kKindChannel: items = image.channels.data(); break;
        case kKindCollective: items = image.collective.data(); states = image.collectiveStates.data(); break;
        case kKindHorn: items = image.horns.data(); states = image.hornStates.data(); break;
        case kKindButton: items = image.buttons.data(); states = image.buttonStates.data(); break;
        case kKindFunctionInput: items = image.functionInputs.data(); states = image.functionInputStates.data(); break;
        case kKindRelay: items = image.relays.data(); states = image.relayStates.data(); break;
        case kKindLampTest: items = image.lampTest.data(); states = image.lampTestStates.data(); break;
        default: return;
    }

    const uint8_t result = detectChange(j, items[item]);
    uint16_t changed = j.changedValue;
    // For items that report everything, or for cause 1, set bits count even when unchanged: a
    // stored 1 reported again gives changedValue 0 but changed 1. Cleared bits are not added, and
    // the journal entry keeps the plain difference.
    if (result & (kReportsAll | kCauseOne)) changed |= value;
    const bool qualityChanged = (result & kQualityChanged) != 0;

    if (j.kind == kKindChannel) {
        auto& channel = image.channelStates[item];
        static const char* const kStateTexts[4] = {"    Meldung Eingang unverzoegert  ", "    Meldung verzoegert  ",
                                                   "    Meldung Speicher unquittiert   ", "    Meldung Speicher    "};
        // Bits 0..3 map to the first four channel records. Going from 0x0001 to 0x0005 changes bit
        // 2, so only the kUnackedMemory record is set and stamped.
        if (changed != 0) {
            log_.line(kLogDetails, "  Stoermeldezunstand:\r\n");
            for (int b = 0; b < 4; ++b) {
                const uint16_t bit = static_cast<uint16_t>(1u << b);
                if (!(changed & bit)) continue;
                channel[b].state = (value & bit) ? 1 : 0;
                channel[b].quality = quality;
                channel[b].stamp = j.stamp;
                log_.text(kLogDetails, std::string(kStateTexts[b]) + edge(value & bit));
            }
        }
        // A new quality applies to all four records, including those whose bit did not change;
        // their states stay.
        if (qualityChanged) {
            log_.line(kLogDetails, "  Quality: %u\r\n", static_cast<unsigned>(quality));
            for (int b = 0; b < 4; ++b) {
                channel[b].quality = quality;
                channel[b].stamp = j.stamp;
            }
        }
        // This record takes the whole value word, so a change above bit 3 shows only here.
        if (changed != 0 || qualityChanged) {
            channel[kCurrentValue].state = value;
            channel[kCurrentValue].quality = quality;
            channel[kCurrentValue].stamp = j.stamp;
        }
    } else {
        StateRecord& state = states[item];
        // Only bit 0 carries the state. Other changed bits leave the record alone but still get
        // the report journalled.
        if (changed & 1) {
            state.state = value & 1;
            state.quality = quality;
            state.stamp = j.stamp;
            log_.text(kLogDetails, std::string("   Meldezunstand  ") + edge(value & 1));
        }
        if (qualityChanged) {
            log_.line(kLogDetails, "  Quality: %u\r\n", static_cast<unsigned>(quality));
            state.quality = quality;
            state.stamp = j.stamp;
        }
        // A button report is a pulse.
        if (j.kind == kKindButton && (changed != 0 || qualityChanged) && (result & (kReportsAll | kCauseOne)))
            state.state = 0;
    }
    // A report that changes nothing is not journalled; its slot is reused.
    if (changed != 0 || qualityChanged) journal.advance();
}

// Bit 0 of the value tells whether the fault is present. The code indexes image.faults directly,
// so the caller must have checked that it is below 200.
void DeviceLink::evaluateDeviceFault(uint8_t code, uint16_t value, uint16_t quality) {
    (void)quality;
    const uint32_t state = value & 1;
    for (const FaultCode& f : kFaultCodes) {
        if (f.code != code) continue;
        setFaultMessage(f.entry, state);
        if (state == 1) {
            log_.text(kLogDetails, formatString(f.text, static_cast<int>(code)));
            // An overflow report also sets every quality to uncertain.
            if (code == kOverflowCode) setQualityAll(kQualityUncertain);
        }
    }
    // The result is ignored and the caller returns without advance(), so device faults update the
    // image but leave no lasting journal entry.
    detectChange(journal.current(), image.faults[code]);
}

// Assembles the parameter image from numbered packets, one block per station. A station starts
// with packet 0, and its packets must follow without a gap; a wrong one is logged and skipped, and
// the expected number stays.
void DeviceLink::evaluateReadOut(const uint8_t* frame) {
    engine.readOutSeen = true;
    const uint8_t station = frame[kReadOutStation];
    log_.line(kLogLink, "PARAMETER_AUSLESE_TELEGRAMM: Station: %u;\n", static_cast<unsigned>(station));

    if (station == kReadOutArchiveStation) {
        // A whole archive waits in its file: the read-out's command imports
        // it once every station has come, so a read-out that fails later
        // leaves nothing of it behind.
        const int result = transfer_->receiveArchivePacket(*this, frame + kReadOutPacket);
        if (result == kArchiveComplete || result == kArchiveEmpty) {
            readOutCounter = 1;
            readOutImage.fill(0);
        }
        return;
    }
    if (station >= kStations) return;

    const uint16_t p = readLe16(frame + kReadOutPacket), n = readLe16(frame + kReadOutCount);
    if (p < n) {
        uint8_t* block = readOutImage.data() + station * kLargeBlock;
        // Packet 0 restarts the station at any time. readOutExpected holds the last number taken,
        // so 0xFFFF plus one wraps to 0 and lets this packet through.
        if (p == 0) {
            std::memset(block, 0, kLargeBlock);
            readOutExpected = 0xFFFF;
        }
        // Only the amount of data depends on the configuration; blocks always lie kLargeBlock
        // apart in readOutImage.
        const std::size_t size = moduleConfig.largeBlocks() ? kLargeBlock : kSmallBlock;
        const uint16_t last = static_cast<uint16_t>(size / kReadOutDataSize);  // 78 or 138
        if (p == static_cast<uint16_t>(readOutExpected + 1) && p <= last) {
            if (p < last) {
                std::memcpy(block + p * kReadOutDataSize, frame + kReadOutData, kReadOutDataSize);
                readOutExpected = p;
            } else {
                // The last packet is cut to what the block still needs. In a 1106-byte block
                // packet 138 starts at 1104 and supplies 2 bytes; a full copy would run past the
                // block.
                std::memcpy(block + p * kReadOutDataSize, frame + kReadOutData, size - p * kReadOutDataSize);
                // The next number would be 0xFFFF, which is above last, so nothing more is
                // accepted until a packet 0.
                readOutExpected = 0xFFFE;
                log_.line(kLogLink, "PARAMETER AUSLESEN Station: %u Fertg.\n", static_cast<unsigned>(station));
                ++readOutCounter;
                // The counter runs from 1. With two stations it reaches 2 after the first and 3
                // after the second, and only then is the completion offset added.
                if (presentStations < readOutCounter) {
                    readOutCounter += kReadOutAllStations;
                    log_.line(kLogLink, "PARAMETER AUSLESEN alle Vorhandenen Station Fertg.\n");
                }
            }
        } else {
            log_.line(kLogLink, "PARAMETER AUSLESEN: Fehler falsche Sequenz!\n");
        }
    }
    log_.line(kLogLink, " Pkt.Nr. %u; von Pkt.: %u \r\n", static_cast<unsigned>(p), static_cast<unsigned>(n));
}

// Keeps the version in memory on every telegram, but files it only while the module's bit in
// versionReportedMask is clear.
void DeviceLink::evaluateVersion(const uint8_t* frame) {
    const uint8_t m = frame[kVersionModule];
    if (m > 3) return;
    ModuleVersion& version = moduleVersions[m];
    version.text = std::string(reinterpret_cast<const char*>(frame + kVersionText), kVersionTextSize) + "." +
                   byteToDecimal3(frame[kVersionMajor]) + "." + byteToDecimal3(frame[kVersionMinor]) +
                   static_cast<char>(frame[kVersionSuffix]);
    // Major 2 and minor 7 give 0x0207, so words compare in version order, leaving the suffix
    // aside.
    version.word = static_cast<uint16_t>(frame[kVersionMajor] * 256 + frame[kVersionMinor]);
    version.suffix = static_cast<char>(frame[kVersionSuffix]);
    if (!(versionReportedMask & (1u << m))) {
        // Set before the write, so a failed write is not tried again on the next telegram and does
        // not add to versionCount.
        versionReportedMask = static_cast<uint8_t>(versionReportedMask | (1u << m));
        if (diagnostics_->writeModuleVersion(version.text, m)) {
            ++versionCount;
            if ((versionCount & 0x7F) >= presentStations) versionCount |= kVersionsComplete;
        }
    }
    log_.line(kLogLink, "RX:SOFTWARE_RVL %u: %s\r\n", static_cast<unsigned>(m), version.text.c_str());
}

// Refreshes the configuration record, derives the stations present from it and moves a link that
// has just answered a live telegram onwards.
void DeviceLink::evaluateConfiguration(const uint8_t* frame) {
    const uint8_t length = frame[kLength];
    ModuleConfigRecord& r = moduleConfig;
    r.type = frame[kType];
    r.firstByte = frame[kConfigByte];
    r.configurationType = readLe16(frame + kConfigType);
    r.format = readLe16(frame + kConfigFormat);
    for (std::size_t d = 0; d < 4; ++d) r.deviceWords[d] = readLe16(frame + kConfigDeviceWords + 2 * d);
    // Format 3 adds option and flags, 4 the CRC words, 5 the extra word. The length is checked
    // too, because bytes behind the frame read as 0 and would overwrite the stored values.
    if (length > kConfigFlagsAfter && r.format >= 3) {
        r.option = frame[kConfigOption];
        for (std::size_t d = 0; d < 4; ++d) {
            r.lowFlags[d] = frame[kConfigLowFlags + d];
            r.highFlags[d] = frame[kConfigHighFlags + d];
        }
    }
    if (length > kConfigCrcsAfter && r.format >= 4)
        for (std::size_t d = 0; d < 4; ++d) r.crcWords[d] = readLe16(frame + kConfigCrcWords + 2 * d);
    if (length > kConfigExtraAfter && r.format >= 5) r.extra = readLe32(frame + kConfigExtra);

    // Recounted from zero on each telegram. Hardware words for devices 0 and 2 alone give two
    // stations, mask 5 and 96 channels.
    presentStations = 0;
    presentStationMask = 0;
    for (std::size_t d = 0; d < 4; ++d) {
        if (r.deviceWords[d] == 0) continue;
        ++presentStations;
        presentStationMask = static_cast<uint8_t>(presentStationMask | (1u << d));
    }
    image.channelCount = static_cast<uint16_t>(48 * presentStations);
    engine.configurationSeen = true;
    // Only state 2 moves on, so a read-out arriving later updates the record without disturbing a
    // running write or normal operation.
    if (engine.linkState == kLinkLiveAnswered)
        engine.linkState = write.writeSequenceFlags != 0 ? kLinkWriteArmed : kLinkTimeSync;
    log_.line(kLogLink, "KONFIGURATION_AUSLESE_TELEGRAMM: Konfigurationstyp: %4x (hex)\r\n",
              static_cast<unsigned>(r.configurationType));
    for (unsigned d = 0; d < 4; ++d)
        log_.line(kLogLink, " Device %u: %4x (hex)\r\n", d, static_cast<unsigned>(r.deviceWords[d]));
    diagnostics_->writeModuleConfFile(r);
}

// Unlike the version, the build date is passed to diagnostics on every telegram.
void DeviceLink::evaluateBuildDate(const uint8_t* frame) {
    const uint8_t m = frame[kBuildDateModule];
    if (m > 3) return;
    buildDates[m] = readLe32(frame + kBuildDateValue);
    diagnostics_->writeBuildDate(buildDates[m], m);
}
