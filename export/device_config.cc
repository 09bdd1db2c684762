/*
 * Turns one device's stored configuration into an XML file. The device is checked first, then the
 * template is parsed, the data its names ask for is collected, and the text is rendered in memory.
 * Template, data and rendering errors each become an ExportFailure with a prefix of their own, and
 * the output path is used only in the last step.
 */
#include "export/device_config.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "common/conversions.h"
#include "common/text_error.h"
#include "common/text_file.h"
#include "configdb/list_rule.h"
#include "export/export_failure.h"
#include "export/output_file.h"
#include "export/template/template_engine.h"
#include "export/template_data.h"

namespace {

// Passed as the lookup's default, so getting it back means that no value was found.
const char* const kNotPresent = "-not present-";

}  // namespace

void writeDeviceConfig(ConfigDatabase& db, const std::string& device, const std::string& outputFile,
                       const std::string& templatePath, ExportFile kind) {
    // Stands outside the try blocks, so a refused index reaches the caller as it was thrown, and
    // comes before the text goes into the path below.
    requireDeviceIndex(toInt32(device));
    const std::string present =
        db.getValueByPath("/devices/deviceConfigurations[" + device + "].devicePresent", kNotPresent);
    if (present == kNotPresent)
        throw ExportFailure("no data for configuration (device " + device + ") present ");

    // The template first: the data object checks the keys it reads.
    std::string text, error;
    if (!readTextFile(templatePath, text, error)) throw ExportFailure("template parse exception: " + error);
    // The lambda is called at once, so the template can be initialised in one step while only
    // parse errors are caught.
    template_engine::Template parsed = [&] {
        try {
            return template_engine::parse(text);
        } catch (const template_engine::TemplateError& e) {
            throw ExportFailure(std::string("template parse exception: ") + e.what());
        }
    }();

    nlohmann::json data = nlohmann::json::object();
    try {
        collectTemplateData(db, device, template_engine::dataNames(parsed), data);
    } catch (const TextError& error) {
        throw ExportFailure("error in database: " + error.message());
    }

    std::string rendered;
    try {
        rendered = template_engine::render(parsed, data);
    } catch (const std::exception& e) {
        throw ExportFailure(std::string("template render exception: ") + e.what());
    }
    writeExportFile(outputFile, rendered, kind);
}
