// One run of Ingestra: the settings, the two database objects and the
// commands of the command line.
//
// applySettings takes -c, -d and -p from the whole command line first (a later
// occurrence wins), so they hold for every command wherever they stand; run
// then executes one command. Commands write their progress to standard output
// and their failures as exceptions (TextError, the conversion errors); a flow
// that ends the process with an exit code of its own throws ProcessEnd.
//
// Connections: configDb is opened and closed by each command that uses it
// (-f leaves it open; -r and -z open it once, as closing it would discard
// their transaction); defaultValueDb is opened by the imports and -f and closed by
// -z. Opening an open object closes its old connection first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/install_paths.h"
#include "import/command_line.h"
#include "import/import_database.h"

struct ProcessEnd {
    int code;
};

class IngestraRun {
public:
    IngestraRun();

    void applySettings(const std::vector<Command>& commands);
    void run(const Command& command);

    std::string configDbPath = kConfigDbFile;
    std::string defaultValueDbPath = kDefaultValueDbFile;
    int32_t userGroup = 1;

    ImportDatabase configDb;
    ImportDatabase defaultValueDb;

private:
    void importFile(const std::string& source, const std::string& destination,
                    const std::string& file);
    void schemaImport(const std::string& device, const std::string& xmlFile,
                      const std::string& schemaFile);
    void empty();
    void commit();
    void revert();
    void fill(const std::string& target);
    // import/upload_check.cc, import/project_import.cc, import/archive_import.cc
    void checkUpload(const std::string& source, const std::string& type,
                     const std::string& jsonFile);
    void importProject(const std::string& importString);
    void importArchive(const std::string& archive);

    // One device part of -r, inside its transaction (import/project_import.cc).
    void importProjectDevice(const std::string& directory, uint32_t source, uint32_t destination,
                             char mode);

    void openConfigDb() { configDb.openDatabase(configDbPath); }
    void openDefaultValueDb() { defaultValueDb.openDatabase(defaultValueDbPath); }
};
