// -q: the check of an uploaded project (pcf) or single-device file (ucf) and
// its ImportSummary. Nothing is written into the database.

#include <fstream>
#include <iostream>
#include <sstream>

#include "common/archive_password.h"
#include "common/conversions.h"
#include "common/file_modes.h"
#include "common/install_paths.h"
#include "common/log_text.h"
#include "common/text_error.h"
#include "common/text_file.h"
#include "configdb/file_helpers.h"
#include "configdb/hash_list.h"
#include "import/archiver.h"
#include "import/device_types.h"
#include "import/import_summary.h"
#include "import/ingestra_run.h"
#include "import/project_directory.h"

namespace {

const char* const kDeviceConfigPrefix = "device-config";

// Ends the process with `code` after `message` on standard error.
[[noreturn]] void endWith(int code, const std::string& message) {
    // Standard output is flushed first so that its lines come before the message when both streams
    // end in the same place. The process is left by an exception, so the callers' frames are
    // unwound on the way.
    std::cout << std::flush;
    std::cerr << message << std::flush;
    throw ProcessEnd{code};
}

std::string firstGenerationFile(const std::string& directory, int device) {
    return directory + "/" + deviceFileStem(device) + ".xml";
}

// The v4 project: checksums of the packed node-format files against "meta".
void checkProject(const std::string& w, const std::string& t, ImportSummary& summary) {
    summary.version = "v4";
    if (!isDirectory(t)) throw TextError("Changing work dir to " + t + " failed!");
    const HashListing listing = listArchiveHashes(
        archiverPath(w), t, {"system-config.xml", "device-config?.xml", "ZEL61850.cid"});
    const HashList& listed = listing.hashes;
    std::cerr << toolErrorsForLog(listing.errors) << std::flush;  // it names files of the upload
    if (listing.readToEnd)
        std::cout << "Process returned " << listing.status << "\n";
    else
        std::cout << "Error: Failed to read the pipe to the end.\n";

    const std::string metaPath = t + "/meta";
    std::ifstream meta(metaPath, std::ios::binary);
    if (!meta) throw TextError("Could not open " + metaPath);
    HashList expected;
    readHashList(meta, kHashListMeta, expected);
    // Each name in meta must be in the listing with the same hash: a missing name ends with code
    // 1, a different hash with code 20. The loop runs before the devices are read, so a project
    // that fails here gets no summary.
    for (const auto& [name, hash] : expected) {
        const auto found = listed.find(name);
        // The names are the upload's own.
        if (found == listed.end()) endWith(1, clientTextForLog("File " + name + "is missing!"));
        if (found->second != hash) endWith(20, clientTextForLog("File integrity check failed for " + name));
    }

    summary.system = listed.count("system-config.xml") > 0;
    summary.cid = listed.count("ZEL61850.cid") > 0;
    for (const auto& [name, hash] : listed) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (name.rfind(kDeviceConfigPrefix, 0) != 0) continue;
        // The prefix has 13 characters, so for device-config2.xml the text handed to toUInt32 is
        // "2.xml".
        const uint32_t nr = toUInt32(name.substr(std::string(kDeviceConfigPrefix).size()));
        const auto [type, extended] = readDeviceTypeGen2(t + "/" + name);
        summary.devices.push_back({std::to_string(nr), type, extended});
    }
}

// The v3 project: first-generation device files only.
void checkFirstGeneration(const std::string& t, ImportSummary& summary) {
    summary.version = "v3";
    // Gaps are allowed: an absent file is skipped and the others keep their number k, so files for
    // 0 and 2 are listed as "0" and "2".
    for (int k = 0; k <= 3; ++k) {
        const std::string file = firstGenerationFile(t, k);
        if (!fileExists(file)) continue;
        const auto [type, extended] = readDeviceTypeGen1(file);
        // Only device 0 can mark the system part as present, and only with a type above
        // kMasterBit. A file whose type reads as 0 is not listed as a device.
        if (k == 0 && type > kMasterBit) summary.system = true;
        if (type != 0) summary.devices.push_back({std::to_string(k), type, extended});
    }
}

void writeSummary(const std::string& path, const std::string& text) {
    std::string error;
    // Frontgate takes an exit code of 0 for a summary it can return.
    if (!writeBinaryFile(path, text, error, kWorkingFileMode))
        throw TextError("Could not write the import summary " + path);
}

}  // namespace

// Brings the upload into the project directory, lets its type and contents choose the reader, and
// writes the summary last. The codes passed to endWith are 22 for an archive that does not unpack,
// 1 and 20 from the comparison with meta, and 2 for an empty summary; the other failures raised
// here are TextErrors.
void IngestraRun::checkUpload(const std::string& source, const std::string& type,
                              const std::string& jsonFile) {
    std::cout << "Import project file: " << source << "\n";
    const std::string w = currentDirectory();
    const std::string t = projectDirectory(w);
    // Has to come before the unpacking: the presence of t/meta decides between v4 and v3 below, so
    // a meta left by an earlier run would make a v3 project be checked as v4.
    makeEmptyDirectory(t);

    ImportSummary summary;
    if (type == "pcf") {
        const ArchiverRun unpacked =
            unpackArchive(archiverPath(w), source, ArchiveKind::Zip, t, true, archivePassword());
        if (unpacked.status != 0) {
            if (!unpacked.refusal.empty()) std::cout << refusalLine(unpacked.refusal);
            endWith(22, "Could not inflate file!\n");
        }
        if (fileExists(t + "/meta"))
            checkProject(w, t, summary);
        else
            checkFirstGeneration(t, summary);
    } else if (type == "ucf") {
        const std::string device = t + "/device.xml";
        if (copyFiles(source, device) != 0)
            throw TextError("Could not copy " + source + " to " + device);
        // The copy has the upload's mode: no more open than a working file.
        narrowFileModeAt(device);
        summary.version = "v3";
        const auto [deviceType, extended] = readDeviceTypeGen1(device);
        if (deviceType > kMasterBit) summary.system = true;
        // A single-device file carries no device number here. The quotes are part of the string,
        // whereas the project readers pass bare digits such as 2.
        if (deviceType != 0) summary.devices.push_back({"\"x\"", deviceType, extended});
    } else {
        // An unknown type does not end the run at this point; it goes on to the test for "{}" with
        // a summary nobody has filled.
        std::cout << std::flush;
        std::cerr << "Error: Unknown filetype: " << type << "\n";
    }

    const std::string text = summary.text();
    // Tested before the write, so an empty summary never reaches jsonFile.
    if (text == "{}") endWith(2, "Input empty");
    writeSummary(jsonFile, text);
}
