// DeviceLink: everything that Lineward's serial thread and command thread
// share about the link to the signalling module, and the I/O-free
// operations on it (frames, receive parser, link engine, process image).
//
// The core takes no locks and does no I/O. The owner guards one DeviceLink
// with one mutex, taken for short steps: every call below and every access
// to the public members. Reading the port, writing frames and sleeping
// happen outside the lock.
//
// Serial thread, once per 10 ms cycle:
//     runSoftTimers();
//     parseReceivedBytes(bytes, n);        // when bytes came
//     n = buildNextTelegram(frame);        // write the frame when n > 0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/clock.h"
#include "devicelink/protocol/link_hooks.h"
#include "devicelink/protocol/link_log.h"
#include "devicelink/protocol/link_state.h"
#include "devicelink/protocol/module_config_record.h"
#include "devicelink/protocol/process_image.h"
#include "devicelink/protocol/telegram_format.h"
#include "devicelink/protocol/write_sequence.h"

// Returned by receiveArchivePacket for a complete archive.
constexpr int kArchiveComplete = 1;
constexpr int kArchiveEmpty = 2;
// Added to readOutCounter when every present station has been read out.
constexpr uint32_t kReadOutAllStations = 0x10000;
// Set in versionCount once every present station has reported its version.
constexpr uint32_t kVersionsComplete = 0x80;
// The largest InputDataDump in 16-bit words.
constexpr std::size_t kMaxDumpWords = 1921;

// The received-frame assembly, kept across calls and across a reopened port.
struct ReceiveState {
    uint8_t buffer[256] = {};
    std::size_t count = 0;
    uint8_t rejectCounter = 0;
};

struct ModuleVersion {
    std::string text;      // 8 characters, ".", major (3 digits), ".", minor (3 digits), suffix
    uint16_t word = 0;     // major * 256 + minor
    char suffix = 0;
};

class DeviceLink {
public:
    DeviceLink(Clock& clock, LinkLog& log);
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Hooks stay owned by the caller; null restores the defaults.
    void setTransferHooks(TransferHooks* hooks);
    void setDiagnosticsHooks(DiagnosticsHooks* hooks);

    // ---- link engine ----
    // Decides and builds the next frame into `out` (at least 256 bytes);
    // returns its length, 0 when nothing is to be sent this cycle.
    std::size_t buildNextTelegram(uint8_t* out);
    void runSoftTimers();
    void requestParameterQuery();
    bool linkIsUp() const;
    bool parameterWriteDone() const;
    // What a command handler does before it opens the port.
    void resetLink();

    // ---- receive parser ----
    // Takes the bytes read in one cycle (count taken modulo 256).
    void parseReceivedBytes(const uint8_t* bytes, std::size_t count);

    // ---- process image, fault table, command ring ----
    void initProcessImage();
    void initFaultTable();
    void setFaultMessage(uint8_t entry, uint32_t state, int blinkUpdate = 0, int imageUpdate = 1);
    void setQualityAll(uint16_t quality);
    int queueCommand(uint8_t code, uint8_t k, uint8_t v);
    void queueBlinkCode(uint8_t code, uint8_t relay);
    void updateBlinkCode();
    // Builds the command telegram of the ring's oldest entry into `out`
    // (the caller advances the ring); returns its length.
    std::size_t buildCommandTelegram(uint8_t* out);
    // Writes the InputDataDump (little-endian words, 2 bytes each) into
    // `reply` (at least 2 * kMaxDumpWords bytes) and returns its word count.
    std::size_t dumpProcessImage(uint8_t* reply) const;
    std::vector<uint8_t> dumpProcessImage() const;
    // Fault entry 15, 19 or 20 active.
    bool cascadeErrorActive() const;

    // ---- shared state (under the owner's lock) ----
    LinkState engine;
    ProcessImage image;
    FaultTable faults;
    CommandRing ring;
    ReportJournal journal;
    WriteSequence write;
    ReceiveState rx;
    ModuleConfigRecord moduleConfig;
    std::array<ModuleVersion, 4> moduleVersions;
    uint8_t versionReportedMask = 0;   // modules that reported since the mask was cleared
    uint32_t versionCount = 0;         // bit 7: every present station reported
    std::array<uint32_t, 4> buildDates{};
    uint8_t presentStations = 0;       // device words not 0
    uint8_t presentStationMask = 0;    // bit d for device d
    uint32_t readOutCounter = 0;       // completed read-out parts (+0x10000 when all)
    std::array<uint8_t, telegram::kStations * telegram::kLargeBlock> readOutImage{};
    uint16_t readOutExpected = 0xFFFF;
    uint32_t returnInfo = 0;

    Clock& clock() { return clock_; }
    LinkLog& log() { return log_; }

private:
    void evaluateFrame(const uint8_t* frame);
    void evaluateReport(const uint8_t* frame);
    void evaluateDeviceFault(uint8_t code, uint16_t value, uint16_t quality);
    void evaluateLive(const uint8_t* frame);
    void evaluateReadOut(const uint8_t* frame);
    void evaluateVersion(const uint8_t* frame);
    void evaluateConfiguration(const uint8_t* frame);
    void evaluateBuildDate(const uint8_t* frame);
    void stopLinkAfterReceiveError(const char* message);
    bool outstanding() const;
    // The frame just built into the transmit buffer with txSequence is a new
    // sequenced telegram: it becomes the awaited one, txSequence advances.
    // Only while nothing is outstanding (checked with INVARIANT).
    void awaitNewTelegram();
    // The link state's invariant (link_state.h), checked with INVARIANT
    // where a telegram is built and where an acknowledge is taken.
    void checkOneOutstanding() const;
    std::size_t finishSequenced(uint8_t* out);

    Clock& clock_;
    LinkLog& log_;
    TransferHooks* transfer_;
    DiagnosticsHooks* diagnostics_;
};
