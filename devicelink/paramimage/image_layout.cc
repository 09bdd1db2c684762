/*
 * Moves a value into or out of a run of bits, one bit at a time, so that a run may start anywhere
 * and cross byte borders.
 */
#include "devicelink/paramimage/image_layout.h"

namespace paramimage {

void StationBlock::put(BlockBits at, uint32_t value) {
    for (uint32_t i = 0; i < at.width; ++i) {
        uint32_t bit = at.bit + i;
        // Bit 37 is bit 5 of byte 4.
        uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
        if ((value >> i) & 1u) bytes[bit / 8] |= mask;
        else bytes[bit / 8] &= static_cast<uint8_t>(~mask);
    }
}

uint32_t StationBlock::get(BlockBits at) const {
    uint32_t v = 0;
    for (uint32_t i = 0; i < at.width; ++i) {
        uint32_t bit = at.bit + i;
        if ((bytes[bit / 8] >> (bit % 8)) & 1u) v |= 1u << i;
    }
    return v;
}

}  // namespace paramimage
