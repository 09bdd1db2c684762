// The link's log interface. The owner (Lineward) stamps each line with the
// local time and writes it to comm.log under its own lock; the core only
// formats the message.
#pragma once

#include <cstdint>
#include <string>

// Message groups, one bit each; a message with mask 0 is always written.
enum LogMaskBit : uint32_t {
    kLogAlways = 0,
    kLogLink = 1,          // link events, read-outs, versions
    kLogReports = 2,       // report lines
    kLogDetails = 4,       // state details and fault lines
    kLogTimeSync = 8,
    kLogCommands = 16,     // command telegrams, fault-table changes, blink codes
    kLogAcks = 32,
    kLogReceived = 64,     // received bytes and the command log
    kLogSent = 128,
};
constexpr uint32_t kDefaultLogMask = 0xFF;

class LinkLog {
public:
    explicit LinkLog(uint32_t mask = kDefaultLogMask) : logMask(mask) {}
    virtual ~LinkLog() = default;

    // One logLine: formatted with printf rules, written when `mask` is 0 or
    // shares a bit with logMask.
    void line(uint32_t mask, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The same for a message formatted already.
    void text(uint32_t mask, const std::string& message) {
        if (wants(mask)) write(message);
    }
    bool wants(uint32_t mask) const { return mask == 0 || (mask & logMask) != 0; }

    uint32_t logMask;

protected:
    // Stamps and writes one message (it carries its own line end, or none).
    virtual void write(const std::string& message) = 0;
};

// Discards everything.
class NullLinkLog : public LinkLog {
protected:
    void write(const std::string&) override {}
};
