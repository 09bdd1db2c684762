// Filling the configuration database from the default-value database.
#include <algorithm>
#include <cstdint>

#include "common/conversions.h"
#include "common/text_error.h"
#include "configdb/config_database.h"

namespace {

// Both node queries give id, count and flag in the same column order, because loadDefaultNodes
// reads them by position.
const char* const kDeviceDefaultNodesSql =
    "select nodeId, structsPerDevice, defaultsAllFromZero from nodes "
    "where nodeType = 1 and systemParameters = 0;";
const char* const kSystemDefaultNodesSql =
    "select nodeId, arraySize, defaultsAllFromZero from nodes "
    "where nodeType = 1 and systemParameters = 1;";
const char* const kNodeDefaultsSql = "select key, value, listIndex from dataItems where nodeId = ?;";
const char* const kFetchFailure = "Failed to fetch data: ";

}  // namespace

// Converting matters for the order: list index "10" sorts after "9", while as text it would come
// before.
bool defaultRowLess(const DefaultRow& a, const DefaultRow& b) {
    const int32_t nodeA = toInt32(a[0]);
    const int32_t nodeB = toInt32(b[0]);
    if (nodeA != nodeB) return nodeA < nodeB;
    return toInt32(a[1]) < toInt32(b[1]);
}

void ConfigDatabase::loadDefaultNodes(const char* sql, DefaultNodeMap& map) {
    reopenForProfile();
    Statement statement(*this, sql, kFetchFailure, OnPrepareFailure::CloseDatabase);
    // Rows gather in a local map that is swapped in after the last step, so a failure part way
    // leaves the caller's map untouched.
    DefaultNodeMap found;
    while (statement.next())
        found[statement.columnInt(0)] = {statement.columnInt(1), statement.columnInt(2)};
    // Finished explicitly because the object is still in scope while closeForProfile runs.
    statement.finalize();
    map.swap(found);
    closeForProfile();
}

void ConfigDatabase::loadDeviceDefaultNodes(DefaultNodeMap& map) {
    loadDefaultNodes(kDeviceDefaultNodesSql, map);
}

void ConfigDatabase::loadSystemDefaultNodes(DefaultNodeMap& map) {
    loadDefaultNodes(kSystemDefaultNodesSql, map);
}

void ConfigDatabase::collectDefaultRows(const DefaultNodeMap& map, std::vector<DefaultRow>& rows,
                                        int32_t device) {
    reopenForProfile();
    for (const auto& [nodeId, entry] : map) {
        const int64_t count = entry[0];
        // Exactly 1 selects the expansion; with another flag value each row keeps its own list
        // index.
        const bool allFromZero = entry[1] == 1;
        // In 64 bits: a list index out of the 32-bit range fails when it is
        // bound, instead of wrapping onto another device's entries.
        const int64_t first = static_cast<int64_t>(device) * count;
        const std::string id = std::to_string(nodeId);
        Statement statement(*this, kNodeDefaultsSql, kFetchFailure, OnPrepareFailure::CloseDatabase);
        statement.bindInt(1, nodeId);
        while (statement.next()) {
            const std::string key = statement.columnText(0);
            const std::string value = statement.columnText(1);
            // One default fills the device's whole block and its own listIndex is ignored: with
            // device 2 and count 4, first is 8 and the row becomes four, at 8 to 11. A count of 0
            // gives none.
            if (allFromZero) {
                for (int64_t i = 0; i < count; ++i)
                    rows.push_back({id, std::to_string(first + i), key, value});
            } else {
                // Here the stored index is an offset into the device's block: listIndex 3 with
                // first 8 gives 11.
                rows.push_back({id, std::to_string(first + statement.columnInt(2)), key, value});
            }
        }
    }
    closeForProfile();
    // Stable, so that equal keys keep their read order.
    std::stable_sort(rows.begin(), rows.end(), defaultRowLess);
}

void ConfigDatabase::writeDefaultRows(const std::vector<DefaultRow>& rows, DefaultWrite how) {
    reopenForProfile();
    beginTransaction();
    putDefaultRows(rows, how);
    // Must come before the close, which rolls back a transaction still open on a kept connection.
    endTransaction();
    closeForProfile();
}

void ConfigDatabase::putDefaultRows(const std::vector<DefaultRow>& rows, DefaultWrite how) {
    for (const DefaultRow& row : rows) {
        // A committed write updates the key's row in place, so among duplicates the last one in
        // the list stays.
        if (how == DefaultWrite::Pending)
            setPendingDefault(row[0], row[1], row[2], row[3]);
        else
            setValue(row[0], row[1], row[2], row[3], kStateCommitted);
    }
}
