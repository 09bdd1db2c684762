#include "devicelink/paramimage/image_loader.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>

#include "common/text_error.h"
#include "configdb/config_database.h"
#include "devicelink/paramimage/image_fields.h"

namespace paramimage {
namespace {

class DatabaseEntrySource : public EntrySource {
public:
    explicit DatabaseEntrySource(ConfigDatabase& db) : db_(db) {}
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

bool fileMissing(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

bool defaultsStandIn(bool configFileMissing, bool holdsNoDatabase) {
    return configFileMissing || holdsNoDatabase;
}

LoadedImage loadParameterImage(const InstallPaths& paths, std::ostream& err) {
    LoadedImage out;
    ConfigDatabase db(kLinewardProfile);
    std::string message;
    const std::string configPath = paths.absolute(kConfigDbFile);
    if (!attempt([&] { db.openDatabase(configPath); }, message)) {
        if (!defaultsStandIn(fileMissing(configPath), db.openFoundNoDatabase())) {
            err << "could not open CONFIG_DB, parameter image not built, nothing is written : "
                << message << '\n';
            out.status = kImageConfigUnusable;
            return out;
        }
        err << "could not open CONFIG_DB, trying to open CONFIG_DEFAULT_VALUES_DB : " << message << '\n';
        out.usingDefaultValues = true;
        if (!attempt([&] { db.openDatabase(paths.absolute(kDefaultValueDbFile)); }, message)) {
            err << "could not open CONFIG_DEFAULT_VALUES_DB : " << message << '\n';
            out.status = kImageNoDatabase;
            return out;
        }
    }

    DatabaseEntrySource source(db);
    bool read = attempt([&] { out.built = buildImageFrom(source, out.usingDefaultValues, err); },
                        message);
    db.closeDatabase();
    if (!read) {
        err << "parameter image not built, nothing is written: " << message << '\n';
        out.status = kImageReadFailed;
    } else if (out.built.stationCount == 0) {
        err << "parameter image not built, nothing is written: no station under "
            << kDeviceConfigurations << '\n';
        out.status = kImageNoStation;
    } else {
        out.status = kImageLoaded;
    }
    return out;
}

}  // namespace paramimage
