// Reading the values of a request as the actions take them.
//
// Every failure here is a standard exception (nlohmann's type_error,
// std::invalid_argument, std::out_of_range), answered "internal exception"
// by the request loop, which goes on serving.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A key counts as there when it is present and not null.
bool hasKey(const nlohmann::json& object, const char* key);

// A JSON text; any other type throws.
std::string readText(const nlohmann::json& value);

// A JSON number as an integer: integers unchanged, fractions cut toward
// zero, true and false as 1 and 0. Other types throw std::invalid_argument;
// a number outside the 32-bit range throws std::out_of_range, so it never
// reaches a statement.
int32_t readInt32(const nlohmann::json& value);

// One value of a setDataByNodePath request.
struct PendingValue {
    std::string listIndex;  // decimal text
    std::string key;
    std::string value;
};

// The values of the request's "data", in the order they are written. Throws
// for any malformed part, so nothing is written unless all of it is sound.
std::vector<PendingValue> pendingValues(const nlohmann::json& data);
