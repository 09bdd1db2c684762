// -z: a device parameter archive read back from the module, each device file
// through populate; the rows stay pending.
#include <iostream>

#include "common/text_error.h"
#include "configdb/file_helpers.h"
#include "import/archiver.h"
#include "import/ingestra_run.h"
#include "import/project_directory.h"

void IngestraRun::importArchive(const std::string& archive) {
    std::cout << "Import parameters from: " << archive << "\n";
    const std::string w = currentDirectory();
    const std::string t = archiveDirectory(w);
    makeEmptyDirectory(t);

    const ArchiverRun unpacked =
        unpackArchive(archiverPath(w), archive, ArchiveKind::SevenZip, t, false, std::nullopt);
    if (unpacked.status != 0) {
        if (!unpacked.refusal.empty()) std::cout << "Refused: " << unpacked.refusal << "\n";
        throw TextError("Unpacking parameters failed!");
    }

    openConfigDb();
    openDefaultValueDb();
    configDb.setUserGroup(userGroup);
    for (int k = 0; k <= 3; ++k) {
        const std::string file =
            t + "/device" + (k == 0 ? std::string() : std::to_string(k)) + "_rvlp_new.xml";
        if (!fileExists(file)) continue;
        configDb.setXmlFile(file);
        configDb.populate(k);
    }
    deleteTree(t);  // a failure is of no consequence
    configDb.closeDatabase();
    defaultValueDb.closeDatabase();
}
