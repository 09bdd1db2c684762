#include "devicelink/protocol/helpers.h"

#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "common/conversions.h"

int cutPathComponents(std::string& path, int count) {
    if (count <= 0) return static_cast<int>(path.size());
    std::size_t end = path.size();
    for (int found = 0; found < count; ++found) {
        if (end == 0) return -1;
        std::size_t at = path.rfind('/', end - 1);
        if (at == std::string::npos) return -1;
        end = at;
    }
    path.resize(end);
    return static_cast<int>(path.size());
}

int baseDirectory(std::string& out, int count) {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return -2;
    std::string path(buffer, static_cast<std::size_t>(n));
    int result = cutPathComponents(path, count);
    if (result >= 0) out = path;
    return result;
}

int baseDirectory(char* buffer, std::size_t bufferSize, int count) {
    std::string path;
    int result = baseDirectory(path, count);
    if (result < 0) return result;
    if (buffer == nullptr || path.size() + 1 > bufferSize) return -2;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return result;
}

uint16_t deviceTypeFromHardwareWord(uint16_t word) {
    unsigned a = static_cast<unsigned>(std::popcount(static_cast<unsigned>(word & 0x003F)));
    unsigned b = static_cast<unsigned>(std::popcount(static_cast<unsigned>((word >> 8) & 0x001F)));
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
