// The commands of one file each (-i, -s) and the simple ones (-e, --commit,
// --revert, -f).
#include <iostream>

#include "common/conversions.h"
#include "import/config_reader.h"
#include "import/ingestra_run.h"

// Connects the two databases once, before any command opens either of them.
IngestraRun::IngestraRun() { configDb.setDefaultValues(defaultValueDb); }

void IngestraRun::applySettings(const std::vector<Command>& commands) {
    // Settings count wherever they stand on the line, and the last of a kind wins.
    for (const Command& command : commands) {
        if (command.kind == kConfigDbOption) configDbPath = command.args[0];
        if (command.kind == kDefaultDbOption) defaultValueDbPath = command.args[0];
        // The dereference relies on parseCommandLine, which rejects a -p value that does not
        // convert. Values above 0x7FFFFFFF become negative: 0xFFFFFFFF is stored as -1.
        if (command.kind == kPermissionOption)
            userGroup = static_cast<int32_t>(*permissionFlags(command.args[0]));
    }
}

void IngestraRun::run(const Command& command) {
    const auto& a = command.args;
    switch (command.kind) {
    case kImportFile: importFile(a[0], a[1], a[2]); break;
    case kSchemaImport: schemaImport(a[0], a[1], a[2]); break;
    case kEmpty: empty(); break;
    case kCommit: commit(); break;
    case kRevert: revert(); break;
    case kFillDefaults: fill(a[0]); break;
    case kCheckUpload: checkUpload(a[0], a[1], a[2]); break;
    case kImportProject: importProject(a[0]); break;
    case kImportArchive: importArchive(a[0]); break;
    default: break;  // -c, -d, -p: applied before the first command
    }
}

void IngestraRun::importFile(const std::string& source, const std::string& destination,
                             const std::string& file) {
    openConfigDb();
    configDb.setUserGroup(userGroup);
    std::cout << "Processing: " << file << "\n";
    {
        // Parses the file once just for its version. "v2.01.00" gives 2, and a file without a
        // usable SchemaVersion gives 0, which is imported like generation 1.
        const int generation = schemaGenerationOfFile(file);
        if (generation < 0 || generation > 2) {
            // Flushed first so that "Processing: " comes out ahead of the error when both streams
            // share a terminal.
            std::cout << std::flush;
            std::cerr << "unsupported XML schema version (schema generation) \n";
            throw ProcessEnd{-1};
        }
        configDb.setXmlFile(file);
        openDefaultValueDb();
        // Only generation 2 uses the source; the other branch needs a destination that is a
        // number.
        if (generation == 2)
            configDb.importNodeFormat(source, destination);
        else
            configDb.populate(toInt32(destination));
    }
    configDb.closeDatabase();
}

void IngestraRun::schemaImport(const std::string& device, const std::string& xmlFile,
                               const std::string& schemaFile) {
    ConfigReader reader(&defaultValueDb);
    std::cout << "Check: " << xmlFile << " against: " << schemaFile << "\n";
    // Throws TextError on a mismatch, before the configuration database is opened. The
    // default-value database may still be closed, as validation makes no fallback reads.
    reader.validateAgainstSchema(xmlFile, schemaFile);
    openConfigDb();
    std::cout << "Processing: " << xmlFile << "\n";
    configDb.setXmlFile(xmlFile);
    openDefaultValueDb();
    // The first conversion of the device word: the parser tests values for -i and -p only.
    configDb.populateFromSFTPXML(toInt32(device));
    configDb.closeDatabase();
}

void IngestraRun::empty() {
    openConfigDb();
    configDb.deleteAllData();
    std::cout << "Empty (complete)\n";
    configDb.closeDatabase();
}

void IngestraRun::commit() {
    openConfigDb();
    std::cout << "Commit\n";
    // Neither importFile nor schemaImport calls this itself.
    configDb.commitChanges();
    configDb.closeDatabase();
}

void IngestraRun::revert() {
    openConfigDb();
    std::cout << "Revert\n";
    configDb.revertChanges();
    configDb.closeDatabase();
}

void IngestraRun::fill(const std::string& target) {
    openDefaultValueDb();
    openConfigDb();
    std::cout << "Fill defaults\n";
    // The target is handed on as text, since it may be SYSTEM or a number; the parser has not
    // tested it.
    configDb.fillDefaults(target);
}
