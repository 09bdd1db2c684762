// The compound file (a small FAT file system inside one file) as far as the
// workbook reader needs it: find a stream by name and read it whole.
//
// Every sector index, chain and size is checked against the file: a chain
// that leaves the file, points at a reserved entry or runs in a cycle makes
// the stream unreadable. A stream's bytes are cut to its declared size; a
// chain shorter than the declared size is a broken file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a stream's bytes lie in the file: byte i of the stream at
// starts[i / unit] + i % unit.
struct StreamPlaces {
    std::size_t unit = 0;
    std::vector<std::size_t> starts;

    std::size_t fileOffset(std::size_t i) const { return starts[i / unit] + i % unit; }
};

// The stream whose directory name equals one of `names` (compared without
// regard to ASCII case, first name first). None when the file is no compound
// file, the stream is missing, or the structures on the way are broken;
// `why` then says which. `places`, when given, receives where the stream lies.
std::optional<std::string> readCompoundStream(std::string_view file,
                                              std::initializer_list<std::string_view> names,
                                              std::string& why, StreamPlaces* places = nullptr);
