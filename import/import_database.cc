/*
 * Gives an import its transaction, its rights test and its defaults. Default rows are collected
 * from a second database object and written into this one. The flag inCommand_ ties the
 * transactions together: while an ImportTransaction has it set, beginImport and endImport do
 * nothing, so several imports share one transaction.
 */
#include "import/import_database.h"

#include <stdexcept>

#include "common/conversions.h"
#include "common/text_error.h"

ImportDatabase::ImportDatabase() : ConfigDatabase(kIngestraProfile) {}

ImportDatabase& ImportDatabase::defaultValues() const {
    if (!defaultValues_) throw TextError("Error: no default-value database");
    return *defaultValues_;
}

bool ImportDatabase::hasWriteAccess(const std::string& nodePath) {
    return (checkAccesRightsToNodePath(static_cast<uint32_t>(userGroup_), nodePath) & 2) != 0;
}

void ImportDatabase::beginImport() {
    if (!inCommand_) beginTransaction();
}

void ImportDatabase::endImport() {
    if (!inCommand_) endTransaction();
}

ImportDatabase::ImportTransaction::ImportTransaction(ImportDatabase& db) : db_(db) {
    db_.executeSql("PRAGMA cache_spill = OFF");
    db_.beginWriteTransaction();
    db_.inCommand_ = true;
}

// After a failure the transaction stays open and unfinished; the imports
// that follow begin their own again, and fail while it is open.
ImportDatabase::ImportTransaction::~ImportTransaction() { db_.inCommand_ = false; }

void ImportDatabase::ImportTransaction::end() {
    db_.inCommand_ = false;
    db_.endTransaction();
}

void ImportDatabase::ImportTransaction::commit() {
    // A throw here skips end(), which leaves the transaction open.
    db_.commitPendingRows();
    end();
}

std::vector<DefaultRow> ImportDatabase::defaultRowsOf(const std::string& target) {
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
        // Checked before the load, so an index outside 0 to 3 collects no rows.
        requireDeviceIndex(device);
        defaults.loadDeviceDefaultNodes(nodes);
        defaults.collectDefaultRows(nodes, rows, device);
    }
    return rows;
}

void ImportDatabase::fillDefaults(const std::string& target) {
    writeDefaultRows(defaultRowsOf(target));
}

void ImportDatabase::putPendingDefaults(int32_t device) {
    // The number goes through text so that it meets the same range check as a -f target.
    putDefaultRows(defaultRowsOf(std::to_string(device)), DefaultWrite::Pending);
}
