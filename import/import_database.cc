#include "import/import_database.h"

#include <stdexcept>

#include "common/conversions.h"
#include "common/text_error.h"

ImportDatabase::ImportDatabase() : ConfigDatabase(kIngestraProfile) {}

ImportDatabase& ImportDatabase::defaultValues() const {
    if (!defaultValues_) throw TextError("Error: no default-value database");
    return *defaultValues_;
}

void requireDeviceIndex(int64_t device) {
    if (device < 0 || device > 3) throw TextError("only device indices 0-3 allowed");
}

bool ImportDatabase::hasWriteAccess(const std::string& nodePath) {
    return (checkAccesRightsToNodePath(static_cast<uint32_t>(userGroup_), nodePath) & 2) != 0;
}

void ImportDatabase::fillDefaults(const std::string& target, DefaultWrite how) {
    ImportDatabase& defaults = defaultValues();
    DefaultNodeMap nodes;
    std::vector<DefaultRow> rows;
    if (target == "SYSTEM") {
        defaults.loadSystemDefaultNodes(nodes);
        defaults.collectDefaultRows(nodes, rows, 0);
    } else {
        int32_t device = 0;
        try {
            device = toInt32(target);
        } catch (const std::logic_error&) {
            throw TextError("deviceTo: no conversion possible");
        }
        requireDeviceIndex(device);
        defaults.loadDeviceDefaultNodes(nodes);
        defaults.collectDefaultRows(nodes, rows, device);
    }
    writeDefaultRows(rows, how);
}
