// The compound file (a small FAT file system inside one file) as far as the
// workbook reader needs it: find a stream by name and read it whole.
//
// Every sector index, chain and size is checked against the file: a chain
// that leaves the file, points at a reserved entry or runs in a cycle makes
// the stream unreadable. A stream's bytes are cut to its declared size; a
// chain shorter than the declared size is a broken file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The stream whose directory name equals one of `names` (compared without
// regard to ASCII case, first name first). None when the file is no compound
// file, the stream is missing, or the structures on the way are broken;
// `why` then says which.
std::optional<std::string> readCompoundStream(std::string_view file,
                                              std::initializer_list<std::string_view> names,
                                              std::string& why);
