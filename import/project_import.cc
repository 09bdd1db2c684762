// -r: the project import of the parts the user chose from the project
// directory that -q left, committed at its end. Every part writes pending
// rows only (the device defaults too), each part in one transaction: a run
// that fails or is killed before that commit leaves every committed row as
// it was, and whichever commit comes later, or meanwhile from another
// program, settles whole parts only.
//
// Import string: parts of three letters, each optionally followed by ";":
//   "sys"                the system file system-config.xml
//   "cid"                only tests that ZEL61850.cid is there
//   "dev=" src ">" dst m the file of device src as device dst; m "o" takes the
//                        file's device type, "k" keeps the destination's
#include <cctype>
#include <iostream>

#include "common/conversions.h"
#include "common/install_paths.h"
#include "common/text_error.h"
#include "configdb/file_helpers.h"
#include "import/config_reader.h"
#include "import/ingestra_run.h"
#include "import/project_directory.h"

namespace {

[[noreturn]] void invalid(const std::string& message) {
    std::cerr << message << "\n" << std::flush;
    throw ProcessEnd{2};
}

// The unsigned decimal number at `p` (leading blanks, then digits); moves
// `p` past it. None: the import string is invalid.
uint32_t numberAt(const std::string& s, std::size_t& p) {
    std::size_t digits = p;
    while (digits < s.size() && std::isspace(static_cast<unsigned char>(s[digits]))) ++digits;
    if (digits >= s.size() || !std::isdigit(static_cast<unsigned char>(s[digits])))
        invalid("ERROR: importConfig invalid");
    std::size_t used = 0;
    const uint32_t value = toUInt32(s.substr(p), &used);  // "stoul argument out of range"
    p += used;
    return value;
}

std::string typePath(uint32_t device, const char* key) {
    return "/devices/deviceConfigurations[" + std::to_string(device) + "]." + key;
}

}  // namespace

void IngestraRun::importProject(const std::string& s) {
    std::cout << std::flush;
    std::cerr << "Execute import\n"
              << "importConfig=" << s << " permissions=" << userGroup << "\n";
    const std::string t = projectDirectory(currentDirectory());
    configDb.setUserGroup(userGroup);

    std::size_t p = 0;
    while (p < s.size()) {
        const std::string part = s.substr(p, 3);
        p += 3;
        std::cerr << "partType=" << part << "\n";
        if (part == "sys") {
            const std::string file = joinPath(t, "system-config.xml");
            if (fileExists(file)) {
                configDb.setXmlFile(file);
                openDefaultValueDb();
                openConfigDb();
                configDb.importNodeFormat("SYSTEM", "SYSTEM");
            } else {
                std::cerr << "System file not found\n";
            }
        } else if (part == "cid") {
            if (!fileExists(joinPath(t, "ZEL61850.cid"))) std::cerr << "CID file not found\n";
        } else if (part == "dev") {
            if (p >= s.size() || s[p] != '=') invalid("ERROR: importConfig invalid!");
            ++p;
            const uint32_t source = numberAt(s, p);
            if (p >= s.size() || s[p] != '>') invalid("ERROR: importConfig invalid");
            ++p;
            const uint32_t destination = numberAt(s, p);
            const char mode = p < s.size() ? s[p] : '\0';
            ++p;
            if (mode != 'o' && mode != 'k') invalid("ERROR: importConfig invalid");
            std::cerr << "Src: " << source << ", Dst: " << destination << ", Mode: " << mode << "\n";
            if (!isDeviceIndex(destination)) invalid(kDeviceIndexFailure);
            importProjectDevice(t, source, destination, mode);
        } else {
            invalid("Unknown import type: " + part);
        }
        if (p < s.size() && s[p] == ';') ++p;
    }

    openConfigDb();
    std::cout << "Commit\n";
    configDb.commitChanges();
    configDb.closeDatabase();
}

void IngestraRun::importProjectDevice(const std::string& t, uint32_t source, uint32_t destination,
                                      char mode) {
    std::string file = joinPath(t, "device-config" + std::to_string(source) + ".xml");
    if (!fileExists(file))
        file = joinPath(t, deviceFileStem(source) + ".xml");
    if (!fileExists(file)) {
        std::cerr << "Device " << source << " file not found!\n";
        return;
    }
    openConfigDb();
    openDefaultValueDb();
    // The defaults, the file and the kept type: until the part ends, the
    // device keeps what it had for every commit.
    ImportDatabase::PartTransaction part(configDb);
    std::string savedType, savedExtended;
    if (mode == 'k') {
        savedType = configDb.getValueByPath(typePath(destination, "deviceType"), "0");
        savedExtended = configDb.getValueByPath(typePath(destination, "extendedDeviceType"), "0");
    }
    if (userGroup & 2) configDb.putPendingDefaults(static_cast<int32_t>(destination));

    const int generation = schemaGenerationOfFile(file);
    if (generation < 0 || generation > 2) {
        std::cerr << "unsupported XML schema version (schema generation) \n" << std::flush;
        throw ProcessEnd{-1};
    }
    configDb.setXmlFile(file);
    if (generation == 2)
        configDb.importNodeFormat(std::to_string(source), std::to_string(destination));
    else
        configDb.populate(static_cast<int>(destination));
    if (mode == 'k') {
        configDb.setValueByPath(typePath(destination, "deviceType"), savedType, kStatePending);
        configDb.setValueByPath(typePath(destination, "extendedDeviceType"), savedExtended,
                                kStatePending);
    }
    part.end();
}
