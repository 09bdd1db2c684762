// -z: a device parameter archive read back from the module, each device file
// through populate, all in one transaction (ImportDatabase::ImportTransaction):
// the run ends with every device file's rows pending, or fails, or is
// killed, with nothing of it written, so that no commit meanwhile or after
// a failure settles half a read-back.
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
        if (!unpacked.refusal.empty()) std::cout << refusalLine(unpacked.refusal);
        throw TextError("Unpacking parameters failed!");
    }

    openConfigDb();
    openDefaultValueDb();
    configDb.setUserGroup(userGroup);
    ImportDatabase::ImportTransaction transaction(configDb);
    for (int k = 0; k <= 3; ++k) {
        const std::string file =
            t + "/device" + (k == 0 ? std::string() : std::to_string(k)) + "_rvlp_new.xml";
        if (!fileExists(file)) continue;
        configDb.setXmlFile(file);
        configDb.populate(k);
    }
    transaction.end();
    deleteTree(t);  // a failure is of no consequence
    configDb.closeDatabase();
    defaultValueDb.closeDatabase();
}
