#include "devicelink/protocol/module_config_record.h"

#include "common/little_endian.h"

std::array<uint8_t, ModuleConfigRecord::kSize> ModuleConfigRecord::encode() const {
    std::array<uint8_t, kSize> out{};
    auto put16 = [&](std::size_t at, uint16_t v) { writeLe16(out.data() + at, v); };
    out[0] = type;
    out[1] = firstByte;
    put16(2, configurationType);
    put16(4, format);
    for (std::size_t d = 0; d < 4; ++d) {
        put16(6 + 2 * d, deviceWords[d]);
        out[15 + d] = lowFlags[d];
        out[19 + d] = highFlags[d];
        put16(24 + 2 * d, crcWords[d]);
    }
    out[14] = option;
    writeLe32(out.data() + 32, extra);
    return out;
}

std::vector<uint8_t> ModuleConfigRecord::reply(uint8_t code, bool forceLong) const {
    auto bytes = encode();
    bool longForm = forceLong || format >= 3;
    std::size_t recordBytes = longForm ? kSize : 14;
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(recordBytes));
    out.resize(recordBytes + 8, 0);
    out[0] = code;
    return out;
}
