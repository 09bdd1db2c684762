// Bounds-checked little-endian reads from a byte buffer: a read past the end
// gives no value instead of touching memory outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/little_endian.h"

class ByteView {
public:
    explicit ByteView(std::string_view bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    bool holds(std::size_t offset, std::size_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    std::optional<uint8_t> u8(std::size_t offset) const {
        if (!holds(offset, 1)) return std::nullopt;
        return static_cast<uint8_t>(bytes_[offset]);
    }
    std::optional<uint16_t> u16(std::size_t offset) const {
        if (!holds(offset, 2)) return std::nullopt;
        return readLe16(at(offset));
    }
    std::optional<uint32_t> u32(std::size_t offset) const {
        if (!holds(offset, 4)) return std::nullopt;
        return readLe32(at(offset));
    }
    std::optional<uint64_t> u64(std::size_t offset) const {
        auto low = u32(offset), high = u32(offset + 4);
        if (!low || !high) return std::nullopt;
        return static_cast<uint64_t>(*high) << 32 | *low;
    }
    // The bytes [offset, offset + length), or none when they leave the buffer.
    std::optional<std::string_view> slice(std::size_t offset, std::size_t length) const {
        if (!holds(offset, length)) return std::nullopt;
        return bytes_.substr(offset, length);
    }

private:
    const uint8_t* at(std::size_t offset) const {
        return reinterpret_cast<const uint8_t*>(bytes_.data()) + offset;
    }
    std::string_view bytes_;
};
