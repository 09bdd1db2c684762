/*
 * Empties, refills and creates the configuration database from the default-value database. The
 * fills share one path: a node map is loaded from the default-value database, collectDefaultRows
 * turns it into rows for one device number, and the rows are written to the configuration
 * database. The factory reset does the same inside a single transaction, where it saves the device
 * types first and writes them back last. At start, a missing database is made by copying the
 * default-value file, emptying the copy and running the system fill on it.
 */
#include "configservice/default_actions.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/install_paths.h"
#include "common/process.h"

namespace {

// emptyDBComplete names fixed files, not the -c and -d options.
constexpr const char* kInstalledDefaultsPath = kDefaultValueDbFile;
constexpr const char* kInstalledConfigPath = kConfigDbFile;
const std::vector<std::string> kModeCommand = {"/bin/chmod", "660", "/flash/config/ZelConfig.db"};
constexpr int kBackupBusyMs = 2;

void setOk(nlohmann::json& reply, const char* action) {
    reply["action"] = action;
    reply["status"] = "ok";
}

// Reports nothing: when an open or the start of the backup fails, the copy is skipped and the
// caller goes on. The target is opened only after the source, so a source that cannot be opened
// never causes a target file to be created.
void copyDatabaseOnline(const char* from, const char* to) {
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    if (sqlite3_open_v2(from, &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_open_v2(to, &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(source, kBackupBusyMs);
        sqlite3_busy_timeout(target, kBackupBusyMs);
        if (sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main")) {
            // -1 asks for all pages in one step, so no other writer gets in between two parts of
            // the copy; finish rolls back a target write that did not complete.
            sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
        }
    }
    sqlite3_close(target);
    sqlite3_close(source);
}

// Every list index that the fill of devices first..last writes must fit in
// 32 bits; checked before the first device is written.
void checkDeviceRanges(const DefaultNodeMap& nodes, int64_t first, int64_t last) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    for (const auto& [nodeId, entry] : nodes) {
        const int64_t perDevice = entry[0];
        // Start and end change linearly with the device number, so the first and last device cover
        // those between. With 8 entries per device, device 3 fills indexes 3 * 8 = 24 to 24 + 8 -
        // 1 = 31.
        for (int64_t d : {first, last}) {
            const int64_t start = d * perDevice;
            const int64_t end = perDevice > 0 ? start + perDevice - 1 : start;
            if (start < lo || start > hi || end < lo || end > hi)
                throw std::out_of_range("device list indexes outside 32 bits");
        }
    }
}

bool copyFile(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // Never over an existing file: it may be a configuration we could not read.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            break;
        }
        // write may take fewer bytes than asked for, so the rest is offered again from `done` on.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    // A delayed write error may first show at close, so it too fails the copy and removes the
    // file.
    if (::close(out) != 0) ok = false;
    ::close(in);
    if (!ok) ::unlink(to.c_str());
    return ok;
}

bool readable(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Index 2 with key deviceType gives /devices/deviceConfigurations[2].deviceType.
std::string deviceTypePath(int64_t listIndex, const char* key) {
    return std::string(kDeviceTypesNode) + "[" + std::to_string(listIndex) + "]." + key;
}

}  // namespace

void empty(ConfigDatabase& configDb, nlohmann::json& reply) {
    reply = nlohmann::json::object();
    configDb.openIfClosed();
    configDb.beginTransaction();
    configDb.executeSql("delete from dataItems;");
    configDb.endTransaction();
    configDb.closeDatabase();
    setOk(reply, "empty");
}

// The reply names the action "empty", since that call builds it last.
void emptyDBComplete(ConfigDatabase& configDb, nlohmann::json& reply) {
    copyDatabaseOnline(kInstalledDefaultsPath, kInstalledConfigPath);
    ProcessSpec mode;
    mode.argv = kModeCommand;
    mode.output = ChildOutput::DevNull;
    mode.errorToDevNull = true;
    runProcess(mode);
    empty(configDb, reply);
}

void fillDBWithSystemDefaults(ConfigDatabase& defaultValueDb, ConfigDatabase& configDb, nlohmann::json& reply) {
    DefaultNodeMap nodes;
    defaultValueDb.loadSystemDefaultNodes(nodes);
    std::vector<DefaultRow> rows;
    defaultValueDb.collectDefaultRows(nodes, rows, 0);
    configDb.writeDefaultRows(rows);
    setOk(reply, "fillDBWithSystemDefaults");
}

int fillDBWithDeviceDefaults(ConfigDatabase& defaultValueDb, ConfigDatabase& configDb, nlohmann::json& reply,
                             Reply& out, int32_t device, int32_t count) {
    // 64-bit arithmetic keeps device + count from overflowing. Device 2 with count 3 gives last =
    // 4 and is refused; device 0 with count 0 gives last = -1, passes the check and skips the
    // loop, so the reply is still ok.
    const int64_t first = device;
    const int64_t last = first + count - 1;
    if (first < 0 || first > kLastDevice || last > kLastDevice) {
        out.sendError(errors::kInvalidDevice);
        return -1;
    }
    DefaultNodeMap nodes;
    defaultValueDb.loadDeviceDefaultNodes(nodes);
    // Done for the whole range ahead of the loop, because each pass writes on its own and a later
    // throw would leave the earlier devices filled.
    if (count > 0) checkDeviceRanges(nodes, first, last);
    for (int64_t d = first; d <= last; ++d) {
        std::vector<DefaultRow> rows;
        defaultValueDb.collectDefaultRows(nodes, rows, static_cast<int32_t>(d));
        configDb.writeDefaultRows(rows);
    }
    setOk(reply, "fillDBWithDeviceDefaults");
    return 0;
}

int factoryReset(ConfigDatabase& defaultValueDb, ConfigDatabase& configDb, const std::string& configDbPath,
                 nlohmann::json& reply, Reply& out) {
    // One transaction from the reading of the device types to the last
    // written value: a reset that fails or is cut off (a lock, a kill)
    // leaves the database as it was, with the device types it exists to keep.
    configDb.openDatabase(configDbPath);
    try {
        configDb.beginTransaction();
        std::vector<int32_t> devices;
        configDb.getListIndexesByPath(kDeviceTypesNode, devices);
        std::vector<std::pair<std::string, std::string>> types;
        if (devices.size() > static_cast<std::size_t>(kLastDevice) + 1) {
            configDb.closeDatabase();
            out.sendError(errors::kInvalidDevice);
            return -1;
        }
        for (int32_t i : devices)
            types.emplace_back(configDb.getValueByPath(deviceTypePath(i, "deviceType"), "0"),
                               configDb.getValueByPath(deviceTypePath(i, "extendedDeviceType"), "0"));

        // All default rows are gathered before the delete, so a failure in reading them is met
        // while nothing has been changed. Devices are numbered by position: types found at indexes
        // 0 and 2 come back as 0 and 1.
        DefaultNodeMap systemNodes, deviceNodes;
        defaultValueDb.loadSystemDefaultNodes(systemNodes);
        defaultValueDb.loadDeviceDefaultNodes(deviceNodes);
        std::vector<DefaultRow> systemRows;
        defaultValueDb.collectDefaultRows(systemNodes, systemRows, 0);
        std::vector<std::vector<DefaultRow>> deviceRows(types.size());
        for (std::size_t d = 0; d < types.size(); ++d)
            defaultValueDb.collectDefaultRows(deviceNodes, deviceRows[d], static_cast<int32_t>(d));

        configDb.deleteAllData();
        configDb.putDefaultRows(systemRows);
        for (const std::vector<DefaultRow>& rows : deviceRows) configDb.putDefaultRows(rows);
        // Written after the default rows, so that the saved types are the last values stored at
        // these paths.
        for (std::size_t k = 0; k < types.size(); ++k) {
            const auto index = static_cast<int64_t>(k);
            configDb.setValueByPath(deviceTypePath(index, "deviceType"), types[k].first, kStateCommitted);
            configDb.setValueByPath(deviceTypePath(index, "extendedDeviceType"), types[k].second, kStateCommitted);
        }
        configDb.endTransaction();
    } catch (...) {
        configDb.closeDatabase();  // the transaction goes with the connection's use
        throw;
    }
    configDb.closeDatabase();
    // The reply of the fill that the reset ends with.
    reply = nlohmann::json::object();
    setOk(reply, "fillDBWithDeviceDefaults");
    return 0;
}

int ensureConfigDatabase(ConfigDatabase& defaultValueDb, ConfigDatabase& configDb,
                         const std::string& configDbPath, const std::string& defaultValueDbPath) {
    // A file that exists but cannot be read falls through to copyFile, whose exclusive create then
    // fails: the file is left alone and the result is 1.
    if (readable(configDbPath)) return 0;
    if (!readable(defaultValueDbPath)) return 1;
    if (!copyFile(defaultValueDbPath, configDbPath)) return 1;
    try {
        nlohmann::json discarded;
        empty(configDb, discarded);
        fillDBWithSystemDefaults(defaultValueDb, configDb, discarded);
        return 0;
    } catch (...) {
        // Either object may still be open from the step that threw, so both are closed before the
        // new file is removed.
        configDb.closeDatabase();
        defaultValueDb.closeDatabase();
        ::unlink(configDbPath.c_str());
        return 1;
    }
}
