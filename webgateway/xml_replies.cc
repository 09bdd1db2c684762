/*
 * Decodes two kinds of binary device reply into XML, appended to the caller's string. Both
 * builders read through Bytes, which yields 0 past the end of the reply, so a short reply shows
 * zeros where data is lacking. buildInputDataXml turns a run of three-word records into items.
 * buildDeviceInfoXml writes one element per device and then a tab-separated raw row from the same
 * words, and the record's format number decides which fields count.
 */
#include "webgateway/xml_replies.h"

#include <cstdio>

#include "common/string_format.h"
#include "devicelink/protocol/command_socket_format.h"
#include "devicelink/protocol/helpers.h"
#include "devicelink/protocol/module_config_record.h"

namespace {

// Borrows the reply without owning it, so the buffer must outlive this view.
struct Bytes {
    const uint8_t* data;
    std::size_t length;
    unsigned byte(std::size_t i) const { return i < length ? data[i] : 0u; }
    // The low byte comes first: 0x34 0x12 reads as 0x1234. A word that starts on the last byte
    // gets 0 as its high byte.
    unsigned word(std::size_t i) const { return byte(i) | byte(i + 1) << 8; }
};

int bitsSet(unsigned v) { return __builtin_popcount(v); }

}  // namespace

// The value is compared as a whole and not bit by bit, so 3 is "undefined" and not a mix of 1 and
// 2.
const char* inputTypeName(unsigned type) {
    switch (type) {
    case 1: return "channel";
    case 2: return "collect";
    case 4: return "horn";
    case 6: return "state";
    case 16: return "function";
    case 32: return "relais";
    case 64: return "error";
    case 128: return "lamptest";
    case 255: return "COM";
    default: return "undefined";
    }
}

void buildInputDataXml(const uint8_t* reply, std::size_t length, std::string& out) {
    const Bytes r{reply, length};
    out += "\n<Response>";
    out += "\n<Block>";
    // Also keeps length - 5 below from wrapping around, as the length is unsigned.
    if (length > 4) {
        // Rounds up, so a record that is cut short still gives an item, with zeros for its missing
        // bytes. If a triplet takes 6 bytes, length 10 gives one item and length 11 gives two.
        const std::size_t items = (length - 5) / cmdsock::kTripletBytes + 1;
        for (std::size_t k = 0; k < items; ++k) {
            const std::size_t at = cmdsock::kDumpFirstTriplet + k * cmdsock::kTripletBytes;
            const unsigned id = r.word(at), value = r.word(at + 2), status = r.word(at + 4);
            // An id of 0x0301 splits into type 1, "channel", and number 3.
            out += formatString("\n<InputDataItem type=\"%s\" nr=\"%d\" >", inputTypeName(id & 0xFF),
                                static_cast<int>(id >> 8));
            // A status of 0x0001 gives QA 1 and OS 0; 0x0080 or 0x0400 sets both.
            out += formatString("\n<Value QA=\"%d\" OS=\"%d\" >%X</Value>", status != 0 ? 1 : 0,
                                (status & 0x0480) ? 1 : 0, value);
            out += "\n</InputDataItem>";
        }
    }
    out += "\n</Block>";
    out += "\n</Response>";
}

void buildDeviceInfoXml(const uint8_t* reply, std::size_t length, std::string& out) {
    using namespace configrecord;
    static const char* const kTypeNames[] = {"ZEL", "DVQ-P", "NUV-K", "NUV-P"};
    const Bytes r{reply, length};
    const unsigned code = r.byte(kType);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    out += "\n<Response>";
    out += formatString("\n\t<Message code=\"%d\"/>", static_cast<int>(code));
    // A code whose low four bits are 10 or more, such as 0x1A, gets the Message element alone.
    if (length > 2 && (code & 0x0F) < 10) {
        const unsigned format = r.word(kFormat);
        // Below format 3 the two flag bytes are read but do not count: the values taken from them
        // become 0 or an empty version.
        const bool f3 = format >= 3;
        for (int nr = 0; nr < static_cast<int>(kDevices); ++nr) {
            const unsigned w = r.word(kDeviceWords + 2 * nr);
            const unsigned lo = r.byte(kLowFlags + nr), hi = r.byte(kHighFlags + nr);
            // The number of set bits matters, not their position, and each stands for 8 in the
            // counts below. For 0x0143, bits 0 and 1 give 16 channels, bit 8 gives 8 relays, and
            // bits 6 and 7 hold kind 1, "DVQ-P".
            const int a = bitsSet(w & 0x3F), b = bitsSet((w >> 8) & 0x1F);
            unsigned kind = (w >> 6) & 3;
            // Moves "ZEL" to "NUV-K" and "DVQ-P" to "NUV-P"; setting this bit keeps the index
            // within the four names.
            if (f3 && (hi & 0x30)) kind |= 2;
            const char* type = a == 0 ? "None" : kTypeNames[kind];
            const int modbus = f3 ? static_cast<int>((w >> 13) & 1) : 0;
            // With high byte 0x04 and low byte 0x08 this is 1032, and the same bits give version
            // v3.00 and rgb 1.
            const int extended = f3 ? static_cast<int>(hi * 256 + lo) : 0;
            const unsigned crc = format >= 4 ? r.word(kCrcWords + 2 * nr) : 0;
            const int rgb = f3 && (lo & 0x08) ? 1 : 0;
            const int redundant = f3 && (lo & 0x40) ? 1 : 0;
            const char* version = !f3 ? "" : (hi & 0x04) ? "v3.00" : "v2.00";
            out += formatString("\n\t<Device nr=\"%d\">", nr);
            out += formatString("\n\t\t<DeviceType type=\"%s\" modbus=\"%d\" extended=\"%d\" crc=\"0x%4X\" />",
                                type, modbus, extended, crc);
            out += formatString("\n\t\t<PowerSupply redundant=\"%d\" version=\"%s\"/>", redundant, version);
            out += formatString("\n\t\t<Channel count=\"%d\" rgb=\"%d\"/>", 8 * a, rgb);
            out += formatString("\n\t\t<Relay count=\"%d\"/>", 8 * b);
            out += "\n\t</Device>";
        }
        out += "\n\t<Raw>";
        out += "00:00:00:00:00:00\r\n";
        out += "2";
        for (int nr = 0; nr < static_cast<int>(kDevices); ++nr) {
            const unsigned w = r.word(kDeviceWords + 2 * nr);
            unsigned type = deviceTypeFromHardwareWord(static_cast<uint16_t>(w));
            // Uses the same flag test as `kind` above, so the raw row and the device elements
            // agree on the variant.
            if (f3 && (r.byte(kHighFlags + nr) & 0x30)) type += 0x1000;
            out += formatString("\t%d", static_cast<int>(type));
        }
        // The row grows with the format: one type per device, from format 3 one flag value per
        // device, from format 5 four more bytes. A reader must therefore expect different column
        // counts.
        if (f3)
            for (int nr = 0; nr < static_cast<int>(kDevices); ++nr)
                out += formatString("\t%d", static_cast<int>(r.byte(kHighFlags + nr) * 256 +
                                                                r.byte(kLowFlags + nr)));
        if (format >= 5)
            for (int i = 0; i < 4; ++i) out += formatString("\t%d", static_cast<int>(r.byte(kExtra + i)));
        out += "\n\t</Raw>";
    }
    out += "\n</Response>";
}
