/*
 * Turns the loosely typed values of a request into checked integers and text. Integer readings go
 * through one 32-bit range check, and pendingValues flattens the nested "data" of a write into a
 * list of index, key and value texts, which it returns only once the whole input has been read
 * without a throw.
 */
#include "configservice/json_values.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr double kInt32Min = std::numeric_limits<int32_t>::min();
constexpr double kInt32Max = std::numeric_limits<int32_t>::max();

int32_t checkedInt32(long double value) {
    // Written as a negated "inside" test so that NaN, which fails both comparisons, throws too;
    // casting such a value would be undefined.
    if (!(value >= kInt32Min && value <= kInt32Max)) throw std::out_of_range("number outside 32 bits");
    return static_cast<int32_t>(value);
}

// Values are written as text: strings unchanged, numbers and booleans as
// the decimal text of their integer reading.
std::string valueText(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    return std::to_string(readInt32(value));
}

}  // namespace

bool hasKey(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return false;
    auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

std::string readText(const nlohmann::json& value) {
    return value.get<std::string>();
}

int32_t readInt32(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case nlohmann::json::value_t::number_integer:
        return checkedInt32(static_cast<long double>(value.get<int64_t>()));
    case nlohmann::json::value_t::number_unsigned:
        return checkedInt32(static_cast<long double>(value.get<uint64_t>()));
    case nlohmann::json::value_t::number_float:
        // Cut before the range check, so 2147483647.9 is accepted as 2147483647, and -0.5 becomes
        // 0.
        return checkedInt32(std::trunc(static_cast<long double>(value.get<double>())));
    default:
        throw std::invalid_argument("not a number");
    }
}

std::vector<PendingValue> pendingValues(const nlohmann::json& data) {
    std::vector<PendingValue> values;
    if (data.is_null() || data.empty()) return values;  // [] and {} write nothing
    if (!data.is_array()) throw std::invalid_argument("data is not an array");
    for (const auto& element : data) {
        if (!element.is_object() && !element.is_null()) throw std::invalid_argument("element is not an object");
        // A null element has no members to search; it gets the end iterator and is refused just
        // below for its missing listIndex.
        auto index = element.is_object() ? element.find("listIndex") : element.end();
        if (!element.is_object() || index == element.end())
            throw std::invalid_argument("element without listIndex");
        const std::string listIndex = std::to_string(readInt32(*index));
        auto entry = element.find("data");
        // An element without data adds nothing, though its listIndex has already been checked. A
        // null inside the data is different: valueText throws for it.
        if (entry == element.end() || entry->is_null()) continue;
        if (entry->is_object()) {
            // {"listIndex":2,"data":{"a":true}} gives the entry "2", "a", "1"; with the array
            // [5,6] as data, the keys are the positions "0" and "1".
            for (auto it = entry->begin(); it != entry->end(); ++it)
                values.push_back({listIndex, it.key(), valueText(it.value())});
        } else if (entry->is_array()) {
            std::size_t position = 0;
            for (const auto& item : *entry) values.push_back({listIndex, std::to_string(position++), valueText(item)});
        } else {
            values.push_back({listIndex, "", valueText(*entry)});
        }
    }
    return values;
}
