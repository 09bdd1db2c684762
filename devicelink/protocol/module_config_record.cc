/*
 * Lays the configuration record out as wire bytes. encode() writes all 36 at their offsets;
 * reply() cuts that image to the long or short form, appends zero padding and puts the caller's
 * code over the type byte.
 */
#include "devicelink/protocol/module_config_record.h"

#include "common/little_endian.h"

using namespace configrecord;

std::array<uint8_t, ModuleConfigRecord::kSize> ModuleConfigRecord::encode() const {
    // Zero-filled because no field covers byte 23.
    std::array<uint8_t, kSize> out{};
    auto put16 = [&](std::size_t at, uint16_t v) { writeLe16(out.data() + at, v); };
    out[kType] = type;
    out[kFirstByte] = firstByte;
    put16(kConfigurationType, configurationType);
    put16(kFormat, format);
    for (std::size_t d = 0; d < kDevices; ++d) {
        put16(kDeviceWords + 2 * d, deviceWords[d]);
        out[kLowFlags + d] = lowFlags[d];
        out[kHighFlags + d] = highFlags[d];
        put16(kCrcWords + 2 * d, crcWords[d]);
    }
    out[kOption] = option;
    writeLe32(out.data() + kExtra, extra);
    return out;
}

std::vector<uint8_t> ModuleConfigRecord::reply(uint8_t code, bool forceLong) const {
    auto bytes = encode();
    bool longForm = forceLong || format >= kLongFormFromFormat;
    std::size_t recordBytes = longForm ? kSize : kShortFormBytes;
    // Format 2 keeps bytes 0..13, dropping option, flags, CRC and extra words, unless forceLong is
    // set.
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(recordBytes));
    out.resize(recordBytes + kReplyPadding, 0);
    out[kType] = code;
    return out;
}
