/*
 * Derives a station's device type by counting bits in its hardware word, and converts between
 * numbers and decimal text, reporting conversion failures on a stream instead of throwing.
 */
#include "devicelink/protocol/helpers.h"

#include <bit>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "common/conversions.h"

uint16_t deviceTypeFromHardwareWord(uint16_t word) {
    unsigned a = static_cast<unsigned>(std::popcount(static_cast<unsigned>(word & 0x003F)));
    unsigned b = static_cast<unsigned>(std::popcount(static_cast<unsigned>((word >> 8) & 0x001F)));
    // The counts reach at most 6 and 5, so the nibbles cannot run into each other. Example: 0x0183
    // has a = 2, b = 1 and bit 7 set, which gives 0x1122.
    unsigned type = a | (a << 4) | (b << 8) | ((word & 0x0080) ? 0x1000u : 0u);
    return static_cast<uint16_t>(type);
}

void byteToDecimal3(uint8_t value, char* buffer) {
    buffer[0] = static_cast<char>('0' + value / 100);
    buffer[1] = static_cast<char>('0' + value / 10 % 10);
    buffer[2] = static_cast<char>('0' + value % 10);
    buffer[3] = '\0';
}

std::string byteToDecimal3(uint8_t value) {
    char buffer[4];
    byteToDecimal3(value, buffer);
    return buffer;
}

uint32_t toUnsigned(const std::string& text, std::ostream& err) {
    try {
        // The specific exceptions are caught before their base std::exception, which would
        // otherwise hide them.
        return toUInt32(text);
    } catch (const std::invalid_argument& e) {
        err << "Invalid argument: " << e.what() << std::endl;
    } catch (const std::out_of_range& e) {
        err << "Out of Range error: " << e.what() << std::endl;
    } catch (const std::exception& e) {
        err << "Undefined error: " << e.what() << std::endl;
    }
    return 0;
}

uint32_t toUnsigned(const std::string& text) { return toUnsigned(text, std::cerr); }
