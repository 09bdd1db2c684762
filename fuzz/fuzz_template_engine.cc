// Fuzzes the template engine: any bytes as a template, parsed and, when they
// parse, asked for the names it reads and rendered with a small device-like data object under tight limits.
// Every outcome but output or a TemplateError is a fault: a crash, a hang, a
// stray exception of another type.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "export/template/template_engine.h"

namespace {

const nlohmann::json& fuzzData() {
    static const nlohmann::json data = nlohmann::json::parse(R"({
        "configData_configName": "Hall &amp; 1",
        "nrOfIecServerObjects": 3,
        "reportingChannels_name": ["a", "b", "c"],
        "reportingChannels_enabled": ["1", "0", "1"],
        "ethernetInterfaces_ipAddress": ["10.0.0.1", ""],
        "nest": {"list": [[1, 2], [3]], "flag": true, "none": null, "ratio": 0.5}
    })");
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    template_engine::RenderLimits limits;
    limits.maxSteps = 20000;
    limits.maxOutput = 1 << 16;
    limits.maxRange = 1000;
    try {
        const template_engine::Template parsed = template_engine::parse(text);
        (void)template_engine::dataNames(parsed);  // walks whatever tree the parser built
        const std::string out = template_engine::render(parsed, fuzzData(), limits);
        if (out.size() > limits.maxOutput) __builtin_trap();
    } catch (const template_engine::TemplateError& e) {
        if (*e.what() == '\0') __builtin_trap();  // every failure says what it is
    }
    return 0;
}
