/*
 * Opens the configuration database, or the default values where they may stand in, and reads the
 * image and the list of configured devices inside one transaction, so that both describe the same
 * state. What the database layer throws becomes a status and a message in the result. After a load
 * the transaction stays open until release() or the destructor ends it.
 */
#include "devicelink/paramimage/image_loader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "common/text_error.h"
#include "configdb/configured_devices.h"
#include "devicelink/paramimage/image_fields.h"

namespace paramimage {
namespace {

class DatabaseEntrySource : public EntrySource {
public:
    explicit DatabaseEntrySource(ConfigDatabase& db) : db_(db) {}
    // The index goes into the path in brackets, as in "/communication/serial[0]". Each call starts
    // from an empty map, so no keys of an earlier entry are carried along.
    KeyValues entry(const std::string& nodePath, int listIndex) override {
        KeyValues map;
        db_.getKeyValuesByPath(nodePath + "[" + std::to_string(listIndex) + "]", map);
        return map;
    }
    std::vector<int32_t> listIndexes(const std::string& nodePath) override {
        std::vector<int32_t> list;
        db_.getListIndexesByPath(nodePath, list);
        return list;
    }

private:
    ConfigDatabase& db_;
};

// The message of whatever the database layer threw.
template <typename F>
bool attempt(F&& f, std::string& message) {
    // Only these two exception types are turned into a message; anything else thrown passes on to
    // the caller. On success `message` keeps its old content.
    try {
        f();
        return true;
    } catch (const TextError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = e.what();
    }
    return false;
}

// A stat that fails for another reason, such as a directory that may not be searched (EACCES),
// does not count as missing.
bool fileMissing(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Takes the result gathered so far, so that fields already set, such as usingDefaultValues, reach
// the caller beside the status.
LoadedImage failed(LoadedImage out, int status, const std::string& why) {
    out.status = status;
    out.failure = why;
    return out;
}

}  // namespace

bool defaultsStandIn(bool configFileMissing, bool holdsNoDatabase) {
    return configFileMissing || holdsNoDatabase;
}

LoadedImage ImageState::load(std::ostream& err) {
    LoadedImage out;
    std::string message;
    const std::string configPath = paths_.absolute(kConfigDbFile);
    if (!attempt([&] { db_.openDatabase(configPath); }, message)) {
        if (!defaultsStandIn(fileMissing(configPath), db_.openFoundNoDatabase())) {
            err << "could not open CONFIG_DB, parameter image not built, nothing is written : "
                << message << '\n';
            return failed(std::move(out), kImageConfigUnusable, "could not open CONFIG_DB: " + message);
        }
        err << "could not open CONFIG_DB, trying to open CONFIG_DEFAULT_VALUES_DB : " << message << '\n';
        out.usingDefaultValues = true;
        if (!attempt([&] { db_.openDatabase(paths_.absolute(kDefaultValueDbFile)); }, message)) {
            err << "could not open CONFIG_DEFAULT_VALUES_DB : " << message << '\n';
            return failed(std::move(out), kImageNoDatabase, "could not open CONFIG_DEFAULT_VALUES_DB: " + message);
        }
    }

    DatabaseEntrySource source(db_);
    // Beginning the transaction is part of the guarded call, so a write lock that cannot be had
    // ends as kImageReadFailed, not as a failed open.
    const bool read = attempt(
        [&] {
            // Nobody writes the default values while Lineward runs: a plain read will do there.
            if (out.usingDefaultValues)
                db_.beginTransaction();
            else
                db_.beginWriteTransaction();
            out.built = buildImageFrom(source, out.usingDefaultValues, err);
            out.configured = configuredDevices(db_);
        },
        message);
    if (!read) {
        err << "parameter image not built, nothing is written: " << message << '\n';
        return failed(std::move(out), kImageReadFailed, message);
    }
    // The read itself succeeded here; without this test an image of no stations would be reported
    // as loaded.
    if (out.built.stationCount == 0) {
        err << "parameter image not built, nothing is written: no station under "
            << kDeviceConfigurations << '\n';
        return failed(std::move(out), kImageNoStation, std::string("no station under ") + kDeviceConfigurations);
    }
    out.status = kImageLoaded;
    return out;
}

void ImageState::release() {
    // Ending a transaction that only read cannot lose anything; a failure
    // to end it goes with the connection.
    std::string ignored;
    // The open test serves a second call, such as the destructor's after an explicit release();
    // there is no transaction left to end then.
    if (db_.isOpen()) attempt([&] { db_.endTransaction(); }, ignored);
    db_.closeDatabase();
}

LoadedImage loadParameterImage(const InstallPaths& paths, std::ostream& err, const DatabaseProfile& profile) {
    // The local state is destroyed on return, which ends the transaction, so other writers are not
    // held off while the image is sent.
    ImageState state(paths, profile);
    return state.load(err);
}

std::string stationWithoutDeviceFile(const LoadedImage& loaded) {
    if (loaded.built.stationCount == 0) return "no station under " + std::string(kDeviceConfigurations);
    for (int s = 0; s < loaded.built.stationCount; ++s) {
        // Only the first station lacking is named: with 3 stations and `configured` holding 0 and
        // 2, the answer is about station 1.
        if (std::find(loaded.configured.begin(), loaded.configured.end(), s) == loaded.configured.end())
            return "station " + std::to_string(s) +
                   " has no device file: its device is not configured (device type \"0\" or missing)";
    }
    return "";
}

}  // namespace paramimage
