// loadParameterImage: the image from the configuration database, or from the
// default-value database when the configuration database does not open.
//
// Opens B/KVO/cfg/ZelConfig.db; when that file is missing or is no valid
// database writes
// "could not open CONFIG_DB, trying to open CONFIG_DEFAULT_VALUES_DB : " and
// the message to `err` and opens B/KVO/cfg/ZelConfigDefaultValues.db
// (usingDefaultValues: entry 0 only for the nodes so marked); when that fails
// too writes "could not open CONFIG_DEFAULT_VALUES_DB : " and the message.
// Any other failure to open an existing configuration database (another
// program holds it locked) is a failed load: the defaults would overwrite
// the module's real configuration.
// Only committed values are read. The database is closed before returning.
//
// The result is usable only when `status` is kImageLoaded: a failed open, a
// failed read (an unknown node path, a lock) or a configuration without any
// station leaves no image to send, with a line on `err`.
#pragma once

#include <ostream>
#include <string>

#include "common/install_paths.h"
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
};

LoadedImage loadParameterImage(const InstallPaths& paths, std::ostream& err);

}  // namespace paramimage
