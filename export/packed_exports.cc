/*
 * Produces two kinds of archive, each from a working directory made anew. Both exports fill that
 * directory inside readCommittedState and call the archiver only after it has returned, with the
 * database closed. The project export gathers system, device and display files and a checksum list
 * and is packed with a password; the device archive gathers only rendered device files and is
 * packed without one. Paths are built from the current directory, which must therefore stay the
 * same until the archiver is done.
 */
#include "export/packed_exports.h"

#include <iostream>
#include <optional>
#include <vector>

#include "common/archive_password.h"
#include "common/install_paths.h"
#include "common/text_error.h"
#include "common/text_file.h"
#include "configdb/configured_devices.h"
#include "configdb/file_helpers.h"
#include "configdb/hash_list.h"
#include "export/archiver.h"
#include "export/committed_state.h"
#include "export/device_config.h"
#include "export/export_failure.h"
#include "export/node_format.h"
#include "export/progress.h"

namespace {

// The device archive's files on their way into it, relative to the working directory.
constexpr char kArchiveWorkDir[] = "KVO/tmp/RVLZipExport";

// Files left by an earlier run have to go, because the archiver is given wildcard patterns and
// would pack them as well. The argument is returned so that a caller can name and create the
// directory in one statement.
std::string freshDirectory(const std::string& t) {
    if (isDirectory(t) && deleteTree(t) != 0) throw TextError("Deleting temporary directory " + t + " failed!");
    if (createDirectory(t) != 0) throw TextError("Creating temporary directory " + t + " failed!");
    return t;
}

// Below the heading, each line is a hash, two blanks and the name after "./". The order is system,
// then devices by name, then display; a name the list does not hold gets no line.
std::string metaText(const HashList& hashes) {
    std::string meta = "# ZELConfigExport\n";
    const auto line = [&](const std::string& name, const std::string& hash) {
        meta += hash + "  ./" + name + "\n";
    };
    if (const auto system = hashes.find("system-config.xml"); system != hashes.end())
        line(system->first, system->second);
    // rfind with position 0 can match only at the start of the name, so this is a prefix test.
    for (const auto& [name, hash] : hashes)  // the list is sorted by name
        if (name.rfind("device-config", 0) == 0) line(name, hash);
    if (const auto display = hashes.find("display-config.xml"); display != hashes.end())
        line(display->first, display->second);
    return meta;
}

// Written byte for byte: the checksum list keeps its LF line ends.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::string error;
    if (!writeBinaryFile(path, bytes, error, kWorkingFileMode)) throw outputFileFailure(error);
}

}  // namespace

void exportProject(ConfigDatabase& db, const ExportSettings& settings, const std::string& projectFile) {
    progress("Create PCF Export file in: " + projectFile);
    const InstallPaths w{currentDirectory()};
    const std::string t = freshDirectory(w.tmp("expProject"));

    readCommittedState(db, settings.configDbPath, [&] {
        exportNodeFormat(db, "SYSTEM", joinPath(t, "system-config.xml"), ExportFile::Working);
        // Each device gives two files: the rendered template, named by deviceFileStem, and its
        // rows in node format, for device 2 device-config2.xml.
        for (const int d : configuredDevices(db)) {
            const std::string number = std::to_string(d);
            writeDeviceConfig(db, number, joinPath(t, deviceFileStem(d) + ".xml"), settings.templatePath,
                              ExportFile::Working);
            exportNodeFormat(db, number, joinPath(t, "device-config" + number + ".xml"),
                             ExportFile::Working);
        }
        exportNodeFormat(db, "DISPLAY", joinPath(t, "display-config.xml"), ExportFile::Working);
    });

    if (!isDirectory(t)) throw TextError("Changing work dir to " + t + " failed!");
    // Runs after the last XML file is written, so the hashes belong to finished files, and before
    // meta exists. The single "?" is enough because requireDeviceIndex lets only devices 0 to 3
    // through.
    const HashListing listing =
        listArchiveHashes(w.absolute(kArchiverProgram), t, {"system-config.xml", "device-config?.xml"});
    std::cerr << listing.errors << std::flush;
    // Must be written before packing, since the "*" pattern below takes it into the archive along
    // with the XML files.
    writeBytes(joinPath(t, "meta"), metaText(listing.hashes));
    if (listing.readToEnd)
        progress("Process returned " + std::to_string(listing.status));
    else
        progress("Error: Failed to read the pipe to the end.");

    // The password goes to packArchive apart from the argument list, ended by a line feed; the -p
    // argument itself carries no value.
    const std::string password = archivePassword(w.absolute(kArchivePasswordFile));
    packArchive(w.absolute(kArchiverProgram), {"-tzip", "-p"}, projectFile, {joinPath(t, "*")}, password + "\n");
}

void exportDeviceArchive(ConfigDatabase& db, const ExportSettings& settings, const std::string& archiveFile) {
    progress("Export parameters to: " + archiveFile);
    const InstallPaths w{currentDirectory()};
    const std::string t = freshDirectory(w.absolute(kArchiveWorkDir));

    readCommittedState(db, settings.configDbPath, [&] {
        // Read inside the transaction, so the list of devices and the files written for them come
        // from the same state.
        const std::vector<int> devices = configuredDevices(db);
        // An archive without a device file would replace the module's own copy with nothing.
        if (devices.empty()) throw TextError("no configured device: the device archive would hold no device file");
        for (const int d : devices) {
            const std::string file = joinPath(t, deviceFileStem(d) + "_rvlp_new.xml");
            progress("Write: " + file);
            writeDeviceConfig(db, std::to_string(d), file, settings.templatePath, ExportFile::Working);
        }
    });

    // This pattern is relative while the directory was created by its absolute path; both name the
    // same place as long as the working directory does not change.
    const std::string pattern = std::string("./") + kArchiveWorkDir + "/*.xml";
    packArchive(w.absolute(kArchiverProgram), {"-t7z"}, archiveFile, {pattern}, std::nullopt);
    // Reached only when nothing above threw; after a failure the directory stays, and
    // freshDirectory removes it at the start of the next export.
    deleteTree(t);  // a directory that stays does no harm
}
