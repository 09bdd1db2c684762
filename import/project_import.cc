// -r: the project import of the parts the user chose from the project
// directory that -q left, committed at its end. The import string is read
// whole first: a fault anywhere in it ends the run with exit code 2 before
// anything is written. Then every part, and the commit, run in one
// transaction (ImportDatabase::ImportTransaction): the run ends with the
// whole project committed, or fails, or is killed, with nothing of it
// written, and no other program's commit or revert can settle part of it.
//
// Import string: parts of three letters, each optionally followed by ";":
//   "sys"                the system file system-config.xml
//   "cid"                only tests that ZEL61850.cid is there
//   "dev=" src ">" dst m the file of device src as device dst (0 to 3); m "o"
//                        takes the file's device type, "k" keeps the
//                        destination's
#include <cctype>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "common/conversions.h"
#include "common/install_paths.h"
#include "common/text_error.h"
#include "configdb/file_helpers.h"
#include "import/config_reader.h"
#include "import/ingestra_run.h"
#include "import/project_directory.h"

namespace {

struct ImportPart {
    std::string type;  // the part's three letters
    uint32_t source = 0;
    uint32_t destination = 0;
    char mode = '\0';
};

[[noreturn]] void invalid(const std::string& message) {
    std::cerr << message << "\n" << std::flush;
    throw ProcessEnd{2};
}

// The unsigned decimal number at `p` (leading blanks, then digits); moves
// `p` past it. None, or one beyond 32 bits: the import string is invalid.
uint32_t numberAt(const std::string& s, std::size_t& p) {
    std::size_t digits = p;
    while (digits < s.size() && std::isspace(static_cast<unsigned char>(s[digits]))) ++digits;
    if (digits >= s.size() || !std::isdigit(static_cast<unsigned char>(s[digits])))
        invalid("ERROR: importConfig invalid");
    std::size_t used = 0;
    uint32_t value = 0;
    try {
        value = toUInt32(s.substr(p), &used);
    } catch (const std::out_of_range& error) {
        invalid(error.what());  // "stoul argument out of range"
    }
    p += used;
    return value;
}

// "=" src ">" dst mode, from `p` on.
void readDevicePart(const std::string& s, std::size_t& p, ImportPart& part) {
    if (p >= s.size() || s[p] != '=') invalid("ERROR: importConfig invalid!");
    ++p;
    part.source = numberAt(s, p);
    if (p >= s.size() || s[p] != '>') invalid("ERROR: importConfig invalid");
    ++p;
    part.destination = numberAt(s, p);
    part.mode = p < s.size() ? s[p] : '\0';
    ++p;
    if (part.mode != 'o' && part.mode != 'k') invalid("ERROR: importConfig invalid");
    if (!isDeviceIndex(part.destination)) invalid(kDeviceIndexFailure);
}

std::vector<ImportPart> readImportString(const std::string& s) {
    std::vector<ImportPart> parts;
    std::size_t p = 0;
    while (p < s.size()) {
        ImportPart part;
        part.type = s.substr(p, 3);
        p += 3;
        if (part.type == "dev")
            readDevicePart(s, p, part);
        else if (part.type != "sys" && part.type != "cid")
            invalid("Unknown import type: " + part.type);
        if (p < s.size() && s[p] == ';') ++p;
        parts.push_back(part);
    }
    return parts;
}

std::string typePath(uint32_t device, const char* key) {
    return "/devices/deviceConfigurations[" + std::to_string(device) + "]." + key;
}

}  // namespace

void IngestraRun::importProject(const std::string& s) {
    std::cout << std::flush;
    std::cerr << "Execute import\n"
              << "importConfig=" << s << " permissions=" << userGroup << "\n";
    const std::vector<ImportPart> parts = readImportString(s);
    const std::string t = projectDirectory(currentDirectory());
    configDb.setUserGroup(userGroup);
    openConfigDb();
    ImportDatabase::ImportTransaction transaction(configDb);

    for (const ImportPart& part : parts) {
        std::cerr << "partType=" << part.type << "\n";
        if (part.type == "sys") {
            const std::string file = joinPath(t, "system-config.xml");
            if (fileExists(file)) {
                configDb.setXmlFile(file);
                openDefaultValueDb();
                configDb.importNodeFormat("SYSTEM", "SYSTEM");
            } else {
                std::cerr << "System file not found\n";
            }
        } else if (part.type == "cid") {
            if (!fileExists(joinPath(t, "ZEL61850.cid"))) std::cerr << "CID file not found\n";
        } else {
            std::cerr << "Src: " << part.source << ", Dst: " << part.destination
                      << ", Mode: " << part.mode << "\n";
            importProjectDevice(t, part.source, part.destination, part.mode);
        }
    }

    std::cout << "Commit\n";
    transaction.commit();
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
    openDefaultValueDb();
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
}
