// Where the image builder reads its values: the committed key/value map of
// one list entry and the list indexes of a node. ConfigDatabase stands
// behind it in Lineward (image_loader.h); tests may put a map behind it.
//
// Both reads throw what the database layer throws (TextError, or a standard
// exception for a bad number) when a read fails; the builder lets it pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/paramimage/value_conversions.h"

namespace paramimage {

class EntrySource {
public:
    virtual ~EntrySource() = default;
    // The key/value map of "node[index]"; a key the entry lacks is absent.
    virtual KeyValues entry(const std::string& nodePath, int listIndex) = 0;
    virtual std::vector<int32_t> listIndexes(const std::string& nodePath) = 0;
};

}  // namespace paramimage
