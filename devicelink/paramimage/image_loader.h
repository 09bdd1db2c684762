// The parameter image from the configuration database, or from the
// default-value database when the configuration database does not open.
//
// Opens B/KVO/cfg/ZelConfig.db; when that file is missing or is no valid
// database writes
// "could not open CONFIG_DB, trying to open CONFIG_DEFAULT_VALUES_DB : " and
// the message to `err` and opens B/KVO/cfg/ZelConfigDefaultValues.db
// (usingDefaultValues: entry 0 only for the nodes so marked); when that fails
// too writes "could not open CONFIG_DEFAULT_VALUES_DB : " and the message.
// Any other failure to open an existing configuration database (another
// program holds it locked past the busy time-out) is a failed load: the
// defaults would overwrite the module's real configuration.
// Only committed values are read.
//
// ImageState holds the state it read the image from until release(): the
// configuration database stays open in a transaction begun with the write
// lock (BEGIN IMMEDIATE, waiting the profile's busy time-out for it), which
// it never uses to write. Nobody can commit meanwhile, while readers (the
// exporter) go on and read that same state; another program's write waits
// for the lock or, with a short busy time-out, fails "database is locked"
// as beside any other writer. Destruction releases too.
//
// The result is usable only when `status` is kImageLoaded: a failed open, a
// failed read (an unknown node path, a lock) or a configuration without any
// station leaves no image to send, with a line on `err` and `failure`
// naming why (the database layer's message where it failed).
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/install_paths.h"
#include "configdb/config_database.h"
#include "devicelink/paramimage/image_builder.h"

namespace paramimage {

enum LoadStatus : int {
    kImageLoaded = 1,
    kImageNoDatabase = -1,  // neither database opened
    kImageReadFailed = -2,  // a read failed after the open
    kImageNoStation = -3,   // no list index under /devices/deviceConfigurations
    kImageConfigUnusable = -4,  // the configuration database is there but did not open
};

// Whether a failed open of the configuration database lets the default
// values stand in: only when the file is missing or is no valid database.
bool defaultsStandIn(bool configFileMissing, bool holdsNoDatabase);

struct LoadedImage {
    int status = kImageNoDatabase;
    bool usingDefaultValues = false;
    BuiltImage built;
    // configuredDevices (configdb/configured_devices.h) of the same state:
    // the devices whose files the exporter puts into the device archive.
    std::vector<int> configured;
    std::string failure;  // why the load failed; "" when loaded
};

class ImageState {
public:
    explicit ImageState(InstallPaths paths, const DatabaseProfile& profile = kLinewardProfile)
        : paths_(std::move(paths)), db_(profile) {}
    ~ImageState() { release(); }
    ImageState(const ImageState&) = delete;
    ImageState& operator=(const ImageState&) = delete;

    // Once per object.
    LoadedImage load(std::ostream& err);
    // Ends the transaction and closes; nothing was written.
    void release();

private:
    const InstallPaths paths_;
    ConfigDatabase db_;
};

// Loads and releases at once: an image that goes without an archive.
LoadedImage loadParameterImage(const InstallPaths& paths, std::ostream& err,
                               const DatabaseProfile& profile = kLinewardProfile);

// Why the device archive of `loaded`'s state would lack a device file for a
// station of its image ("" when it holds one for each): a station whose
// device is not configured (the exporter writes no file of it), or no
// station at all.
std::string stationWithoutDeviceFile(const LoadedImage& loaded);

}  // namespace paramimage
