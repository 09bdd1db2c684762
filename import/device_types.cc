/*
 * Translates model names into pairs of numeric device codes and reads such pairs back from
 * configuration files. A name is looked up in one fixed table, and the master bit is added for
 * device 0. The two file readers differ only in their paths and meet in one helper, which loads
 * the file and converts both texts. Bad input is treated differently in each direction: an unknown
 * name throws, while a code that does not convert is reported and becomes 0.
 */
#include "import/device_types.h"

#include <iostream>
#include <stdexcept>

#include "common/conversions.h"
#include "common/log_text.h"
#include "common/text_error.h"
#include "import/config_reader.h"

namespace {

struct ModelCode {
    const char* name;
    uint32_t slaveCode;  // devices 1 to 3; device 0 adds kMasterBit
    // NUV04+00, NUV06+00 and NUV08+00 share 0x1011, so only this field tells them apart; the two
    // codes have to be kept together.
    uint32_t extended;
};

// Every model name there is; names are compared exactly.
constexpr ModelCode kModels[] = {
    {"VX08+08", 0x111, 0},     {"VX08+00", 0x011, 0},     {"VX16+08", 0x122, 0},
    {"VX16+16", 0x222, 0},     {"VX16+00", 0x022, 0},     {"NUV24+08", 0x1133, 0},
    {"NUV24+16", 0x1233, 0},   {"NUV24+24", 0x1333, 0},   {"NUV24+00", 0x1033, 0},
    {"VX24+08", 0x133, 0},     {"VX24+16", 0x233, 0},     {"VX24+24", 0x333, 0},
    {"VX24+00", 0x033, 0},     {"VX32+08", 0x144, 0},     {"VX32+16", 0x244, 0},
    {"VX32+00", 0x044, 0},     {"VX40+08", 0x155, 0},     {"VX40+16", 0x255, 0},
    {"VX40+40", 0x555, 0},     {"VX40+00", 0x055, 0},     {"VX48+08", 0x166, 0},
    {"VX48+16", 0x266, 0},     {"VX48+00", 0x066, 0},     {"NUV04+00", 0x1011, 0x1000},
    {"NUV04+04", 0x1111, 0x1000}, {"NUV06+00", 0x1011, 0x2000}, {"NUV06+06", 0x1111, 0x2000},
    {"NUV08+00", 0x1011, 0x3000}, {"NUV08+08", 0x1111, 0x3000},
};

// A code that does not convert is reported and read as 0, as the import
// reports and passes over such a type (fixDeviceTypes): the check goes on,
// so that every project the exports write can be uploaded again.
uint32_t typeCode(const std::string& text, const char* reading, const char* key) {
    try {
        return toUInt32(text);
    } catch (const std::logic_error&) {
        std::cout << reading << ": Converting " << key << " failed!\n";
        return 0;
    }
}

// A missing key yields the default "0" and converts silently, so only the printed line tells an
// unreadable code from an absent one. Errors of loadFile are not caught here and reach the caller.
std::pair<uint32_t, uint32_t> readTypes(const char* reading, const std::string& file,
                                        const std::string& typePath,
                                        const std::string& extendedPath) {
    ConfigReader reader;
    reader.loadFile(file);
    const uint32_t type = typeCode(reader.getTextOrDefault(typePath, "0"), reading, "deviceType");
    const uint32_t extended = typeCode(reader.getTextOrDefault(extendedPath, "0"), reading,
                                       "extendedDeviceType");
    return {type, extended};
}

}  // namespace

void convertDeviceType(const std::string& modelName, int device, std::string& type,
                       std::string& extended) {
    for (const ModelCode& model : kModels) {
        if (modelName != model.name) continue;
        // The upper bits are masked off: 0 and 65536 both count as master, 1 does not.
        const bool master = (static_cast<uint32_t>(device) & 0xFFFF) == 0;
        // VX16+08 on device 0 gives 0x122 | 0x8000 = 0x8122, written as "33058"; on device 1 it
        // gives "290".
        type = std::to_string(master ? model.slaveCode | kMasterBit : model.slaveCode);
        extended = std::to_string(model.extended);
        return;
    }
    throw TextError("Error: unknown device type could not be converted: " + clientTextForLog(modelName));
}

std::pair<uint32_t, uint32_t> readDeviceTypeGen1(const std::string& file) {
    return readTypes("readDeviceTypeGen1", file, "/Config/AnnunciatorConfig/deviceTyp/",
                     "/Config/AnnunciatorConfig/extendedDeviceType/");
}

std::pair<uint32_t, uint32_t> readDeviceTypeGen2(const std::string& file) {
    return readTypes(
        "readDeviceTypeGen2", file,
        "/Config/node[@name=\"deviceConfigurations\"]/struct/key-value-pair[key=\"deviceType\"]/value/",
        "/Config/node[@name=\"deviceConfigurations\"]/struct/key-value-pair[key=\"extendedDeviceType\"]/value/");
}
